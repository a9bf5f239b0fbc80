// Guards the copy of an original out of a shooting: it must never replace or damage a file already in
// the destination (even one made while it copies), never leave a partial file under the final name nor
// its temporary file behind, and never follow a symbolic link planted as an original.
#include "Mac/Versions/ShootingOriginalExportCopy.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
namespace E = ShootingOriginalExport;
using Kind = E::CopyError::Kind;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

class ShootingOriginalExportCopyTest : public ::testing::Test {
 protected:
  ShootingOriginalExportCopyTest() {
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "out");
    std::ofstream(dir / "src" / "IMG_1.HEIC", std::ios::binary) << "original bytes";
  }
  test::TempDir dir{"export-copy"};
};

TEST_F(ShootingOriginalExportCopyTest, CopiesUnderTheFinalNameAndLeavesNothingElse) {
  ASSERT_TRUE(E::copyOriginal(dir / "src" / "IMG_1.HEIC", dir / "out", "Anna_001.heic"));
  EXPECT_EQ(names(dir / "out"), std::vector<std::string>{"Anna_001.heic"});
  EXPECT_EQ(contents(dir / "out" / "Anna_001.heic"), "original bytes");
  EXPECT_EQ(contents(dir / "src" / "IMG_1.HEIC"), "original bytes") << "the original stays";
}

// Originals are staged owner-only; an export is the user's file and must be readable as any other.
TEST_F(ShootingOriginalExportCopyTest, TheCopyGetsTheUsersNewFileModeNotTheOriginals) {
  struct Case {
    mode_t umask;
    mode_t expected;
  };
  int index = 0;
  for (const Case c : {Case{022, 0644}, Case{002, 0664}, Case{077, 0600}}) {
    ::chmod((dir / "src" / "IMG_1.HEIC").c_str(), 0600);
    const mode_t previous = ::umask(c.umask);
    const std::string name = "Copy_" + std::to_string(index++) + ".heic";
    const auto copied = E::copyOriginal(dir / "src" / "IMG_1.HEIC", dir / "out", name);
    ::umask(previous);
    ASSERT_TRUE(copied);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "out" / name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, c.expected) << "umask " << std::oct << c.umask;
  }
}

TEST_F(ShootingOriginalExportCopyTest, RefusalsChangeNothing) {
  std::ofstream(dir / "out" / "Taken.heic") << "theirs";
  fs::create_symlink(dir / "src" / "IMG_1.HEIC", dir / "src" / "link.heic");
  ASSERT_EQ(::mkfifo((dir / "src" / "pipe.heic").c_str(), 0600), 0);
  struct Case {
    const char* name;
    fs::path from;
    const char* fileName;
    Kind expected;
  };
  const Case cases[] = {
      {"missing source", dir / "src" / "gone.heic", "A.heic", Kind::sourceMissing},
      {"taken name", dir / "src" / "IMG_1.HEIC", "Taken.heic", Kind::destinationExists},
      {"linked source", dir / "src" / "link.heic", "B.heic", Kind::writeFailed},
      // Opening a FIFO for reading would wait for a writer that never comes.
      {"a FIFO as the original", dir / "src" / "pipe.heic", "C.heic", Kind::writeFailed},
      {"a name that is a path", dir / "src" / "IMG_1.HEIC", "../escaped.heic", Kind::writeFailed},
  };
  for (const Case& c : cases) {
    auto result = E::copyOriginal(c.from, dir / "out", c.fileName);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().kind, c.expected) << c.name;
  }
  EXPECT_EQ(names(dir / "out"), std::vector<std::string>{"Taken.heic"});
  EXPECT_EQ(contents(dir / "out" / "Taken.heic"), "theirs");
  EXPECT_FALSE(fs::exists(dir / "escaped.heic"));
}

// A file that appears under the planned name while the copy is written (another export, the user)
// wins: the copy fails as "exists" and removes its temporary file.
TEST_F(ShootingOriginalExportCopyTest, ANameTakenWhileCopyingIsLeftAlone) {
  FileFault race{FileOperation::write, 0, ".kelmora-export-"};
  race.times = 1;
  race.onHit = [&] { std::ofstream(dir / "out" / "Anna_001.heic") << "arrived meanwhile"; };
  test::ScopedFileFault during(std::move(race));
  auto result = E::copyOriginal(dir / "src" / "IMG_1.HEIC", dir / "out", "Anna_001.heic");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, Kind::destinationExists);
  EXPECT_EQ(names(dir / "out"), std::vector<std::string>{"Anna_001.heic"});
  EXPECT_EQ(contents(dir / "out" / "Anna_001.heic"), "arrived meanwhile");
}

// The last check and the move are two steps: a file that arrives between them must survive the move.
TEST_F(ShootingOriginalExportCopyTest, TheFinalMoveNeverReplacesAFileThatArrivedJustBefore) {
  FileFault race{FileOperation::rename, 0, (dir / "out" / "Anna_001.heic").string()};
  race.times = 1;
  race.onHit = [&] { std::ofstream(dir / "out" / "Anna_001.heic") << "arrived at the last moment"; };
  test::ScopedFileFault before(std::move(race));
  auto result = E::copyOriginal(dir / "src" / "IMG_1.HEIC", dir / "out", "Anna_001.heic");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, Kind::destinationExists);
  EXPECT_EQ(names(dir / "out"), std::vector<std::string>{"Anna_001.heic"});
  EXPECT_EQ(contents(dir / "out" / "Anna_001.heic"), "arrived at the last moment");
}

// An entry under the temporary name, there only by coincidence, is stale: it gives way to the copy, which
// neither fails nor leaves a temporary file behind.
TEST_F(ShootingOriginalExportCopyTest, AStaleEntryUnderTheTemporaryNameGivesWay) {
  int claims = 0;
  FileFault taken{FileOperation::open, EEXIST, ".kelmora-export-"};
  taken.times = 1;
  taken.onHit = [&] { ++claims; };
  test::ScopedFileFault stale(std::move(taken));
  ASSERT_TRUE(E::copyOriginal(dir / "src" / "IMG_1.HEIC", dir / "out", "Anna_001.heic"));
  EXPECT_EQ(claims, 1);
  EXPECT_EQ(names(dir / "out"), std::vector<std::string>{"Anna_001.heic"});
  EXPECT_EQ(contents(dir / "out" / "Anna_001.heic"), "original bytes");
}

TEST_F(ShootingOriginalExportCopyTest, AFullDiskIsAWriteFailureWithoutLeftovers) {
  test::ScopedFileFault full({FileOperation::write, ENOSPC, "out"});
  auto result = E::copyOriginal(dir / "src" / "IMG_1.HEIC", dir / "out", "Anna_001.heic");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, Kind::writeFailed);
  EXPECT_FALSE(result.error().description.empty());
  EXPECT_TRUE(names(dir / "out").empty());
}

TEST(ShootingOriginalExportCopyName, TheTemporaryNameIsHiddenAndFreshEachTime) {
  const std::string a = E::temporaryCopyName("Anna_001.heic");
  EXPECT_EQ(a.rfind(".Anna_001.heic.kelmora-export-", 0), 0u);
  EXPECT_EQ(a.size(), std::string("Anna_001.heic").size() + 57);
  EXPECT_NE(a, E::temporaryCopyName("Anna_001.heic"));
}

}  // namespace
}  // namespace kelmora
