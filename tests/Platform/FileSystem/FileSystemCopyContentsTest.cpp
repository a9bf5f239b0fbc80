// Guards against a kernel copy that loses bytes: a copy that stops where the kernel declines the pair of
// files instead of going on by read and write, that starts over (doubling the bytes already copied), that
// ignores the files' offsets, that reports a failed write or read as success, or that cannot be stopped.

#include "Platform/FileSystem/FileSystem.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// Bytes no two steps share, so a step copied twice or out of place shows.
std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 2463534242u;
  for (auto& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state);
  }
  return bytes;
}

FileHandle openAt(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  EXPECT_GE(fd, 0) << path;
  return FileHandle(fd, path);
}

struct CopyCase {
  const char* name;
  std::vector<FileFault> faults;
  bool copies;  // false: the copy fails
  FileSystemError error = FileSystemError::io;
};

void PrintTo(const CopyCase& c, std::ostream* out) {
  *out << c.name;
}

class FileSystemCopyContents : public ::testing::TestWithParam<CopyCase> {};

TEST_P(FileSystemCopyContents, CopiesEveryByteOnceOrFailsAsTheCallThatFailed) {
  const CopyCase& c = GetParam();
  test::TempDir dir;
  // Five whole steps and a part of one, after a header the copy must leave where it is.
  constexpr std::size_t kStep = 64 * 1024;
  const std::string body = patterned(5 * kStep + 1234);
  ASSERT_TRUE(FileSystem::writeAtomically(dir / "from.jpg", "HEADER" + body));
  FileHandle from = openAt(dir / "from.jpg", O_RDONLY);
  FileHandle to = openAt(dir / "to.jpg", O_WRONLY | O_CREAT | O_EXCL);
  ASSERT_EQ(::lseek(from.fd(), 6, SEEK_SET), 6);
  ASSERT_TRUE(to.write(std::string_view("KEPT")));

  std::vector<std::unique_ptr<test::ScopedFileFault>> faults;
  for (const FileFault& f : c.faults) faults.push_back(std::make_unique<test::ScopedFileFault>(f));
  std::uint64_t told = 0;
  auto copied = FileSystem::copyContents(from, to, kStep, [&](std::uint64_t bytes) {
    told += bytes;
    return true;
  });
  faults.clear();
  ASSERT_TRUE(to.close());
  if (!c.copies) {
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), c.error);
    return;
  }
  ASSERT_TRUE(copied) << toString(copied.error());
  EXPECT_EQ(copied->bytes, body.size());
  EXPECT_FALSE(copied->stopped);
  EXPECT_EQ(told, body.size());
  EXPECT_EQ(FileSystem::readTextFile(dir / "to.jpg").value_or(""), "KEPT" + body);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, FileSystemCopyContents,
    ::testing::Values(
        CopyCase{"ByTheKernel", {}, true},
        CopyCase{"DeclinedAcrossFileSystems", {{FileOperation::copyRange, EXDEV, "to.jpg"}}, true},
        CopyCase{"DeclinedAfterTwoSteps", {{FileOperation::copyRange, EINVAL, "to.jpg", 2}}, true},
        CopyCase{"WithoutTheCall", {{FileOperation::copyRange, ENOSYS, "to.jpg"}}, true},
        CopyCase{"KernelCopyFails", {{FileOperation::copyRange, EIO, "to.jpg", 1}}, false},
        CopyCase{"DiskFull", {{FileOperation::write, ENOSPC, "to.jpg", 3}}, false, FileSystemError::noSpace},
        // The kernel declines at once; the second write check is the first write of the fallback.
        CopyCase{"DiskFullAfterTheKernelDeclined",
                 {{FileOperation::copyRange, EXDEV, "to.jpg"}, {FileOperation::write, ENOSPC, "to.jpg", 1}},
                 false,
                 FileSystemError::noSpace},
        CopyCase{"SourceUnreadable", {{FileOperation::read, EIO, "from.jpg", 1}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileSystemCopyContentsStop, StopsAfterTheStepThatSaidSoAndSaysHowFarItGot) {
  test::TempDir dir;
  const std::string body = patterned(10 * 4096);
  ASSERT_TRUE(FileSystem::writeAtomically(dir / "from.jpg", body));
  FileHandle from = openAt(dir / "from.jpg", O_RDONLY);
  FileHandle to = openAt(dir / "to.jpg", O_WRONLY | O_CREAT | O_EXCL);
  int steps = 0;
  auto copied = FileSystem::copyContents(from, to, 4096, [&](std::uint64_t) { return ++steps < 3; });
  ASSERT_TRUE(copied);
  EXPECT_TRUE(copied->stopped);
  EXPECT_EQ(copied->bytes, 3u * 4096u);
  EXPECT_EQ(fs::file_size(dir / "to.jpg"), 3u * 4096u);
}

TEST(FileSystemCopyContentsStop, AnEmptyFileCopiesNothingAndAClosedHandleFails) {
  test::TempDir dir;
  ASSERT_TRUE(FileSystem::writeAtomically(dir / "empty.jpg", ""));
  FileHandle from = openAt(dir / "empty.jpg", O_RDONLY);
  FileHandle to = openAt(dir / "to.jpg", O_WRONLY | O_CREAT | O_EXCL);
  auto copied = FileSystem::copyContents(from, to);
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->bytes, 0u);
  FileHandle closed;
  EXPECT_FALSE(FileSystem::copyContents(closed, to));
}

}  // namespace
}  // namespace kelmora
