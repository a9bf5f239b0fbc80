// Guards the manifest file: an existing library.json we cannot read must never be replaced, only
// format 1 is accepted by the accepting read, and a failed write leaves the old manifest in place.
#include "Mac/Library/LibraryManifestStorage.hpp"

#include <cerrno>

#include <gtest/gtest.h>

#include "tests/Mac/Library/LibraryFixture.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

using test::readText;
using test::TempDir;
using test::writeText;

// Runs ensure, read and write of the manifest storage against real files in a temporary folder.
// Tests that expect a refusal take the file's text beforehand and compare it afterwards, so a
// rewrite that changes the bytes shows up even when the right error is returned.
TEST(LibraryManifestStorage, EnsureCreatesOnceThenReturnsTheSameManifest) {
  TempDir dir;
  const auto root = dir / "nested" / "A.kelmoralibrary";
  // The half second is deliberate: 1700000000.5 must come back as 1700000000, because the manifest
  // holds whole seconds.
  const auto first = LibraryManifestStorage::ensure(root, Date::fromSecondsSince1970(1700000000.5));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->formatVersion, 1);
  EXPECT_EQ(first->createdAt, Date::fromSecondsSince1970(1700000000));
  // An unset name leaves its key out of the JSON altogether.
  EXPECT_EQ(readText(root / "library.json").find("displayName"), std::string::npos);

  // No date is passed this time, so equality with the first manifest shows that the stored ID and
  // dates were read, not made anew.
  const auto second = LibraryManifestStorage::ensure(root);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(LibraryManifestStorage::read(root), *first);
}

TEST(LibraryManifestStorage, OtherFormatIsKeptByEnsureButRefusedByRead) {
  TempDir dir;
  const auto written =
      test::writeManifest(dir.path(), UUID::random(), Date::fromSecondsSince1970(1700000000), 2);
  const auto before = readText(dir / "library.json");
  // Format 2 parses, so ensure hands it back unchanged, while read turns down the very same file.
  EXPECT_EQ(LibraryManifestStorage::ensure(dir.path()), written);
  EXPECT_FALSE(LibraryManifestStorage::read(dir.path()));
  EXPECT_EQ(readText(dir / "library.json"), before);
}

TEST(LibraryManifestStorage, UnreadableManifestIsRejectedAndLeftAlone) {
  struct Case {
    const char* name;
    bool folder;
    const char* text;
  };
  // The fractional case is valid JSON with a valid ID; only the .5 in createdAt sets it apart from
  // an acceptable manifest.
  const Case cases[] = {
      {"garbage", false, "{not json"},
      {"fractional date", false,
       R"({"formatVersion":1,"libraryID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
       R"("createdAt":"2025-03-01T09:30:00.5Z","updatedAt":"2025-03-01T09:30:00Z"})"},
      {"folder named library.json", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.folder) {
      // The inner folder makes library.json a folder that is not empty, and its survival shows
      // that nothing was cleared to make room for a new manifest.
      std::filesystem::create_directories(dir / "library.json" / "inside");
    } else {
      writeText(dir / "library.json", c.text);
    }
    EXPECT_EQ(LibraryManifestStorage::ensure(dir.path()).error(), LibraryManifestError::manifestRejected);
    EXPECT_FALSE(LibraryManifestStorage::read(dir.path()));
    if (c.folder) {
      EXPECT_TRUE(std::filesystem::is_directory(dir / "library.json" / "inside"));
    } else {
      EXPECT_EQ(readText(dir / "library.json"), c.text);
    }
  }
}

TEST(LibraryManifestStorage, FailedWriteKeepsTheOldManifest) {
  TempDir dir;
  auto manifest = test::writeManifest(dir.path());
  const auto before = readText(dir / "library.json");
  manifest.displayName = "Renamed";
  {
    test::ScopedFileFault fault({FileOperation::rename, EIO, "library.json"});
    EXPECT_EQ(LibraryManifestStorage::write(manifest, dir.path()).error(), LibraryManifestError::writeFailed);
  }
  EXPECT_EQ(readText(dir / "library.json"), before);
  // The same manifest value goes through once the fault has ended, which ties the earlier failure
  // to the rename and not to the content.
  ASSERT_TRUE(LibraryManifestStorage::write(manifest, dir.path()));
  EXPECT_EQ(LibraryManifestStorage::read(dir.path())->displayName, "Renamed");
}

}  // namespace
}  // namespace kelmora
