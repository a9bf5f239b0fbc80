// Guards the removal of a copied-away container: it goes only as a whole, only when it holds nothing
// the store does not know, and never through a symbolic link.
#include "Mac/Store/ShootingContainerInventory.hpp"

#include <gtest/gtest.h>

#include "Platform/FileSystem/FileSystem.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using ShootingStorageEngine::cleanupContainer;
using ShootingStorageEngine::unknownEntries;

void writeFile(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  if (!FileSystem::writeAtomically(path, text)) throw std::runtime_error("write failed");
}

fs::path container(const test::TempDir& dir) {
  const fs::path c = dir / "C";
  writeFile(c / "shooting.json", "{}");
  writeFile(c / "Originals" / "a.jpg", "a");
  writeFile(c / "Originals" / ".DS_Store", "");
  writeFile(c / "Thumbnails" / "t.jpg", "t");
  return c;
}

TEST(ShootingContainerInventory, UnknownEntriesAreSortedAndNamedByPlace) {
  test::TempDir dir;
  const fs::path c = container(dir);
  // A commit journal the store kept aside is its own; a folder under such a name is not.
  writeFile(c / ".kelmora-commits.json.unreadable-20270101T120000Z", "{");
  writeFile(c / ".kelmora-commits.json.unreadable-20270101T130000Z" / "x", "x");
  EXPECT_EQ(unknownEntries(c, {"a.jpg"}),
            std::vector<std::string>{".kelmora-commits.json.unreadable-20270101T130000Z"});
  fs::remove_all(c / ".kelmora-commits.json.unreadable-20270101T130000Z");
  writeFile(c / "notes.txt", "n");
  fs::create_directories(c / "OverviewThumbnails");
  writeFile(c / "Originals" / "b.jpg", "b");
  EXPECT_EQ(unknownEntries(c, {"a.jpg"}),
            (std::vector<std::string>{"Originals/b.jpg", "OverviewThumbnails", "notes.txt"}));
  EXPECT_TRUE(unknownEntries(dir / "missing", {}).empty());
}

TEST(ShootingContainerInventory, CleanupRemovesOnlyAWholeKnownContainer) {
  test::TempDir dir;
  const fs::path c = container(dir);
  writeFile(c / "stray.txt", "s");
  EXPECT_EQ(cleanupContainer(c, {"a.jpg"}, true), (ShootingSourceCleanup{0, false, true}));
  EXPECT_TRUE(fs::exists(c / "Originals" / "a.jpg"));

  fs::remove(c / "stray.txt");
  EXPECT_EQ(cleanupContainer(c, {"a.jpg"}, false), (ShootingSourceCleanup{}));
  EXPECT_TRUE(fs::exists(c));

  // A link inside is removed as a link: what it points to stays.
  writeFile(dir / "outside" / "keep.jpg", "keep");
  fs::create_directory_symlink(dir / "outside", c / "Thumbnails" / "linked");
  EXPECT_EQ(cleanupContainer(c, {"a.jpg"}, true), (ShootingSourceCleanup{1, true, false}));
  EXPECT_FALSE(fs::exists(c));
  EXPECT_TRUE(fs::exists(dir / "outside" / "keep.jpg"));
  EXPECT_EQ(cleanupContainer(c, {"a.jpg"}, true), (ShootingSourceCleanup{}));
}

}  // namespace
}  // namespace kelmora
