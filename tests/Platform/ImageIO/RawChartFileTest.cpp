// Guards the RAW reader on files it will meet in the field, made at test time: a DNG's size (its
// default crop applied) and orientation from its header, and refusals — not crashes or blank images —
// for a truncated file and for a header that claims more pixels than any camera makes, which still
// shows the preview it carries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/ImageIO/ImageEncoder.hpp"
#include "Platform/ImageIO/RawImageReader.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/DngFixture.hpp"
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
    bool cropped = false;
  };
  for (const Case& c : {Case{"cfa", testing::RawChart::Layout::cfaRGGB, 1, 600, 400},
                        Case{"linear", testing::RawChart::Layout::linearRaw, 1, 600, 400},
                        Case{"cfaTurned", testing::RawChart::Layout::cfaRGGB, 6, 400, 600},
                        Case{"croppedTurned", testing::RawChart::Layout::cfaRGGB, 6, 340, 500, true}}) {
    SCOPED_TRACE(c.name);
    testing::RawChart chart;
    chart.layout = c.layout;
    chart.orientation = c.orientation;
    if (c.cropped) {
      chart.activeMargin = 6;
      chart.defaultCrop = std::array<int, 4>{31, 17, 500, 340};
    }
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
  const auto probed = RawImageReader::probe(huge, maxPixels);
  ASSERT_FALSE(probed);
  EXPECT_EQ(probed.error(), ImageIOError::tooLarge) << "too large, not unsupported";
  EXPECT_FALSE(RawImageReader::embeddedPreview(huge, 512, maxPixels)) << "it carries no preview";
}

// 30 gigapixels is more than LibRaw can even hold a size for; the camera's preview is still a picture.
TEST(RawChartFileTest, ASensorTooLargeToDevelopStillShowsItsPreview) {
  const test::TempDir dir;
  const auto preview = ImageBitmap::fromStraightRGBA(120, 80, std::vector<std::uint8_t>(120 * 80 * 4, 200));
  ASSERT_TRUE(preview);
  ImageEncodeOptions options;
  const auto jpeg = ImageEncoder::encode(**preview, options);
  ASSERT_TRUE(jpeg);
  const auto path = dir.path() / "huge.dng";
  {
    const auto bytes = testing::dng(173'206, 173'206, 1, 1, "Kelmora", "Test Body", *jpeg, 120, 80);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  const auto probed = RawImageReader::probe(path, maxPixels);
  ASSERT_FALSE(probed);
  EXPECT_EQ(probed.error(), ImageIOError::tooLarge);
  const auto shown = RawImageReader::embeddedPreview(path, 512, maxPixels);
  ASSERT_TRUE(shown) << imageIOErrorName(shown.error());
  EXPECT_EQ((*shown)->width(), 120);
  EXPECT_EQ((*shown)->height(), 80);
}

}  // namespace
}  // namespace kelmora
