// Guards against cullings that go out of step with the shooting when photos arrive, are deleted or
// change group (a gone favourite, a round that never closes, a progress that counts arrivals), against
// rewriting the shooting when nothing changed, and against wrong final picks.
#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Selection/PhotoSelectionEngine.hpp"
#include "tests/Shared/Selection/SelectionTestSupport.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using namespace selection_test;
namespace Engine = PhotoSelectionEngine;

const std::string kKey = "unassigned";

// A running first round over ABCDEFG: favourite A kept B and D, eliminated C; E F G wait.
PhotoSelectionWorkspace runningRound() {
  auto workspace = Engine::start(kKey, std::nullopt, ids("ABCDEFG"), {}, at(0));
  workspace = Engine::decide(PhotoSelectionDecisionKind::keepBoth, kKey, workspace, at(1));
  workspace = Engine::decide(PhotoSelectionDecisionKind::keepCurrent, kKey, workspace, at(2));
  workspace = Engine::decide(PhotoSelectionDecisionKind::keepBoth, kKey, workspace, at(3));
  return workspace;
}

const std::string kRoundMarks = "A:s1 B:s1 C:r0 D:s1 E:- F:- G:-";

TEST(PhotoSelectionRepair, NothingChangedReturnsTheIdenticalWorkspace) {
  const auto workspace = runningRound();
  const auto repaired = Engine::repair(kKey, ids("GFEDCBAXY"), workspace, at(50));
  EXPECT_EQ(repaired, workspace);
  EXPECT_EQ(repaired.cursors.at(kKey).updatedAt, at(3));
  EXPECT_EQ(Engine::repair("other", ids("A"), workspace, at(50)), workspace);
}

TEST(PhotoSelectionRepair, EmptyPhotoListRemovesTheCursorAndKeepsMarks) {
  const auto workspace = runningRound();
  const auto repaired = Engine::repair(kKey, {}, workspace, at(50));
  EXPECT_TRUE(repaired.cursors.empty());
  EXPECT_EQ(repaired.selections, workspace.selections);
}

// Each case deletes photos from the running round and states the cursor repair leaves.
struct RepairCase {
  std::string name;
  std::string remaining;  // in the caller's order
  std::string cursor;
};

void PrintTo(const RepairCase& c, std::ostream* os) {
  *os << c.name;
}

class PhotoSelectionRepairCases : public testing::TestWithParam<RepairCase> {};

TEST_P(PhotoSelectionRepairCases, GonePhotosLeaveTheRound) {
  const RepairCase& c = GetParam();
  const auto repaired = Engine::repair(kKey, ids(c.remaining), runningRound(), at(50));
  EXPECT_EQ(describeCursor(repaired, kKey), c.cursor);
  EXPECT_EQ(describeMarks(repaired, ids("ABCDEFG")), kRoundMarks);
  EXPECT_EQ(repaired.cursors.at(kKey).updatedAt, at(50));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhotoSelectionRepairCases,
    testing::Values(
        // Favourite gone: the first contender in the caller's order, not in contenders order.
        // Every decision met A, so none is left to undo.
        RepairCase{"FavouriteGoneTakesFirstContenderInCallerOrder", "GFEDCB",
                   "r1 running fav=D q=EFG c=BD e=C n=6 d=0"},
        // Favourite and every contender gone: the next challenger becomes favourite.
        RepairCase{"NoContenderLeftTakesTheQueueHead", "CEFG", "r1 running fav=E q=FG c=E e=C n=4 d=0"},
        // The last challengers gone: the round closes with a commit and no undoable decision.
        RepairCase{"QueueGoneClosesTheRound", "ABCD", "r1 roundCompleted fav=A q= c=ABD e=C n=4 d=0"},
        RepairCase{"EveryHeldPhotoGoneCompletes", "Z", "r1 completed fav=- q= c= e= n=0 d=0"}),
    [](const auto& info) { return info.param.name; });

TEST(PhotoSelectionRepair, ClosedRoundKeepsTheArchiveAndEmptiesDecisions) {
  auto workspace = runningRound();
  workspace.cursors.at(kKey).archive = workspace.cursors.at(kKey).decisions;
  const auto repaired = Engine::repair(kKey, ids("ABCD"), workspace, at(50));
  EXPECT_TRUE(repaired.cursors.at(kKey).decisions.empty());
  EXPECT_EQ(repaired.cursors.at(kKey).archive.size(), 3u);
  // A decision about a gone photo leaves the history too.
  const auto withoutB = Engine::repair(kKey, ids("ACDEFG"), workspace, at(50));
  ASSERT_EQ(withoutB.cursors.at(kKey).archive.size(), 2u);
  EXPECT_EQ(withoutB.cursors.at(kKey).archive[0].challengerID, "C");
}

TEST(PhotoSelectionRepair, FinishedCullingGetsAFavouriteBackWithoutChangingPhase) {
  auto workspace = Engine::finish(kKey, runningRound(), at(4));
  const auto repaired = Engine::repair(kKey, ids("BCDEFG"), workspace, at(50));
  EXPECT_EQ(describeCursor(repaired, kKey), "r1 completed fav=B q=EFG c=BD e=C n=6 d=0");
}

TEST(PhotoSelectionArrivals, RunningFirstRoundTakesArrivalsBehindTheWaitingChallenger) {
  const auto workspace = runningRound();
  const auto before = Engine::progress(kKey, workspace);
  EXPECT_EQ(before, (PhotoSelectionProgress{4, 7}));

  const auto absorbed = Engine::absorbArrivals(kKey, ids("ABCDEFGHI"), workspace, at(60));
  const auto& cursor = absorbed.cursors.at(kKey);
  EXPECT_EQ(cursor.queue, ids("EFGHI"));
  EXPECT_EQ(cursor.arrivals, ids("HI"));
  EXPECT_EQ(cursor.participants, ids("ABCDEFG"));
  EXPECT_EQ(cursor.updatedAt, at(60));
  EXPECT_EQ(Engine::challengerID(kKey, absorbed), "E");
  EXPECT_EQ(Engine::progress(kKey, absorbed), before);

  // An arrival that is deleted again does not lower the round size.
  const auto repaired = Engine::repair(kKey, ids("ABCDEFGI"), absorbed, at(70));
  EXPECT_EQ(repaired.cursors.at(kKey).roundSize, 7);
  EXPECT_EQ(repaired.cursors.at(kKey).queue, ids("EFGI"));
  // A photo of the round that is deleted does.
  EXPECT_EQ(Engine::repair(kKey, ids("ABCDFGHI"), absorbed, at(70)).cursors.at(kKey).roundSize, 6);
}

TEST(PhotoSelectionArrivals, OnlyARunningFirstRoundWithAWaitingChallengerAbsorbs) {
  const auto photos = ids("ABCX");
  auto lastChallenger = Engine::start(kKey, std::nullopt, ids("AB"), {}, at(0));
  auto roundCompleted = Engine::decide(PhotoSelectionDecisionKind::keepBoth, kKey, lastChallenger, at(1));
  auto roundTwo = Engine::beginNextRound(kKey, ids("AB"), roundCompleted, at(2));
  auto emptyQueue = lastChallenger;
  emptyQueue.cursors.at(kKey).queue.clear();
  for (const auto* workspace : {&roundCompleted, &roundTwo, &emptyQueue}) {
    EXPECT_EQ(Engine::absorbArrivals(kKey, photos, *workspace, at(9)), *workspace);
  }
  EXPECT_NE(Engine::absorbArrivals(kKey, photos, lastChallenger, at(9)), lastChallenger);
}

TEST(PhotoSelectionArrivals, PendingPhotosAreUnmarkedAndUnseen) {
  auto workspace = runningRound();
  workspace.selections["X"] = {PhotoSelectionState::selected, 0};
  workspace.selections["Y"] = {PhotoSelectionState::unreviewed, 1};
  workspace.selections["Z"] = PortablePhotoSelection::untouched();
  EXPECT_EQ(Engine::pendingNewIDs(kKey, ids("JABCDEFGXYZ"), workspace), ids("JZ"));
  EXPECT_TRUE(Engine::pendingNewIDs("other", ids("J"), workspace).empty());
}

TEST(PhotoSelectionProgressCounts, ArrivalsNeverCount) {
  PhotoSelectionWorkspace workspace;
  PhotoSelectionCursor cursor;
  cursor.roundSize = 10;
  cursor.queue = ids("ABCD");
  cursor.arrivals = ids("D");
  workspace.cursors[kKey] = cursor;
  EXPECT_EQ(Engine::progress(kKey, workspace), (PhotoSelectionProgress{7, 10}));
  workspace.cursors[kKey].roundSize = 2;
  workspace.cursors[kKey].queue = ids("ABCEF");
  EXPECT_EQ(Engine::progress(kKey, workspace), (PhotoSelectionProgress{0, 5}));
  EXPECT_EQ(Engine::progress("other", workspace), (PhotoSelectionProgress{0, 0}));
  const auto started = Engine::start(kKey, std::nullopt, ids("ABCDE"), {}, at(0));
  EXPECT_EQ(Engine::progress(kKey, started), (PhotoSelectionProgress{1, 5}));
}

TEST(PhotoSelectionResults, FinalLevelAndCompletedSelection) {
  PhotoSelectionWorkspace workspace;
  workspace.selections = {{"A", {PhotoSelectionState::rejected, 3}},
                          {"B", {PhotoSelectionState::selected, 2}},
                          {"C", {PhotoSelectionState::selected, 1}},
                          {"D", {PhotoSelectionState::selected, 2}}};
  EXPECT_EQ(Engine::finalLevel(ids("ABCD"), workspace), 2);
  EXPECT_EQ(Engine::completedSelection(ids("DCBAE"), workspace), ids("DB"));
  // Only rejected or unmarked photos: no final pick, even with a level above 0.
  EXPECT_EQ(Engine::finalLevel(ids("AE"), workspace), 0);
  EXPECT_TRUE(Engine::completedSelection(ids("AE"), workspace).empty());
}

TEST(PhotoSelectionResults, UnionCountsAComparisonOnceAndOnlyExistingPhotos) {
  PhotoSelectionWorkspace workspace;
  workspace.selections = {{"A", {PhotoSelectionState::selected, 2}},
                          {"B", {PhotoSelectionState::selected, 1}},
                          {"C", {PhotoSelectionState::selected, 1}},
                          {"D", {PhotoSelectionState::selected, 3}}};
  PhotoSelectionCursor group;
  group.participants = ids("BC");
  workspace.cursors["unassigned"] = group;

  PhotoComparisonDefinition comparison;
  comparison.comparisonID = UUID::random();
  comparison.participantIDs = ids("AB");
  const std::string key = Engine::comparisonKey(comparison.comparisonID);
  workspace.comparisons[key] = comparison;
  // Its cursor lists D as well; the comparison's own participants decide, so D is no pick.
  PhotoSelectionCursor comparisonCursor;
  comparisonCursor.participants = ids("ABD");
  workspace.cursors[key] = comparisonCursor;

  EXPECT_EQ(Engine::completedSelectionUnion(workspace, nullptr), (std::set<std::string>{"A", "B", "C"}));
  const std::set<std::string> existing{"B", "C"};
  // Without A the comparison's final level is 1, so B is its pick.
  EXPECT_EQ(Engine::completedSelectionUnion(workspace, &existing), (std::set<std::string>{"B", "C"}));

  // A comparison without recorded participants falls back to its cursor's.
  workspace.comparisons[key].participantIDs.clear();
  EXPECT_EQ(Engine::completedSelectionUnion(workspace, nullptr), (std::set<std::string>{"B", "C", "D"}));
}

TEST(PhotoSelectionResults, MatchingCandidatesFollowTheFilter) {
  const UUID attribute = UUID::random();
  const UUID red = UUID::random();
  const UUID blue = UUID::random();
  std::map<std::string, LiveShootingPhotoAttributeMap> attributes;
  attributes["A"].set(attribute, red);
  attributes["B"].set(attribute, blue);
  attributes["C"] = {};
  const auto spec = PhotoComparisonFilterSpec::normalized(
      {{attribute,
        {LiveShootingAttributeFilterChoice::value(red), LiveShootingAttributeFilterChoice::unassigned()}}});
  EXPECT_EQ(Engine::matchingCandidateIDs(spec, ids("DCBA"), &attributes), ids("DCA"));
  // Without attribute maps no photo has a value, so the unassigned choice lets all pass.
  EXPECT_EQ(Engine::matchingCandidateIDs(spec, ids("AB"), nullptr), ids("AB"));
  EXPECT_EQ(Engine::matchingCandidateIDs({}, ids("AB"), nullptr), ids("AB"));
}

}  // namespace
}  // namespace kelmora
