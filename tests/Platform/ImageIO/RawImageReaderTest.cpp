// Guards against RAW sizes read without the camera's orientation, RAW headers whose pixel count is
// taken on trust (a peer's file declaring a gigapixel sensor), files that are no RAW reaching LibRaw at
// all, and RAW layouts other than the plainest (the sensor image below a preview, a camera's own format)
// that LibRaw reads but we would not.
#include "Platform/ImageIO/RawImageReader.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "tests/Support/ImageIO/BitmapCompare.hpp"
#include "tests/Support/ImageIO/DngFixture.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

using testing::dng;
using testing::ImageFixtures;

constexpr std::uint64_t kLimit = ImageDecodeOptions{}.maxSourcePixels;

TEST(RawImageReader, ReadsTheSizeAndOrientationOfADng) {
  ImageFixtures fixtures;
  struct Case {
    int orientation;
    std::int64_t width, height;
  };
  for (const Case& c : {Case{1, 64, 48}, Case{6, 48, 64}, Case{8, 48, 64}, Case{3, 64, 48}}) {
    SCOPED_TRACE(c.orientation);
    const auto file =
        fixtures.write(ImageFixtures::numbered("o", c.orientation, ".dng"), dng(64, 48, c.orientation, 48));
    auto info = RawImageReader::probe(file, kLimit);
    ASSERT_TRUE(info) << imageIOErrorName(info.error());
    EXPECT_EQ(info->type, ImageFileType::raw);
    EXPECT_EQ(info->storedWidth, 64);
    EXPECT_EQ(info->storedHeight, 48);
    EXPECT_EQ(info->orientation, c.orientation);
    EXPECT_EQ(info->width, c.width);
    EXPECT_EQ(info->height, c.height);
    EXPECT_EQ(info->metadata.tiff.at("Model"), "Test Body");
  }
}

TEST(RawImageReader, ReadsANikonNefAndDngsWithTheirSensorImageBelowAPreview) {
  ImageFixtures fixtures;
  const auto preview = fixtures.convert({"-size", "96x64", "gradient:red-blue"}, "preview.jpg");
  const auto jpeg = FileSystem::readFile(preview).value();
  testing::RawFileOptions options;
  options.previewJpeg.assign(jpeg.begin(), jpeg.end());
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* make;
  };
  options.layout = testing::RawLayout::rawInSubIFD;
  const auto subIFD = testing::dng(options);
  options.layout = testing::RawLayout::previewFirst;
  const auto previewFirst = testing::dng(options);
  for (const Case& c : {Case{"DSC_0001.NEF", testing::nef(options), "NIKON CORPORATION"},
                        Case{"sub.dng", subIFD, "Kelmora"}, Case{"first.dng", previewFirst, "Kelmora"}}) {
    SCOPED_TRACE(c.name);
    const auto file = fixtures.write(c.name, c.bytes);
    auto info = RawImageReader::probe(file, kLimit);
    ASSERT_TRUE(info) << imageIOErrorName(info.error());
    EXPECT_EQ(info->type, ImageFileType::raw);
    EXPECT_EQ(info->metadata.tiff.at("Make"), c.make);
    EXPECT_GT(info->storedWidth, 0);
    auto shown = RawImageReader::embeddedPreview(file, 1600, kLimit);
    ASSERT_TRUE(shown) << imageIOErrorName(shown.error());
    EXPECT_EQ((*shown)->width(), 96);
  }
}

TEST(RawImageReader, RefusesASensorPastTheLimitFromTheHeader) {
  ImageFixtures fixtures;
  // 60000 x 60000 declared, one row of data: the header alone must refuse it. Its preview is judged by
  // its own size (a sensor too large to develop still shows the preview it carries); this file has none.
  const auto huge = fixtures.write("huge.dng", dng(60000, 60000, 1, 1));
  EXPECT_EQ(RawImageReader::probe(huge, kLimit).error(), ImageIOError::tooLarge);
  EXPECT_EQ(RawImageReader::embeddedPreview(huge, 360, kLimit).error(), ImageIOError::unsupported);
  const auto small = fixtures.write("small.dng", dng(64, 48, 1, 48));
  EXPECT_EQ(RawImageReader::probe(small, 64 * 48 - 1).error(), ImageIOError::tooLarge);
}

TEST(RawImageReader, OnlyRawFilesReachLibRaw) {
  ImageFixtures fixtures;
  // The same bytes under a TIFF name are a TIFF, not a RAW; a JPEG named .dng is no RAW either.
  const auto tiffNamed = fixtures.write("frame.tif", dng(64, 48, 1, 48));
  EXPECT_EQ(RawImageReader::probe(tiffNamed, kLimit).error(), ImageIOError::unsupported);
  const auto jpeg = fixtures.twoTone("photo.jpg");
  std::filesystem::rename(jpeg, fixtures.path("photo.dng"));
  EXPECT_EQ(RawImageReader::probe(fixtures.path("photo.dng"), kLimit).error(), ImageIOError::unsupported);
  EXPECT_EQ(RawImageReader::probe(fixtures.path("missing.dng"), kLimit).error(), ImageIOError::io);
  // A RAW without an embedded preview has none to give.
  const auto bare = fixtures.write("bare.dng", dng(64, 48, 1, 48));
  EXPECT_EQ(RawImageReader::embeddedPreview(bare, 360, kLimit).error(), ImageIOError::unsupported);
}

TEST(RawImageReader, EmbeddedPreviewIsUprightAndShrunk) {
  ImageFixtures fixtures;
  // Cameras store the preview as the sensor saw it; the RAW's orientation turns it.
  const auto jpeg = fixtures.quadrants("preview.jpg");
  const auto bytes = FileSystem::readFile(jpeg).value();
  const auto reference = fixtures.convert(
      {fixtures.quadrants("q.png").string(), "-orient", "RightTop", "-auto-orient"}, "upright.png");
  const ImageBitmapRef expected = ImageReader::decode(reference)->bitmap;
  const auto file = fixtures.write("p.dng", dng(64, 48, 6, 48, "Kelmora", "Test Body", bytes));
  auto preview = RawImageReader::embeddedPreview(file, 360, kLimit);
  ASSERT_TRUE(preview) << imageIOErrorName(preview.error());
  EXPECT_LT(testing::meanDifference(**preview, *expected), 6.0);
  auto small = RawImageReader::embeddedPreview(file, 30, kLimit);
  ASSERT_TRUE(small);
  EXPECT_EQ((*small)->width(), 20);
  EXPECT_EQ((*small)->height(), 30);
}

}  // namespace
}  // namespace kelmora
