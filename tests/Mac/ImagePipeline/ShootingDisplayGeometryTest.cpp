// Guards the facts that travel with a display image: a wrong layout size distorts the photo, a lost
// source bitmap sends the viewer back to the disk, and a wrong fit misplaces it on screen.

#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"

#include <gtest/gtest.h>

#include "Mac/ImagePipeline/ShootingCALayerContentsBitmap.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceManager.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {
namespace {

using Size = ShootingDisplaySize;
namespace G = ShootingDisplayGeometry;

ImageBitmapRef bitmap(std::int32_t w, std::int32_t h) {
  return *ImageBitmap::fromPremultipliedBGRA(w, h, static_cast<std::size_t>(w) * 4,
                                             std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4),
                                             {}, false);
}

TEST(ShootingDisplayGeometryTest, LayoutSizes) {
  const auto b = bitmap(400, 300);
  EXPECT_EQ(G::resolvedLayoutPixels(*b, Size{4032, 3024}), (Size{4032, 3024}));
  EXPECT_EQ(G::resolvedLayoutPixels(*b, Size{3000, 3000}), (Size{400, 300}));
  EXPECT_EQ(G::resolvedLayoutPixels(*b, std::nullopt), (Size{400, 300}));
  EXPECT_EQ(G::resolvedLayoutPixels(*b, Size{1, 3000}), (Size{400, 300}));
  const auto proxyOnly = G::proxyOnlyDisplayImage(bitmap(160, 120), Size{6000, 4500});
  EXPECT_EQ(G::sourcePixelSize(proxyOnly), (Size{6000, 4500}));
  EXPECT_EQ(G::sourceCGImage(proxyOnly), proxyOnly.bitmap);
  EXPECT_EQ(G::screenProxyCGImage(proxyOnly), proxyOnly.bitmap);
  EXPECT_EQ(G::sourcePixelSize(std::nullopt), (Size{0, 0}));
}

TEST(ShootingDisplayGeometryTest, SizeOfAnImageWithoutFacts) {
  ShootingDisplayImage plain;
  plain.bitmap = bitmap(300, 300);
  plain.pointSize = {100, 100};
  EXPECT_EQ(G::sourcePixelSize(plain), (Size{100, 100}));
  plain.bitmap = bitmap(120, 120);
  EXPECT_EQ(G::sourcePixelSize(plain), (Size{120, 120}));
}

TEST(ShootingDisplayGeometryTest, AspectFit) {
  const auto fit = G::aspectFit({4000, 3000}, {800, 800});
  EXPECT_DOUBLE_EQ(fit.scale, 0.2);
  EXPECT_DOUBLE_EQ(fit.y, 100);
  EXPECT_DOUBLE_EQ(fit.height, 600);
  EXPECT_EQ(fit.axis, "width");
  EXPECT_EQ(G::aspectFit({1, 1}, {800, 800}).axis, "none");
  EXPECT_EQ(G::aspectFit({100, 100}, {800, 800}).axis, "both");
}

TEST(ShootingDisplayGeometryTest, ReleaseLaterFreesTheBitmapOnTheReleaseQueue) {
  auto manager = ShootingImageResourceManager::make();
  auto own = ShootingCALayerContentsBitmap::renderIntoOwnBuffer(8, 8, {}, {}, true, manager.get());
  ASSERT_TRUE(own);
  std::vector<ShootingDisplayImage> images{G::displayImage(*own, nullptr, std::nullopt)};
  own.reset();
  G::releaseLater(std::move(images));
  // The queue is serial: once a later task ran, the release has happened.
  G::releaseQueue().sync([] {});
  EXPECT_EQ(manager->snapshot(0).registeredCount, 0);
}

}  // namespace
}  // namespace kelmora
