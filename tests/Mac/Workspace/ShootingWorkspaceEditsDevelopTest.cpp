// Guards develop edits against drafts that are stored or rendered once per slider step, a preview of a
// photo no longer selected, commits that offer no undo (or an undo that records itself again), commits
// the store never took that are shown as done, and edits while a version is on screen.

#include <gtest/gtest.h>

#include "Mac/Foundation/L.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/Workspace/ShootingWorkspaceEditsTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

ShootingDevelopSettings exposure(double ev) {
  ShootingDevelopSettings settings;
  settings.exposure = ev;
  return settings;
}

// The workspace as the develop tests see it: whether the original is shown and whether the viewer
// zooms are the test's, and the filmstrip cell calls are logged.
struct DevelopHost final : test::FakeWorkspaceHost {
  const bool& showsOriginal;
  const bool& zooming;
  DevelopHost(test::FakeWorkspace& workspace, const bool& original, const bool& zoom)
      : FakeWorkspaceHost(workspace), showsOriginal(original), zooming(zoom) {}

  bool isDisplayingOriginalVersion(const std::string&) override { return showsOriginal; }
  bool nativeZoomDemandActive() override { return zooming; }
  bool stageOpenViewerFilmstripThumb(const std::string& id) override {
    w->log.push_back("stageOpenViewerFilmstripThumb " + id);
    return false;
  }
  void removeFilmstripBitmap(const std::string& id) override {
    w->log.push_back("removeFilmstripBitmap " + id);
  }
};

struct DevelopTest : ::testing::Test {
  MainQueueTestClock clock;
  test::TempDir dir;
  LiveShootingStore store{{dir / "Library", std::nullopt}};
  test::FakeWorkspace workspace;
  LiveShootingSession shooting;
  std::shared_ptr<ShootingWorkspaceEdits> edits;
  bool showsOriginal = true;
  bool zooming = false;

  void SetUp() override {
    workspace.store = &store;
    shooting = test::placePhotos(store, workspace, dir / "files", {{"a", "jpg"}, {"b", "jpg"}});
    workspace.reviewing = shooting.sessionID;
    workspace.selected = "a";
    edits = test::makeEdits(std::make_shared<DevelopHost>(workspace, showsOriginal, zooming));
  }
  std::optional<ShootingDevelopSettings> stored(const std::string& id) {
    return store.edits().developSettings(shooting.sessionID, id);
  }
  int shownLevel() const {
    const auto& bitmap = workspace.largePreview->bitmap;
    return bitmap->pixels()[2];
  }
};

TEST_F(DevelopTest, ABurstOfDraftsRendersOnlyTheLastFiftyMillisecondsAfterItAndStoresNothing) {
  edits->updateDevelopSettings("a", exposure(0.5), true);
  clock.advance(30ms);
  edits->updateDevelopSettings("a", exposure(1.0), true);
  EXPECT_EQ(edits->developDisplayRevision.value(), 2);
  EXPECT_EQ(edits->developDraftSettings("a"), exposure(1.0));
  clock.advance(49ms);
  EXPECT_EQ(workspace.count("setLargePreview"), 0);
  clock.advance(1ms);
  ASSERT_EQ(workspace.count("setLargePreview"), 1);
  EXPECT_GT(shownLevel(), 160) << "the base (grey 128) a stop brighter";
  EXPECT_EQ(workspace.largePreview->editRevision, "token:a");
  EXPECT_FALSE(stored("a"));
  EXPECT_FALSE(workspace.undo.canUndo());
  // The cell follows a quarter of a second after the last change.
  EXPECT_EQ(workspace.count("stageOpenViewerFilmstripThumb a"), 1) << "the preview goes to the cell at once";
  clock.advance(199ms);
  EXPECT_EQ(workspace.count("requestThumbnail a urgent bypass"), 0);
  clock.advance(1ms);
  EXPECT_EQ(workspace.count("stageOpenViewerFilmstripThumb a"), 2);
  EXPECT_EQ(workspace.count("requestThumbnail a urgent bypass"), 1);

  // A draft of a photo that is not selected counts, but its preview is dropped.
  edits->updateDevelopSettings("b", exposure(-1), true);
  EXPECT_EQ(edits->developDisplayRevision.value(), 3);
  clock.advance(50ms);
  EXPECT_EQ(workspace.count("setLargePreview"), 1);
  // A new selection drops the draft and its pending preview.
  edits->updateDevelopSettings("a", exposure(2), true);
  edits->clearDevelopDraft();
  clock.advance(50ms);
  EXPECT_EQ(workspace.count("setLargePreview"), 1);
  EXPECT_FALSE(edits->developDraft());
}

TEST_F(DevelopTest, ACommitIsStoredUndoneAndRedoneWithoutRecordingItselfAgain) {
  edits->updateDevelopSettings("a", exposure(0.75), true);
  edits->updateDevelopSettings("a", exposure(1.0), false);
  EXPECT_EQ(stored("a"), exposure(1.0));
  EXPECT_FALSE(edits->developDraft());
  EXPECT_EQ(workspace.undo.undoActionName(), L::text("undo.develop"));
  EXPECT_EQ(workspace.count("removeFitAndPreviewEntries a developCommit"), 1);
  EXPECT_EQ(workspace.count("setLargePreview"), 1) << "the quick commit preview, no reload";
  EXPECT_EQ(workspace.count("queueLargePreview a bypass force"), 0);
  EXPECT_EQ(edits->whiteBalanceRevision.value(), 1);
  clock.advance(50ms);
  EXPECT_EQ(workspace.count("setLargePreview"), 1) << "the cancelled draft preview never runs";

  workspace.undo.undo();
  EXPECT_FALSE(stored("a"));
  EXPECT_FALSE(workspace.undo.canUndo());
  ASSERT_TRUE(workspace.undo.canRedo());
  workspace.undo.redo();
  EXPECT_EQ(stored("a"), exposure(1.0));
  EXPECT_FALSE(workspace.undo.canRedo());

  // The same settings again: shown and counted, no second undo step.
  const auto revision = edits->developDisplayRevision.value();
  edits->updateDevelopSettings("a", exposure(1.0), false);
  EXPECT_EQ(edits->developDisplayRevision.value(), revision + 1);
  workspace.undo.undo();
  EXPECT_FALSE(stored("a"));
  EXPECT_FALSE(workspace.undo.canUndo());
}

TEST_F(DevelopTest, WhileZoomedTheCommitReloadsTheLargePreview) {
  zooming = true;
  edits->updateDevelopSettings("a", exposure(1.0), false);
  EXPECT_EQ(workspace.count("setLargePreview"), 0);
  EXPECT_EQ(workspace.count("queueLargePreview a bypass force"), 1);
}

TEST_F(DevelopTest, WhileZoomedARawCommitDevelopsTheNativePictureAgain) {
  const auto raw = test::placePhotos(store, workspace, dir / "raw", {{"r", "dng"}});
  workspace.reviewing = raw.sessionID;
  workspace.selected = "r";
  zooming = true;
  edits->updateDevelopSettings("r", exposure(1.0), false);
  EXPECT_EQ(workspace.count("reloadInspection r developCommit"), 1);
  zooming = false;
  edits->updateDevelopSettings("r", exposure(0.5), false);
  EXPECT_EQ(workspace.count("reloadInspection r developCommit"), 1) << "fitted: no native picture to redo";
}

TEST_F(DevelopTest, ACommitTheStoreDidNotTakeIsReportedAndOffersNoUndo) {
  workspace.reviewing = UUID::random();  // a shooting the store does not hold
  edits->updateDevelopSettings("a", exposure(1.0), false);
  EXPECT_EQ(edits->developCommitFailure.value(), L::text("shooting.develop.saveFailed"));
  EXPECT_FALSE(workspace.undo.canUndo());
  EXPECT_EQ(workspace.count("removeFitAndPreviewEntries a developCommit"), 0);
  EXPECT_EQ(workspace.count("queueLargePreview a bypass force"), 1) << "the screen returns to what is stored";
  workspace.reviewing = shooting.sessionID;
  edits->updateDevelopSettings("a", exposure(1.0), false);
  EXPECT_FALSE(edits->developCommitFailure.value());
}

TEST_F(DevelopTest, NothingChangesWithoutAShootingUnderReviewOrWithAVersionOnScreen) {
  for (const bool version : {false, true}) {
    SCOPED_TRACE(version ? "version on screen" : "no shooting under review");
    showsOriginal = !version;
    workspace.reviewing = version ? std::optional(shooting.sessionID) : std::nullopt;
    edits->updateDevelopSettings("a", exposure(1.0), true);
    edits->updateDevelopSettings("a", exposure(1.0), false);
    clock.advance(1s);
    EXPECT_EQ(edits->developDisplayRevision.value(), 0);
    EXPECT_TRUE(workspace.log.empty());
    EXPECT_FALSE(stored("a"));
  }
}

}  // namespace
}  // namespace kelmora
