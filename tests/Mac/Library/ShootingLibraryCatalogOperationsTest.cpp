// Guards the library operations users run from menus: create, open, switch, forget and rename must
// either finish completely or refuse with their error and leave store, catalog and disk as they were.
#include <functional>

#include <gtest/gtest.h>

#include "Mac/Library/ShootingLibraryCatalog.hpp"
#include "tests/Mac/Library/ShootingLibraryCatalogWorld.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Error = ShootingLibraryCatalogError;
using test::CatalogWorld;

// Drives a catalog opened on a CatalogWorld, which supplies the temporary folder, the store and a
// default library. After an operation the tests compare three views that have to agree: the
// store's root, the catalog's active library and its records. The refusals run from a table, the
// successful paths as separate sequences in which each step starts from the state the last one
// left.
TEST(ShootingLibraryCatalogOperations, RefusalsLeaveEverythingAsItWas) {
  struct Case {
    const char* name;
    // Runs after the catalog is open, so whatever a case changes on disk or in the store happens
    // behind the catalog's back.
    std::function<std::expected<void, Error>(CatalogWorld&, ShootingLibraryCatalog&)> run;
    Error expected;
  };
  const Case cases[] = {
      {"create without the package extension",
       [](CatalogWorld& w, ShootingLibraryCatalog& c) { return c.createLibrary(w.dir / "Plain"); },
       Error::invalid},
      {"create where a folder exists",
       [](CatalogWorld& w, ShootingLibraryCatalog& c) {
         // The name has the right extension, so the existing folder is the only ground for
         // refusal.
         fs::create_directories(w.dir / "Taken.kelmoralibrary");
         return c.createLibrary(w.dir / "Taken.kelmoralibrary");
       },
       Error::alreadyExists},
      {"create while a shooting is active",
       [](CatalogWorld& w, ShootingLibraryCatalog& c) {
         w.store.activeShooting = true;
         auto result = c.createLibrary(w.dir / "New.kelmoralibrary");
         // Checked here because the shared checks after the run look at records, active library
         // and root, not at this folder.
         EXPECT_FALSE(fs::exists(w.dir / "New.kelmoralibrary")) << "the new folder is removed again";
         return result;
       },
       Error::activeShooting},
      {"open a plain folder with a manifest",
       [](CatalogWorld& w, ShootingLibraryCatalog& c) {
         // The manifest is a good one, so the refusal rests on the folder name lacking the package
         // extension.
         test::writeManifest(w.dir / "Plain");
         return c.openLibrary(w.dir / "Plain");
       },
       Error::invalid},
      {"open a package without a manifest",
       [](CatalogWorld& w, ShootingLibraryCatalog& c) {
         fs::create_directories(w.dir / "Empty.kelmoralibrary");
         return c.openLibrary(w.dir / "Empty.kelmoralibrary");
       },
       Error::invalid},
      {"open while a shooting is active",
       [](CatalogWorld& w, ShootingLibraryCatalog& c) {
         // Library B could be opened otherwise; the active shooting alone must block the switch.
         w.makeLibrary("B");
         w.store.activeShooting = true;
         return c.openLibrary(w.packagePath("B"));
       },
       Error::activeShooting},
      {"register a package of format 2",
       [](CatalogWorld& w, ShootingLibraryCatalog& c) {
         test::writeManifest(w.packagePath("V2"), UUID::random(), Date::fromSecondsSince1970(1700000000), 2);
         return c.registerLibrary(w.packagePath("V2"));
       },
       Error::invalid},
      {"activate an unknown library",
       [](CatalogWorld&, ShootingLibraryCatalog& c) { return c.activate(UUID::random()); },
       Error::unavailable},
      {"rename to blanks",
       [](CatalogWorld&, ShootingLibraryCatalog& c) { return c.renameActiveLibrary(" \t\n "); },
       Error::invalidName},
      {"rename to 201 characters",
       [](CatalogWorld&, ShootingLibraryCatalog& c) { return c.renameActiveLibrary(std::string(201, 'x')); },
       Error::invalidName},
      {"rename when the open manifest is unreadable",
       [](CatalogWorld& w, ShootingLibraryCatalog& c) {
         // The manifest is damaged only after the catalog has opened it, so the rename has to
         // notice when it reads the file again.
         test::writeText(w.defaultPackage / "library.json", "{");
         return c.renameActiveLibrary("Studio");
       },
       Error::unavailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh world, so a folder or flag set by one cannot affect the next.
    CatalogWorld world;
    auto catalog = world.open();
    // Copies taken before the run, to be compared with the catalog's state after the refusal.
    const auto records = catalog->records();
    const auto active = catalog->activeLibraryID.value();
    const auto result = c.run(world, *catalog);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.expected);
    EXPECT_EQ(catalog->records(), records);
    EXPECT_EQ(catalog->activeLibraryID.value(), active);
    EXPECT_EQ(world.store.root(), world.defaultPackage);
  }
}

TEST(ShootingLibraryCatalogOperations, CreateOpensTheNewLibraryAndSwitchingBackWorks) {
  CatalogWorld world;
  auto catalog = world.open();
  // The extension is in capitals on purpose: it must be accepted whatever its case. The parent
  // folder Shoots is not made by the test either.
  const auto url = world.dir / "Shoots" / "Studio.KELMORALIBRARY";
  ASSERT_TRUE(catalog->createLibrary(url));
  const auto manifest = LibraryManifestStorage::read(url);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(world.store.root(), url);
  EXPECT_EQ(catalog->activeLibraryID.value(), manifest->libraryID);
  EXPECT_EQ(catalog->activeURL(), url);
  EXPECT_EQ(catalog->transferURL(manifest->libraryID), std::nullopt) << "the active library is no target";
  // The default library became a transfer target the moment it stopped being the active one; after
  // the switch back below, the roles are reversed.
  EXPECT_EQ(catalog->transferURL(world.defaultManifest.libraryID), world.defaultPackage);

  ASSERT_TRUE(catalog->activateLocalDefault());
  EXPECT_EQ(world.store.root(), world.defaultPackage);
  EXPECT_EQ(catalog->transferURL(manifest->libraryID), url);
  ASSERT_TRUE(catalog->activate(manifest->libraryID));
  EXPECT_EQ(world.store.root(), url);
}

TEST(ShootingLibraryCatalogOperations, ForgetMovesOffTheOpenLibraryAndNeverForgetsTheDefault) {
  CatalogWorld world;
  const auto other = world.makeLibrary("Other");
  auto catalog = world.open();
  ASSERT_TRUE(catalog->openLibrary(world.packagePath("Other")));

  // Forgetting the default reports success but does nothing, so both records are still there.
  EXPECT_TRUE(catalog->forget(world.defaultManifest.libraryID));
  EXPECT_EQ(catalog->records().size(), 2u);

  // Forgetting the open library means switching to the default first, and a shooting in progress
  // blocks that switch.
  world.store.activeShooting = true;
  EXPECT_EQ(catalog->forget(other.libraryID).error(), Error::activeShooting);
  world.store.activeShooting = false;

  ASSERT_TRUE(catalog->forget(other.libraryID));
  EXPECT_EQ(world.store.root(), world.defaultPackage);
  EXPECT_EQ(catalog->records().size(), 1u);
  // The entry must be gone from the saved list too, not just from the catalog's records in memory.
  EXPECT_EQ(world.file(*catalog).libraries.size(), 1u);
  EXPECT_TRUE(catalog->entries->front().isActive);
  EXPECT_TRUE(fs::exists(world.packagePath("Other") / "library.json")) << "forgetting deletes nothing";
}

TEST(ShootingLibraryCatalogOperations, ForgetKeepsTheOpenLibraryWhenTheDefaultIsUnreachable) {
  CatalogWorld world;
  const auto other = world.makeLibrary("Other");
  auto catalog = world.open();
  ASSERT_TRUE(catalog->openLibrary(world.packagePath("Other")));
  // The default is moved away after the catalog opened, so the failure only appears when forget
  // tries to fall back to it. The open library must then stay open, or the store would be left
  // without a usable root.
  fs::rename(world.defaultPackage, world.dir / "moved-away");
  EXPECT_EQ(catalog->forget(other.libraryID).error(), Error::unavailable);
  EXPECT_EQ(world.store.root(), world.packagePath("Other"));
  EXPECT_EQ(catalog->activeURL(), world.packagePath("Other"));
}

TEST(ShootingLibraryCatalogOperations, RenameTrimsAndCountsUserPerceivedCharacters) {
  CatalogWorld world;
  auto catalog = world.open();
  // Cut to whole seconds like the stored updatedAt; with its fraction kept, a rename within the
  // same second could seem to lie before this moment.
  const Date before = Date::now().wholeSeconds();
  ASSERT_TRUE(catalog->renameActiveLibrary("  Studio  "));
  const auto manifest = LibraryManifestStorage::read(world.defaultPackage);
  EXPECT_EQ(manifest->displayName, "Studio");
  EXPECT_GE(manifest->updatedAt, before);
  EXPECT_EQ(catalog->records()[0].customName, "Studio");
  EXPECT_EQ(catalog->activeName(), "Studio");

  std::string flags;
  // Each flag is two code points of four bytes, so 200 flags are 400 code points and 1,600 bytes.
  // The name passes only if a flag counts as one character, and the added x makes 201, one over
  // the limit.
  for (int i = 0; i < 200; ++i) flags += "\U0001F1F8\U0001F1EA";  // 200 flags, 1,600 bytes
  EXPECT_TRUE(catalog->renameActiveLibrary(flags));
  EXPECT_EQ(catalog->renameActiveLibrary(flags + "x").error(), Error::invalidName);
}

}  // namespace
}  // namespace kelmora
