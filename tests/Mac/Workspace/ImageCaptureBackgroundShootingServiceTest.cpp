// Guards against a workspace model that starts in the wrong state (filters on, follow-latest off, a
// stored grouping of the wrong type taken in), forgets the user's advance-after-rating choice, or
// acts on a ledger receipt after it was released; and an undo replay that records itself again or
// leaves the model believing it is still replaying.

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/Mac/Workspace/WorkspaceTestSupport.hpp"

namespace kelmora {
namespace {

using test::WorkspaceHarness;

TEST(ImageCaptureBackgroundShootingService, StartsFollowingLatestWithEverythingShown) {
  WorkspaceHarness h;
  auto& m = *h.model;
  EXPECT_TRUE(m.selection().followLatest.value());
  EXPECT_EQ(m.filters().filmstripSort.value(), ShootingFilmstripSort::manual);
  EXPECT_EQ(m.filters().reviewFilter.value(), ShootingReviewFilter::all);
  EXPECT_EQ(m.filters().selectionFilter.value(), PhotoSelectionSlice::all);
  EXPECT_EQ(m.liveGroupBrowse.value(), LiveGroupBrowseFilter::all());
  EXPECT_FALSE(m.liveGroupBrowseEnabled.value());
  EXPECT_EQ(m.selection().viewportCount(), 8);
  EXPECT_FALSE(m.advanceAfterRating.value());
  EXPECT_TRUE(m.filters().filmstripGroupingModes->empty());
  EXPECT_TRUE(m.workspaceMachine().surface.isOverview());
}

TEST(ImageCaptureBackgroundShootingService, AdvanceAfterRatingIsWrittenBackAtOnce) {
  WorkspaceHarness h;
  h.model->setAdvanceAfterRating(true);
  EXPECT_EQ(h.defaults->boolValue("shooting.review.advanceAfterRating"), true);
  h.makeModel();
  EXPECT_TRUE(h.model->advanceAfterRating.value());
}

TEST(ImageCaptureBackgroundShootingService, GroupingModesOfAnotherTypeReadAsEmpty) {
  WorkspaceHarness h;
  h.defaults->setDictionary("shooting.filmstrip.grouping.v1", nlohmann::json{{"A", "auto"}, {"B", 3}});
  h.makeModel();
  EXPECT_TRUE(h.model->filters().filmstripGroupingModes->empty());
  h.defaults->setDictionary("shooting.filmstrip.grouping.v1", nlohmann::json{{"A", "none"}});
  h.makeModel();
  EXPECT_EQ(h.model->filters().filmstripGroupingModes->at("A"), "none");
}

TEST(ImageCaptureBackgroundShootingService, ReceiptAfterTheModelWentIsIgnored) {
  WorkspaceHarness h;
  ASSERT_TRUE(h.ledger.onReceipt);
  auto handler = h.ledger.onReceipt;
  h.model.reset();
  ShootingTransferRecord record;
  record.status = ShootingPhotoTransferState::received;
  record.destinationPath = "/tmp/x.jpg";
  handler(record);  // must not crash or reach anything
  SUCCEED();
}

TEST(ImageCaptureBackgroundShootingService, UndoReplaysWithApplyingUndoAndRecordsOnlyTheOppositeStep) {
  WorkspaceHarness h;
  auto& m = *h.model;
  int value = 2;                              // the state the registered change moved from 1 to 2
  std::vector<std::pair<int, bool>> applied;  // value, applyingUndo while applying
  std::function<int(ImageCaptureBackgroundShootingService&)> capture = [&](auto&) { return value; };
  std::function<void(ImageCaptureBackgroundShootingService&, const int&)> apply;
  apply = [&](ImageCaptureBackgroundShootingService& model, const int& state) {
    applied.emplace_back(state, model.applyingUndo());
    value = state;
    // What an operation's own registration would do when the replay runs through it.
    model.registerUndo<int>("undo.pick", -1, capture, apply);
  };
  m.registerUndo<int>("undo.order", 1, capture, apply);
  EXPECT_EQ(h.undo->undoActionName(), L::text("undo.order"));
  EXPECT_FALSE(m.applyingUndo());

  h.undo->undo();
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(m.applyingUndo());
  EXPECT_FALSE(h.undo->canUndo()) << "the replay registered nothing of its own";
  ASSERT_TRUE(h.undo->canRedo());
  EXPECT_EQ(h.undo->redoActionName(), L::text("undo.order"));

  h.undo->redo();
  EXPECT_EQ(value, 2);
  EXPECT_FALSE(h.undo->canRedo());
  h.undo->undo();
  EXPECT_EQ(value, 1);
  EXPECT_EQ(applied, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {1, true}}));
}

}  // namespace
}  // namespace kelmora
