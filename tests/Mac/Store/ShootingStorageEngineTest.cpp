// Guards against a shooting.json that is torn, pretty-printed or unsorted, a write that loses the old file
// when it fails, and one-time backups that are refreshed (and so lose the pre-migration content).

#include "Mac/Store/ShootingStorageEngine.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// The container's parent folder does not exist either, so the write has to create both levels
// before it can place the file.
TEST(ShootingStorageEngine, WritesCompactSortedFileIntoNewFolderAndLeavesNothingElse) {
  test::TempDir dir;
  // The slash in the name is there for the text check below: JSON allows it plain or escaped, and
  // the stored form is pinned to the escaped one, A\/B.
  auto session = test::makeShooting("A/B", 1'700'000'000);
  auto container = dir / "deep" / "container";
  ASSERT_TRUE(ShootingStorageEngine::writeShooting(session, container));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(container)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"shooting.json"});
  auto text = test::readText(container / "shooting.json");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.front(), '{');
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_NE(text.find(R"("name":"A\/B")"), std::string::npos);
  EXPECT_NE(text.find(R"("storage":{"formatVersion":1,"kind":"kelmoraLibrary"})"), std::string::npos);
  // A key that is not found gives npos, the largest offset. A missing "createdAt" therefore fails
  // here, and the name check above has already shown that "name" is present.
  EXPECT_LT(text.find("\"createdAt\""), text.find("\"name\""));
  EXPECT_EQ(test::readShootingFile(container / "shooting.json"), session);
}

TEST(ShootingStorageEngine, FailedWriteKeepsTheOldFile) {
  test::TempDir dir;
  auto session = test::makeShooting("first", 1'700'000'000);
  ASSERT_TRUE(ShootingStorageEngine::writeShooting(session, dir.path()));
  const auto before = test::readText(dir / "shooting.json");
  session.name = "second";
  // Each pass breaks another step of the write. The session was renamed first, so a write that got
  // through would change the text and show up against the copy read before.
  for (auto operation : {FileOperation::write, FileOperation::fsync, FileOperation::rename}) {
    test::ScopedFileFault fault({operation, ENOSPC, "shooting.json"});
    auto result = ShootingStorageEngine::writeShooting(session, dir.path());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ShootingWriteError::writeFailed);
    EXPECT_EQ(test::readText(dir / "shooting.json"), before);
  }
}

TEST(ShootingStorageEngine, LegacyCropBackupIsTakenOnceAndUnparsableFileTakesNone) {
  test::TempDir dir;
  fs::copy_file("tests/Fixtures/Store/legacy-crop-shooting.json", dir / "shooting.json");
  const auto original = test::readText(dir / "shooting.json");
  // This session has nothing to do with the legacy file. The backup is decided by the file about
  // to be replaced, not by the record being written.
  auto session = test::makeShooting("new", 1'700'000'000);
  ASSERT_TRUE(ShootingStorageEngine::writeShooting(session, dir.path()));
  EXPECT_EQ(test::readText(dir / "shooting.json.pre-adobe-crop-v1"), original);
  // The new file has no legacy crops; an old backup must never be refreshed either way.
  ASSERT_TRUE(FileSystem::writeAtomically(dir / "shooting.json", std::string_view(original)));
  ASSERT_TRUE(ShootingStorageEngine::writeShooting(session, dir.path()));
  EXPECT_EQ(test::readText(dir / "shooting.json.pre-adobe-crop-v1"), original);

  test::TempDir other;
  // Text that does not parse must not block the write: it still succeeds and replaces the file,
  // only without a backup.
  ASSERT_TRUE(FileSystem::writeAtomically(other / "shooting.json", std::string_view("{not json")));
  ASSERT_TRUE(ShootingStorageEngine::writeShooting(session, other.path()));
  EXPECT_FALSE(fs::exists(other / "shooting.json.pre-adobe-crop-v1"));
  // Called directly on a folder that does not exist, the backup step must do nothing, and in
  // particular must not create the folder.
  ShootingStorageEngine::ensureAttributeMigrationBackup(dir / "empty");
  EXPECT_FALSE(fs::exists(dir / "empty"));
}

}  // namespace
}  // namespace kelmora
