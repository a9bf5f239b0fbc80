// Guards the batch of atomic writes against a failure that leaves a half-written target, a target
// replaced although an earlier step of the batch failed, temporary files left behind, a replaced file
// that loses its mode, or a name from outside that escapes its folder.
#include "Platform/FileSystem/AtomicFileBatch.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// Adds several targets to a batch, commits once, then compares contents and exact folder listings.
// A commit first stages the files under temporary names and then renames them in the order they
// were added, so the tests place a fault before or during the renames. The listings include hidden
// entries, which is how a forgotten temporary file would show.
std::string contentsOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  // A missing file also gives an empty string here, so whether a file exists is checked through
  // the listing.
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFileBatch, WritesNewFilesAndReplacesOldOnesKeepingTheirMode) {
  test::TempDir folder{"kelmora-batch"};
  fs::create_directories(folder / "package");
  // The stream is a temporary object that closes at the end of this statement, so the old contents
  // are on file before the commit.
  std::ofstream(folder / "old.xmp") << "old";
  ::chmod((folder / "old.xmp").c_str(), 0640);

  AtomicFileBatch batch;
  batch.add(folder / "old.xmp", std::string("new"));
  batch.add(folder / "package" / "a.xmp", std::string("first"));
  batch.add(folder / "package" / "preview.jpg", std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF});
  ASSERT_TRUE(batch.commit());
  EXPECT_EQ(batch.size(), 0u);

  EXPECT_EQ(contentsOf(folder / "old.xmp"), "new");
  struct stat info {};
  ASSERT_EQ(::stat((folder / "old.xmp").c_str(), &info), 0);
  // The mask drops the file type and keeps the permission bits. A rename brings in a new file with
  // a mode of its own, so 0640 survives only if the batch carries it over.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(contentsOf(folder / "package" / "a.xmp"), "first");
  EXPECT_EQ(contentsOf(folder / "package" / "preview.jpg"), "\xFF\xD8\xFF");
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"old.xmp", "package"}));
  EXPECT_EQ(namesIn(folder / "package"), (std::vector<std::string>{"a.xmp", "preview.jpg"}));
}

TEST(AtomicFileBatch, AFailureBeforeTheRenamesChangesNoTargetAndLeavesNothing) {
  struct Case {
    const char* what;
    FileOperation operation;
    int error;
  };
  for (const Case& c : std::vector<Case>{{"a full disk while writing", FileOperation::write, ENOSPC},
                                         {"a sync that fails", FileOperation::fsync, EIO},
                                         {"a temporary name refused", FileOperation::open, EACCES}}) {
    SCOPED_TRACE(c.what);
    test::TempDir folder{"kelmora-batch"};
    std::ofstream(folder / "a.xmp") << "kept";
    AtomicFileBatch batch;
    batch.add(folder / "a.xmp", std::string("replaced"));
    batch.add(folder / "b.xmp", std::string("new"));
    // The second file of the batch fails, after the first was staged.
    test::ScopedFileFault fault({c.operation, c.error, "b.xmp"});
    auto committed = batch.commit();
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error(), fileSystemErrorFromErrno(c.error));
    EXPECT_EQ(contentsOf(folder / "a.xmp"), "kept");
    // The first file was staged without trouble, yet its temporary must go too, and its target is
    // untouched because no rename starts before the whole batch is staged.
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"a.xmp"});
  }
}

TEST(AtomicFileBatch, AFailedRenameKeepsWhatWasPlacedAndTheRestUntouched) {
  test::TempDir folder{"kelmora-batch"};
  std::ofstream(folder / "c.xmp") << "kept";
  AtomicFileBatch batch;
  batch.add(folder / "a.xmp", std::string("placed"));
  batch.add(folder / "b.xmp", std::string("refused"));
  batch.add(folder / "c.xmp", std::string("never"));
  // The first rename succeeds, the second is refused and the third is never reached. Nothing is
  // rolled back, so a failed commit can leave earlier targets replaced.
  test::ScopedFileFault fault({FileOperation::rename, EROFS, "b.xmp"});
  auto committed = batch.commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(contentsOf(folder / "a.xmp"), "placed");
  EXPECT_EQ(contentsOf(folder / "c.xmp"), "kept");
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"a.xmp", "c.xmp"}));
}

TEST(AtomicFileBatch, AnUnsafeNameWritesNothing) {
  test::TempDir folder{"kelmora-batch"};
  AtomicFileBatch batch;
  batch.add(folder / "fine.xmp", std::string("x"));
  batch.add(folder / "..", std::string("x"));
  auto committed = batch.commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error(), FileSystemError::unsafeName);
  // The acceptable name was added first and is still not written: one bad name stops the whole
  // batch.
  EXPECT_TRUE(namesIn(folder.path()).empty());
}

}  // namespace
}  // namespace kelmora
