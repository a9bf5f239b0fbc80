// Guards against cropped thumbnails that show the wrong part of the photo, turn the wrong way, or come
// out at another size than asked.
#include "Mac/Crop/ShootingCropRasterCore.hpp"

#include <gtest/gtest.h>

#include "Platform/ImageIO/ImageReader.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

// The B, G, R bytes of the pixel at (x, y).
std::array<int, 3> bgr(const ImageBitmap& bitmap, int x, int y) {
  const std::uint8_t* p = bitmap.pixels().data() + static_cast<std::size_t>(y) * bitmap.stride() + x * 4;
  return {p[0], p[1], p[2]};
}

bool isColour(const std::array<int, 3>& sample, std::array<int, 3> want) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(sample[i] - want[i]) > 40) return false;
  return true;
}

constexpr std::array<int, 3> kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0}, kWhite{255, 255, 255};

class ShootingCropRasterCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Quadrants: red top-left, lime green top-right, blue bottom-left, white bottom-right (60 x 40).
    auto decoded = ImageReader::decode(fixtures.quadrants("q.png"));
    ASSERT_TRUE(decoded);
    source = decoded->bitmap;
  }
  ImageBitmapRef render(const PhotoCropGeometry& crop, PhotoCropPixelSize target) {
    return ShootingCropRasterCore::cgImage(source, {60, 40}, crop, target);
  }
  testing::ImageFixtures fixtures;
  ImageBitmapRef source;
};

TEST_F(ShootingCropRasterCoreTest, RendersOnlyTheCroppedQuadrantAtTheTargetSize) {
  const auto topRight = render(PhotoCropGeometry::edges(0.5, 0, 1, 0.5, 0, 0), {30, 20});
  ASSERT_TRUE(topRight);
  EXPECT_EQ(topRight->width(), 30);
  EXPECT_EQ(topRight->height(), 20);
  for (const auto& [x, y] : {std::pair{2, 2}, {27, 2}, {2, 17}, {27, 17}, {15, 10}})
    EXPECT_TRUE(isColour(bgr(*topRight, x, y), kGreen)) << x << "," << y;
}

TEST_F(ShootingCropRasterCoreTest, AQuarterTurnTurnsTheImageClockwise) {
  // Turned clockwise the red top-left quadrant goes to the top right, blue (bottom left) to the top left.
  const auto turned = render(PhotoCropGeometry::edges(0, 0, 1, 1, 0, 1), {40, 60});
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->width(), 40);
  EXPECT_TRUE(isColour(bgr(*turned, 30, 10), kRed));
  EXPECT_TRUE(isColour(bgr(*turned, 10, 10), kBlue));
  EXPECT_TRUE(isColour(bgr(*turned, 30, 50), kGreen));
  EXPECT_TRUE(isColour(bgr(*turned, 10, 50), kWhite));
}

TEST_F(ShootingCropRasterCoreTest, NoBitmapForADegenerateSource) {
  EXPECT_FALSE(ShootingCropRasterCore::cgImage(source, {1, 1000}, PhotoCropGeometry{}, {10, 10}));
  EXPECT_FALSE(ShootingCropRasterCore::cgImage(nullptr, {60, 40}, PhotoCropGeometry{}, {10, 10}));
}

}  // namespace
}  // namespace kelmora
