// The inspector analyses a copy of the viewer's bitmap on another thread: the copy must own its pixels
// (the viewer's bitmap can go while analysis runs) and give the counts the bitmap itself would.
#include "Mac/Develop/ShootingDevelopAnalysisImage.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kelmora {
namespace {

ImageBitmapRef greyBitmap(std::int32_t w, std::int32_t h, std::uint8_t value) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, value);
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return *ImageBitmap::fromStraightRGBA(w, h, rgba);
}

TEST(ShootingDevelopAnalysisImage, TheCopyOutlivesItsSourceAndCountsAlike) {
  auto source = greyBitmap(1200, 800, 90);
  const auto direct = ShootingDevelopRender::histogram(*source, 512);
  auto copy = ShootingDevelopRender::independentAnalysisImage(source, 512);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->width(), 512);
  EXPECT_EQ(copy->height(), 341);
  EXPECT_NE(copy->id(), source->id());
  source.reset();
  const auto fromCopy = ShootingDevelopRender::histogram(*copy, 512);
  EXPECT_EQ(fromCopy, direct);
  EXPECT_EQ(fromCopy.luminance[90], 512 * 341);
  EXPECT_EQ(ShootingDevelopRender::colorStats(*copy, 512).meanSaturation, 0);

  EXPECT_FALSE(ShootingDevelopRender::independentAnalysisImage(nullptr, 512));
  EXPECT_FALSE(ShootingDevelopRender::independentAnalysisImage(greyBitmap(4, 4, 1), 0));
  EXPECT_EQ(ShootingDevelopRender::histogramMaxEdge(ShootingDevelopRender::Quality::interactive), 256);
  EXPECT_EQ(ShootingDevelopRender::histogramMaxEdge(ShootingDevelopRender::Quality::final), 512);
}

}  // namespace
}  // namespace kelmora
