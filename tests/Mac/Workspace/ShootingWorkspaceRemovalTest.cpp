// Guards trashing and deleting photos against removing a file outside where the workspace's photos
// live, a refused removal that still drops the photo or flags it, a photo whose file is gone that can
// never leave the workspace, and caches and markers left pointing at a removed photo.
#include <gtest/gtest.h>

#include <cerrno>

#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"
#include "tests/Mac/Workspace/RemovalTestModel.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// Six filmstrip items cover the cases: live1 and live2 belong to the stored shooting, f1 and f2
// are plain files under the allowed root, gone has a path but no file, and outside has a file
// beyond every root. SetUp adds them in that order, and the tests rely on it.
struct PhotoRemovalTest : ::testing::Test {
  test::RemovalTestModel model;
  LiveShootingSession shooting = test::makeShooting("live", 1'000);
  fs::path originals;
  fs::path folder;  // a save-to-folder destination
  std::shared_ptr<ShootingWorkspaceRemoval> removal;

  void SetUp() override {
    for (const char* id : {"live1", "live2"}) {
      LiveShootingPhoto photo;
      photo.photoID = id;
      photo.sessionID = shooting.sessionID;
      photo.committedName = std::string(id) + ".jpg";
      photo.storageState = LiveShootingStorageState::stored;
      shooting.photos.push_back(photo);
    }
    (void)ShootingPhotoVersionEngine::migrateIfNeeded(shooting);
    ASSERT_TRUE(model.store->save(shooting));
    originals = *model.store->places().containerFolder(shooting.sessionID) / "Originals";
    folder = model.sandbox.root() / "Pictures" / "Shoot";
    for (const char* id : {"live1", "live2"}) {
      test::writeFile(originals / (std::string(id) + ".jpg"));
      model.addItem(id, originals / (std::string(id) + ".jpg"));
    }
    for (const char* name : {"f1.jpg", "f2.jpg"}) {
      test::writeFile(folder / name);
      model.addItem(fs::path(name).stem().string(), folder / name);
    }
    model.addItem("gone", folder / "gone.jpg");
    // The sibling's name starts with the root's own name, so comparing paths as plain text would
    // take Shoot-other/x.jpg to be inside Shoot. Only a comparison by whole path components keeps
    // this file out.
    test::writeFile(folder.parent_path() / "Shoot-other" / "x.jpg");
    model.addItem("outside", folder.parent_path() / "Shoot-other" / "x.jpg");
    model.reviewing = shooting.sessionID;
    model.roots = {folder};  // the reviewed shooting's container counts by itself
    removal = ShootingWorkspaceRemoval::make(model.host());
  }
  // Reads the store again, because the fixture's own shooting is a copy that a removal does not
  // update. The shooting must still be stored, since the result is dereferenced unchecked.
  std::vector<std::string> shootingPhotoIDs() const {
    std::vector<std::string> ids;
    const auto stored = model.store->session(shooting.sessionID);
    for (const auto& photo : stored->photos) ids.push_back(photo.photoID);
    return ids;
  }
};

TEST_F(PhotoRemovalTest, TrashesLivePhotosThroughTheStoreAndOthersFileByFile) {
  // A cached thumbnail is put on disk first, so that its absence after the trash proves the
  // removal cleared it.
  const auto thumbnail = ShootingThumbnailStore::persistentFile(originals / "live1.jpg", "live1");
  ASSERT_TRUE(thumbnail);
  test::writeFile(*thumbnail);
  model.inspection = "live1";

  const auto outcome = removal->trashPhotos({"live1", "f1", "gone", "outside"});
  // The outcome holds the trashed count, then the failed count: live1 and f1 go, while gone has no
  // file to move and outside lies beyond the roots.
  EXPECT_EQ(outcome, (ShootingWorkspaceRemoval::TrashOutcome{2, 2}));
  EXPECT_EQ(test::trashedNames(model.sandbox), (std::set<std::string>{"live1.jpg", "f1.jpg"}));
  EXPECT_EQ(shootingPhotoIDs(), std::vector<std::string>{"live2"});
  // One notice for two trashed photos, because only live1 is part of a shooting record.
  EXPECT_EQ(model.liveRecordsChanged, 1);
  EXPECT_EQ(model.ids(), (std::vector<std::string>{"live2", "f2", "gone", "outside"}));
  EXPECT_EQ(model.filmstrip.size(), 4u);
  EXPECT_TRUE(fs::exists(folder.parent_path() / "Shoot-other" / "x.jpg"));

  // Every alias of a removed photo is flagged; the failed ones keep their flags.
  for (const char* key : {"live1", "live1.jpg", "f1", "f1.jpg"})
    EXPECT_TRUE(model.flags[key].userDeleted) << key;
  // Looked up with contains, since indexing the map would insert the very entry this checks for.
  EXPECT_FALSE(model.flags.contains("gone"));
  EXPECT_FALSE(fs::exists(*thumbnail));
  EXPECT_EQ(model.inspectionCleared, std::vector<std::string>{"photoDeleted"});
  EXPECT_EQ(model.droppedPreviews, (std::vector<std::string>{"live1", "f1"}));
  ASSERT_EQ(model.removalSelections.size(), 1u);
  EXPECT_EQ(model.removalSelections[0], (std::set<std::string>{"live1", "f1"}));
}

TEST_F(PhotoRemovalTest, ARefusedTrashKeepsThePhoto) {
  // The trash moves the file by renaming it, so a refused rename stands for a refused trash. The
  // fault lasts until the test ends.
  test::ScopedFileFault refused({FileOperation::rename, EACCES, "f1.jpg"});
  EXPECT_EQ(removal->trashPhotos({"f1"}), (ShootingWorkspaceRemoval::TrashOutcome{0, 1}));
  EXPECT_TRUE(fs::exists(folder / "f1.jpg"));
  EXPECT_TRUE(model.item("f1"));
  EXPECT_FALSE(model.flags.contains("f1"));
}

TEST_F(PhotoRemovalTest, TrashingTheLatestPhotoMovesTheLatestMarkerToTheLastOneLeft) {
  ASSERT_EQ(model.latestID, "outside");
  // The root is added after the removal object was made, so the roots have to be looked up at the
  // time of the trash.
  model.roots.push_back(folder.parent_path() / "Shoot-other");
  EXPECT_EQ(removal->trashPhotos({"outside"}), (ShootingWorkspaceRemoval::TrashOutcome{1, 0}));
  // The marker goes to the last remaining item in filmstrip order, even though that item's file is
  // missing.
  EXPECT_EQ(model.latestID, "gone");
  EXPECT_EQ(model.latestPath, (folder / "gone.jpg").string());
}

TEST_F(PhotoRemovalTest, PermanentDeletionRemovesTheFileForGood) {
  model.selected = "f2";
  ASSERT_TRUE(removal->permanentlyDeleteSelectedPhoto());
  EXPECT_FALSE(fs::exists(folder / "f2.jpg"));
  EXPECT_TRUE(test::trashedNames(model.sandbox).empty());
  EXPECT_FALSE(model.item("f2"));
  EXPECT_TRUE(model.flags["f2"].userDeleted);

  model.selected = "live2";
  ASSERT_TRUE(removal->permanentlyDeleteSelectedPhoto());
  EXPECT_FALSE(fs::exists(originals / "live2.jpg"));
  EXPECT_EQ(shootingPhotoIDs(), std::vector<std::string>{"live1"});
  // Still one after two deletions: f2 came from the folder and touched no shooting record, live2
  // did.
  EXPECT_EQ(model.liveRecordsChanged, 1);
}

TEST_F(PhotoRemovalTest, PermanentDeletionThatFailsChangesNothing) {
  model.selected = "f1";
  {
    // The fault ends with this block, so the next refusal comes from the location of the photo and
    // not from a failing unlink, although both report permission.
    test::ScopedFileFault refused({FileOperation::unlink, EACCES, "f1.jpg"});
    EXPECT_EQ(removal->permanentlyDeleteSelectedPhoto().error(), FileSystemError::permission);
  }
  model.selected = "outside";
  EXPECT_EQ(removal->permanentlyDeleteSelectedPhoto().error(), FileSystemError::permission);
  EXPECT_TRUE(fs::exists(folder / "f1.jpg"));
  EXPECT_TRUE(fs::exists(folder.parent_path() / "Shoot-other" / "x.jpg"));
  EXPECT_EQ(model.items.size(), 6u);
  EXPECT_TRUE(model.flags.empty());

  model.selected.reset();
  // With nothing selected the deletion succeeds and does nothing.
  EXPECT_TRUE(removal->permanentlyDeleteSelectedPhoto());
  EXPECT_EQ(model.items.size(), 6u);
}

TEST_F(PhotoRemovalTest, APhotoWhoseFileIsGoneCanStillBeDeleted) {
  // Trashing counts a missing file as a failure and keeps the item. Permanent deletion accepts
  // that the file is already gone, which makes it the way to get rid of such a photo.
  EXPECT_EQ(removal->trashPhotos({"gone"}), (ShootingWorkspaceRemoval::TrashOutcome{0, 1}));
  model.selected = "gone";
  ASSERT_TRUE(removal->permanentlyDeleteSelectedPhoto());
  EXPECT_FALSE(model.item("gone"));
  EXPECT_TRUE(model.flags["gone"].userDeleted);
}

}  // namespace
}  // namespace kelmora
