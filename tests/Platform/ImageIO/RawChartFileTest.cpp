// Guards the RAW reader on files it will meet in the field, made at test time: a DNG's size and
// orientation from its header, and refusals — not crashes or blank images — for a truncated file and
// for a header that claims more pixels than any camera makes.
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/ImageIO/RawImageReader.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/RawChartFixture.hpp"

namespace kelmora {
namespace {

constexpr std::uint64_t maxPixels = 200'000'000;

TEST(RawChartFileTest, HeaderGivesTheUprightSizeForEachLayoutAndOrientation) {
  const test::TempDir dir;
  struct Case {
    const char* name;
    testing::RawChart::Layout layout;
    int orientation;
    std::int64_t width, height;
  };
  for (const Case& c : {Case{"cfa", testing::RawChart::Layout::cfaRGGB, 1, 600, 400},
                        Case{"linear", testing::RawChart::Layout::linearRaw, 1, 600, 400},
                        Case{"cfaTurned", testing::RawChart::Layout::cfaRGGB, 6, 400, 600}}) {
    SCOPED_TRACE(c.name);
    testing::RawChart chart;
    chart.layout = c.layout;
    chart.orientation = c.orientation;
    const auto path = dir.path() / (std::string(c.name) + ".dng");
    ASSERT_TRUE(testing::writeRawChart(path, chart));
    const auto info = RawImageReader::probe(path, maxPixels);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, c.width);
    EXPECT_EQ(info->height, c.height);
    EXPECT_EQ(info->orientation, c.orientation);
  }
}

TEST(RawChartFileTest, TruncatedAndOversizedFilesAreRefused) {
  const test::TempDir dir;
  const auto truncated = dir.path() / "truncated.dng";
  ASSERT_TRUE(testing::writeRawChart(truncated, {}));
  ASSERT_TRUE(testing::truncateFile(truncated, 300));
  EXPECT_FALSE(RawImageReader::probe(truncated, maxPixels));
  EXPECT_FALSE(RawImageReader::embeddedPreview(truncated, 512, maxPixels));

  const auto huge = dir.path() / "huge.dng";
  ASSERT_TRUE(testing::writeOversizedDng(huge, 100'000));
  EXPECT_FALSE(RawImageReader::probe(huge, maxPixels));
  EXPECT_FALSE(RawImageReader::embeddedPreview(huge, 512, maxPixels));
}

}  // namespace
}  // namespace kelmora
