// Guards against a file source that hands the decoder other bytes than the file holds: a block refilled
// from the wrong offset, an ask across a block's end served past it, a rewind (libvips seeks back after
// sniffing and after the header) that keeps serving the old block, a length from the end that is off,
// and a position moved by another reader of the same descriptor.

#include "Platform/ImageIO/VipsBlockReadSource.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <span>
#include <vector>

#include "Platform/ImageIO/ImageReader.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

using imageio::VipsBlockReadSource;
constexpr std::int64_t kBlock = VipsBlockReadSource::blockBytes;

// Two and a half blocks and a few bytes, so the last block is short; each byte tells its offset.
std::vector<std::uint8_t> blockSourcePattern() {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kBlock * 5 / 2 + 123));
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xff);
  return bytes;
}

// One step against the source: seek to `seekTo` (from the start; -1: stay), then read `length` bytes
// in asks of `ask`, as libjpeg and libvips ask.
struct BlockSourceStep {
  std::int64_t seekTo;
  std::int64_t length;
  std::int64_t ask;
};

struct BlockSourceCase {
  const char* name;
  std::vector<BlockSourceStep> steps;
  bool moveSharedOffset = false;  // another reader seeks the caller's descriptor between steps
};

void PrintTo(const BlockSourceCase& c, std::ostream* out) {
  *out << c.name;
}

class VipsBlockReadSourceReads : public ::testing::TestWithParam<BlockSourceCase> {};

TEST_P(VipsBlockReadSourceReads, GivesTheFileBytesAtEveryPosition) {
  const auto& c = GetParam();
  const auto pattern = blockSourcePattern();
  test::TempDir folder;
  const auto path = folder / "pattern.bin";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(pattern.data()), static_cast<std::streamsize>(pattern.size()));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ImageReader::startLibraries();
  {
    vips::VSource source = VipsBlockReadSource::open(fd);
    VipsSource* raw = source.get_source();
    EXPECT_EQ(vips_source_length(raw), static_cast<gint64>(pattern.size()));
    std::int64_t position = 0;
    for (const auto& step : c.steps) {
      if (c.moveSharedOffset) ::lseek(fd, 17, SEEK_SET);
      if (step.seekTo >= 0) {
        ASSERT_EQ(vips_source_seek(raw, step.seekTo, SEEK_SET), step.seekTo);
        position = step.seekTo;
      }
      const std::int64_t expected = std::min<std::int64_t>(step.length, std::ssize(pattern) - position);
      std::vector<std::uint8_t> got;
      std::vector<std::uint8_t> ask(static_cast<std::size_t>(step.ask));
      while (std::ssize(got) < step.length) {
        // The last ask takes only what the step still wants, so the next step starts where this ends.
        const auto asked =
            std::min<std::size_t>(ask.size(), static_cast<std::size_t>(step.length - std::ssize(got)));
        const gint64 n = vips_source_read(raw, ask.data(), asked);
        ASSERT_GE(n, 0);
        if (n == 0) break;
        got.insert(got.end(), ask.begin(), ask.begin() + n);
      }
      ASSERT_EQ(std::ssize(got), expected) << "short at " << position;
      const std::span<const std::uint8_t> want(pattern.data() + position, static_cast<std::size_t>(expected));
      EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin())) << "bytes differ from " << position;
      position += expected;
    }
    std::uint8_t byte = 0;
    vips_source_seek(raw, 0, SEEK_END);
    EXPECT_EQ(vips_source_read(raw, &byte, 1), 0) << "nothing past the end";
  }
  ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VipsBlockReadSourceReads,
    ::testing::Values(
        BlockSourceCase{"whole file in 4 KB asks", {{0, kBlock * 3, 4096}}},
        BlockSourceCase{"odd asks across every block end", {{0, kBlock * 3, 4093}}},
        BlockSourceCase{"ask straddling the first block end", {{kBlock - 100, 4096, 4096}}},
        BlockSourceCase{"rewind after a header read", {{0, 10000, 4096}, {0, kBlock + 5000, 4096}}},
        BlockSourceCase{"jump back into an earlier block", {{kBlock * 2, 4096, 4096}, {100, 4096, 4096}}},
        BlockSourceCase{"asks of a block and more", {{7, kBlock * 2, kBlock * 2}, {-1, kBlock, kBlock}}},
        BlockSourceCase{"short last block", {{kBlock * 2 + 1, kBlock, 4096}}},
        BlockSourceCase{"another reader moves the descriptor", {{0, 5000, 4096}, {-1, kBlock, 4096}}, true}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// A JPEG of several blocks shrunk while it loads (the road a conversion streams) comes out the same
// read through its file as from its bytes in memory.
TEST(VipsBlockReadSourceDecode, ShrunkJpegFromTheFileEqualsTheOneFromMemory) {
  testing::ImageFixtures fixtures;
  const auto photo =
      fixtures.convert({"-size", "1600x1000", "xc:gray", "+noise", "Random", "-quality", "95"}, "noise.jpg");
  std::ifstream in(photo, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  ASSERT_GT(std::ssize(bytes), kBlock * 2) << "the fixture spans several blocks";
  for (const int size : {400, 800}) {
    const auto fromFile = ImageReader::decode(photo, {.maxPixelSize = size});
    const auto fromMemory = ImageReader::decode(std::span<const std::uint8_t>(bytes), {.maxPixelSize = size});
    ASSERT_TRUE(fromFile && fromMemory) << size;
    ASSERT_EQ(fromFile->bitmap->width(), fromMemory->bitmap->width());
    ASSERT_EQ(fromFile->bitmap->height(), fromMemory->bitmap->height());
    const auto a = fromFile->bitmap->pixels(), b = fromMemory->bitmap->pixels();
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin())) << "pixels differ at " << size;
  }
}

}  // namespace
}  // namespace kelmora
