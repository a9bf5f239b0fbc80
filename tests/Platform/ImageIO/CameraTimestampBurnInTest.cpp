// Guards against a companion capture stored sideways or mirrored, cut or scaled to the wrong size, a
// time plate drawn off its corner or at the wrong size, and a JPEG whose orientation tag does not say
// how its pixels lie.
#include "Platform/ImageIO/CameraTimestampBurnIn.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>

#include "Shared/CameraStart/CameraTimestampPlate.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"

namespace kelmora::camera_timestamp_burn_in_test {
namespace {

namespace B = CameraTimestampBurnIn;
namespace Plate = CameraTimestampPlate;
using Rgb = std::array<int, 3>;
const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kYellow{255, 255, 0};
const Date kWhen = Date::fromSecondsSince1970(1797310800);

Rgb at(const RgbaRaster& r, std::int64_t x, std::int64_t y) {
  const std::uint8_t* p = &r.pixels[static_cast<std::size_t>(y) * r.stride + static_cast<std::size_t>(x) * 4];
  return {p[0], p[1], p[2]};
}

struct Edges {
  Rgb left, right, top, bottom;
};

// The colour 12 pixels inside the middle of each edge.
Edges edgesOf(const RgbaRaster& r) {
  return {at(r, 12, r.height / 2), at(r, r.width - 13, r.height / 2), at(r, r.width / 2, 12),
          at(r, r.width / 2, r.height - 13)};
}

TEST(CameraTimestampBurnInTest, EveryOrientationTurnsTheMarkersUpright) {
  const auto plate = B::makeAsymmetricPlate(1000, 800);
  // Where the stored edges show once the tag is applied, as EXIF defines the eight orientations.
  const struct {
    std::uint32_t orientation;
    Edges want;
    std::int32_t width;
  } cases[] = {
      {1, {kRed, kBlue, kGreen, kYellow}, 1000}, {2, {kBlue, kRed, kGreen, kYellow}, 1000},
      {3, {kBlue, kRed, kYellow, kGreen}, 1000}, {4, {kRed, kBlue, kYellow, kGreen}, 1000},
      {5, {kGreen, kYellow, kRed, kBlue}, 800},  {6, {kYellow, kGreen, kRed, kBlue}, 800},
      {7, {kYellow, kGreen, kBlue, kRed}, 800},  {8, {kGreen, kYellow, kBlue, kRed}, 800},
  };
  for (const auto& c : cases) {
    const auto result =
        B::processOrientedCapture(plate, c.orientation, std::nullopt, std::nullopt, false, kWhen, "en_US");
    EXPECT_TRUE(result.normalized) << c.orientation;
    EXPECT_EQ(result.storedOrientation, 1u) << c.orientation;
    ASSERT_EQ(result.image.width, c.width) << c.orientation;
    const auto e = edgesOf(result.image);
    EXPECT_EQ(e.left, c.want.left) << c.orientation;
    EXPECT_EQ(e.right, c.want.right) << c.orientation;
    EXPECT_EQ(e.top, c.want.top) << c.orientation;
    EXPECT_EQ(e.bottom, c.want.bottom) << c.orientation;
  }
  EXPECT_FALSE(B::upright(plate, 0));
  EXPECT_FALSE(B::upright(plate, 9));
}

TEST(CameraTimestampBurnInTest, MarkerPlateKeepsTheCornerDarkWhereThePlateFalls) {
  const auto plate = B::makeAsymmetricPlate(1000, 800);
  EXPECT_EQ(at(plate, 719, 790), kYellow);
  EXPECT_EQ(at(plate, 720, 790), (Rgb{40, 40, 40}));
  EXPECT_EQ(at(plate, 990, 790), kBlue);
  EXPECT_EQ(at(plate, 5, 5), kGreen);  // the top strip is drawn over the corners
}

TEST(CameraTimestampBurnInTest, PlateNumbersAndSizes) {
  EXPECT_NEAR(Plate::fontSize(3024, 4032), 54.432, 1e-9);
  EXPECT_NEAR(Plate::margin(3024, 4032), 60.48, 1e-9);
  EXPECT_EQ(Plate::fontSize(1000, 800), 22);
  EXPECT_EQ(Plate::margin(1000, 800), 28);
  EXPECT_EQ(Plate::uprightSize({4032, 3024}, 6), (Plate::Size{3024, 4032}));
  EXPECT_EQ(Plate::limitedSize({4032, 2268}, 2048), (Plate::Size{2048, 1152}));
  for (const std::int64_t limit : {0, -5, 4032, 5000}) EXPECT_FALSE(Plate::limitedSize({4032, 3024}, limit));
  EXPECT_EQ(Plate::limitedSize({10000, 1}, 100), (Plate::Size{100, 1}));
  const auto l = Plate::layout(1000, 800, 200.2, 20);
  EXPECT_DOUBLE_EQ(l.textX, 1000 - 201 - 28);
  EXPECT_DOUBLE_EQ(l.plateX + l.plateWidth, 1000 - 28 + 10);  // right edge m − 10 from the picture's edge
  EXPECT_DOUBLE_EQ(l.plateY, 28 - 6);
}

TEST(CameraTimestampBurnInTest, FramedAndLimitedCaptureAndAFullSizeTurn) {
  const auto wide = B::processOrientedCapture(B::makeAsymmetricPlate(4032, 3024), 1,
                                              B::PixelRect{0, 378, 4032, 2268}, 2048, false, kWhen, "en_US");
  EXPECT_EQ(wide.image.width, 2048);
  EXPECT_EQ(wide.image.height, 1152);
  // The 24-pixel strips are halved with the picture; the framing cut the top and bottom ones away.
  const auto left = at(wide.image, 3, 576);
  EXPECT_GT(left[0], 200);
  EXPECT_LT(left[1], 40);
  EXPECT_EQ(at(wide.image, 1024, 3)[1], 40);  // no green strip left at the top

  const auto turned = B::processOrientedCapture(B::makeAsymmetricPlate(4032, 3024), 6, std::nullopt,
                                                std::nullopt, false, kWhen, "en_US");
  EXPECT_EQ(turned.image.width, 3024);
  EXPECT_EQ(turned.image.height, 4032);
  EXPECT_EQ(turned.storedOrientation, 1u);
  EXPECT_TRUE(turned.normalized);
}

TEST(CameraTimestampBurnInTest, BurnInDrawsThePlateInTheBottomRightCornerOnly) {
  const auto plate = B::makeAsymmetricPlate(1000, 800);
  const auto burnt = B::processOrientedCapture(plate, 1, std::nullopt, std::nullopt, true, kWhen, "en_US");
  ASSERT_EQ(burnt.image.width, 1000);
  // White text now stands in the dark corner, on a plate that darkens the grey by 38 % (the plate's
  // right edge is 1000 − 28 + 10 and its bottom 800 − (28 − 6) in this picture).
  double brightest = 0;
  for (std::int64_t y = 640; y < 800; ++y) {
    for (std::int64_t x = 700; x < 976; ++x) {
      const auto p = at(burnt.image, x, y);
      brightest = std::max(brightest, 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
    }
  }
  EXPECT_GT(brightest, 200);
  EXPECT_EQ(at(burnt.image, 975, 770), (Rgb{25, 25, 25}));
  EXPECT_EQ(at(burnt.image, 975, 780), (Rgb{40, 40, 40}));  // below the plate
  EXPECT_EQ(at(burnt.image, 500, 400), at(plate, 500, 400));
  EXPECT_EQ(at(burnt.image, 100, 790), kYellow);
  EXPECT_FALSE(Plate::formattedText(kWhen, "en_US", "UTC").empty());
  EXPECT_NEAR(B::bottomRightRegionMeanLuma(plate, 0.001), 0.114 * 255, 1e-9);  // 8 × 8 of the blue strip
}

TEST(CameraTimestampBurnInTest, JpegCarriesTheOrientationExiftoolReads) {
  ASSERT_TRUE(testing::toolsInstalled({"exiftool"}));
  test::TempDir dir;
  const auto bytes = B::jpegData(B::makeAsymmetricPlate(400, 300), 6, 0.9);
  ASSERT_TRUE(bytes);
  const auto path = dir / "capture.jpg";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  const auto tool = testing::runTool({"exiftool", "-n", "-s3", "-Orientation", path.string()});
  ASSERT_EQ(tool.exitCode, 0) << tool.errors;
  EXPECT_EQ(tool.output, "6\n");
  const auto decoded = B::decode(*bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 400);  // pixels as stored

  const auto test = B::makeTestJPEG(400, 300, std::nullopt, true, kWhen, 8, std::nullopt, 0.8, "en_US");
  ASSERT_TRUE(test);
  EXPECT_EQ(B::decode(*test)->width, 300);
}

}  // namespace
}  // namespace kelmora::camera_timestamp_burn_in_test

namespace kelmora::camera_timestamp_burn_in_test {
namespace {

// The marker plate with 16 bytes of padding after each row, as a decoder may hand pixels over.
RgbaRaster padded(const RgbaRaster& tight) {
  RgbaRaster r = tight;
  r.stride = tight.stride + 16;
  r.pixels.assign(r.stride * static_cast<std::size_t>(r.height), 0xEE);
  for (std::int32_t y = 0; y < r.height; ++y)
    std::copy_n(tight.pixels.begin() + static_cast<std::ptrdiff_t>(y * tight.stride), tight.stride,
                r.pixels.begin() + static_cast<std::ptrdiff_t>(y * r.stride));
  return r;
}

TEST(CameraTimestampBurnInTest, PaddedRowsArePackedIntoABitmapOfTheirOwnSizeAndStillGetThePlate) {
  const auto plate = B::makeAsymmetricPlate(600, 400);
  const auto withPadding = padded(plate);
  struct Case {
    const char* name;
    RgbaRaster given;
    bool packed;
  };
  RgbaRaster short_ = withPadding;
  short_.pixels.resize(short_.pixels.size() - 17);  // the last row is cut
  RgbaRaster narrow = plate;
  narrow.stride = plate.stride - 4;
  const Case cases[] = {
      {"tight rows", plate, true},      {"padded rows", withPadding, true},
      {"last row cut", short_, false},  {"rows narrower than the picture", narrow, false},
      {"no size", RgbaRaster{}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bitmap = B::ensureRGBBitmap(c.given);
    if (c.packed) {
      EXPECT_EQ(bitmap.stride, 600u * 4);
      EXPECT_EQ(bitmap.pixels, plate.pixels);
    } else {
      EXPECT_EQ(bitmap.stride, c.given.stride) << "given back as it was";
      EXPECT_EQ(bitmap.pixels, c.given.pixels);
    }
  }

  // Padded pixels cannot be turned (orientation 6), so with a burn-in they are taken as stored: packed,
  // the plate drawn in their bottom-right corner, the tag 1.
  const auto burnt =
      B::processOrientedCapture(withPadding, 6, std::nullopt, std::nullopt, true, kWhen, "en_US");
  EXPECT_TRUE(burnt.normalized);
  EXPECT_EQ(burnt.storedOrientation, 1u);
  ASSERT_EQ(burnt.image.stride, 600u * 4);
  EXPECT_EQ(edgesOf(burnt.image).left, kRed);
  EXPECT_EQ(at(burnt.image, 575, 370), (Rgb{25, 25, 25})) << "the plate darkens the corner";
  const auto unburnt =
      B::processOrientedCapture(withPadding, 6, std::nullopt, std::nullopt, false, kWhen, "en_US");
  EXPECT_FALSE(unburnt.normalized);
  EXPECT_EQ(unburnt.storedOrientation, 6u) << "the tag still says how to show the pixels";
}

}  // namespace
}  // namespace kelmora::camera_timestamp_burn_in_test
