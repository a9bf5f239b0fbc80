// Guards the move of old "Live Shootings" folders into the current layout: a library shooting arrives
// in the library once (and again only when its copy is gone), an external one gets a container in its
// own folder, a shooting that cannot be moved stays usable from its old folder, and a removed one's old
// folder goes to the Trash instead of being destroyed.
#include <gtest/gtest.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingDeletionTombstone.hpp"
#include "Mac/Store/ShootingLegacyMigration.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Shared/Crypto/ByteEncoding.hpp"
#include "Shared/Library/KelmoraLibraryManifest.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// The old folder's name, the record inside it and the new container all have to agree on this one
// ID. The fixture record must carry it too, because a record that names another shooting than its
// folder is not served.
const UUID kLegacyID = *UUID::parse("3A9C1E55-7B2D-4F10-8E6A-2C4B6D8F0A12");

// Throws rather than asserting because the constructor of LegacyWorld calls it, and the fatal
// assertions of GoogleTest cannot be used in a constructor. Parent folders are created first, so
// tests can name nested paths that do not exist yet.
void writeFile(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  if (!FileSystem::writeAtomically(path, text)) throw std::runtime_error("write failed");
}

// Builds an old folder on disk and hands out the locations that make a store migrate it. Members
// are initialised in declaration order, so dir has to stay ahead of the paths and the tombstone
// built from it. Tests change the record, the tombstone or the target folder before they open a
// store, because the migration runs while the store is constructed.
struct LegacyWorld {
  test::XdgSandbox sandbox;
  test::TempDir dir;
  fs::path root = dir / "Lib.kelmoralibrary";
  fs::path legacyRoot = dir / "Live Shootings";
  fs::path legacyFolder = legacyRoot / kLegacyID.lowercaseString();  // old folders may be lower case
  fs::path flags = dir / "shooting-photo-flags.json";
  ShootingDeletionTombstone tombstone{dir.path()};
  nlohmann::json record = nlohmann::json::parse(test::readText("tests/Fixtures/Store/legacy-session.json"));

  LegacyWorld() {
    writeFile(legacyFolder / "Originals" / "IMG_0001.JPG", "first");
    writeFile(legacyFolder / "Originals" / "IMG_0002.HEIC", "second");
    writeFile(legacyFolder / "Originals" / "IMG_0002.MOV", "motion");
    writeFile(legacyFolder / "Thumbnails" / "t.jpg", "t");
    // Two entries with different fates: p1 is well formed, while p2 has text where a flag belongs
    // and cannot be decoded. One review is therefore expected from two entries.
    writeFile(flags, R"({"photos":{"p1":{"pick":true,"reject":false,"rating":4,"userDeleted":false},)"
                     R"("p2":{"pick":"not a flag"}}})");
    writeRecord();
  }
  void writeRecord() { writeFile(legacyFolder / "session.json", record.dump()); }
  // Rewrites the record on disk, so it has to run before the store is opened. Without a folder the
  // bookmark key is left out altogether instead of being null. The display path is passed
  // separately so that a test can show a path other than the one the bookmark was made from.
  void externalStorage(const std::optional<fs::path>& folder, std::string_view displayPath) {
    record["storage"] = {{"formatVersion", 1},
                         {"kind", "externalFolder"},
                         {"securityScoped", true},
                         {"displayPath", displayPath}};
    if (folder) record["storage"]["bookmark"] = base64Encode(*FolderBookmark::create(*folder));
    writeRecord();
  }
  // The store receives the address of the tombstone, so the world must outlive each store opened
  // from it. Tests keep to this by declaring the world first.
  LiveShootingStore::Locations locations() {
    return {root, legacyRoot, dir / "Shooting Library", std::chrono::milliseconds(0), &tombstone, flags};
  }
  LiveShootingStore open() { return LiveShootingStore(locations()); }
  fs::path libraryContainer() const { return root / "Shootings" / kLegacyID.string(); }
  // Written into the old folder once its shooting has arrived; its text is the ID of the library.
  // A missing marker means that the shooting is looked at again at the next start.
  fs::path marker() const { return legacyFolder / ".kelmora-migrated"; }
};

TEST(LegacyMigration, LibraryShootingIsStagedOnceWithItsReviewMarksAndMarked) {
  LegacyWorld world;
  {
    // The scope ends this store before the files are checked and before another store opens the
    // same root, so the later checks see only what reached the disk.
    auto store = world.open();
    auto session = store.session(kLegacyID);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->storage, ShootingStorageRecord::library());
    ASSERT_TRUE(session->reviews);
    EXPECT_EQ(session->reviews->size(), 1u) << "an undecodable flag entry is left out";
    EXPECT_TRUE(session->reviews->at("p1").pick);
    EXPECT_EQ(store.places().shootingContainerURL(kLegacyID), world.libraryContainer());
  }
  // The motion file and the thumbnail are checked as well as the photos, since the copy has to
  // bring the whole content of the folder and not just the still images.
  EXPECT_EQ(test::readText(world.libraryContainer() / "Originals" / "IMG_0002.MOV"), "motion");
  EXPECT_EQ(test::readText(world.libraryContainer() / "Thumbnails" / "t.jpg"), "t");
  const auto manifest = decodeLibraryManifest(test::readText(world.root / "library.json"));
  ASSERT_TRUE(manifest);
  EXPECT_EQ(test::readText(world.marker()), manifest->libraryID.string());
  EXPECT_TRUE(fs::exists(world.legacyFolder / "session.json")) << "the old folder stays";

  // Marked and present: nothing is copied again (a changed old original would otherwise arrive).
  writeFile(world.legacyFolder / "Originals" / "IMG_0001.JPG", "changed later");
  { auto store = world.open(); }
  // The old original now reads "changed later", so "first" can only mean that the copy was
  // skipped. With equal contents a repeated copy would go unnoticed.
  EXPECT_EQ(test::readText(world.libraryContainer() / "Originals" / "IMG_0001.JPG"), "first");

  // The library copy is gone: the shooting is copied again from its old folder.
  fs::remove_all(world.libraryContainer());
  // The marker from the first start is still in the old folder here, so it must not be enough to
  // skip the copy: the container has to exist as well. The changed text below shows that the new
  // copy was read from the old folder.
  auto store = world.open();
  EXPECT_TRUE(store.session(kLegacyID));
  EXPECT_EQ(test::readText(world.libraryContainer() / "Originals" / "IMG_0001.JPG"), "changed later");
}

TEST(LegacyMigration, FailedCopyServesTheShootingFromItsOldFolder) {
  LegacyWorld world;
  // An optional lets the store be constructed inside the fault's scope and still be used after the
  // fault has ended.
  std::optional<LiveShootingStore> store;
  {
    test::ScopedFileFault fault({FileOperation::rename, EIO, "Shootings/" + kLegacyID.string()});
    store.emplace(world.locations());
  }
  // A failed move must leave neither a partial container, which could pass for a finished copy,
  // nor a marker.
  EXPECT_FALSE(fs::exists(world.libraryContainer()));
  EXPECT_FALSE(fs::exists(world.marker()));
  auto session = store->session(kLegacyID);
  ASSERT_TRUE(session);
  // The old folder now acts as the container, so the save below has to land in its session.json
  // and not in a new shooting.json in the library.
  EXPECT_EQ(store->places().shootingContainerURL(kLegacyID), world.legacyFolder);
  session->name = "kept working";
  ASSERT_TRUE(store->save(*session));
  EXPECT_EQ(test::readShootingFile(world.legacyFolder / "session.json")->name, "kept working");
}

TEST(LegacyMigration, ExternalShootingGetsAContainerInItsFolder) {
  LegacyWorld world;
  const fs::path folder = world.dir / "Card" / "Autumn";
  fs::create_directories(folder);
  world.externalStorage(folder, folder.string());
  {
    auto store = world.open();
    const auto entry = store.places().accessEntry(kLegacyID);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->kind, ShootingStorageKind::externalFolder);
    EXPECT_TRUE(entry->securityScoped);
    // The chosen folder is itself the container, with no subfolder named after the ID. That is why
    // shooting.json and Originals are expected directly inside it.
    EXPECT_EQ(store.places().shootingContainerURL(kLegacyID), folder);
    EXPECT_EQ(store.session(kLegacyID)->storage->kind, ShootingStorageKind::externalFolder);
  }
  EXPECT_EQ(test::readShootingFile(folder / "shooting.json")->sessionID, kLegacyID);
  EXPECT_EQ(test::readText(folder / "Originals" / "IMG_0002.HEIC"), "second");
  EXPECT_TRUE(fs::exists(world.marker()));
  EXPECT_FALSE(fs::exists(world.libraryContainer()));
}

TEST(LegacyMigration, ExternalFolderHoldingANewerShootingIsLeftAsItIs) {
  LegacyWorld world;
  const fs::path folder = world.dir / "Card" / "Autumn";
  auto newer = *test::readShootingFile(world.legacyFolder / "session.json");
  // Only the schema version is raised and the ID stays the same, so the refusal cannot come from
  // finding a different shooting in the folder.
  newer.schemaVersion = LiveShootingSession::currentSchemaVersion + 1;
  ASSERT_TRUE(ShootingStorageEngine::writeShooting(newer, folder));
  const std::string before = test::readText(folder / "shooting.json");
  // Has to follow writeShooting, which creates the folder that the bookmark is made from.
  world.externalStorage(folder, folder.string());
  auto store = world.open();
  EXPECT_EQ(store.places().shootingContainerURL(kLegacyID), world.legacyFolder);
  // Comparing the raw text also catches a rewrite that would decode to the same shooting.
  EXPECT_EQ(test::readText(folder / "shooting.json"), before);
  EXPECT_FALSE(fs::exists(world.marker()));
}

TEST(LegacyMigration, FailedExternalMigrationKeepsItsBookmarkForTheNextStart) {
  LegacyWorld world;
  const fs::path folder = world.dir / "Card" / "Autumn";
  fs::create_directories(folder);
  world.externalStorage(folder, folder.string());
  {
    std::optional<LiveShootingStore> store;
    {
      test::ScopedFileFault fault({FileOperation::rename, EIO, "Card/Autumn"});
      store.emplace(world.locations());
    }
    EXPECT_EQ(store->places().shootingContainerURL(kLegacyID), world.legacyFolder);
    auto session = *store->session(kLegacyID);
    // The slash in the name is deliberate: a shooting file writes it escaped, while a plain JSON
    // dump would leave it bare. The saved text therefore shows which of the two forms was used.
    session.name = "served from the old folder / card";
    ASSERT_TRUE(store->save(session));
  }
  EXPECT_FALSE(fs::exists(world.marker()));
  const std::string text = test::readText(world.legacyFolder / "session.json");
  EXPECT_NE(text.find(R"("served from the old folder \/ card")"), std::string::npos)
      << "the legacy keys put back, the text is still written as a shooting file is";
  const auto written = ShootingLegacyMigration::legacyStorage(text);
  EXPECT_EQ(written.kind, ShootingStorageKind::externalFolder);
  EXPECT_TRUE(written.bookmark) << "a write from the old folder must not lose the way to the new one";

  // The second start runs without the fault and finds the folder through the bookmark that
  // survived the save. The edited name must arrive with it, so changes made while the old folder
  // was in use are not lost.
  auto store = world.open();
  EXPECT_EQ(store.places().shootingContainerURL(kLegacyID), folder);
  EXPECT_EQ(test::readShootingFile(folder / "shooting.json")->name, "served from the old folder / card");
  EXPECT_TRUE(fs::exists(world.marker()));
}

TEST(LegacyMigration, ExternalShootingWithoutAUsableBookmark) {
  {
    // No bookmark at all: served from the old folder as it is.
    LegacyWorld world;
    world.externalStorage(std::nullopt, "/Volumes/Card/Autumn");
    auto store = world.open();
    EXPECT_EQ(store.places().shootingContainerURL(kLegacyID), world.legacyFolder);
    // Without a bookmark there is nothing to register. The next case does have one, and is
    // therefore known as external even while its folder is away.
    EXPECT_FALSE(store.places().accessEntry(kLegacyID));
  }
  {
    // A bookmark whose folder is away: registered as an unavailable external shooting, looked at again
    // at the next start (no marker).
    LegacyWorld world;
    const fs::path folder = world.dir / "Card" / "Autumn";
    fs::create_directories(folder);
    world.externalStorage(folder, "/Volumes/Card/Autumn");
    // Removed only after the bookmark was made from it, which leaves a valid bookmark with no
    // folder behind it.
    fs::remove_all(world.dir / "Card");
    auto store = world.open();
    const auto status = store.places().storageStatus(kLegacyID);
    EXPECT_FALSE(status.available);
    EXPECT_TRUE(status.canLocate);
    // The bookmarked folder lies in the temporary directory, so this path can only come from the
    // record's displayPath. The compact form names the volume, Card, and not the last component,
    // Autumn.
    EXPECT_EQ(status.fullPath, "/Volumes/Card/Autumn");
    EXPECT_EQ(status.compact, "Card");
    EXPECT_FALSE(fs::exists(world.marker()));
  }
}

TEST(LegacyMigration, RemovedShootingGoesToTheTrashAndForeignRecordsAreLeftAlone) {
  LegacyWorld world;
  const UUID other = UUID::random();
  fs::create_directories(world.legacyRoot / other.string());
  // The copied record still names kLegacyID, so it disagrees with the folder it now lies in.
  fs::copy_file(world.legacyFolder / "session.json", world.legacyRoot / other.string() / "session.json");
  ASSERT_TRUE(world.tombstone.remember({kLegacyID}));
  auto store = world.open();
  EXPECT_FALSE(fs::exists(world.legacyFolder));
  EXPECT_FALSE(store.session(kLegacyID));
  bool inTrash = false;
  // The search is recursive and goes by file name because the original lies somewhere below the
  // trashed folder, whose name in the Trash the test does not assume.
  for (const auto& entry : fs::recursive_directory_iterator(world.sandbox.dataHome() / "Trash" / "files")) {
    if (entry.path().filename() == "IMG_0001.JPG") inTrash = true;
  }
  EXPECT_TRUE(inTrash) << "the originals can still be restored";
  // A session.json naming another shooting than its folder is never migrated or marked.
  EXPECT_FALSE(store.session(other));
  EXPECT_FALSE(fs::exists(world.legacyRoot / other.string() / ".kelmora-migrated"));
}

TEST(LegacyMigration, LegacyStorageObjectIsReadLeniently) {
  using Storage = ShootingLegacyMigration::LegacyStorage;
  // These are the bytes that the bookmark "AQID" in the last case has to decode to.
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  // Each field falls back by itself instead of failing the whole object: a bookmark that is not
  // base64 becomes empty and a securityScoped that is text becomes false, while the kind beside
  // them is kept. An unknown kind is read as the library, yet its bookmark, scope and path
  // survive. Input that is no object gives the defaults.
  const struct {
    std::string json;
    Storage expected;
  } cases[] = {
      {"[]", {}},
      {"{}", {}},
      {R"({"storage":{"kind":"externalFolder"}})",
       {ShootingStorageKind::externalFolder, std::nullopt, false, {}}},
      {R"({"storage":{"kind":"externalFolder","bookmark":"not base64!","securityScoped":"yes"}})",
       {ShootingStorageKind::externalFolder, std::nullopt, false, {}}},
      {R"({"storage":{"kind":"other","bookmark":"AQID","securityScoped":true,"displayPath":"/x"}})",
       {ShootingStorageKind::kelmoraLibrary, bytes, true, "/x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ShootingLegacyMigration::legacyStorage(c.json), c.expected) << c.json;
}

}  // namespace
}  // namespace kelmora
