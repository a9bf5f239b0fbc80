// Guards the catalog of known libraries across restarts: the default library is added and active on a
// first start, a damaged known-libraries.json is kept aside instead of being overwritten, an offline
// library stays listed, and entries are ordered as the user reads them.
#include "Mac/Library/ShootingLibraryCatalog.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "tests/Mac/Library/FakeLibraryStore.hpp"
#include "tests/Mac/Library/LibraryFixture.hpp"
#include "tests/Mac/Library/ShootingLibraryCatalogWorld.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using test::CatalogWorld;

// No catalog file exists before open(), so the single record comes from the catalog itself. The
// default library carries two names: the stored record keeps "Kelmora Library", while the
// published entry shows "Local Library".
TEST(ShootingLibraryCatalog, FirstStartAddsTheDefaultLibraryAsActive) {
  CatalogWorld world;
  auto catalog = world.open();
  ASSERT_EQ(catalog->records().size(), 1u);
  const auto& record = catalog->records().front();
  EXPECT_EQ(record.libraryID, world.defaultManifest.libraryID);
  EXPECT_EQ(record.name, "Kelmora Library");
  EXPECT_EQ(record.path, world.defaultPackage.string());
  EXPECT_TRUE(record.isLocalDefault);
  EXPECT_FALSE(record.bookmark);
  EXPECT_EQ(catalog->activeLibraryID.value(), world.defaultManifest.libraryID);
  ASSERT_EQ(catalog->entries->size(), 1u);
  EXPECT_TRUE(catalog->entries->front().isActive);
  EXPECT_TRUE(catalog->entries->front().isLocalDefault);
  EXPECT_EQ(catalog->entries->front().name, "Local Library");
  EXPECT_EQ(catalog->activeURL(), world.defaultPackage);
  // file() flushes pending saves first, so this compares what reached the disk with the records in
  // memory.
  const auto file = world.file(*catalog);
  EXPECT_EQ(file.formatVersion, 1);
  EXPECT_EQ(file.libraries, catalog->records());
}

// Both cases write the damaged text before the catalog is opened, so open() has to cope with it.
// Each keeps what can still be read and then adds the default library.
TEST(ShootingLibraryCatalog, DamagedFileIsKeptAsideAndGoodEntriesSurvive) {
  struct Case {
    const char* name;
    bool damagedEntryOnly;
  };
  for (const Case c : {Case{"one bad entry", true}, Case{"not JSON", false}}) {
    SCOPED_TRACE(c.name);
    CatalogWorld world;
    const auto other = world.makeLibrary("Other");
    // In the first text the second entry has an ID that is no UUID and lacks a name and path,
    // while "Other" beside it is complete. The second text breaks off inside the libraries array,
    // so no entry can be recovered.
    const std::string text =
        c.damagedEntryOnly ? R"({"formatVersion":1,"libraries":[{"libraryID":")" + other.libraryID.string() +
                                 R"(","name":"Other","path":")" + world.packagePath("Other").string() +
                                 R"(","isLocalDefault":false},{"libraryID":"broken"}]})"
                           : std::string("{\"formatVersion\":1,\"libraries\":[");
    test::writeText(world.catalogFile(), text);
    auto catalog = world.open();
    // One bad entry leaves "Other" plus the added default, which makes 2. Unparsable text leaves
    // just the default, which makes 1.
    EXPECT_EQ(catalog->records().size(), c.damagedEntryOnly ? 2u : 1u);
    // Called for its effects: it forces the new catalog file onto the disk and checks that it
    // decodes. Only after that write does the search below show whether the damaged text survived.
    world.file(*catalog);
    std::vector<fs::path> aside;
    for (const auto& item : fs::directory_iterator(world.support)) {
      if (item.path().filename().string().find(".unreadable-") != std::string::npos)
        aside.push_back(item.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::readText(aside.front()), text);
  }
}

TEST(ShootingLibraryCatalog, RemembersAcrossRestartsAndShowsOfflineLibraries) {
  CatalogWorld world;
  const auto away = world.makeLibrary("Away");
  {
    // The block ends the first catalog's life before the second is opened, so the second knows
    // only what the file holds.
    auto catalog = world.open();
    // Unlike registerLibrary(), openLibrary() also switches the store, as the root check below
    // shows.
    ASSERT_TRUE(catalog->openLibrary(world.packagePath("Away")));
    EXPECT_EQ(world.store.root(), world.packagePath("Away"));
    catalog->flushSaves();
  }
  // The disk with "Away" is gone: the store stays on its default library.
  fs::rename(world.packagePath("Away"), world.dir / "unmounted");
  // A fresh store on the default package stands for the restart; the old one would still have
  // "Away" as its root.
  world.store = test::FakeLibraryStore(world.defaultPackage);
  auto catalog = world.open();
  EXPECT_EQ(world.store.root(), world.defaultPackage);
  EXPECT_EQ(catalog->activeLibraryID.value(), world.defaultManifest.libraryID);
  ASSERT_EQ(catalog->entries->size(), 2u);
  // The default library sorts first, so the offline one is at index 1.
  const auto& offline = catalog->entries->at(1);
  EXPECT_EQ(offline.libraryID, away.libraryID);
  EXPECT_FALSE(offline.available);
  EXPECT_FALSE(offline.url);
  EXPECT_EQ(offline.kind, KelmoraLibraryVolumeKind::unknown);
  EXPECT_EQ(offline.title(), "Away \u00B7 Offline");
  EXPECT_EQ(catalog->activate(away.libraryID).error(), ShootingLibraryCatalogError::unavailable);
}

// The names are registered in an order that differs from the expected one, so a list left in
// insertion order fails.
TEST(ShootingLibraryCatalog, EntriesSortDefaultFirstThenByNumericName) {
  CatalogWorld world;
  auto catalog = world.open();
  for (const char* name : {"Library 10", "library 9", "Archive"}) {
    world.makeLibrary(name);
    ASSERT_TRUE(catalog->registerLibrary(world.packagePath(name)));
  }
  std::vector<std::string> names;
  for (const auto& entry : catalog->entries.value()) names.push_back(entry.name);
  // A plain byte comparison would put "Library 10" before "library 9", because capital L sorts
  // before small l, and ignoring case alone would still put 1 before 9. The expected order needs
  // both case-insensitive letters and digits compared as numbers.
  EXPECT_EQ(names, (std::vector<std::string>{"Local Library", "Archive", "library 9", "Library 10"}));
  EXPECT_EQ(world.store.root(), world.defaultPackage) << "registering never switches";
  EXPECT_EQ(catalog->activeLibraryID.value(), world.defaultManifest.libraryID);
}

// The manifest is rewritten on disk after the library was registered, so the new name can only
// arrive if publish() reads the manifest again.
TEST(ShootingLibraryCatalog, PublishTakesTheManifestNameTrimmed) {
  CatalogWorld world;
  auto other = world.makeLibrary("Other");
  auto catalog = world.open();
  ASSERT_TRUE(catalog->registerLibrary(world.packagePath("Other")));
  other.displayName = "  Studio  ";
  ASSERT_TRUE(LibraryManifestStorage::write(other, world.packagePath("Other")));
  catalog->publish();
  EXPECT_EQ(catalog->records().at(1).customName, "Studio");
  EXPECT_EQ(catalog->entries->at(1).name, "Studio");
}

// The stored record has a random ID, a path through the link and no default flag. Opening must
// recognise the same package behind the link and correct the record in place.
TEST(ShootingLibraryCatalog, RecordReachingTheDefaultThroughASymlinkTakesItsIdentity) {
  CatalogWorld world;
  fs::create_directory_symlink(world.defaultPackage, world.dir / "link.kelmoralibrary");
  const UUID old = UUID::random();
  KnownLibrariesFile file;
  // The active ID also names the old record, so it has to move to the default's ID together with
  // the record.
  file.activeLibraryID = old;
  file.libraries.push_back(
      {old, "link", (world.dir / "link.kelmoralibrary").string(), std::nullopt, false, {}});
  test::writeText(world.catalogFile(), *encodeKnownLibraries(file));
  auto catalog = world.open();
  // Comparing the paths as text would find no match and leave two records for one package.
  ASSERT_EQ(catalog->records().size(), 1u);
  EXPECT_EQ(catalog->records()[0].libraryID, world.defaultManifest.libraryID);
  EXPECT_TRUE(catalog->records()[0].isLocalDefault);
  EXPECT_EQ(catalog->records()[0].path, world.defaultPackage.string());
  EXPECT_EQ(catalog->activeLibraryID.value(), world.defaultManifest.libraryID);
}

}  // namespace
}  // namespace kelmora
