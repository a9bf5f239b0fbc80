// Guards against crops that are lost on the way to shooting.json, undo steps that do not restore (or
// register twice), bitmaps of the old geometry left on screen, and crops written into a shooting that
// does not hold the photo.

#include <gtest/gtest.h>

#include "Mac/Foundation/L.hpp"
#include "tests/Mac/Workspace/ShootingWorkspaceEditsTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

PhotoCropGeometry crop(double left) {
  return PhotoCropGeometry::edges(left, 0.1, 0.9, 0.8, 0, 0);
}

struct CropTest : ::testing::Test {
  test::TempDir dir;
  LiveShootingStore store{{dir / "Library", std::nullopt}};
  test::FakeWorkspace workspace;
  LiveShootingSession shooting;
  std::shared_ptr<ShootingWorkspaceEdits> edits;

  void SetUp() override {
    workspace.store = &store;
    shooting = test::placePhotos(store, workspace, dir / "files", {{"a", "jpg"}, {"b", "jpg"}});
    workspace.reviewing = shooting.sessionID;
    edits = test::makeEdits(workspace.host());
  }
  std::optional<PhotoCropGeometry> cropOnDisk(const LiveShootingSession& of, const std::string& id) {
    auto file =
        test::readShootingFile(dir / "Library" / "Shootings" / of.sessionID.string() / "shooting.json");
    if (!file || !file->crops || !file->crops->contains(id)) return std::nullopt;
    return file->crops->at(id);
  }
};

TEST_F(CropTest, CropUndoAndRedoArePublishedAndPersisted) {
  edits->rememberCrop(crop(0.2), "a");
  EXPECT_EQ(edits->photoCrops->at("a"), crop(0.2));
  EXPECT_EQ(cropOnDisk(shooting, "a"), crop(0.2));
  EXPECT_TRUE(workspace.contentModified.contains("a"));
  ASSERT_TRUE(workspace.undo.canUndo());
  EXPECT_EQ(workspace.undo.undoActionName(), L::text("undo.crop"));

  edits->rememberCrop(crop(0.3), "a");
  workspace.undo.undo();
  EXPECT_EQ(edits->photoCrops->at("a"), crop(0.2));
  EXPECT_EQ(cropOnDisk(shooting, "a"), crop(0.2));
  workspace.undo.undo();
  EXPECT_FALSE(edits->photoCrops->contains("a"));
  EXPECT_FALSE(cropOnDisk(shooting, "a"));
  EXPECT_FALSE(workspace.undo.canUndo());

  workspace.undo.redo();
  workspace.undo.redo();
  EXPECT_EQ(edits->photoCrops->at("a"), crop(0.3));
  EXPECT_EQ(cropOnDisk(shooting, "a"), crop(0.3));
  EXPECT_FALSE(workspace.undo.canRedo());
}

TEST_F(CropTest, SameCropTwiceRegistersOnceButRebuildsEachTime) {
  edits->rememberCrop(crop(0.2), "a");
  edits->rememberCrop(crop(0.2), "a");
  EXPECT_EQ(workspace.count("removeFitAndPreviewEntries a cropChanged"), 2);
  EXPECT_EQ(workspace.count("scheduleCroppedFilmstripThumb a"), 2);
  EXPECT_EQ(workspace.count("pumpFitPrefetch"), 2);
  workspace.undo.undo();
  EXPECT_FALSE(edits->photoCrops->contains("a"));
  EXPECT_FALSE(workspace.undo.canUndo());
}

TEST_F(CropTest, FullFrameRemovesTheCrop) {
  edits->rememberCrop(crop(0.2), "a");
  edits->rememberCrop(PhotoCropGeometry::edges(0, 0, 1, 1, 1e-13, 4, CropAspectLock::free()), "a");
  EXPECT_FALSE(edits->photoCrops->contains("a"));
  EXPECT_FALSE(cropOnDisk(shooting, "a"));
  workspace.undo.undo();
  EXPECT_EQ(cropOnDisk(shooting, "a"), crop(0.2));
}

TEST_F(CropTest, LargePreviewWithTheOldCropBakedInIsClearedAndReloaded) {
  struct Case {
    bool baked;
    bool clearedOnScreen;
  };
  for (const Case& c : {Case{true, true}, Case{false, false}}) {
    workspace.log.clear();
    workspace.largePreviewToken = "a";
    ShootingDisplayImage preview;
    preview.bitmap = test::greyBitmap(400, 300);
    if (c.baked) preview.cropBakedRevision = "old";
    workspace.largePreview = preview;
    edits->rememberCrop(crop(c.baked ? 0.2 : 0.25), "a");
    EXPECT_EQ(!workspace.largePreview, c.clearedOnScreen);
    if (!c.clearedOnScreen) {
      EXPECT_EQ(workspace.largePreview->editRevision, "token:a");
    }
    EXPECT_EQ(workspace.count("queueLargePreview a bypass force"), 1);
  }
  // A photo not on screen leaves the large preview alone.
  workspace.log.clear();
  edits->rememberCrop(crop(0.2), "b");
  EXPECT_EQ(workspace.count("queueLargePreview b bypass force"), 0);
}

// Without a shooting under review, edits used to go into the active shooting even when it does not hold
// the photo, leaving a stray crop there.
TEST_F(CropTest, CropOfAPhotoTheActiveShootingLacksStaysInMemory) {
  test::FakeWorkspace other;
  auto active =
      test::placePhotos(store, other, dir / "active", {{"x", "jpg"}}, LiveShootingLifecycle::active, 2'000);
  ASSERT_EQ(store.currentActive()->sessionID, active.sessionID);
  workspace.reviewing.reset();

  edits->rememberCrop(crop(0.2), "a");
  EXPECT_EQ(edits->photoCrops->at("a"), crop(0.2));
  EXPECT_FALSE(cropOnDisk(active, "a"));
  EXPECT_FALSE(store.session(active.sessionID)->crops);

  edits->rememberCrop(crop(0.2), "x");  // the active shooting holds this one
  EXPECT_EQ(cropOnDisk(active, "x"), crop(0.2));
}

}  // namespace
}  // namespace kelmora
