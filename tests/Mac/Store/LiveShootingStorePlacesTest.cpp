// Guards where the store says a shooting's files are: a library place without disk tests, an external
// folder found again through its bookmark after it went away, a located folder refused unless it holds
// that very shooting, and the thumbnail folders and names that follow from the place.
#include <gtest/gtest.h>

#include <system_error>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingAccessCache.hpp"
#include "Mac/Store/ShootingCommitJournal.hpp"
#include "Mac/Store/ShootingLifecycle.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Shared/Overview/OverviewThumbnailFileName.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Shared/Session/ShootingFixture.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using test::makeShooting;

// A failed write throws, so a test stops at its broken setup instead of failing later on an
// unrelated expectation. Parent folders are created first because callers name ones that do not
// exist yet, such as a container's Thumbnails.
void writeFile(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  if (!FileSystem::writeAtomically(path, text)) throw std::runtime_error("write failed");
}

// Reaches the store-internal thumbnail lookup the way the trash handling does: under the lock.
struct PlacesStore : LiveShootingStore {
  using LiveShootingStore::LiveShootingStore;
  // The lock spans both the lookup and the call, because the looked-up session is passed straight
  // from the map. `at` throws for an ID the store does not hold, so the shooting must be saved or
  // located first.
  std::vector<fs::path> thumbnailURLs(const UUID& id, const std::vector<std::string>& photoIDs) {
    std::lock_guard lock(mutex_);
    return places().overviewThumbnailURLsUnlocked(sessions_.at(id), photoIDs);
  }
};

// The member order matters: the paths and the store are built from `dir`, and the store is
// destroyed before the temporary folder it writes to.
struct PlacesWorld {
  test::TempDir dir;
  fs::path root = dir / "Lib.kelmoralibrary";
  fs::path support = dir / "Kelmora";
  // The third location is where access.json is written. The disposable thumbnail cache is its
  // sibling under `support`, so the tests look for "Shooting Overview Cache" there and not inside
  // the library.
  PlacesStore store{{root, std::nullopt, support / "Shooting Library", std::chrono::milliseconds(0)}};

  // An external folder holding `session` as its own container.
  fs::path externalFolder(const LiveShootingSession& session, const std::string& name = "Shoot") {
    // Two levels above the container, "Card" can be renamed to take the whole folder away at once.
    // The last two components give the compact label, and `name` keeps several containers apart in
    // one world.
    const fs::path folder = dir / "Card" / "DCIM" / name;
    // The copy leaves the caller's session with its own storage record; only the file on disk says
    // external.
    LiveShootingSession external = session;
    external.storage = ShootingStorageRecord{1, ShootingStorageKind::externalFolder};
    if (!ShootingStorageEngine::writeShooting(external, folder)) throw std::runtime_error("write failed");
    return folder;
  }
};

TEST(LiveShootingStorePlaces, LibraryPlaceNeedsNoFolderAndUnknownShootingsReadAsLibrary) {
  PlacesWorld world;
  auto shooting = makeShooting("library", 1'000, LiveShootingLifecycle::active);
  shooting.storage.reset();
  ASSERT_TRUE(world.store.save(shooting));
  // With the container gone after the save, a status that looked at the disk would report the
  // shooting unavailable. The expectations below hold only if a library place is answered from the
  // record alone.
  fs::remove_all(world.root / "Shootings" / shooting.sessionID.string());

  const auto status = world.store.places().storageStatus(shooting.sessionID);
  EXPECT_EQ(status.kind, ShootingStorageKind::kelmoraLibrary);
  EXPECT_TRUE(status.available);
  EXPECT_TRUE(status.writable);
  // For a library shooting the path shown is the library package, not the shooting's own
  // container.
  EXPECT_EQ(status.fullPath, world.root.string());
  EXPECT_EQ(status.compact, "");
  EXPECT_FALSE(status.canMove) << "an active shooting may not move";
  EXPECT_TRUE(status.canReveal);
  EXPECT_EQ(world.store.places().shootingContainerURL(shooting.sessionID),
            world.root / "Shootings" / shooting.sessionID.string());
  EXPECT_EQ(world.store.places().overviewThumbnailDirectory(shooting.sessionID),
            world.root / "Shootings" / shooting.sessionID.string() / "Thumbnails");

  world.store.lifecycle().end(shooting.sessionID);
  EXPECT_TRUE(world.store.places().storageStatus(shooting.sessionID).canMove);

  const UUID unknown = UUID::random();
  // An unknown ID gets a default status and no container, yet still a thumbnail folder, in the
  // disposable cache, so callers of that lookup have a path either way.
  EXPECT_EQ(world.store.places().storageStatus(unknown), ShootingStorageStatus{});
  EXPECT_FALSE(world.store.places().shootingContainerURL(unknown));
  EXPECT_EQ(world.store.places().overviewThumbnailDirectory(unknown),
            world.support / "Shooting Overview Cache" / unknown.string());
}

// A folder located again may hold photos a run answered from its commit journal before it could write
// the record: they are the shooting's too, and the record's next write takes them.
TEST(LiveShootingStorePlaces, ALocatedFolderBringsThePhotosOfItsCommitJournal) {
  PlacesWorld world;
  auto shooting = makeShooting("external", 1'000, LiveShootingLifecycle::active);
  const fs::path folder = world.externalFolder(shooting);
  // The photo is added to this copy only and shooting.json stays as it was, so the journal line
  // written below is the one place on disk that holds it.
  auto record = *test::readShootingFile(folder / "shooting.json");
  auto photo = fixture::photo(7, std::nullopt);
  photo.sessionID = shooting.sessionID;
  record.photos.push_back(photo);
  writeFile(folder / ShootingCommitJournal::kFileName,
            *ShootingCommitJournal::lineOf(record, std::vector{photo.photoID}) + "\n");

  ASSERT_TRUE(world.store.places().locateExternal(shooting.sessionID, folder, false));
  ASSERT_NE(world.store.session(shooting.sessionID)->photos.find(photo.photoID), nullptr);
  auto renamed = *world.store.session(shooting.sessionID);
  renamed.name = "Renamed after it was located";
  // Saving a mere rename must write the whole record, journalled photo included. The journal
  // disappears with that write, so a record lacking the photo would mean its last trace on disk is
  // gone; the file is read back for that reason.
  ASSERT_TRUE(world.store.save(renamed));
  EXPECT_FALSE(fs::exists(folder / ShootingCommitJournal::kFileName));
  const auto written = test::readShootingFile(folder / "shooting.json");
  ASSERT_TRUE(written);
  EXPECT_NE(written->photos.find(photo.photoID), nullptr);
  EXPECT_EQ(written->name, "Renamed after it was located");
}

TEST(LiveShootingStorePlaces, LocateRefusesAFolderOfAnotherOrNewerShootingAndChangesNothing) {
  PlacesWorld world;
  auto shooting = makeShooting("wanted", 1'000);
  auto other = makeShooting("other", 1'000);
  // Each folder is wrong in one way only: `other` has a readable schema but a different ID, while
  // `newer` has the wanted ID and a schema version one above the current.
  auto newer = shooting;
  newer.schemaVersion = LiveShootingSession::currentSchemaVersion + 1;
  for (const auto& [record, name] : {std::pair{other, "other"}, std::pair{newer, "newer"}}) {
    const auto folder = world.externalFolder(record, name);
    const auto located = world.store.places().locateExternal(shooting.sessionID, folder, false);
    ASSERT_FALSE(located) << name;
    EXPECT_EQ(std::get<StoreError>(located.error()), StoreError::storageUnavailable);
  }
  EXPECT_FALSE(world.store.places().locateExternal(shooting.sessionID, world.dir / "missing", false));
  EXPECT_FALSE(world.store.session(shooting.sessionID));
  EXPECT_FALSE(world.store.places().accessEntry(shooting.sessionID));
  // Flushing first makes the missing file meaningful: without it, an entry still waiting to be
  // written would look the same as no entry.
  world.store.places().flushAccessCache();
  EXPECT_FALSE(fs::exists(world.support / "Shooting Library" / "access.json"));
}

TEST(LiveShootingStorePlaces, LocatedFolderIsFoundAgainAfterItWasAway) {
  PlacesWorld world;
  auto shooting = makeShooting("external", 1'000);
  const fs::path folder = world.externalFolder(shooting);
  // The thumbnail has to be there before the folder is located, since locating is what copies it
  // into the cache.
  writeFile(folder / "Thumbnails" / "t.jpg", "thumb");

  ASSERT_TRUE(world.store.places().locateExternal(shooting.sessionID, folder, true));
  const auto entry = world.store.places().accessEntry(shooting.sessionID);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->kind, ShootingStorageKind::externalFolder);
  EXPECT_TRUE(entry->bookmark);
  EXPECT_TRUE(entry->securityScoped);
  EXPECT_EQ(entry->displayPath, folder.string());
  EXPECT_TRUE(entry->snapshot);
  world.store.places().flushAccessCache();
  EXPECT_NE(
      test::readText(world.support / "Shooting Library" / "access.json").find(shooting.sessionID.string()),
      std::string::npos);
  // The folder's thumbnails were mirrored into the disposable cache.
  EXPECT_EQ(test::readText(world.support / "Shooting Overview Cache" / shooting.sessionID.string() / "t.jpg"),
            "thumb");

  auto status = world.store.places().storageStatus(shooting.sessionID);
  EXPECT_TRUE(status.available);
  EXPECT_EQ(status.kind, ShootingStorageKind::externalFolder);
  EXPECT_EQ(status.compact, "DCIM \u00B7 Shoot");
  EXPECT_EQ(world.store.places().overviewThumbnailDirectory(shooting.sessionID), folder / "Thumbnails");

  // The card is pulled out: unavailable, with the last known path, and the user may locate it.
  fs::rename(world.dir / "Card", world.dir / "Card-away");
  status = world.store.places().storageStatus(shooting.sessionID);
  EXPECT_FALSE(status.available);
  EXPECT_FALSE(status.writable);
  EXPECT_TRUE(status.canLocate);
  EXPECT_FALSE(status.canReveal);
  EXPECT_FALSE(status.canMove);
  EXPECT_EQ(status.fullPath, folder.string());
  EXPECT_EQ(status.compact, "DCIM \u00B7 Shoot");
  EXPECT_FALSE(world.store.places().shootingContainerURL(shooting.sessionID));
  // While the folder is away, an original still gets a path, but under a placeholder root with the
  // shooting's ID, so it cannot be mistaken for a file in the library or at the old location.
  EXPECT_EQ(world.store.places().expectedOriginalURL(shooting.sessionID, "a.jpg"),
            fs::path("/.kelmora-unavailable") / shooting.sessionID.string() / "a.jpg");
  EXPECT_EQ(world.store.places().overviewThumbnailDirectory(shooting.sessionID),
            world.support / "Shooting Overview Cache" / shooting.sessionID.string());

  const fs::path cache = world.support / "Shooting Overview Cache" / shooting.sessionID.string();
  const std::string a = ShootingStorageEngine::overviewThumbnailFileName("a");
  const std::string b = ShootingStorageEngine::overviewThumbnailFileName("b");
  // One path per photo while the folder is away, the cached one. Once it is back, the same lookup
  // gives two for "a": the cache's first, then the folder's.
  EXPECT_EQ(world.store.thumbnailURLs(shooting.sessionID, {"a", "b"}), (std::vector{cache / a, cache / b}));

  // Back again: the bookmark resolves and the change reaches the folder.
  fs::rename(world.dir / "Card-away", world.dir / "Card");
  EXPECT_TRUE(world.store.places().storageStatus(shooting.sessionID).available);
  shooting.name = "renamed";
  // This local session never went through the store, so it needs the external record set by hand
  // before it replaces the store's copy.
  shooting.storage = ShootingStorageRecord{1, ShootingStorageKind::externalFolder};
  ASSERT_TRUE(world.store.save(shooting));
  EXPECT_EQ(test::readShootingFile(folder / "shooting.json")->name, "renamed");
  EXPECT_EQ(world.store.thumbnailURLs(shooting.sessionID, {"a"}),
            (std::vector{cache / a, folder / "Thumbnails" / a}));
}

// Only the parent folder counts: missing.jpg passes because its folder exists, inside.jpg fails
// because its parent is a regular file, and gone/a.jpg fails because its parent does not exist.
TEST(LiveShootingStorePlaces, ReachableMeansTheHoldingFolderExists) {
  test::TempDir dir;
  writeFile(dir / "file.jpg", "x");
  EXPECT_TRUE(ShootingStoragePlaces::containerIsReachable(dir / "missing.jpg"));
  EXPECT_FALSE(ShootingStoragePlaces::containerIsReachable(dir / "file.jpg" / "inside.jpg"));
  EXPECT_FALSE(ShootingStoragePlaces::containerIsReachable(dir / "gone" / "a.jpg"));
}

}  // namespace
}  // namespace kelmora
