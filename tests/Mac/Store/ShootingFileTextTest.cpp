// Guards against the open reading a shooting file into the slow spot of a page (less than 64 bytes
// past a page's start, where every large std::string lands and the kernel's copy runs at a third of
// its speed), and against that placement costing the text its bytes, its read-ahead room or the
// refusals of a plain read; and against a kept text buffer (read after read) giving a text with another
// file's bytes, without its room or away from that spot, or being lost for the next read after a refusal.
#include "Mac/Store/ShootingFileText.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "Platform/FileSystem/FileSystem.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

struct SizeCase {
  const char* name;
  std::size_t bytes;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.name;
}

class ShootingFileTextSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ShootingFileTextSizes, ReadsEveryByteAwayFromThePagesSlowSpotWithReadAheadRoom) {
  test::TempDir dir;
  std::string bytes(GetParam().bytes, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 23);
  ASSERT_TRUE(FileSystem::writeAtomically(dir / "shooting.json", bytes));

  const auto text = ShootingFileText::read(dir / "shooting.json", bytes.size());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->view(), bytes);
  EXPECT_EQ(text->json().view(), bytes);
  EXPECT_TRUE(text->json().hasReadAheadRoom());
  if (!bytes.empty()) {
    EXPECT_GE(reinterpret_cast<std::uintptr_t>(text->view().data()) % 4096, 64u);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShootingFileTextSizes,
                         ::testing::Values(SizeCase{"empty", 0}, SizeCase{"oneByte", 1},
                                           SizeCase{"justUnderAPage", 4095},
                                           SizeCase{"overTheAllocatorsMappingThreshold", 300'000},
                                           SizeCase{"largeEnoughForHugePages", 9u << 20}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShootingFileText, RefusesWhatAPlainReadRefuses) {
  test::TempDir dir;
  ASSERT_TRUE(FileSystem::writeAtomically(dir / "shooting.json", std::string(100, 'x')));
  EXPECT_FALSE(ShootingFileText::read(dir / "missing.json", 1000));
  EXPECT_FALSE(ShootingFileText::read(dir.path(), 1000)) << "a folder";
  EXPECT_FALSE(ShootingFileText::read(dir / "shooting.json", 99)) << "one byte past the limit";
  EXPECT_TRUE(ShootingFileText::read(dir / "shooting.json", 100));
}

std::string bytesOf(std::size_t size, char first) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(first + i % 23);
  return bytes;
}

// Each read while a buffer is kept, in order: the file's size, whether it fits the buffer kept by then
// (so the text lies in it), and whether the read is refused.
struct KeptRead {
  const char* name;
  std::size_t bytes;
  bool inKeptBuffer;
  bool refused = false;
  std::optional<FileFault> fault = std::nullopt;
};

TEST(ShootingFileText, TextsReadInTurnShareTheKeptBufferAndReadAsAPlainReadDoes) {
  test::TempDir dir;
  const KeptRead reads[] = {
      {"the first takes fresh memory", 3u << 20, false},
      {"a smaller one fits", 2u << 20, true},
      {"so does one as large", 3u << 20, true},
      {"an empty file", 0, true},
      {"past the limit", 4u << 20, true, true},
      {"a read that fails", 1u << 20, true, true, FileFault{FileOperation::read, EIO, "shooting.json"}},
      {"the buffer outlives the refusals", 1u << 20, true},
      {"a larger one takes fresh memory", 5u << 20, false},
      {"and is kept in turn", 4u << 20, true},
  };
  const void* keptAt = nullptr;
  ShootingFileText::BufferKept kept;
  for (const auto& read : reads) {
    SCOPED_TRACE(read.name);
    const std::string bytes = bytesOf(read.bytes, static_cast<char>('a' + read.bytes % 7));
    ASSERT_TRUE(FileSystem::writeAtomically(dir / "shooting.json", bytes));
    std::optional<test::ScopedFileFault> fault;
    if (read.fault) fault.emplace(*read.fault);
    const std::size_t limit = read.refused && !read.fault ? 3u << 20 : 8u << 20;
    auto text = ShootingFileText::read(dir / "shooting.json", limit);
    ASSERT_EQ(text.has_value(), !read.refused);
    if (!text) continue;
    EXPECT_EQ(text->view(), bytes);
    EXPECT_TRUE(text->json().hasReadAheadRoom());
    EXPECT_GE(reinterpret_cast<std::uintptr_t>(text->view().data()) % 4096, 64u);
    const void* at = text->buffer().data();
    EXPECT_EQ(at == keptAt, read.inKeptBuffer);
    if (!read.inKeptBuffer) keptAt = at;
  }
}

}  // namespace
}  // namespace kelmora
