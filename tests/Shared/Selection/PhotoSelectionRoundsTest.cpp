// Guards against culling rounds that lose or misplace a photo, mark it at the wrong level, or cannot be
// undone back to where they began (also after the workspace went through the shooting file).
#include "Shared/Json/JsonDocument.hpp"
#include "Shared/Selection/PhotoComparisonScreen.hpp"
#include "Shared/Selection/PhotoSelectionEngine.hpp"
#include "Shared/Selection/PhotoSelectionSlice.hpp"
#include "tests/Shared/Selection/SelectionTestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kelmora {
namespace {

using namespace selection_test;
namespace Engine = PhotoSelectionEngine;

// The scenarios run under this one key, which indexes workspace.cursors. Tests that need a key
// without a cursor pass "other"; the one about stored comparisons takes its key from
// Engine::comparisonKey.
const std::string kKey = "unassigned";

// One operation of a scenario and the state expected after it.
struct Step {
  // The part after the colon is the argument, one letter per photo. start and include replace the
  // photo list that later next, reset and focus steps work with, so those need a start before
  // them. reset is accepted as well.
  std::string op;  // start:<photos> keep both replace undo next finish include:<photos> focus:<photo> reload
  // Reads as round, phase, favourite, queue, contenders, eliminated in the order they lost, round
  // size, and the number of decisions that undo can still take back. "r1 running fav=A q=CD c=AB
  // e= n=4 d=1" is round 1 of four photos after one keepBoth. A culling without a cursor reads
  // "none".
  std::string cursor;
  // One entry per shown photo: s for selected or r for rejected, followed by the level, or a dash
  // for a photo without a mark.
  std::string marks;
};

struct Scenario {
  std::string name;
  std::string preset;  // marks before the culling, "B:s2 D:s2"
  std::string photos;  // the photos whose marks are shown
  std::vector<Step> steps;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Scenario. Without it a failing case would print the raw bytes of the struct rather than its
// name.
void PrintTo(const Scenario& scenario, std::ostream* os) {
  *os << scenario.name;
}

// Sends the workspace through JSON text and hands back the decoded copy, so the steps after a
// reload can rely only on what the text stores. Comparing with the input here reports a field lost
// in encoding at the reload itself, not at some later undo. The checks are EXPECT because ASSERT
// cannot be used in a function that returns a value.
PhotoSelectionWorkspace reloaded(const PhotoSelectionWorkspace& workspace) {
  const auto text = encodeJson(workspace);
  EXPECT_TRUE(text.has_value());
  auto decoded = decodeJson<PhotoSelectionWorkspace>(*text);
  EXPECT_TRUE(decoded.has_value()) << decoded.error().description();
  EXPECT_EQ(*decoded, workspace);
  return *decoded;
}

// Maps one op to one engine call and returns the resulting workspace. ordered is both input and
// output: start and include overwrite it, while next, reset and focus read what the last of those
// left there, so the caller must pass the same vector for the whole scenario.
PhotoSelectionWorkspace apply(const std::string& op, std::vector<std::string>& ordered,
                              PhotoSelectionWorkspace workspace, Date now) {
  const auto colon = op.find(':');
  const std::string name = op.substr(0, colon);
  // Without a colon, npos + 1 wraps round to 0 and substr would return the whole op as its own
  // argument, hence the explicit empty string. The name needs no such case, since substr(0, npos)
  // is already the whole op.
  const std::string argument = colon == std::string::npos ? "" : op.substr(colon + 1);
  if (name == "start") {
    ordered = ids(argument);
    return Engine::start(kKey, std::nullopt, ordered, workspace, now);
  }
  if (name == "keep") return Engine::decide(PhotoSelectionDecisionKind::keepCurrent, kKey, workspace, now);
  if (name == "both") return Engine::decide(PhotoSelectionDecisionKind::keepBoth, kKey, workspace, now);
  if (name == "replace")
    return Engine::decide(PhotoSelectionDecisionKind::replaceCurrent, kKey, workspace, now);
  if (name == "undo") return Engine::undo(kKey, workspace, now);
  if (name == "next") return Engine::beginNextRound(kKey, ordered, workspace, now);
  if (name == "finish") return Engine::finish(kKey, workspace, now);
  if (name == "reset") return Engine::reset(kKey, ordered, workspace);
  if (name == "include") {
    ordered = ids(argument);
    return Engine::includeNew(kKey, ordered, workspace, now);
  }
  if (name == "focus") return Engine::focus(kKey, argument, ordered, workspace, now);
  if (name == "reload") return reloaded(workspace);
  // A misspelt op fails the test without stopping it; the unchanged workspace then goes on to the
  // cursor and mark checks of that step.
  ADD_FAILURE() << "unknown step " << op;
  return workspace;
}

PhotoSelectionWorkspace presetMarks(const std::string& preset) {
  PhotoSelectionWorkspace workspace;
  // An entry takes four characters and a separating space, hence the stride of five. For "B:s2
  // D:s2", nine characters long, i = 0 reads B, s and 2, i = 5 reads D, s and 2, and i = 10 ends
  // the loop. The bound adds to both sides instead of subtracting from size(), which would wrap
  // for an empty preset; that one never enters the loop.
  for (std::size_t i = 0; i + 3 < preset.size() + 1; i += 5) {
    const char state = preset[i + 2];
    // A letter other than s or r gives unreviewed. The level is a single digit, so presets reach
    // from 0 to 9.
    workspace.selections[std::string(1, preset[i])] = {state == 's'   ? PhotoSelectionState::selected
                                                       : state == 'r' ? PhotoSelectionState::rejected
                                                                      : PhotoSelectionState::unreviewed,
                                                       preset[i + 3] - '0'};
  }
  return workspace;
}

// The marks follow two rules. A photo that is kept becomes selected at the round's number or at
// its own level if that is higher: A at r2 that wins in round 1 becomes s2. A photo that loses
// becomes rejected at the level it already had: an unmarked B falls to r0, while A, picked at s1
// earlier in the same round, falls to r1 when it is replaced. Undo must restore the old marks
// exactly, so the expected strings after it repeat those of the earlier step.
const std::vector<Scenario> kScenarios = {
    {"FavouriteAgainstChallengersOverThreeRounds",
     "",
     "ABCD",
     {{"start:ABCD", "r1 running fav=A q=BCD c=A e= n=4 d=0", "A:- B:- C:- D:-"},
      {"keep", "r1 running fav=A q=CD c=A e=B n=4 d=1", "A:s1 B:r0 C:- D:-"},
      {"both", "r1 running fav=A q=D c=AC e=B n=4 d=2", "A:s1 B:r0 C:s1 D:-"},
      {"replace", "r1 roundCompleted fav=D q= c=CD e=BA n=4 d=3", "A:r1 B:r0 C:s1 D:s1"},
      {"next", "r2 running fav=C q=D c=C e= n=2 d=0", "A:r1 B:r0 C:s1 D:s1"},
      {"keep", "r2 roundCompleted fav=C q= c=C e=D n=2 d=1", "A:r1 B:r0 C:s2 D:r1"},
      {"next", "r3 roundCompleted fav=C q= c=C e= n=1 d=0", "A:r1 B:r0 C:s3 D:r1"},
      // A lone winner may go on into further rounds of its own; the screen shows it as finished.
      {"next", "r4 roundCompleted fav=C q= c=C e= n=1 d=0", "A:r1 B:r0 C:s4 D:r1"}}},
    {"NextRoundWithoutKeptPhotosCompletes",
     "",
     "AB",
     {{"start:AB", "r1 running fav=A q=B c=A e= n=2 d=0", "A:- B:-"},
      {"replace", "r1 roundCompleted fav=B q= c=B e=A n=2 d=1", "A:r0 B:s1"},
      {"reset", "none", "A:- B:-"},
      {"start:AB", "r1 running fav=A q=B c=A e= n=2 d=0", "A:- B:-"},
      {"finish", "r1 completed fav=A q=B c=A e= n=2 d=0", "A:- B:-"},
      {"next", "r2 completed fav=- q= c= e= n=0 d=0", "A:- B:-"}}},
    {"TiesKeepEveryPhotoForTheNextRound",
     "",
     "ABC",
     {{"start:ABC", "r1 running fav=A q=BC c=A e= n=3 d=0", "A:- B:- C:-"},
      {"both", "r1 running fav=A q=C c=AB e= n=3 d=1", "A:s1 B:s1 C:-"},
      {"both", "r1 roundCompleted fav=A q= c=ABC e= n=3 d=2", "A:s1 B:s1 C:s1"},
      {"next", "r2 running fav=A q=BC c=A e= n=3 d=0", "A:s1 B:s1 C:s1"},
      {"replace", "r2 running fav=B q=C c=B e=A n=3 d=1", "A:r1 B:s2 C:s1"}}},
    {"UndoBackToTheStartLeavesNoMarks",
     "",
     "ABCD",
     {{"start:ABCD", "r1 running fav=A q=BCD c=A e= n=4 d=0", "A:- B:- C:- D:-"},
      {"keep", "r1 running fav=A q=CD c=A e=B n=4 d=1", "A:s1 B:r0 C:- D:-"},
      {"replace", "r1 running fav=C q=D c=C e=BA n=4 d=2", "A:r1 B:r0 C:s1 D:-"},
      {"undo", "r1 running fav=A q=CD c=A e=B n=4 d=1", "A:s1 B:r0 C:- D:-"},
      {"undo", "r1 running fav=A q=BCD c=A e= n=4 d=0", "A:- B:- C:- D:-"},
      {"undo", "r1 running fav=A q=BCD c=A e= n=4 d=0", "A:- B:- C:- D:-"}}},
    {"UndoRestoresMarksThatOtherCullingsLeft",
     "A:r2 C:s1",
     "ABC",
     {{"start:ABC", "r1 running fav=C q=AB c=C e= n=3 d=0", "A:r2 B:- C:s1"},
      {"replace", "r1 running fav=A q=B c=A e=C n=3 d=1", "A:s2 B:- C:r1"},
      {"undo", "r1 running fav=C q=AB c=C e= n=3 d=0", "A:r2 B:- C:s1"}}},
    {"ResumeAfterReloadUndoesAcrossTheFile",
     "",
     "ABCD",
     {{"start:ABCD", "r1 running fav=A q=BCD c=A e= n=4 d=0", "A:- B:- C:- D:-"},
      {"both", "r1 running fav=A q=CD c=AB e= n=4 d=1", "A:s1 B:s1 C:- D:-"},
      {"reload", "r1 running fav=A q=CD c=AB e= n=4 d=1", "A:s1 B:s1 C:- D:-"},
      {"keep", "r1 running fav=A q=D c=AB e=C n=4 d=2", "A:s1 B:s1 C:r0 D:-"},
      {"reload", "r1 running fav=A q=D c=AB e=C n=4 d=2", "A:s1 B:s1 C:r0 D:-"},
      {"undo", "r1 running fav=A q=CD c=AB e= n=4 d=1", "A:s1 B:s1 C:- D:-"},
      {"undo", "r1 running fav=A q=BCD c=A e= n=4 d=0", "A:- B:- C:- D:-"}}},
    {"KeptPhotosAreContendersFromTheStart",
     "B:s2 D:s2",
     "ABCD",
     {{"start:ABCD", "r1 running fav=B q=AC c=BD e= n=4 d=0", "A:- B:s2 C:- D:s2"},
      {"keep", "r1 running fav=B q=C c=BD e=A n=4 d=1", "A:r0 B:s2 C:- D:s2"}}},
    {"LonePhotoIsSelectedAtOnce",
     "",
     "A",
     {{"start:A", "r1 roundCompleted fav=A q= c=A e= n=1 d=0", "A:s1"},
      {"next", "r2 roundCompleted fav=A q= c=A e= n=1 d=0", "A:s2"}}},
    {"UndoAfterFinishReopensTheRound",
     "",
     "ABC",
     {{"start:ABC", "r1 running fav=A q=BC c=A e= n=3 d=0", "A:- B:- C:-"},
      {"keep", "r1 running fav=A q=C c=A e=B n=3 d=1", "A:s1 B:r0 C:-"},
      {"finish", "r1 completed fav=A q=C c=A e=B n=3 d=1", "A:s1 B:r0 C:-"},
      {"undo", "r1 running fav=A q=BC c=A e= n=3 d=0", "A:- B:- C:-"}}},
    {"UndoNeverCrossesTheStartOfARound",
     "",
     "AB",
     {{"start:AB", "r1 running fav=A q=B c=A e= n=2 d=0", "A:- B:-"},
      {"both", "r1 roundCompleted fav=A q= c=AB e= n=2 d=1", "A:s1 B:s1"},
      {"next", "r2 running fav=A q=B c=A e= n=2 d=0", "A:s1 B:s1"},
      {"undo", "r2 running fav=A q=B c=A e= n=2 d=0", "A:s1 B:s1"},
      {"next", "r2 running fav=A q=B c=A e= n=2 d=0", "A:s1 B:s1"}}},
    {"IncludeNewDuringTheFirstRound",
     "",
     "ABCDE",
     {{"start:ABC", "r1 running fav=A q=BC c=A e= n=3 d=0", "A:- B:- C:- D:- E:-"},
      {"include:ABCDE", "r1 running fav=A q=BCDE c=A e= n=5 d=0", "A:- B:- C:- D:- E:-"},
      {"keep", "r1 running fav=A q=CDE c=A e=B n=5 d=1", "A:s1 B:r0 C:- D:- E:-"}}},
    {"IncludeNewReopensACompletedFirstRound",
     "",
     "ABC",
     {{"start:AB", "r1 running fav=A q=B c=A e= n=2 d=0", "A:- B:- C:-"},
      {"keep", "r1 roundCompleted fav=A q= c=A e=B n=2 d=1", "A:s1 B:r0 C:-"},
      {"include:ABC", "r1 running fav=A q=C c=A e=B n=3 d=1", "A:s1 B:r0 C:-"},
      {"include:ABC", "r1 running fav=A q=C c=A e=B n=3 d=1", "A:s1 B:r0 C:-"}}},
    {"IncludeNewAfterALaterRoundStartsAFirstRoundOfTheirOwn",
     "",
     "ABCDE",
     {{"start:ABC", "r1 running fav=A q=BC c=A e= n=3 d=0", "A:- B:- C:- D:- E:-"},
      {"both", "r1 running fav=A q=C c=AB e= n=3 d=1", "A:s1 B:s1 C:- D:- E:-"},
      {"keep", "r1 roundCompleted fav=A q= c=AB e=C n=3 d=2", "A:s1 B:s1 C:r0 D:- E:-"},
      {"next", "r2 running fav=A q=B c=A e= n=2 d=0", "A:s1 B:s1 C:r0 D:- E:-"},
      {"include:ABCDE", "r2 running fav=A q=B c=A e= n=2 d=0", "A:s1 B:s1 C:r0 D:- E:-"},
      {"keep", "r2 roundCompleted fav=A q= c=A e=B n=2 d=1", "A:s2 B:r1 C:r0 D:- E:-"},
      {"include:ABCDE", "r1 running fav=D q=E c=D e= n=2 d=0", "A:s2 B:r1 C:r0 D:- E:-"},
      {"both", "r1 roundCompleted fav=D q= c=DE e= n=2 d=1", "A:s2 B:r1 C:r0 D:s1 E:s1"},
      // The winners of the new photos meet the earlier winner in round 2.
      {"next", "r2 running fav=A q=DE c=A e= n=3 d=0", "A:s2 B:r1 C:r0 D:s1 E:s1"}}},
    {"FocusMovesTheFavouriteAmongContendersOnly",
     "",
     "ABCD",
     {{"start:ABCD", "r1 running fav=A q=BCD c=A e= n=4 d=0", "A:- B:- C:- D:-"},
      {"both", "r1 running fav=A q=CD c=AB e= n=4 d=1", "A:s1 B:s1 C:- D:-"},
      {"focus:C", "r1 running fav=A q=CD c=AB e= n=4 d=1", "A:s1 B:s1 C:- D:-"},
      {"focus:B", "r1 running fav=B q=CD c=AB e= n=4 d=1", "A:s1 B:s1 C:- D:-"},
      {"replace", "r1 running fav=C q=D c=AC e=B n=4 d=2", "A:s1 B:r1 C:s1 D:-"},
      {"undo", "r1 running fav=B q=CD c=AB e= n=4 d=1", "A:s1 B:s1 C:- D:-"}}},
    {"ReplacedFavouriteReturnsToItsPlaceAfterReload",
     "",
     "ABCD",
     {{"start:ABCD", "r1 running fav=A q=BCD c=A e= n=4 d=0", "A:- B:- C:- D:-"},
      {"both", "r1 running fav=A q=CD c=AB e= n=4 d=1", "A:s1 B:s1 C:- D:-"},
      {"replace", "r1 running fav=C q=D c=BC e=A n=4 d=2", "A:r1 B:s1 C:s1 D:-"},
      {"reload", "r1 running fav=C q=D c=BC e=A n=4 d=2", "A:r1 B:s1 C:s1 D:-"},
      {"undo", "r1 running fav=A q=CD c=AB e= n=4 d=1", "A:s1 B:s1 C:- D:-"}}},
    // Undo takes back the decision, not the photos that joined since: they stay challengers and keep
    // counting in the round, rather than being left as participants that never meet the favourite.
    {"UndoKeepsPhotosIncludedSinceInTheQueue",
     "",
     "ABCD",
     {{"start:ABC", "r1 running fav=A q=BC c=A e= n=3 d=0", "A:- B:- C:- D:-"},
      {"keep", "r1 running fav=A q=C c=A e=B n=3 d=1", "A:s1 B:r0 C:- D:-"},
      {"include:ABCD", "r1 running fav=A q=CD c=A e=B n=4 d=1", "A:s1 B:r0 C:- D:-"},
      {"undo", "r1 running fav=A q=BCD c=A e= n=4 d=0", "A:- B:- C:- D:-"},
      {"keep", "r1 running fav=A q=CD c=A e=B n=4 d=1", "A:s1 B:r0 C:- D:-"}}},
};

// Holds no state of its own. The plain TEST cases further down use the same suite name without
// clashing, because the parameterized ones are registered with a prefix, as in
// Scenarios/PhotoSelectionRounds.EachStepLeavesTheExpectedCursorAndMarks/LonePhotoIsSelectedAtOnce.
// A test filter has to allow for both forms.
class PhotoSelectionRounds : public testing::TestWithParam<Scenario> {};

TEST_P(PhotoSelectionRounds, EachStepLeavesTheExpectedCursorAndMarks) {
  const Scenario& scenario = GetParam();
  const std::vector<std::string> photos = ids(scenario.photos);
  PhotoSelectionWorkspace workspace = presetMarks(scenario.preset);
  // Declared outside the loop because apply keeps the current photo list in it from one step to
  // the next.
  std::vector<std::string> ordered;
  int index = 0;
  for (const Step& step : scenario.steps) {
    // Each step continues from the state the previous one left, and the increment comes first, so
    // step 1 runs at at(1) and the times rise through the scenario. A wrong step therefore tends
    // to make the following ones fail too; the first reported step is the one to look at.
    workspace = apply(step.op, ordered, workspace, at(++index));
    SCOPED_TRACE("step " + std::to_string(index) + " " + step.op);
    EXPECT_EQ(describeCursor(workspace, kKey), step.cursor);
    EXPECT_EQ(describeMarks(workspace, photos), step.marks);
  }
}

// The scenario's name becomes the last part of the test name. GoogleTest accepts only letters,
// digits and underscores there and requires the names to be unique, so a new scenario must keep to
// that.
INSTANTIATE_TEST_SUITE_P(Scenarios, PhotoSelectionRounds, testing::ValuesIn(kScenarios),
                         [](const auto& info) { return info.param.name; });

TEST(PhotoSelectionRounds, UndoToTheStartGivesBackTheStartedWorkspace) {
  const auto ordered = ids("ABCD");
  const PhotoSelectionWorkspace started = Engine::start(kKey, std::nullopt, ordered, {}, at(0));
  PhotoSelectionWorkspace workspace = started;
  // The three decisions use up the whole queue: B joins A, C replaces A, and C is kept over D. The
  // round has thus ended before the first undo, which must also reopen it.
  for (auto kind : {PhotoSelectionDecisionKind::keepBoth, PhotoSelectionDecisionKind::replaceCurrent,
                    PhotoSelectionDecisionKind::keepCurrent}) {
    workspace = Engine::decide(kind, kKey, workspace, at(1));
  }
  for (int i = 0; i < 3; ++i) workspace = Engine::undo(kKey, workspace, at(2));
  // Undo stamps the cursor with its own time, at(2), so this field is levelled before comparing.
  // Everything else must match, including the marks map: entries left behind for photos that had
  // none at the start would fail the comparison.
  workspace.cursors.at(kKey).updatedAt = started.cursors.at(kKey).updatedAt;
  EXPECT_EQ(workspace, started);
}

TEST(PhotoSelectionRounds, DecisionRecordsWhatItChanged) {
  auto workspace = Engine::start(kKey, std::nullopt, ids("ABC"), {}, at(0));
  workspace = Engine::decide(PhotoSelectionDecisionKind::replaceCurrent, kKey, workspace, at(5));
  const PhotoSelectionDecision& d = workspace.cursors.at(kKey).decisions.at(0);
  EXPECT_EQ(d.round, 1);
  EXPECT_EQ(d.favoriteID, "A");
  EXPECT_EQ(d.challengerID, "B");
  EXPECT_EQ(d.favoriteIDBefore, "A");
  // Photos can join a round after a decision, so the size at the time of the decision is recorded
  // with it.
  EXPECT_EQ(d.roundSizeBefore, 3);
  EXPECT_EQ(d.date, at(5));
  // Neither the queue nor the round's lists: the challenger left the head and the favourite stood first.
  EXPECT_TRUE(d.isCompact());
  EXPECT_TRUE(d.queueBefore.empty() && d.contendersBefore.empty() && d.eliminatedBefore.empty());
  // With contendersBefore empty, this index is what the record holds of the replaced favourite's
  // place among the contenders.
  EXPECT_EQ(d.favoriteIndexBefore, 0);
  // Must be an ASSERT, as the next check dereferences the optional. Replacing changes both marks,
  // so both photos are recorded, and a photo that had no mark appears as untouched rather than
  // being left out.
  ASSERT_TRUE(d.selectionsBefore.has_value());
  EXPECT_EQ(*d.selectionsBefore, (PhotoSelectionMap{{"A", PortablePhotoSelection::untouched()},
                                                    {"B", PortablePhotoSelection::untouched()}}));
}

TEST(PhotoSelectionRounds, UndoGivesBackTheMarksTheDecisionChangedOnly) {
  auto workspace = Engine::start(kKey, std::nullopt, ids("ABCD"), {}, at(0));
  workspace = Engine::decide(PhotoSelectionDecisionKind::keepBoth, kKey, workspace, at(1));
  workspace = Engine::decide(PhotoSelectionDecisionKind::keepCurrent, kKey, workspace, at(2));
  const auto& last = workspace.cursors.at(kKey).decisions.back();
  ASSERT_TRUE(last.selectionsBefore.has_value());
  // The keepBoth before it already put A at s1, and keeping A again in the same round leaves it
  // there. Only C's mark changed, so only C is recorded.
  EXPECT_EQ(*last.selectionsBefore, (PhotoSelectionMap{{"C", PortablePhotoSelection::untouched()}}));
  // B's mark, set since by another culling of the shooting, is not this decision's to take back.
  workspace.selections["B"] = {PhotoSelectionState::selected, 4};
  workspace = Engine::undo(kKey, workspace, at(3));
  // C returns to no mark because the undone decision recorded it. A keeps s1 from the first
  // decision, and B keeps the s4 that was set in between.
  EXPECT_EQ(describeMarks(workspace, ids("ABC")), "A:s1 B:s4 C:-");
  EXPECT_EQ(describeCursor(workspace, kKey), "r1 running fav=A q=CD c=AB e= n=4 d=1");
}

TEST(PhotoSelectionRounds, UndoAfterAPhotoLeftTheShootingKeepsItOut) {
  auto workspace = Engine::start(kKey, std::nullopt, ids("ABCDE"), {}, at(0));
  workspace = Engine::decide(PhotoSelectionDecisionKind::keepCurrent, kKey, workspace, at(1));
  workspace = Engine::decide(PhotoSelectionDecisionKind::keepBoth, kKey, workspace, at(2));
  workspace = Engine::repair(kKey, ids("ACDE"), workspace, at(3));  // B, eliminated by the first, left
  // Removing B takes it out of the eliminated list and the round size, and drops the decision that
  // names it. The decision about C is the one left to undo.
  ASSERT_EQ(describeCursor(workspace, kKey), "r1 running fav=A q=DE c=AC e= n=4 d=1");
  workspace = Engine::undo(kKey, workspace, at(4));
  EXPECT_EQ(describeCursor(workspace, kKey), "r1 running fav=A q=CDE c=A e= n=4 d=0");
  // A stays at s1 although no decision is left: the one that gave it that mark went away with B,
  // and the undone one changed only C.
  EXPECT_EQ(describeMarks(workspace, ids("ACDE")), "A:s1 C:- D:- E:-");
}

// The favourite that replaced A left the shooting, which takes its decision away: undoing the one before
// must give A back its place among the contenders, not leave it eliminated.
TEST(PhotoSelectionRounds, UndoAfterTheReplacingFavouriteLeftPutsTheFavouriteBack) {
  auto workspace = Engine::start(kKey, std::nullopt, ids("ABCDE"), {}, at(0));
  workspace = Engine::decide(PhotoSelectionDecisionKind::keepCurrent, kKey, workspace, at(1));
  workspace = Engine::decide(PhotoSelectionDecisionKind::replaceCurrent, kKey, workspace, at(2));
  workspace = Engine::repair(kKey, ids("ABDE"), workspace, at(3));  // C, the new favourite, left
  // With C gone there is no contender left, so D moves up from the head of the queue to become
  // favourite. The decision that replaced A named C and is dropped, which leaves d=1, the keeping
  // of A over B.
  ASSERT_EQ(describeCursor(workspace, kKey), "r1 running fav=D q=E c=D e=BA n=4 d=1");
  workspace = Engine::undo(kKey, workspace, at(4));
  // A is favourite again and B returns to the head of the queue. D, promoted by the repair and not
  // by a decision, stays a contender instead of going back to the queue.
  EXPECT_EQ(describeCursor(workspace, kKey), "r1 running fav=A q=BE c=AD e= n=4 d=0");
  // Kept over both challengers, A ends a pick, not a reject.
  workspace = Engine::decide(PhotoSelectionDecisionKind::keepCurrent, kKey, workspace, at(5));
  workspace = Engine::decide(PhotoSelectionDecisionKind::keepCurrent, kKey, workspace, at(6));
  // D takes part in no decision here, yet ends at s1, because it is still a contender when the
  // last challenger, E, has been judged.
  EXPECT_EQ(describeMarks(workspace, ids("ABDE")), "A:s1 B:r0 D:s1 E:r0");
}

// Files of earlier builds store every decision with the queue, the lists and the round's marks before
// it. The fixture is a culling of A B C D after keepCurrent (B) and keepBoth (C), as they wrote it.
std::string fullFormFixture() {
  // The path is relative, so the tests must run from the directory that contains tests/. A file
  // that cannot be opened raises no error here; it reaches the callers' decode check as an empty
  // string.
  std::ifstream file("tests/Fixtures/Selection/full-form-culling.json");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(PhotoSelectionRounds, FullFormDecisionsOfEarlierFilesStillReadAndUndo) {
  const std::string text = fullFormFixture();
  auto decoded = decodeJson<PhotoSelectionWorkspace>(text);
  ASSERT_TRUE(decoded) << decoded.error().description();
  PhotoSelectionWorkspace workspace = *decoded;
  ASSERT_EQ(describeCursor(workspace, kKey), "r1 running fav=A q=D c=AC e=B n=4 d=2");
  // Makes sure the fixture really exercises the full form; with compact decisions the undo steps
  // below would prove nothing about older files.
  EXPECT_FALSE(workspace.cursors.at(kKey).decisions.at(0).isCompact());
  // Written back as it was read, so the full form survives a save.
  EXPECT_EQ(nlohmann::json::parse(*encodeJson(workspace)), nlohmann::json::parse(text));

  // A decision of this build on top of them, then undo through both forms back to the start.
  workspace = Engine::decide(PhotoSelectionDecisionKind::replaceCurrent, kKey, workspace, at(1));
  ASSERT_EQ(describeCursor(workspace, kKey), "r1 roundCompleted fav=D q= c=CD e=BA n=4 d=3");
  workspace = Engine::undo(kKey, workspace, at(2));
  EXPECT_EQ(describeCursor(workspace, kKey), "r1 running fav=A q=D c=AC e=B n=4 d=2");
  EXPECT_EQ(describeMarks(workspace, ids("ABCD")), "A:s1 B:r0 C:s1 D:-");
  // The undo before this one took back the compact decision made above. From here on the decisions
  // are those read from the file.
  workspace = Engine::undo(kKey, workspace, at(3));
  EXPECT_EQ(describeCursor(workspace, kKey), "r1 running fav=A q=CD c=A e=B n=4 d=1");
  EXPECT_EQ(describeMarks(workspace, ids("ABCD")), "A:s1 B:r0 C:- D:-");
  workspace = Engine::undo(kKey, workspace, at(4));
  EXPECT_EQ(describeCursor(workspace, kKey), "r1 running fav=A q=BCD c=A e= n=4 d=0");
  EXPECT_EQ(describeMarks(workspace, ids("ABCD")), "A:- B:- C:- D:-");
}

TEST(PhotoSelectionRounds, ArchivedDecisionsKeepNoUndoState) {
  auto decoded = decodeJson<PhotoSelectionWorkspace>(fullFormFixture());
  ASSERT_TRUE(decoded) << decoded.error().description();
  PhotoSelectionWorkspace workspace = *decoded;
  // D is the last photo in the queue, so this decision ends the round. beginNextRound does nothing
  // while a round is still running.
  workspace = Engine::decide(PhotoSelectionDecisionKind::keepBoth, kKey, workspace, at(1));
  workspace = Engine::beginNextRound(kKey, ids("ABCD"), workspace, at(2));
  const PhotoSelectionCursor& cursor = workspace.cursors.at(kKey);
  // Two decisions from the file and the one made here. This is an ASSERT because the checks below
  // index up to 2.
  ASSERT_EQ(cursor.archive.size(), 3u);
  for (const auto& decision : cursor.archive) {
    EXPECT_TRUE(decision.queueBefore.empty() && decision.contendersBefore.empty() &&
                decision.eliminatedBefore.empty())
        << decision.challengerID;
  }
  // The full-form snapshots of the whole round go; the compact decision keeps its two changed marks.
  EXPECT_FALSE(cursor.archive[0].selectionsBefore);
  EXPECT_FALSE(cursor.archive[1].selectionsBefore);
  // keepBoth changes D alone, since A already stood at s1, hence one entry.
  EXPECT_EQ(cursor.archive[2].selectionsBefore->size(), 1u);
  EXPECT_EQ(cursor.archive[2].challengerID, "D");
}

// A round's stored history must grow with its decisions: the same decisions cost the same bytes in a
// culling of 20 photos and of 2,000, but for the digits of the round size each one records.
TEST(PhotoSelectionRounds, StoredDecisionsDoNotGrowWithTheRound) {
  const auto decisionBytes = [](int photoCount) {
    std::vector<std::string> photos;
    // The number is padded to four digits, so an id takes five characters in both cullings and the
    // length of the ids cannot cause a difference in size.
    for (int i = 0; i < photoCount; ++i) photos.push_back(fmt::format("P{:04d}", i));
    auto workspace = Engine::start(kKey, std::nullopt, photos, {}, at(0));
    // Twenty photos give 19 challengers, so all 15 decisions fit into one running round of the
    // smaller culling too.
    for (int i = 0; i < 15; ++i) {
      // The first test wins: i = 6 meets both conditions and is a keepBoth. The 15 decisions come
      // out as five keepBoth (0, 3, 6, 9, 12), two replaceCurrent (1 and 11) and eight
      // keepCurrent.
      const auto kind = i % 3 == 0   ? PhotoSelectionDecisionKind::keepBoth
                        : i % 5 == 1 ? PhotoSelectionDecisionKind::replaceCurrent
                                     : PhotoSelectionDecisionKind::keepCurrent;
      workspace = Engine::decide(kind, kKey, workspace, at(1));
    }
    // Only the decisions are measured. The cursor also holds the queue, which naturally is longer
    // with 2,000 photos.
    const auto text = encodeJson(workspace.cursors.at(kKey).decisions);
    EXPECT_TRUE(text.has_value());
    return text ? text->size() : 0;
  };
  // Each decision stores the round size once, with two digits for 20 photos and four for 2,000.
  // That allows two more bytes for each of the 15 decisions, 30 in all.
  EXPECT_LE(decisionBytes(2000), decisionBytes(20) + 15 * 2);
}

TEST(PhotoSelectionRounds, IncludeNewIntoAnEndedFirstRoundCommitsNothing) {
  // A first round that ended and lost its favourite (its photos were removed) takes one new photo.
  auto workspace = Engine::start(kKey, std::nullopt, ids("AB"), {}, at(0));
  workspace = Engine::decide(PhotoSelectionDecisionKind::replaceCurrent, kKey, workspace, at(1));
  workspace = Engine::repair(kKey, ids("AZ"), workspace, at(2));
  // Repair only takes photos out: Z is in the list it gets but does not join, and n=1 counts A
  // alone. With the favourite B gone, no contender and an empty queue, there is nobody to take its
  // place.
  ASSERT_EQ(describeCursor(workspace, kKey), "r1 roundCompleted fav=- q= c= e=A n=1 d=0");
  workspace = Engine::includeNew(kKey, ids("AZ"), workspace, at(3));
  EXPECT_EQ(describeCursor(workspace, kKey), "r1 roundCompleted fav=Z q= c=Z e=A n=2 d=0");
  // Z becomes favourite and sole contender but stays unmarked, unlike a lone photo given to start,
  // which is selected at once. B keeps its s1 although it left the shooting.
  EXPECT_EQ(describeMarks(workspace, ids("ABZ")), "A:r0 B:s1 Z:-");
}

TEST(PhotoSelectionRounds, PreconditionsThatFailLeaveTheWorkspaceAlone) {
  auto started = Engine::start(kKey, std::nullopt, ids("AB"), {}, at(0));
  // A favourite that is also the queue's head: no decision is taken.
  auto broken = started;
  broken.cursors.at(kKey).queue = ids("AB");
  EXPECT_EQ(Engine::decide(PhotoSelectionDecisionKind::keepBoth, kKey, broken, at(1)), broken);
  // These comparisons include updatedAt. started carries at(0) and the calls pass at(1), so even a
  // mere new time stamp would fail them.
  EXPECT_EQ(Engine::decide(PhotoSelectionDecisionKind::keepBoth, "other", started, at(1)), started);
  EXPECT_EQ(Engine::beginNextRound(kKey, ids("AB"), started, at(1)), started);  // still running
  // Nothing has been decided yet, so there is nothing to undo.
  EXPECT_EQ(Engine::undo(kKey, started, at(1)), started);
  EXPECT_EQ(Engine::includeNew(kKey, ids("AB"), started, at(1)), started);

  // start with no photos drops the earlier culling and creates none.
  EXPECT_TRUE(Engine::start(kKey, std::nullopt, {}, started, at(1)).cursors.empty());
}

TEST(PhotoSelectionRounds, ResetClearsTheMarksOfItsPhotosAndTheCursorOnly) {
  auto workspace = Engine::start(kKey, std::nullopt, ids("AB"), {}, at(0));
  workspace = Engine::decide(PhotoSelectionDecisionKind::keepBoth, kKey, workspace, at(1));
  // Z is not in the list given to reset, so its mark has to survive.
  workspace.selections["Z"] = {PhotoSelectionState::selected, 3};
  workspace = Engine::reset(kKey, ids("AB"), workspace);
  EXPECT_TRUE(workspace.cursors.empty());
  // The marks of A and B must be gone from the map altogether; entries reset to untouched would
  // make the maps differ.
  EXPECT_EQ(workspace.selections, (PhotoSelectionMap{{"Z", {PhotoSelectionState::selected, 3}}}));
}

TEST(PhotoSelectionRounds, ActiveFavoritesAndChallenger) {
  auto workspace = Engine::start(kKey, std::nullopt, ids("ABC"), {}, at(0));
  workspace = Engine::decide(PhotoSelectionDecisionKind::keepBoth, kKey, workspace, at(1));
  // After keepBoth, A and B are contenders and C is next in the queue.
  EXPECT_EQ(Engine::challengerID(kKey, workspace), "C");
  EXPECT_EQ(Engine::activeFavorites(kKey, ids("CBA"), workspace), ids("BA"));  // caller's order
  EXPECT_EQ(Engine::challengerID("other", workspace), std::nullopt);

  // A culling without contenders offers the photos kept at its round.
  auto& cursor = workspace.cursors.at(kKey);
  cursor.contenders.clear();
  cursor.phase = PhotoSelectionPhase::completed;
  // The contenders were cleared, so the answer comes from the marks: A and B stand at s1, the
  // level of round 1, while C has no mark.
  EXPECT_EQ(Engine::activeFavorites(kKey, ids("ABC"), workspace), ids("AB"));
  // C is still in the queue, so a waiting photo alone does not make a challenger.
  EXPECT_EQ(Engine::challengerID(kKey, workspace), std::nullopt);
}

TEST(PhotoSelectionRounds, StartExtendsTheComparisonStoredUnderTheKey) {
  PhotoSelectionWorkspace workspace;
  PhotoComparisonDefinition definition;
  definition.comparisonID = UUID::random();
  definition.participantIDs = ids("B");
  const std::string key = Engine::comparisonKey(definition.comparisonID);
  workspace.comparisons[key] = definition;

  workspace = Engine::start(key, std::nullopt, ids("ABC"), workspace, at(4));
  // B was recorded before and stays in front; A and C are appended in the order given to start.
  EXPECT_EQ(workspace.comparisons.at(key).participantIDs, ids("BAC"));
  EXPECT_EQ(workspace.comparisons.at(key).updatedAt, at(4));

  // Nothing new to record still stamps the comparison.
  Engine::recordParticipants(key, ids("AB"), workspace, at(9));
  EXPECT_EQ(workspace.comparisons.at(key).participantIDs, ids("BAC"));
  EXPECT_EQ(workspace.comparisons.at(key).updatedAt, at(9));
}

TEST(PhotoSelectionSlices, LevelsAndFinalFavoritesDecideTheSlices) {
  using S = PhotoSelectionSlice;
  const PortablePhotoSelection selected2{PhotoSelectionState::selected, 2};
  const PortablePhotoSelection rejected1{PhotoSelectionState::rejected, 1};
  const PortablePhotoSelection untouched = PortablePhotoSelection::untouched();
  struct Case {
    S slice;
    PortablePhotoSelection mark;
    std::int64_t finalLevel;
    bool included;
  };
  // The slices overlap: a photo rejected at level 1 belongs to both preselection and rejected.
  // Final needs a selected mark that reaches the final level, so a rejected photo at level 1 of 1
  // is out, and so is an untouched one where both levels are 0. A photo selected at level 2 is
  // final while the final level is 2 and becomes preselection once that rises to 3.
  const Case cases[] = {
      {S::final, selected2, 2, true},        {S::preselection, selected2, 2, false},
      {S::preselection, selected2, 3, true}, {S::preselection, rejected1, 2, true},
      {S::rejected, rejected1, 2, true},     {S::final, rejected1, 1, false},
      {S::final, untouched, 0, false},       {S::unreviewed, untouched, 0, true},
      {S::all, rejected1, 0, true},          {S::preselection, untouched, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(photoSelectionSliceIncludes(c.slice, c.mark, c.finalLevel), c.included)
        << static_cast<int>(c.slice) << " level " << c.mark.level << " final " << c.finalLevel;
  }

  // Here the given set decides what is final, not the marks: A is final without any mark and is
  // kept out of preselection even at s2, while B at s2 is preselection because it is not in the
  // set.
  const std::set<std::string> favorites{"A"};
  EXPECT_TRUE(Engine::browseSliceIncludes(S::final, "A", untouched, favorites));
  EXPECT_FALSE(Engine::browseSliceIncludes(S::preselection, "A", selected2, favorites));
  EXPECT_TRUE(Engine::browseSliceIncludes(S::preselection, "B", selected2, favorites));
  EXPECT_FALSE(Engine::browseSliceIncludes(S::final, "B", selected2, favorites));
}

TEST(PhotoComparisonScreens, ScreenFollowsPhotosAndCursor) {
  const auto lone = Engine::start(kKey, std::nullopt, ids("A"), {}, at(0));
  const auto running = Engine::start(kKey, std::nullopt, ids("AB"), {}, at(0));
  // Having no photos takes precedence over a stored culling, even one whose round has ended.
  EXPECT_EQ(resolvePhotoComparisonScreen({}, lone, kKey), PhotoComparisonScreen::empty);
  EXPECT_EQ(resolvePhotoComparisonScreen(ids("A"), {}, kKey), PhotoComparisonScreen::lone);
  EXPECT_EQ(resolvePhotoComparisonScreen(ids("AB"), {}, kKey), PhotoComparisonScreen::ready);
  // A culling started with a single photo has completed its round at once, so the screen is
  // finished, whereas the same photo without a cursor gives lone.
  EXPECT_EQ(resolvePhotoComparisonScreen(ids("A"), lone, kKey), PhotoComparisonScreen::finished);
  EXPECT_EQ(resolvePhotoComparisonScreen(ids("AB"), running, kKey), PhotoComparisonScreen::paused);
}

}  // namespace
}  // namespace kelmora
