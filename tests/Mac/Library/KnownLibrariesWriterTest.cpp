// Guards the single writer of known-libraries.json: the newest snapshot handed in is what ends on disk,
// and a failed write keeps the previous file and is made good by the next save.
#include "Mac/Library/KnownLibrariesWriter.hpp"

#include <cerrno>

#include <gtest/gtest.h>

#include "tests/Mac/Library/LibraryFixture.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

// Builds snapshots whose number of libraries identifies them, so a test can tell from the decoded
// file which save reached the disk. Each test passes them to save, keeps a returned generation
// number, calls flush before it looks at the file, and then compares writtenGeneration with the
// number it kept.
KnownLibrariesFile snapshotWith(std::size_t count) {
  KnownLibrariesFile file;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = std::to_string(i);
    name.insert(name.begin(), 'L');
    file.libraries.push_back(
        {UUID::random(), name, "/p/L.kelmoralibrary", std::nullopt, false, std::nullopt});
  }
  return file;
}

TEST(KnownLibrariesWriter, LastSnapshotWinsAcrossABurst) {
  test::TempDir dir;
  KnownLibrariesWriter writer(dir / "Shooting Library");
  std::uint64_t last = 0;
  // Snapshot i holds i libraries, so a file with 50 entries can only come from the last save of
  // the burst.
  for (std::size_t i = 1; i <= 50; ++i) last = writer.save(snapshotWith(i));
  writer.flush();
  EXPECT_EQ(writer.writtenGeneration(), last);
  const auto decoded = decodeKnownLibraries(test::readText(writer.filePath()));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->file.libraries.size(), 50u);
}

TEST(KnownLibrariesWriter, FailedWriteKeepsThePreviousFileUntilTheNextSave) {
  test::TempDir dir;
  KnownLibrariesWriter writer(dir.path());
  const auto first = writer.save(snapshotWith(1));
  writer.flush();
  const auto before = test::readText(writer.filePath());
  {
    // The flush belongs inside this block: the write has to be attempted while the rename still
    // fails with EIO.
    test::ScopedFileFault fault({FileOperation::rename, EIO, "known-libraries"});
    writer.save(snapshotWith(2));
    writer.flush();
  }
  // The failed second save must not count as written, so the generation stays that of the first.
  EXPECT_EQ(writer.writtenGeneration(), first);
  EXPECT_EQ(test::readText(writer.filePath()), before);
  const auto third = writer.save(snapshotWith(3));
  writer.flush();
  EXPECT_EQ(writer.writtenGeneration(), third);
  EXPECT_EQ(decodeKnownLibraries(test::readText(writer.filePath()))->file.libraries.size(), 3u);
}

}  // namespace
}  // namespace kelmora
