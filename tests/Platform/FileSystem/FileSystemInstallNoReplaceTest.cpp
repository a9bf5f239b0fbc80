// Guards against an install that overwrites a file already at the destination (POSIX rename replaces
// silently) and against a cross-file-system install that loses the photo or leaves the source behind.

#include "Platform/FileSystem/FileSystem.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>

#include "Shared/Foundation/UUID.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Method = FileSystem::InstallMethod;

// Checks installNoReplace, which brings a staged file to its final name by a rename, or by a copy
// and a delete when the two lie on different file systems, and reports which it was. The copy
// route is reached once with a real second file system and once with an injected EXDEV, so it is
// covered where the former is not available.
void writeText(const fs::path& path, std::string_view text) {
  ASSERT_TRUE(FileSystem::writeAtomically(path, text));
}

std::string readText(const fs::path& path) {
  // A failed read gives a marker that no test writes, so it cannot pass for an empty file.
  return FileSystem::readTextFile(path).value_or("<missing>");
}

TEST(FileSystemInstallNoReplace, MovesOnTheSameFileSystem) {
  test::TempDir dir;
  writeText(dir / "staged", "photo");
  EXPECT_EQ(FileSystem::installNoReplace(dir / "staged", dir / "final.jpg"), Method::moved);
  EXPECT_FALSE(fs::exists(dir / "staged"));
  EXPECT_EQ(readText(dir / "final.jpg"), "photo");
}

TEST(FileSystemInstallNoReplace, NeverReplacesWhatIsAtTheDestination) {
  test::TempDir dir;
  writeText(dir / "staged", "new");
  writeText(dir / "final.jpg", "old");
  fs::create_directory(dir / "folder");
  // The link leads nowhere, so a check that follows links would take the name for free; the link
  // itself must count as occupying it.
  fs::create_symlink(dir / "nowhere", dir / "link.jpg");
  for (const char* taken : {"final.jpg", "folder", "link.jpg"}) {
    auto result = FileSystem::installNoReplace(dir / "staged", dir / taken);
    ASSERT_FALSE(result) << taken;
    EXPECT_EQ(result.error(), FileSystemError::exists) << taken;
  }
  EXPECT_EQ(readText(dir / "staged"), "new");
  EXPECT_EQ(readText(dir / "final.jpg"), "old");
}

TEST(FileSystemInstallNoReplace, CopiesAcrossFileSystemsAndRemovesTheSource) {
  const fs::path shm = "/dev/shm";
  std::error_code ec;
  if (!fs::is_directory(shm, ec) || ::access(shm.c_str(), W_OK) != 0) GTEST_SKIP() << "no writable /dev/shm";
  test::TempDir disk;
  // This folder is shared with other processes and is not cleared by the temporary folder's
  // clean-up, hence the random name and the explicit removals.
  const fs::path source = shm / ("kelmora-install-" + UUID::random().string());
  writeText(source, "across");
  struct stat a {
  }, b{};
  ASSERT_EQ(::stat(shm.c_str(), &a), 0);
  ASSERT_EQ(::stat(disk.path().c_str(), &b), 0);
  // With equal device numbers a rename would work and the result would be moved, not copied.
  if (a.st_dev == b.st_dev) {
    (void)FileSystem::remove(source);
    GTEST_SKIP() << "/dev/shm is on the same file system";
  }
  EXPECT_EQ(FileSystem::installNoReplace(source, disk / "final.jpg"), Method::copied);
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(readText(disk / "final.jpg"), "across");
  (void)FileSystem::remove(source);
}

TEST(FileSystemInstallNoReplace, AMoveThatCannotRenameCopiesAndASourceThatStaysIsNoFailure) {
  test::TempDir dir;
  writeText(dir / "staged", "photo");
  {
    test::ScopedFileFault crossDevice({FileOperation::rename, EXDEV, "final.jpg"});
    EXPECT_EQ(FileSystem::installNoReplace(dir / "staged", dir / "final.jpg"), Method::copied);
  }
  EXPECT_FALSE(fs::exists(dir / "staged"));
  EXPECT_EQ(readText(dir / "final.jpg"), "photo");

  writeText(dir / "kept", "second");
  {
    test::ScopedFileFault crossDevice({FileOperation::rename, EXDEV, "second.jpg"});
    // The copy is complete before the source is deleted, so a refused delete still counts as an
    // install. A caller may therefore find the source in place after success.
    test::ScopedFileFault stuck({FileOperation::unlink, EACCES, "kept"});
    EXPECT_EQ(FileSystem::installNoReplace(dir / "kept", dir / "second.jpg"), Method::copied);
  }
  EXPECT_EQ(readText(dir / "second.jpg"), "second");
}

TEST(FileSystemInstallNoReplace, AMissingSourceFailsAndCreatesNothing) {
  test::TempDir dir;
  EXPECT_FALSE(FileSystem::installNoReplace(dir / "absent", dir / "final.jpg"));
  EXPECT_FALSE(fs::exists(dir / "final.jpg"));
}

}  // namespace
}  // namespace kelmora
