// Guards against a removal that deletes files the store does not own (unknown entries, the library
// itself through a symlinked path, the target of a symbolic link), a removed shooting that comes back,
// and a library switch that loses the access entries of the library it leaves.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingDeletionTombstone.hpp"
#include "Mac/Store/ShootingLibraryContents.hpp"
#include "Mac/Store/ShootingLifecycle.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Removal = LiveShootingStore::ShootingRemoval;

void touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

LiveShootingSession withPhoto(std::string committedName) {
  auto session = test::makeShooting("photo", 1'000);
  LiveShootingPhoto photo;
  photo.photoID = "p1";
  photo.sessionID = session.sessionID;
  photo.committedName = std::move(committedName);
  session.photos.push_back(photo);
  return session;
}

struct RemovalTest : ::testing::Test {
  test::TempDir dir;
  ShootingDeletionTombstone tombstone{dir.path()};
  LiveShootingStore::Locations locations() {
    return {dir / "Lib", std::nullopt, std::nullopt, {}, &tombstone};
  }
};

TEST_F(RemovalTest, RemovalDropsTheShootingsOverviewCacheAndNoOther) {
  auto doomed = withPhoto("IMG_1.JPG");
  auto kept = withPhoto("IMG_2.JPG");
  for (const auto& session : {doomed, kept}) test::placeShooting(dir / "Lib", session);
  auto at = locations();
  at.accessCacheDirectory = dir / "Support" / "Shooting Library";
  LiveShootingStore store(at);
  for (const auto& session : {doomed, kept})
    touch(store.places().disposableThumbnailCacheUnlocked(session.sessionID) / "p1.jpg");
  ASSERT_TRUE(store.contents().removeShooting(doomed.sessionID, Removal::deleteFiles));
  EXPECT_FALSE(fs::exists(store.places().disposableThumbnailCacheUnlocked(doomed.sessionID)));
  EXPECT_TRUE(fs::exists(store.places().disposableThumbnailCacheUnlocked(kept.sessionID) / "p1.jpg"));
}

TEST_F(RemovalTest, RemovesAKnownContainerRemembersItAndDoesNotFollowLinks) {
  auto session = withPhoto("IMG_1.JPG");
  auto container = test::placeShooting(dir / "Lib", session);
  touch(container / "Originals" / "IMG_1.JPG");
  touch(dir / "outside" / "precious.txt");
  fs::create_directory_symlink(dir / "outside", container / "Thumbnails");
  LiveShootingStore store(locations());
  auto removed = store.contents().removeShooting(session.sessionID, Removal::deleteFiles);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, std::vector<std::string>{"p1"});
  EXPECT_FALSE(fs::exists(container));
  EXPECT_TRUE(fs::exists(dir / "outside" / "precious.txt"));
  EXPECT_FALSE(store.session(session.sessionID));
  EXPECT_TRUE(tombstone.contains(session.sessionID));
  EXPECT_EQ(test::readText(dir / "deleted-shooting-ids.json"), "[\"" + session.sessionID.string() + "\"]");
  EXPECT_TRUE(ShootingDeletionTombstone(dir.path()).contains(session.sessionID));
}

TEST_F(RemovalTest, RefusesUnknownEntriesActiveShootingsAndKeepFilesInTheLibrary) {
  for (const char* stray : {"notes.txt", "Originals/other.jpg", "Originals/sub/IMG_1.JPG"}) {
    test::TempDir local;
    auto session = withPhoto("IMG_1.JPG");
    auto container = test::placeShooting(local / "Lib", session);
    touch(container / stray);
    LiveShootingStore store({local / "Lib", std::nullopt});
    EXPECT_EQ(store.contents().removeShooting(session.sessionID, Removal::deleteFiles).error(),
              StoreError::storageUnsafe)
        << stray;
    EXPECT_TRUE(fs::exists(container / stray));
    EXPECT_TRUE(store.session(session.sessionID));
  }
  LiveShootingStore store(locations());
  auto live = store.lifecycle().createDormant("live", Date::now());
  ASSERT_TRUE(store.lifecycle().reactivate(live.sessionID));
  EXPECT_EQ(store.contents().removeShooting(live.sessionID, Removal::deleteFiles).error(),
            StoreError::storageActive);
  store.lifecycle().end(live.sessionID);
  EXPECT_EQ(store.contents().removeShooting(live.sessionID, Removal::keepFiles).error(),
            StoreError::storageUnsafe);
  EXPECT_EQ(store.contents().removeShooting(UUID::random(), Removal::deleteFiles).error(),
            StoreError::missingSession);
}

// A commit journal that could not be decoded is kept aside in its container. It is the store's own file
// and goes with the shooting; a link or a folder under such a name is no file of the store's.
TEST_F(RemovalTest, AJournalKeptAsideGoesWithItsShootingButNothingElseUnderItsName) {
  const std::string aside = ".kelmora-commits.json.unreadable-20270101T120000Z";
  touch(dir / "outside" / "precious.txt");
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> place;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"the kept-aside file", [&](const fs::path& at) { touch(at / aside); }, true},
      {"a link under its name",
       [&](const fs::path& at) { fs::create_symlink(dir / "outside" / "precious.txt", at / aside); }, false},
      {"a folder under its name", [&](const fs::path& at) { touch(at / aside / "inside.txt"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir local;
    auto session = withPhoto("IMG_1.JPG");
    auto container = test::placeShooting(local / "Lib", session);
    touch(container / "Originals" / "IMG_1.JPG");
    c.place(container);
    LiveShootingStore store({local / "Lib", std::nullopt});
    const auto removed = store.contents().removeShooting(session.sessionID, Removal::deleteFiles);
    if (c.removed) {
      EXPECT_TRUE(removed);
      EXPECT_FALSE(fs::exists(container));
      EXPECT_FALSE(store.session(session.sessionID));
    } else {
      ASSERT_FALSE(removed);
      EXPECT_EQ(removed.error(), StoreError::storageUnsafe);
      EXPECT_TRUE(fs::exists(fs::symlink_status(container / aside)));
      EXPECT_TRUE(store.session(session.sessionID));
    }
    EXPECT_TRUE(fs::exists(dir / "outside" / "precious.txt"));
  }
}

// The legacy pass keeps an external record for a shooting it could not move out of its legacy folder:
// that folder is then the shooting's only copy, and a folder under Shootings is no copy of it.
TEST_F(RemovalTest, ALegacyShootingWithAnExternalRecordIsRemovedAsTheFolderItIsServedFrom) {
  auto session = withPhoto("IMG_1.JPG");
  session.storage =
      ShootingStorageRecord{ShootingStorageRecord::currentFormatVersion, ShootingStorageKind::externalFolder};
  const fs::path legacy = dir / "Live Shootings" / session.sessionID.string();
  ASSERT_TRUE(FileSystem::createDirectories(legacy));
  ASSERT_TRUE(FileSystem::writeAtomically(legacy / "session.json", *ShootingStorageEngine::encode(session)));
  touch(legacy / "Originals" / "IMG_1.JPG");
  const fs::path unrelated = dir / "Lib" / "Shootings" / session.sessionID.string();
  touch(unrelated / "Originals" / "IMG_1.JPG");
  auto at = locations();
  at.legacyRoot = dir / "Live Shootings";
  LiveShootingStore store(at);
  ASSERT_EQ(store.places().shootingContainerURL(session.sessionID), legacy);
  ASSERT_EQ(store.session(session.sessionID)->storage->kind, ShootingStorageKind::externalFolder);

  EXPECT_EQ(store.contents().removeShooting(session.sessionID, Removal::keepFiles).error(),
            StoreError::storageUnsafe);
  EXPECT_TRUE(fs::exists(legacy / "Originals" / "IMG_1.JPG"));
  EXPECT_TRUE(store.session(session.sessionID));
  EXPECT_FALSE(tombstone.contains(session.sessionID));

  ASSERT_TRUE(store.contents().removeShooting(session.sessionID, Removal::deleteFiles));
  EXPECT_FALSE(fs::exists(legacy));
  EXPECT_TRUE(fs::exists(unrelated / "Originals" / "IMG_1.JPG"));
}

TEST_F(RemovalTest, ProtectedPathsAreComparedWithLinksResolved) {
  fs::create_directories(dir / "Lib" / "Shootings");
  fs::create_directory_symlink(dir / "Lib", dir / "LinkToLib");
  LiveShootingStore store(locations());
  EXPECT_TRUE(store.contents().isProtectedLibraryPath(dir / "LinkToLib"));
  EXPECT_TRUE(store.contents().isProtectedLibraryPath(dir / "LinkToLib" / "Shootings"));
  EXPECT_TRUE(store.contents().isProtectedLibraryPath(dir / "Lib" / "." / "Shootings"));
  EXPECT_FALSE(store.contents().isProtectedLibraryPath(dir / "Lib" / "Shootings" / "X"));
}

TEST_F(RemovalTest, TombstoneKeepsAnUnreadableFileAside) {
  test::TempDir local;
  FileSystem::writeAtomically(local / "deleted-shooting-ids.json", std::string_view("{broken"));
  ShootingDeletionTombstone broken(local.path());
  EXPECT_TRUE(broken.ids().empty());
  const auto id = UUID::random();
  ASSERT_TRUE(broken.remember({id}));
  int aside = 0;
  for (const auto& e : fs::directory_iterator(local.path())) {
    if (e.path().filename().string().starts_with("deleted-shooting-ids.json.unreadable-")) {
      ++aside;
      EXPECT_EQ(test::readText(e.path()), "{broken");
    }
  }
  EXPECT_EQ(aside, 1);
}

TEST_F(RemovalTest, SwitchLibraryLoadsTheOtherPackageAndRefusesWhileActive) {
  auto writeManifest = [](const fs::path& root, const UUID& id, int version) {
    auto manifest = KelmoraLibraryManifest::make(Date::now());
    manifest.libraryID = id;
    manifest.formatVersion = version;
    ASSERT_TRUE(LibraryManifestStorage::write(manifest, root));
  };
  writeManifest(dir / "Lib", UUID::random(), 1);
  writeManifest(dir / "Other", UUID::random(), 1);
  writeManifest(dir / "Future", UUID::random(), 2);
  auto other = test::makeShooting("other", 1'000);
  test::placeShooting(dir / "Other", other);
  LiveShootingStore store(locations());
  auto mine = store.lifecycle().createDormant("mine", Date::now());
  EXPECT_EQ(store.contents().switchLibrary(dir / "Future").error(), StoreError::storageUnavailable);
  EXPECT_EQ(store.contents().switchLibrary(dir / "Missing").error(), StoreError::storageUnavailable);
  ASSERT_TRUE(store.lifecycle().reactivate(mine.sessionID));
  EXPECT_EQ(store.contents().switchLibrary(dir / "Other").error(), StoreError::storageActive);
  store.lifecycle().end(mine.sessionID);
  ASSERT_TRUE(store.contents().switchLibrary(dir / "Other"));
  EXPECT_TRUE(store.session(other.sessionID));
  EXPECT_FALSE(store.session(mine.sessionID));
  ASSERT_TRUE(store.contents().switchLibrary(dir / "Lib"));
  EXPECT_TRUE(store.session(mine.sessionID));
}

}  // namespace
}  // namespace kelmora
