// Guards against the open reading a shooting file into the slow spot of a page (less than 64 bytes
// past a page's start, where every large std::string lands and the kernel's copy runs at a third of
// its speed), and against that placement costing the text its bytes, its read-ahead room or the
// refusals of a plain read.
#include "Mac/Store/ShootingFileText.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Platform/FileSystem/FileSystem.hpp"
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

}  // namespace
}  // namespace kelmora
