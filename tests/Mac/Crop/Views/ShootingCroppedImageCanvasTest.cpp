// Guards against a cropped photo tile that shows the wrong part of the photo or crops it twice: a crop
// not applied, a bitmap that already has the crop in its pixels cropped again, repaints for a crop that
// did not change, and the crop source chosen as the proxy while the full bitmap is there.

#include <QPainter>

#include <gtest/gtest.h>

#include <filesystem>

#include "Mac/Crop/ShootingCropRaster.hpp"
#include "Mac/Crop/Views/ShootingCroppedImageCanvas.hpp"
#include "tests/Support/Paths/BuildTree.hpp"

namespace kelmora {
namespace {

// Left half red, right half blue.
ImageBitmapRef halves(int width, int height) {
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * width + x) * 4];
      const bool left = x < width / 2;
      p[0] = left ? 0 : 255;
      p[1] = 0;
      p[2] = left ? 255 : 0;
      p[3] = 255;
    }
  }
  return *ImageBitmap::fromPremultipliedBGRA(width, height, static_cast<std::size_t>(width) * 4,
                                             std::move(bgra), {}, false);
}

QImage shot(ShootingCroppedImageCanvas& canvas) {
  QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  canvas.render(&image);
  return image;
}

TEST(ShootingCroppedImageCanvasTest, DrawsTheStoredCropUnlessTheImageHasItBakedIn) {
  ShootingCroppedImageCanvas canvas;
  canvas.resize(200, 100);
  auto image = ShootingDisplayGeometry::displayImage(halves(400, 200), nullptr, std::nullopt);
  canvas.setImage(image);

  // No crop: the whole photo fitted, red on the left and blue on the right.
  QImage whole = shot(canvas);
  EXPECT_EQ(qRed(whole.pixel(50, 50)), 255);
  EXPECT_EQ(qBlue(whole.pixel(150, 50)), 255);

  // The right half: blue fills a centred 100 x 100 frame, transparent around it.
  const auto right = PhotoCropGeometry::edges(0.5, 0, 1, 1, 0, 0);
  canvas.setDisplayedCrop(right);
  QImage cropped = shot(canvas);
  EXPECT_EQ(qBlue(cropped.pixel(60, 50)), 255);
  EXPECT_EQ(qBlue(cropped.pixel(140, 50)), 255);
  EXPECT_EQ(qAlpha(cropped.pixel(20, 50)), 0);
  const auto folder = test::buildDirectory() / "artifacts" / "screenshots";
  std::filesystem::create_directories(folder);
  cropped.save(QString::fromStdString((folder / "cropped-image-tile.png").string()));

  // A bitmap whose pixels already hold this crop is only fitted: red stays visible.
  image.cropBakedRevision = right.cacheToken();
  canvas.setImage(std::nullopt);
  canvas.setImage(image);
  QImage baked = shot(canvas);
  EXPECT_EQ(qRed(baked.pixel(50, 50)), 255);
  image.cropBakedRevision = "another crop";
  canvas.setImage(std::nullopt);
  canvas.setImage(image);
  EXPECT_EQ(qBlue(shot(canvas).pixel(60, 50)), 255);
}

TEST(ShootingCroppedImageCanvasTest, RedisplaysOnlyForAnotherImageOrCrop) {
  ShootingCroppedImageCanvas canvas;
  const auto image = ShootingDisplayGeometry::displayImage(halves(40, 20), nullptr, std::nullopt);
  canvas.setImage(std::nullopt);
  EXPECT_EQ(canvas.redisplayCount(), 0);
  canvas.setImage(image);
  canvas.setImage(image);
  EXPECT_EQ(canvas.redisplayCount(), 1);
  const auto crop = PhotoCropGeometry::edges(0.1, 0, 1, 1, 0, 0);
  canvas.setDisplayedCrop(crop);
  canvas.setDisplayedCrop(crop);
  EXPECT_EQ(canvas.redisplayCount(), 2);
  canvas.setDisplayedCrop(std::nullopt);
  EXPECT_EQ(canvas.redisplayCount(), 3);
}

TEST(ShootingCroppedImageCanvasTest, TheCropSourceIsTheFullBitmapBeforeTheProxy) {
  const ImageBitmapRef full = halves(40, 20), proxy = halves(20, 10);
  ShootingDisplayImage image = ShootingDisplayGeometry::displayImage(proxy, proxy, std::nullopt);
  image.sourceImage = full;
  EXPECT_EQ(ShootingCropRaster::preferredSource(image)->bitmap, full);
  image.sourceImage = nullptr;
  EXPECT_EQ(ShootingCropRaster::preferredSource(image)->bitmap, proxy);
  image.screenProxy = nullptr;
  EXPECT_FALSE(ShootingCropRaster::preferredSource(image));
  EXPECT_FALSE(ShootingCropRaster::preferredSource(std::nullopt));
}

}  // namespace
}  // namespace kelmora
