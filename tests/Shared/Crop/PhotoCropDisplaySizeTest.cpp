// Guards against cropped photos laid out at the wrong size: turns that do not swap the sides, a
// straightened crop that keeps empty corners instead of shrinking, or raster sizes off the 512 cap.
#include "Shared/Crop/PhotoCropDisplaySize.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "Shared/Crop/ShootingCropRasterSize.hpp"

namespace kelmora {
namespace {

using Size = PhotoCropPixelSize;

TEST(PhotoCropDisplaySizeTest, DisplaySizeIsTheCropOfTheTurnedImage) {
  const Size image{4000, 3000};
  EXPECT_EQ(
      PhotoCropDisplaySize::displayPixelSize(image, PhotoCropGeometry::edges(0.25, 0.25, 0.75, 0.75, 0, 0)),
      (Size{2000, 1500}));
  EXPECT_EQ(PhotoCropDisplaySize::displayPixelSize(image, PhotoCropGeometry::edges(0, 0, 0.5, 1, 0, 1)),
            (Size{1500, 4000}));
  EXPECT_EQ(PhotoCropDisplaySize::viewerPixelSize({1, 500}, PhotoCropGeometry::edges(0, 0, 0.5, 0.5, 0, 0)),
            (Size{1, 500}));
  EXPECT_EQ(PhotoCropDisplaySize::viewerPixelSize(image, std::nullopt), image);
}

TEST(PhotoCropDisplaySizeTest, AStraightenedFullFrameShrinksToTheLargestCoveredCrop) {
  const Size image{4000, 3000};
  const auto placed = PhotoCropDisplaySize::placement(image, PhotoCropGeometry::edges(0, 0, 1, 1, 10, 0));
  const double a = 10 * std::numbers::pi / 180;
  EXPECT_TRUE(PhotoCropDisplaySize::covered(placed.crop, image, a, PhotoCropDisplaySize::coverTolerance));
  EXPECT_FALSE(PhotoCropDisplaySize::covered({0, 0, 1, 1}, image, a, 1e-6));
  EXPECT_LT(placed.crop.width, 0.95);
  EXPECT_NEAR(placed.crop.x + placed.crop.width / 2, 0.5, 1e-6);
  // The image's own aspect is kept, and the crop is at the limit: a little larger is not covered.
  EXPECT_NEAR((placed.crop.width * 4000) / (placed.crop.height * 3000), 4.0 / 3.0, 1e-3);
  const double grow = 1.01;
  const PhotoCropUnitRect larger{0.5 - placed.crop.width * grow / 2, 0.5 - placed.crop.height * grow / 2,
                                 placed.crop.width * grow, placed.crop.height * grow};
  EXPECT_FALSE(PhotoCropDisplaySize::covered(larger, image, a, 1e-6));
}

TEST(PhotoCropDisplaySizeTest, RasterSizesAreCappedAtTheLongEdge) {
  EXPECT_EQ(ShootingCropRasterSize::pixels({6000, 4000}, 512), (Size{512, 341}));
  EXPECT_EQ(ShootingCropRasterSize::pixels({300, 200}, 512), (Size{300, 200}));
  EXPECT_EQ(ShootingCropRasterSize::pixels({0.5, 0.5}, 0), (Size{1, 1}));
}

}  // namespace
}  // namespace kelmora
