// Guards the start-up choice of the default library: what is moved, what is left alone and what is
// reported when the Pictures folder holds a package, a legacy folder, both, copies or nothing. A wrong
// rule here moves or hides a user's library.
#include "Mac/Library/KelmoraLibraryLocation.hpp"

#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

#include "tests/Mac/Library/LibraryFixture.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Action = KelmoraLibraryResolution::Action;
namespace diag = library_diagnostic;

// These IDs are written in capitals, while the remembered-ID test stores the same value in small
// letters, so IDs have to be compared as values and not as text.
const UUID kA = *UUID::parse("AAAAAAAA-0000-4000-8000-000000000001");
const UUID kB = *UUID::parse("BBBBBBBB-0000-4000-8000-000000000002");

// The paths of one run: P is the package and L the legacy folder beside it in Pictures. Nothing is
// created here; each test puts on disk what it needs.
struct Layout {
  fs::path pictures;
  fs::path support;
  fs::path P() const { return pictures / "Kelmora Library.kelmoralibrary"; }
  fs::path L() const { return pictures / "Kelmora Library"; }
};

enum class Url { P, L, none };

// One row of the rule table: build fills the folders before the resolution runs, and the other
// fields are what it must report. An empty id or diagnostic means that none may be reported.
struct Case {
  const char* name;
  std::function<void(const Layout&)> build;
  Url url;
  Action action;
  std::optional<UUID> id;
  std::optional<std::string> diagnostic;
};

TEST(KelmoraLibraryLocation, ResolutionRules) {
  const Case cases[] = {
      {"nothing at all", [](const Layout&) {}, Url::P, Action::usePackage, std::nullopt, std::nullopt},
      {"package only", [](const Layout& l) { test::writeManifest(l.P(), kA); }, Url::P, Action::usePackage,
       kA, std::nullopt},
      {"legacy with manifest is moved", [](const Layout& l) { test::writeManifest(l.L(), kA); }, Url::P,
       Action::renamedLegacy, kA, std::nullopt},
      {"legacy without manifest but with a container",
       [](const Layout& l) {
         // A folder under Shootings that is named by a UUID counts as a container, so the legacy
         // folder is kept even without a manifest. In the next row the folder is called "notes",
         // which does not count, and the package path is chosen.
         fs::create_directories(l.L() / "Shootings" / "aaaaaaaa-0000-4000-8000-000000000009");
       },
       Url::L, Action::keptLegacy, std::nullopt, diag::legacyWithoutManifest},
      {"legacy without manifest or containers",
       [](const Layout& l) { fs::create_directories(l.L() / "Shootings" / "notes"); }, Url::P,
       Action::usePackage, std::nullopt, std::nullopt},
      {"legacy manifest of format 2, no package",
       [](const Layout& l) { test::writeManifest(l.L(), kA, Date::fromSecondsSince1970(1700000000), 2); },
       Url::L, Action::keptLegacy, std::nullopt, diag::malformedManifest},
      {"legacy manifest of format 2 beside a package",
       [](const Layout& l) {
         // An unreadable format in the legacy folder does not hold up a good package: the package
         // is used, and the diagnostic tells of the legacy manifest.
         test::writeManifest(l.L(), kA, Date::fromSecondsSince1970(1700000000), 2);
         test::writeManifest(l.P(), kB);
       },
       Url::P, Action::preservedConflict, kB, diag::malformedManifest},
      {"empty package holding .DS_Store is replaced",
       [](const Layout& l) {
         test::writeManifest(l.L(), kA);
         // .DS_Store does not count as content, so this package is treated as empty and the legacy
         // folder may take its place.
         test::writeText(l.P() / ".DS_Store", "x");
       },
       Url::P, Action::renamedLegacy, kA, std::nullopt},
      {"package with other files but no manifest",
       [](const Layout& l) {
         test::writeManifest(l.L(), kA);
         // A file of any weight in the package stops the move, since replacing the folder would
         // lose it. The legacy library stays in use where it is.
         test::writeText(l.P() / "notes.txt", "x");
       },
       Url::L, Action::preservedConflict, kA, diag::destinationNotLibrary},
      {"a plain file at the package path",
       [](const Layout& l) {
         test::writeManifest(l.L(), kA);
         test::writeText(l.P(), "x");
       },
       Url::L, Action::preservedConflict, kA, diag::destinationNotLibrary},
      {"legacy and package of one library",
       [](const Layout& l) {
         test::writeManifest(l.L(), kA);
         // The same ID on both sides is no conflict: the package is used without a diagnostic.
         // With two different IDs, as in the next row, the package is still used but the conflict
         // is reported.
         test::writeManifest(l.P(), kA);
       },
       Url::P, Action::usePackage, kA, std::nullopt},
      {"legacy and package of different libraries",
       [](const Layout& l) {
         test::writeManifest(l.L(), kA);
         test::writeManifest(l.P(), kB);
       },
       Url::P, Action::preservedConflict, kB, diag::libraryIDMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a fresh folder, so a move made for one can't affect the next.
    test::TempDir dir;
    const Layout layout{dir / "Pictures", dir / "Support"};
    // Made here because the "nothing at all" row builds nothing and would otherwise have no
    // Pictures folder.
    fs::create_directories(layout.pictures);
    c.build(layout);
    const auto result = KelmoraLibraryLocation::resolveDefaultLibrary(layout.pictures, layout.support);
    EXPECT_EQ(result.url, c.url == Url::P ? layout.P() : layout.L());
    EXPECT_EQ(result.action, c.action);
    EXPECT_EQ(result.libraryID, c.id);
    EXPECT_EQ(result.diagnostic, c.diagnostic);
  }
}

TEST(KelmoraLibraryLocation, LegacyMoveCreatesShootingsAndIsStable) {
  test::TempDir dir;
  const Layout layout{dir / "Pictures", dir / "Support"};
  test::writeManifest(layout.L(), kA);
  test::writeText(layout.L() / "keep.txt", "photos");
  // The setup made no Shootings folder, so the one found below comes from the resolution. The
  // extra file shows that the contents move along with the manifest.
  auto first = KelmoraLibraryLocation::resolveDefaultLibrary(layout.pictures, layout.support);
  EXPECT_EQ(first.action, Action::renamedLegacy);
  EXPECT_FALSE(fs::exists(layout.L()));
  EXPECT_TRUE(fs::is_directory(layout.P() / "Shootings"));
  EXPECT_EQ(test::readText(layout.P() / "keep.txt"), "photos");
  // A second start finds the package in place and reports plain use, not another move.
  auto second = KelmoraLibraryLocation::resolveDefaultLibrary(layout.pictures, layout.support);
  EXPECT_EQ(second, (KelmoraLibraryResolution{layout.P(), Action::usePackage, kA, std::nullopt}));
}

TEST(KelmoraLibraryLocation, FailedMoveKeepsTheLegacyFolder) {
  test::TempDir dir;
  const Layout layout{dir / "Pictures", dir / "Support"};
  test::writeManifest(layout.L(), kA);
  // The fault is set after the manifest is written, so it can touch only the resolution's own
  // renames.
  test::ScopedFileFault fault({FileOperation::rename, EIO, "Kelmora Library"});
  const auto result = KelmoraLibraryLocation::resolveDefaultLibrary(layout.pictures, layout.support);
  // The manifest was readable, so the ID is still reported although the library stays at the old
  // path.
  EXPECT_EQ(result, (KelmoraLibraryResolution{layout.L(), Action::keptLegacy, kA, diag::renameFailed}));
  EXPECT_TRUE(fs::exists(layout.L() / "library.json"));
}

// A move that fails its check at the package path is undone; when the undoing move fails too, the
// resolution must name where the library now is, or the store starts an empty library at a path that is
// gone.
TEST(KelmoraLibraryLocation, FailedCheckAfterTheMoveNamesWhereTheLibraryIs) {
  struct CheckCase {
    const char* name;
    FileFault check;
    const char* diagnostic;
  };
  // Both path fragments occur only under the package path: the legacy folder's name ends in
  // "Library", not "kelmoralibrary". So the legacy manifest can be read before the move, and the
  // failure comes after it.
  const CheckCase checks[] = {
      {"Shootings cannot be made",
       {FileOperation::mkdir, EIO, "kelmoralibrary/Shootings"},
       diag::shootingsMissing},
      {"manifest unreadable after the move",
       {FileOperation::open, EIO, "kelmoralibrary/library.json"},
       diag::libraryIDChanged},
  };
  for (const CheckCase& c : checks) {
    // With two checks and both outcomes of the way back, there are four runs.
    for (const bool moveBackFails : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (moveBackFails ? ", move back fails" : ", moved back"));
      test::TempDir dir;
      const Layout layout{dir / "Pictures", dir / "Support"};
      test::writeManifest(layout.L(), kA);
      std::optional<KelmoraLibraryResolution> result;
      {
        // The faults live in an inner block so that they are gone before the manifest is read
        // below. Otherwise the open fault would also hit that read when the library has stayed at
        // the package path.
        test::ScopedFileFault check(c.check);
        // The first rename is the move to the package path; the second the move back.
        test::ScopedFileFault back({FileOperation::rename, moveBackFails ? EIO : 0, "Kelmora Library", 1, 1});
        result = KelmoraLibraryLocation::resolveDefaultLibrary(layout.pictures, layout.support);
      }
      // After a failed move back the library is at the package path, so the action is
      // renamedLegacy, yet the diagnostic of the failed check is still passed on.
      const fs::path at = moveBackFails ? layout.P() : layout.L();
      const Action action = moveBackFails ? Action::renamedLegacy : Action::keptLegacy;
      EXPECT_EQ(*result, (KelmoraLibraryResolution{at, action, kA, c.diagnostic}));
      // Reading the manifest at the reported path proves that the library is really there,
      // whichever way the moves went.
      const auto manifest = LibraryManifestStorage::read(result->url);
      EXPECT_EQ(manifest ? std::optional(manifest->libraryID) : std::nullopt, std::optional(kA));
    }
  }
}

TEST(KelmoraLibraryLocation, RenamedPackageIsFoundByTheRememberedID) {
  test::TempDir dir;
  const Layout layout{dir / "Pictures", dir / "Support"};
  // The remembered ID is the only link to the renamed package, as neither the default package nor
  // the legacy folder exists in this test.
  test::writeText(layout.support / "Shooting Library" / "access.json",
                  R"({"formatVersion":1,"libraryID":"aaaaaaaa-0000-4000-8000-000000000001","entries":[]})");
  test::writeManifest(layout.pictures / "Studio.KelmoraLibrary", kA, Date::fromSecondsSince1970(1700000000));
  // A package with another ID must not be picked up merely because it lies in Pictures.
  test::writeManifest(layout.pictures / "Other.kelmoralibrary", kB);

  auto one = KelmoraLibraryLocation::resolveDefaultLibrary(layout.pictures, layout.support);
  EXPECT_EQ(one, (KelmoraLibraryResolution{layout.pictures / "Studio.KelmoraLibrary", Action::usePackage, kA,
                                           std::nullopt}));

  // Now two visible packages have the remembered ID. The later date wins, 1800000000 over
  // 1700000000, and the result is marked as a conflict.
  test::writeManifest(layout.pictures / "Copy.kelmoralibrary", kA, Date::fromSecondsSince1970(1800000000));
  // This one has the latest date of the three and would win if it counted, so the result shows
  // that names starting with a dot are passed over.
  test::writeManifest(layout.pictures / ".Hidden.kelmoralibrary", kA, Date::fromSecondsSince1970(1900000000));
  auto two = KelmoraLibraryLocation::resolveDefaultLibrary(layout.pictures, layout.support);
  EXPECT_EQ(two, (KelmoraLibraryResolution{layout.pictures / "Copy.kelmoralibrary", Action::preservedConflict,
                                           kA, diag::sharedLibraryID}));
}

TEST(KelmoraLibraryLocation, PreferredPackageKeepsTheFirstOnTies) {
  test::TempDir dir;
  const Date same = Date::fromSecondsSince1970(1700000000);
  test::writeManifest(dir / "a.kelmoralibrary", kA, same);
  test::writeManifest(dir / "b.kelmoralibrary", kA, same);
  fs::create_directories(dir / "c.kelmoralibrary");  // no manifest: counts as the earliest date
  // The package without a manifest comes first in the list and still loses to the dated ones.
  // Between the two equal dates the earlier in the list wins, so a result that depended on a later
  // equal date replacing the first would give b.
  EXPECT_EQ(KelmoraLibraryLocation::preferredPackage(
                {dir / "c.kelmoralibrary", dir / "a.kelmoralibrary", dir / "b.kelmoralibrary"}),
            dir / "a.kelmoralibrary");
  // With no candidates there is no preferred package, and callers must allow for the empty result.
  EXPECT_FALSE(KelmoraLibraryLocation::preferredPackage({}));
}

}  // namespace
}  // namespace kelmora
