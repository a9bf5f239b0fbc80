// Guards against opening a second comparison for a filter that already has one, and against a resume
// list that shows the wrong comparisons, progress or order.
#include "Shared/Selection/PhotoSelectionEngine.hpp"
#include "tests/Shared/Selection/SelectionTestSupport.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using namespace selection_test;
using Choice = LiveShootingAttributeFilterChoice;
namespace Engine = PhotoSelectionEngine;

// These identifiers are new on each run, so no expectation here may rely on their text or on how
// they sort.
const UUID kAttribute = UUID::random();
const UUID kRed = UUID::random();
const UUID kBlue = UUID::random();

TEST(PhotoComparisonOpening, SameChoicesInAnotherOrderReuseTheComparison) {
  PhotoSelectionWorkspace workspace;
  PhotoComparisonFilterSpec filter;
  filter.constraints[kAttribute] = {Choice::value(kRed), Choice::value(kBlue)};
  // The call adds the comparison to the workspace passed in and also returns it. Using auto takes
  // a copy, so later calls on the workspace cannot change what created holds.
  const auto created = Engine::openOrCreateComparison(filter, workspace, at(1));
  EXPECT_EQ(created.filter, filter);  // as passed in, not normalised
  EXPECT_EQ(created.origin, PhotoComparisonOrigin::attributeFilter);
  EXPECT_TRUE(created.participantIDs.empty());
  EXPECT_EQ(created.createdAt, at(1));
  EXPECT_EQ(created.updatedAt, at(1));
  EXPECT_EQ(workspace.comparisons.size(), 1u);
  // Opening a comparison does not begin a culling; a cursor appears only once a round is started.
  EXPECT_TRUE(workspace.cursors.empty());

  const PhotoSelectionWorkspace before = workspace;
  PhotoComparisonFilterSpec reordered;
  // Blue, red, blue reduces to the same identity as red, blue. The later date at(2) must not be
  // stamped on the comparison found, which both the returned value and the unchanged workspace
  // confirm.
  reordered.constraints[kAttribute] = {Choice::value(kBlue), Choice::value(kRed), Choice::value(kBlue)};
  EXPECT_EQ(Engine::openOrCreateComparison(reordered, workspace, at(2)), created);
  EXPECT_EQ(workspace, before);

  PhotoComparisonFilterSpec other;
  other.constraints[kAttribute] = {Choice::unassigned()};
  EXPECT_NE(Engine::openOrCreateComparison(other, workspace, at(3)).comparisonID, created.comparisonID);
  EXPECT_EQ(workspace.comparisons.size(), 2u);
}

// Each letter of participants becomes one photo identifier, so "ABCDEFGHIJKL" yields twelve and an
// empty string yields none.
PhotoComparisonDefinition definition(Date createdAt, Date updatedAt, const std::string& participants) {
  PhotoComparisonDefinition d;
  d.comparisonID = UUID::random();
  d.createdAt = createdAt;
  d.updatedAt = updatedAt;
  d.participantIDs = ids(participants);
  return d;
}

TEST(PhotoComparisonResumeList, StatusProgressAndNewestFirst) {
  PhotoSelectionWorkspace workspace;
  // This has the newest date of all but neither participants nor a cursor, so it must be left out:
  // five definitions give four items.
  const auto unused = definition(at(0), at(90), "");
  const auto ready = definition(at(0), at(10), "ABCDEFGHIJKL");
  // The twins share an update date of at(20), which leaves the creation date to break the tie and
  // puts newerTwin first.
  const auto olderTwin = definition(at(1), at(20), "AB");
  const auto newerTwin = definition(at(2), at(20), "AB");
  const auto cursorOnly = definition(at(0), at(5), "");
  for (const auto& d : {unused, ready, olderTwin, newerTwin, cursorOnly})
    workspace.comparisons[d.cursorKey()] = d;

  // olderTwin runs; newerTwin finished its round; cursorOnly has a cursor but no recorded participants.
  workspace = Engine::start(olderTwin.cursorKey(), std::nullopt, ids("AB"), workspace, at(0));
  workspace = Engine::start(newerTwin.cursorKey(), std::nullopt, ids("AB"), workspace, at(0));
  // A round of two holds a single pairing, so one decision finishes it.
  workspace = Engine::decide(PhotoSelectionDecisionKind::keepBoth, newerTwin.cursorKey(), workspace, at(0));
  PhotoSelectionCursor bare;
  bare.phase = PhotoSelectionPhase::running;
  // Three photos still queued out of a round size of 4 should be reported as 1 done of 4.
  bare.queue = ids("XYZ");
  bare.roundSize = 4;
  workspace.cursors[cursorOnly.cursorKey()] = bare;
  // The round operations stamp the definitions; put the dates under test back.
  workspace.comparisons[olderTwin.cursorKey()].updatedAt = at(20);
  workspace.comparisons[newerTwin.cursorKey()].updatedAt = at(20);

  const auto items = Engine::listResumableComparisons(workspace);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].comparisonID, newerTwin.comparisonID);
  EXPECT_EQ(items[0].status, PhotoComparisonResumeStatus::finished);
  EXPECT_EQ(items[1].comparisonID, olderTwin.comparisonID);
  EXPECT_EQ(items[1].status, PhotoComparisonResumeStatus::running);
  // Progress is the round size less the queue: with A as favourite only B is queued, so 2 - 1 = 1.
  EXPECT_EQ(items[1].progressDone, 1);
  EXPECT_EQ(items[1].progressTotal, 2);
  EXPECT_EQ(items[2].comparisonID, ready.comparisonID);
  EXPECT_EQ(items[2].status, PhotoComparisonResumeStatus::ready);
  EXPECT_EQ(items[2].participantCount, 12);
  // Without a cursor nothing is done yet, and the total comes from the twelve recorded
  // participants.
  EXPECT_EQ(items[2].progressDone, 0);
  EXPECT_EQ(items[2].progressTotal, 12);
  EXPECT_EQ(items[2].updatedAt, at(10));
  EXPECT_EQ(items[3].comparisonID, cursorOnly.comparisonID);
  // The participant count is read from the definition and stays 0, while the progress below comes
  // from the cursor.
  EXPECT_EQ(items[3].participantCount, 0);
  EXPECT_EQ(items[3].progressDone, 1);
  EXPECT_EQ(items[3].progressTotal, 4);
}

}  // namespace
}  // namespace kelmora
