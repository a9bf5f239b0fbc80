// Guards the short library path and the bookmark-or-stored-path choice: a sibling of the home folder
// must not be shown as if it were inside it, and a stale bookmark must fall back to the stored path.
#include "Shared/Library/KelmoraLibraryPathDisplay.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

TEST(KelmoraLibraryPathDisplay, CompactCases) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"/home/ana", "~"},
      {"/home/ana/", "~"},
      {"/home/ana/Pictures/Kelmora Library.kelmoralibrary", "~/Pictures/Kelmora Library.kelmoralibrary"},
      {"/home/ana/x/../Pictures", "~/Pictures"},
      {"/home/anab/Pictures", "/home/anab/Pictures"},
      {"/media/disk/Lib.kelmoralibrary", "/media/disk/Lib.kelmoralibrary"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KelmoraLibraryPathDisplay::compact(c.path, "/home/ana"), c.expected) << c.path;
  }
}

TEST(KelmoraLibraryPathDisplay, ResolvedURLPrefersAnExistingBookmarkPath) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "bookmarked");
  std::filesystem::create_directories(dir / "stored");
  const auto resolvedURL = &KelmoraLibraryPathDisplay::resolvedURL;
  EXPECT_EQ(resolvedURL(dir / "bookmarked", dir / "stored"), dir / "bookmarked");
  EXPECT_EQ(resolvedURL(dir / "gone", dir / "stored" / "."), dir / "stored");
  EXPECT_EQ(resolvedURL(std::nullopt, dir / "stored"), dir / "stored");
  EXPECT_FALSE(resolvedURL(dir / "gone", dir / "also-gone"));
}

}  // namespace
}  // namespace kelmora
