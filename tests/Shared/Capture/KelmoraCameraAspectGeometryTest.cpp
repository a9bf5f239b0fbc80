// Guards the framing arithmetic and the meta record that reports it: a crop off by the ratio tolerance
// or a crop record left in when it is the identity would tell the service the capture was cut when it
// was not.
#include "Shared/Capture/APICaptureKelmoraMetaV1.hpp"
#include "Shared/Capture/KelmoraCameraAspectGeometry.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "Shared/Json/JsonDocument.hpp"

namespace kelmora::kelmora_camera_aspect_geometry_test {
namespace {

namespace Geometry = KelmoraCameraAspectGeometry;
using Ratio = KelmoraCameraAspectRatio;
using Rect = Geometry::Rect;

// Ratios such as 16/9 are not exact in binary, so crops compare to a billionth of a pixel.
::testing::AssertionResult near(const Rect& a, const Rect& b) {
  // The comparison is strict, and a NaN in any field makes it false, so a broken calculation ends
  // in the failure branch. The message prints the first rectangle, the computed one.
  const double tolerance = 1e-9;
  if (std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance &&
      std::fabs(a.width - b.width) < tolerance && std::fabs(a.height - b.height) < tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a.x << "," << a.y << " " << a.width << "x" << a.height;
}

TEST(CameraAspectGeometryTest, CentredCrops) {
  struct Case {
    Geometry::Size size;
    Ratio ratio;
    bool portrait;
    Rect crop;
  };
  // The crop keeps the full side that fits and centres the other. For wide, 4032 * 9 / 16 = 2268
  // high, with (3024 - 2268) / 2 = 378 above it. Portrait turns the ratio over: standard gives
  // 3024 * 3 / 4 = 2268 wide, starting at 882. An empty size is treated as 1 by 1, which avoids a
  // division by zero.
  const Case cases[] = {
      {{4032, 3024}, Ratio::standard, false, {0, 0, 4032, 3024}},
      {{4032, 3024}, Ratio::square, false, {504, 0, 3024, 3024}},
      {{4032, 3024}, Ratio::wide, false, {0, 378, 4032, 2268}},
      {{4032, 3024}, Ratio::standard, true, {882, 0, 2268, 3024}},
      {{0, 0}, Ratio::square, false, {0, 0, 1, 1}},
      {{1, 1}, Ratio::wide, false, {0, 0.21875, 1, 0.5625}},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(near(Geometry::centerCropRect(c.size, c.ratio, c.portrait), c.crop))
        << rawValue(c.ratio) << c.portrait;
  // 0.01 * 100 gives a width of 1, centred at (100 - 1) / 2 = 49.5.
  EXPECT_EQ(Geometry::centerCropRect({100, 100}, 0.0),
            (Rect{49.5, 0, 1, 100}));  // a ratio below 0.01 counts as 0.01
  // Portrait wide is 9 to 16, so 3024 * 9 / 16 = 1701.
  EXPECT_EQ(Geometry::croppedPixelSize({4032, 3024}, Ratio::wide, true), (Geometry::Size{1701, 3024}));
}

TEST(CameraAspectGeometryTest, NormalisedCropPreviewAndTests) {
  // The square is 3000 wide with 500 cut from each side, and the edges are fractions of the image:
  // 500 / 4000 = 0.125 and 3500 / 4000 = 0.875.
  const auto crop = Geometry::normalizedCrop({4000, 3000}, Ratio::square, false);
  EXPECT_DOUBLE_EQ(crop.left, 0.125);
  EXPECT_DOUBLE_EQ(crop.right, 0.875);
  EXPECT_EQ(crop.top, 0);
  EXPECT_EQ(crop.bottom, 1);
  EXPECT_EQ(crop.aspectLock, CropAspectLock::ratio(1, 1));
  EXPECT_TRUE(Geometry::isIdentityCrop(Geometry::normalizedCrop({4032, 3024}, Ratio::standard, false)));

  // 390 wide and 219.375 tall, centred in 844, then rounded outward.
  const Rect frame = Geometry::previewFrame({0, 0, 390, 844}, Ratio::wide, false);
  // The frame runs from 312.3125 to 531.6875. Rounding outward gives 312 and 532, hence a height
  // of 220, not 219.
  EXPECT_EQ(frame, (Rect{0, 312, 390, 220}));
  // A container one unit wide comes back whole instead of being cut to a height of 0.5625.
  EXPECT_EQ(Geometry::previewFrame({5, 5, 1, 300}, Ratio::wide, false), (Rect{5, 5, 1, 300}));
  // A zero height gives no usable ratio, yet the result must still have the container's width.
  EXPECT_EQ(Geometry::makeAspectRect({1, 0}, {0, 0, 10, 10}).width, 10);

  EXPECT_TRUE(Geometry::isPortraitImageSize({3024, 4032}));
  // Slightly taller is not enough: a difference of 0.4 does not make an image portrait.
  EXPECT_FALSE(Geometry::isPortraitImageSize({100, 100.4}));
  EXPECT_EQ(Geometry::localizationKey(Ratio::wide), "camera.aspect.wide");
  EXPECT_DOUBLE_EQ(Geometry::widthOverHeight(Ratio::wide, true), 0.5625);
}

TEST(CameraAspectRatioTest, LenientDecodingStrictConstruction) {
  // Decoding accepts other spellings, and an unknown string becomes standard. A value that is not
  // a string still fails, and cameraAspectRatioFromRawValue has no such fallback.
  const std::pair<const char*, Ratio> decoded[] = {{"\"threeFour\"", Ratio::standard},
                                                   {"\"nineSixteen\"", Ratio::wide},
                                                   {"\"square\"", Ratio::square},
                                                   {"\"anything\"", Ratio::standard}};
  for (const auto& [json, ratio] : decoded) EXPECT_EQ(decodeJson<Ratio>(json).value(), ratio) << json;
  EXPECT_FALSE(decodeJson<Ratio>("3"));
  EXPECT_FALSE(cameraAspectRatioFromRawValue("fourThree"));
  EXPECT_EQ(cameraAspectRatioFromRawValue("wide"), Ratio::wide);
  EXPECT_EQ(encodeJson(Ratio::square).value(), "\"square\"");
}

TEST(CaptureMetaRecordTest, BuildsDropsIdentityCropsAndReadsBack) {
  const auto plain = APICaptureKelmoraMetaV1::make(Ratio::square, true, std::nullopt, true);
  EXPECT_EQ(
      plain.jsonData().value(),
      R"({"capture":{"aspectRatio":"square","capturePortrait":true,"rawOriginalUncropped":true},"version":1})");

  // A crop covering the whole image cuts nothing, so it is left out even when it carries a ratio
  // lock. The next call shows a right edge of 1.3, past the image, being dropped too.
  const auto identity = PhotoCropGeometry::edges(0, 0, 1, 1, 0, 0, CropAspectLock::ratio(4, 3));
  EXPECT_FALSE(APICaptureKelmoraMetaV1::make(Ratio::standard, false, identity, false).capture.crop);
  EXPECT_FALSE(APICaptureKelmoraMetaV1::make(Ratio::standard, false,
                                             PhotoCropGeometry::edges(0, 0, 1.3, 1, 0, 0), false)
                   .capture.crop);
  // The edges are again the full image, but the quarter turn changes the picture, so this crop
  // must stay in the record.
  const auto turned = APICaptureKelmoraMetaV1::make(Ratio::standard, false,
                                                    PhotoCropGeometry::edges(0, 0, 1, 1, 0, 1), false);
  ASSERT_TRUE(turned.capture.crop);
  EXPECT_EQ(turned.capture.crop->rotationQuarterTurns, 1);

  // The record keeps the ratio as plain text, so an unknown name survives here instead of becoming
  // standard. A null capturePortrait reads as absent.
  const auto read = decodeJson<APICaptureKelmoraMetaV1>(
      R"({"version":1,"capture":{"aspectRatio":"panorama","capturePortrait":null,"rawOriginalUncropped":false}})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->capture.aspectRatio, "panorama");
  EXPECT_FALSE(read->capture.capturePortrait);
  EXPECT_FALSE(decodeJson<APICaptureKelmoraMetaV1>(R"({"version":1,"capture":{"aspectRatio":"wide"}})"));
}

}  // namespace
}  // namespace kelmora::kelmora_camera_aspect_geometry_test
