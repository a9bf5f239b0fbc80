// Guards the RAW decoder against damaged files crashing the application: each chart DNG below is cut
// short or has bytes of its header and pixel data overwritten, and goes through the fuzz target, which
// aborts on a crash-worthy property (an image of the wrong size, non-finite samples, a size past the
// cap). A fuzzer's finding that was fixed gets a row here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/RawDecoderFuzzTarget.hpp"
#include "tests/Support/ImageIO/RawChartFixture.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using testing::RawChart;

std::vector<std::uint8_t> fuzzReplayBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct FuzzReplayDamage {
  const char* name;
  double keepFraction;      // of the file's bytes; 1 keeps it whole
  std::size_t overwriteAt;  // first byte overwritten (0: none)
  std::size_t overwriteLength;
  std::uint8_t value;
};

void PrintTo(const FuzzReplayDamage& damage, std::ostream* out) {
  *out << damage.name;
}

class RawDecoderFuzzReplayTest : public ::testing::TestWithParam<FuzzReplayDamage> {
 protected:
  test::XdgSandbox sandbox;
};

TEST_P(RawDecoderFuzzReplayTest, ADamagedFileIsRefusedOrDecodedWellFormed) {
  const auto& damage = GetParam();
  for (const auto layout : {RawChart::Layout::cfaRGGB, RawChart::Layout::linearRaw}) {
    RawChart chart;
    chart.layout = layout;
    chart.width = 96;
    chart.height = 64;
    chart.orientation = 6;
    const fs::path path = sandbox.tmpDir() / "chart.dng";
    ASSERT_TRUE(testing::writeRawChart(path, chart));
    auto bytes = fuzzReplayBytes(path);
    ASSERT_GT(bytes.size(), 1000u);
    bytes.resize(std::size_t(double(bytes.size()) * damage.keepFraction));
    for (std::size_t i = damage.overwriteAt;
         i < damage.overwriteAt + damage.overwriteLength && i < bytes.size(); ++i)
      bytes[i] = damage.value;
    EXPECT_EQ(fuzz::rawDecoder(bytes.data(), bytes.size()), 0);
  }
}

// The directory sits behind the 8-byte header: overwriting its entries damages tags (sizes, offsets,
// counts, the colour matrices), overwriting past it damages the pixels.
INSTANTIATE_TEST_SUITE_P(
    Damage, RawDecoderFuzzReplayTest,
    ::testing::Values(FuzzReplayDamage{"whole", 1, 0, 0, 0}, FuzzReplayDamage{"empty", 0, 0, 0, 0},
                      FuzzReplayDamage{"headerOnly", 0.001, 0, 0, 0},
                      FuzzReplayDamage{"third", 0.33, 0, 0, 0},
                      FuzzReplayDamage{"almostWhole", 0.99, 0, 0, 0},
                      FuzzReplayDamage{"directoryOnes", 1, 10, 120, 0xFF},
                      FuzzReplayDamage{"directoryZeros", 1, 10, 120, 0x00},
                      FuzzReplayDamage{"laterTagsOnes", 1, 130, 200, 0xFF},
                      FuzzReplayDamage{"pixelsOnes", 1, 2000, 4000, 0xFF},
                      FuzzReplayDamage{"pixelsTruncatedAndDamaged", 0.6, 1500, 500, 0x7F}),
    [](const ::testing::TestParamInfo<FuzzReplayDamage>& info) { return std::string(info.param.name); });

TEST(RawDecoderFuzzReplay, AHeaderClaimingAHugeSensorIsRefusedBeforeUnpacking) {
  test::XdgSandbox sandbox;
  const fs::path path = sandbox.tmpDir() / "huge.dng";
  ASSERT_TRUE(testing::writeOversizedDng(path, 100'000));
  const auto bytes = fuzzReplayBytes(path);
  EXPECT_EQ(fuzz::rawDecoder(bytes.data(), bytes.size()), 0);
  EXPECT_FALSE(RawDevelopDecoder::open(path, fuzz::rawFuzzMaxPixels));
}

}  // namespace
}  // namespace kelmora
