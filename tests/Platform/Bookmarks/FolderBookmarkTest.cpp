// Guards against a bookmark that silently resolves to a different folder after the original moved away,
// and against foreign bytes being taken for a bookmark.

#include "Platform/Bookmarks/FolderBookmark.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

TEST(FolderBookmark, ResolvesToTheSameFolderAndNotStale) {
  test::TempDir dir;
  fs::create_directories(dir / "Shoot");
  auto data = FolderBookmark::create(dir / "Shoot");
  ASSERT_TRUE(data);
  auto resolved = FolderBookmark::resolve(*data);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->path, fs::canonical(dir / "Shoot"));
  EXPECT_FALSE(resolved->stale);
}

TEST(FolderBookmark, MovedAwayIsNotFoundAndReplacedIsStale) {
  test::TempDir dir;
  fs::create_directories(dir / "Shoot");
  auto data = FolderBookmark::create(dir / "Shoot");
  ASSERT_TRUE(data);
  fs::rename(dir / "Shoot", dir / "Moved");
  auto gone = FolderBookmark::resolve(*data);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), BookmarkError::notFound);

  fs::create_directories(dir / "Shoot");  // a new folder under the old name is another folder
  auto replaced = FolderBookmark::resolve(*data);
  ASSERT_TRUE(replaced);
  EXPECT_TRUE(replaced->stale);
}

TEST(FolderBookmark, RefusesMissingTargetsAndForeignData) {
  test::TempDir dir;
  EXPECT_EQ(FolderBookmark::create(dir / "missing").error(), BookmarkError::notFound);
  for (std::string text : {"", "not json", "{}", R"({"magic":"kelmora-bookmark","path":"relative",
      "device":1,"inode":1,"volume":1})",
                           R"({"magic":"other","path":"/","device":1,"inode":1,"volume":1})"}) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    auto result = FolderBookmark::resolve(bytes);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error(), BookmarkError::malformed) << text;
  }
}

}  // namespace
}  // namespace kelmora
