// Guards which shootings the overview shows: only a record with its own ID at the active library's own
// place for that ID, reached through any symbolic links, and each shooting once.
#include "Shared/Overview/ActiveLibraryShooting.hpp"

#include <set>

#include <gtest/gtest.h>

#include "Shared/Overview/ShootingOverviewMerge.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// Checks which shootings may appear in the overview and which incoming data may be taken in. The
// place check compares a shooting's file path with the one expected under the library root, and
// also needs the ID read from the record to match. The row merge then takes candidate IDs and a
// predicate of that kind, and builds the list of rows. Only the place test touches the disk, in a
// temporary folder; the others use fixed IDs.
const UUID kA = *UUID::parse("AAAAAAAA-0000-4000-8000-000000000001");
const UUID kB = *UUID::parse("BBBBBBBB-0000-4000-8000-000000000002");
const UUID kC = *UUID::parse("CCCCCCCC-0000-4000-8000-000000000003");

TEST(ActiveLibraryShooting, BackedOnlyAtItsOwnPlace) {
  test::TempDir dir;
  const auto root = dir / "Real.kelmoralibrary";
  const auto file = root / "Shootings" / kA.string() / "shooting.json";
  // Only the folders and a link to the root are created; shooting.json itself is not written. The
  // result therefore rests on the path and on the ID passed in as read from the record.
  fs::create_directories(file.parent_path());
  fs::create_directories(root / "Shootings" / "copy");
  fs::create_directory_symlink(root, dir / "Link.kelmoralibrary");
  struct Case {
    const char* name;
    fs::path root;
    fs::path file;
    std::optional<UUID> readable;
    bool expected;
  };
  // Links are resolved on either side, so a linked root or a linked file still matches. A correct
  // record in a folder with another name, even the same ID in lower case, does not count.
  const Case cases[] = {
      {"own place", root, file, kA, true},
      {"root through a link", dir / "Link.kelmoralibrary", file, kA, true},
      {"file through a link", root, dir / "Link.kelmoralibrary" / "Shootings" / kA.string() / "shooting.json",
       kA, true},
      {"unreadable record", root, file, std::nullopt, false},
      {"record names another shooting", root, file, kB, false},
      {"folder not named by the ID", root, root / "Shootings" / "copy" / "shooting.json", kA, false},
      {"lower-case folder name", root, root / "Shootings" / kA.lowercaseString() / "shooting.json", kA,
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ActiveLibraryShooting::isBackedByActiveLibrary(c.root, kA, c.file, c.readable), c.expected)
        << c.name;
  }
}

TEST(ActiveLibraryShooting, RowsKeepFirstOccurrencesOfBackedIDs) {
  int asked = 0;
  const auto backed = [&](const UUID& id) {
    ++asked;
    // Only kB is refused, so a row for it would show that the predicate was ignored.
    return id != kB;
  };
  const auto rows = ShootingOverviewMerge::rows({kA, kB, kA, kC}, backed);
  EXPECT_EQ(rows, (std::vector<ShootingOverviewIdentity>{{kA, ShootingOverviewKind::library},
                                                         {kC, ShootingOverviewKind::library}}));
  // Four calls for four inputs: the predicate is asked again for the repeated kA, so it must
  // tolerate repeated questions.
  EXPECT_EQ(asked, 4);
  EXPECT_TRUE(ShootingOverviewMerge::rows({kB, kB}, backed).empty());
}

TEST(ActiveLibraryShooting, GatesAndKinds) {
  // Either flag alone is enough to block the restore.
  EXPECT_TRUE(ShootingResurrection::allowsUSBRestore(false, false));
  EXPECT_FALSE(ShootingResurrection::allowsUSBRestore(true, false));
  EXPECT_FALSE(ShootingResurrection::allowsUSBRestore(false, true));
  EXPECT_TRUE(ActiveLibraryIngest::accepts(kA, std::set<UUID>{kA}));
  EXPECT_FALSE(ActiveLibraryIngest::accepts(kB, std::set<UUID>{kA}));
  EXPECT_EQ(shootingOverviewKindFromRaw("folderIndex"), ShootingOverviewKind::folderIndex);
  // Raw names are matched with letter case, so "Library" gives no kind.
  EXPECT_FALSE(shootingOverviewKindFromRaw("Library"));
}

}  // namespace
}  // namespace kelmora
