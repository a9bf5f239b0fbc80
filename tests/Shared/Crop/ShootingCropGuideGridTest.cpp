// Guards against the crop editor's drawing rules going wrong: guide-line counts read from typed text
// or stored settings outside 0...10, the interactive bitmap chosen as the full-size image where a proxy
// is due, a detail render asked for a sharp enough bitmap, and a native region cut from an image of
// another shape.

#include "Shared/Crop/ShootingCropGuideGrid.hpp"

#include <gtest/gtest.h>

#include "Shared/Crop/CropDetailDemand.hpp"

namespace kelmora {
namespace {

TEST(ShootingCropGuideGridTest, LineCountsParseAndClamp) {
  const struct {
    const char* text;
    std::int64_t count;
  } cases[] = {{"  4 \n", 4}, {"12", 10}, {"-3", 0},  {"3.5", 2}, {"", 2},
               {"+7", 7},     {"++7", 2}, {"+-3", 2}, {"-+3", 2}, {"99999999999999999999", 2}};
  for (const auto& c : cases) EXPECT_EQ(ShootingCropGuideGrid::parseLineCount(c.text, 2), c.count) << c.text;
  EXPECT_EQ(ShootingCropGuideGrid::parseLineCount("x", 40), 10);
}

TEST(ShootingCropGuideGridTest, LinesDivideTheFrameEvenly) {
  EXPECT_TRUE(ShootingCropGuideGrid::lineFractions(0).empty());
  EXPECT_EQ(ShootingCropGuideGrid::lineFractions(1), std::vector<double>{0.5});
  const auto many = ShootingCropGuideGrid::lineFractions(15);
  ASSERT_EQ(many.size(), 10u);
  EXPECT_DOUBLE_EQ(many.front(), 1.0 / 11);
  EXPECT_DOUBLE_EQ(many.back(), 10.0 / 11);
  const auto ys = ShootingCropGuideGrid::horizontalLineYs({10, 100, 300, 90}, 2);
  ASSERT_EQ(ys.size(), 2u);
  EXPECT_DOUBLE_EQ(ys[0], 130);
  EXPECT_DOUBLE_EQ(ys[1], 160);
  EXPECT_DOUBLE_EQ(ShootingCropGuideGrid::verticalLineXs({10, 100, 300, 90}, 2)[1], 210);
}

TEST(ShootingCropGuideGridTest, TheInteractiveSourceIsAProxyOfAtMostTheScreenEdge) {
  using ShootingCropInteractiveDrawSource::resolve;
  EXPECT_EQ(resolve(PhotoCropPixelSize{1, 800}, {2000, 1000}, 3200),
            (ShootingCropInteractiveDrawSource::Choice{2000, 1000, false}));
  EXPECT_EQ(resolve(std::nullopt, {6000, 4000}, 3200),
            (ShootingCropInteractiveDrawSource::Choice{3200, 2133, true}));
  EXPECT_EQ(resolve(std::nullopt, {2000, 1000}, 3200),
            (ShootingCropInteractiveDrawSource::Choice{2000, 1000, false}));
  EXPECT_EQ(resolve(PhotoCropPixelSize{3200, 2400}, {4000, 3000}, 3200),
            (ShootingCropInteractiveDrawSource::Choice{3200, 2400, true}));
}

TEST(ShootingCropGuideGridTest, DetailIsNeededOnlyBelowThresholdAndCutFromAnImageOfTheSameShape) {
  EXPECT_TRUE(CropDetailDemand::needsDetail(1.2, 1, 0.8));
  EXPECT_FALSE(CropDetailDemand::needsDetail(0.9, 1, 0.8));  // 0.96 source pixels for 0.9 device pixels
  EXPECT_FALSE(CropDetailDemand::needsDetail(1.2, 0, 0.8));
  EXPECT_FALSE(CropDetailDemand::needsDetail(1.2, 1, 0));

  EXPECT_FALSE(CropDetailDemand::nativeRegion({0, 0, 100, 100}, {1000, 500}, {4000, 3000}));
  EXPECT_FALSE(CropDetailDemand::nativeRegion({2000, 0, 100, 100}, {1000, 750}, {4000, 3000}));
  const auto region = CropDetailDemand::nativeRegion({-10, 100.3, 250.1, 5000}, {1000, 750}, {4000, 3000});
  ASSERT_TRUE(region);
  EXPECT_EQ(region->pixels, (PhotoCropUnitRect{0, 401, 961, 2599}));
  EXPECT_DOUBLE_EQ(region->units.y, 100.25);
  EXPECT_DOUBLE_EQ(region->units.maxY(), 750);
}

}  // namespace
}  // namespace kelmora
