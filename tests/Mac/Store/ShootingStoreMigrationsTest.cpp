// Guards the one-time migrations at load: a shooting whose photos never get their Original version,
// favourites turned into picks again at every load (or never), a migration written over a file whose
// identity it changed, and review marks lost when an older layout is read.
#include "Mac/Store/ShootingStoreMigrations.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingPhotoVersions.hpp"
#include "Mac/Store/ShootingReviewSource.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// Builds a record with three photos that have no versions, and one review for each photo. The
// tests below rely on the ids p1 to p3 and on these exact marks, so a change here changes what
// they expect.
LiveShootingSession oldShooting() {
  auto session = test::makeShooting("old", 1'000);
  for (const char* id : {"p1", "p2", "p3"}) {
    LiveShootingPhoto photo;
    photo.photoID = id;
    photo.sessionID = session.sessionID;
    // The file name follows from the id, so p1 is expected to get a version at Originals/p1.jpg.
    photo.committedName = std::string(id) + ".jpg";
    photo.storageState = LiveShootingStorageState::stored;
    session.photos.push_back(photo);
  }
  // Before favourites were picks: a 4-star photo, a plain pick and a rejected one.
  session.reviews.emplace();
  (*session.reviews)["p1"].rating = 4;
  (*session.reviews)["p2"].pick = true;
  (*session.reviews)["p3"].reject = true;
  (*session.reviews)["p3"].rating = 2;
  return session;
}

TEST(ShootingStoreMigrations, VersionsAndFavouritesAreMigratedOnceAtLoad) {
  test::TempDir dir;
  const auto session = oldShooting();
  const auto container = test::placeShooting(dir.path(), session);
  {
    // This store lives only inside the block, so it is gone before the file is read and timed for
    // the second load.
    LiveShootingStore store({dir.path(), std::nullopt});
    const auto loaded = *store.session(session.sessionID);
    EXPECT_EQ(loaded.favoritesMigrationVersion, 1);
    EXPECT_EQ(loaded.photoVersionsMigrationVersion, 1);
    for (const auto& photo : loaded.photos) {
      // Exactly one version is required before the first is indexed. A missing one would make the
      // access below invalid, and two would mean the Original was added twice.
      ASSERT_EQ(store.versions().photoVersions(session.sessionID, photo.photoID).size(), 1u) << photo.photoID;
      EXPECT_EQ(store.versions().photoVersions(session.sessionID, photo.photoID)[0].relativeFilePath,
                "Originals/" + photo.committedName);
    }
    // The 4 stars of p1 turn into a pick and the rating drops to 0, while p2 stays picked and p3
    // stays rejected although it had 2 stars.
    EXPECT_TRUE(loaded.reviews->at("p1").pick);
    EXPECT_EQ(loaded.reviews->at("p1").rating, 0);
    EXPECT_TRUE(loaded.reviews->at("p2").pick);
    EXPECT_TRUE(loaded.reviews->at("p3").reject);
    // The migrated record must also have reached the disk. If it were only held in memory, the
    // next load would start from the old one again.
    EXPECT_EQ(loaded, *test::readShootingFile(container / "shooting.json"));
  }
  // A second load finds nothing to do and leaves the file exactly as it is.
  const auto migrated = test::readText(container / "shooting.json");
  // The time is compared as well as the text, because a rewrite with identical bytes would pass
  // the text check alone.
  const auto writtenAt = fs::last_write_time(container / "shooting.json");
  LiveShootingStore again({dir.path(), std::nullopt});
  EXPECT_EQ(test::readText(container / "shooting.json"), migrated);
  EXPECT_EQ(fs::last_write_time(container / "shooting.json"), writtenAt);

  // A photo that joined a migrated shooting without versions runs the version engine again.
  auto grown = *again.session(session.sessionID);
  // The record this photo joins already carries version marker 1, so the marker alone must not
  // stop the engine: a photo without versions has to be noticed too.
  LiveShootingPhoto late;
  late.photoID = "p4";
  late.committedName = "p4.jpg";
  grown.photos.push_back(late);
  // The grown record is written straight to the folder, past the open store, so a third store has
  // to read it from disk.
  ASSERT_TRUE(ShootingStorageEngine::writeShooting(grown, container));
  LiveShootingStore third({dir.path(), std::nullopt});
  EXPECT_EQ(third.versions().photoVersions(session.sessionID, "p4").size(), 1u);
}

TEST(ShootingStoreMigrations, AWriteFailureLeavesTheRecordAsTheFileHasIt) {
  test::TempDir dir;
  const auto session = oldShooting();
  const auto container = test::placeShooting(dir.path(), session);
  const auto before = test::readText(container / "shooting.json");
  {
    // Only renames touching this container fail. The old record can still be read and loaded, but
    // a new file cannot be moved into its place.
    test::ScopedFileFault noRename({FileOperation::rename, EIO, container.string()});
    LiveShootingStore store({dir.path(), std::nullopt});
    const auto loaded = *store.session(session.sessionID);
    // Memory must match the file after the failed write. Otherwise the store would show picks and
    // versions that the disk does not have, with markers claiming the work was done.
    EXPECT_EQ(loaded, *test::readShootingFile(container / "shooting.json"));
    EXPECT_FALSE(loaded.favoritesMigrationVersion);
    EXPECT_FALSE(loaded.photoVersions);
  }
  EXPECT_EQ(test::readText(container / "shooting.json"), before);
  // The next load, with the disk back, migrates.
  LiveShootingStore store({dir.path(), std::nullopt});
  EXPECT_EQ(store.session(session.sessionID)->favoritesMigrationVersion, 1);
}

TEST(ShootingStoreMigrations, PreAttributeBackupHoldsTheFileBeforeAnyMigrationRewroteIt) {
  test::TempDir dir;
  auto session = oldShooting();  // its 4-star rating is dropped by the favourite migration
  // Without this marker the attribute migration is due as well, so one load has several migrations
  // to run on the same file.
  session.attributesMigrationVersion.reset();
  const auto container = test::placeShooting(dir.path(), session);
  const auto original = test::readText(container / "shooting.json");
  LiveShootingStore store({dir.path(), std::nullopt});
  ASSERT_TRUE(store.session(session.sessionID));
  EXPECT_EQ(store.session(session.sessionID)->attributesMigrationVersion, 1);
  EXPECT_EQ(store.session(session.sessionID)->reviews->at("p1").rating, 0);
  // The backup must equal the text read before the store was opened, so it still holds the 4 stars
  // of p1 while the loaded record says 0. Taking it after the favourite migration had been written
  // would lose them.
  EXPECT_EQ(test::readText(container / "shooting.json.pre-attribute-v1"), original);
}

TEST(ShootingStoreMigrations, SnapshotShootingsAreMigratedInMemoryOnly) {
  auto session = oldShooting();
  session.storage =
      ShootingStorageRecord{ShootingStorageRecord::currentFormatVersion, ShootingStorageKind::externalFolder};
  // The call gets the record alone and no folder, so the markers and the pick can only appear in
  // the object passed in.
  ShootingStoreMigrations::applyInMemory(session);
  EXPECT_EQ(session.favoritesMigrationVersion, 1);
  EXPECT_EQ(session.photoVersionsMigrationVersion, 1);
  EXPECT_TRUE(session.reviews->at("p1").pick);
}

TEST(ShootingReviewSource, ReturnsWhatDecodesAndSwallowsTheRest) {
  test::TempDir dir;
  const fs::path file = dir / "shooting-photo-flags.json";
  // The stream is a temporary that closes at the end of this statement, so the text is flushed
  // before the file is read below.
  std::ofstream(file)
      << R"({"version":1,"photos":{"a":{"pick":true,"reject":false,"rating":3,"userDeleted":false},
                           "b":{"pick":"yes"},"c":{"pick":false,"reject":true,"rating":0,"userDeleted":false}}})";
  // Of the three ids asked for, only "a" comes back: "b" has a string where a bool belongs, and
  // "z" is not in the file. The valid entry "c" stays out because nobody asked for it.
  auto reviews = ShootingStorageEngine::reviewsByPhoto(file, {"a", "b", "z"});
  ASSERT_EQ(reviews.size(), 1u);
  EXPECT_TRUE(reviews.at("a").pick);
  EXPECT_EQ(reviews.at("a").rating, 3);
  EXPECT_TRUE(ShootingStorageEngine::reviewsByPhoto(file, {}).empty());
  EXPECT_TRUE(ShootingStorageEngine::reviewsByPhoto(dir / "missing.json", {"a"}).empty());
  // With a list where the object keyed by photo id belongs, no entry can be looked up, and the
  // result is empty instead of an error.
  std::ofstream(file, std::ios::trunc) << R"({"photos":[]})";
  EXPECT_TRUE(ShootingStorageEngine::reviewsByPhoto(file, {"a"}).empty());
}

}  // namespace
}  // namespace kelmora
