// Guards the pointer trail that guides the magnetic lasso: it must keep only the latest 48 useful
// positions, ignore a resting pointer, survive leaving the photo, and take its heading from far enough
// back that pixel jitter does not swing it.

#include "Shared/Crop/StandardizationLassoTrail.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

TEST(StandardizationLassoTrailTest, KeepsTheLatestSpacedPointsAndSurvivesLeaving) {
  StandardizationLassoTrail trail;
  for (int i = 0; i < 49; ++i) trail.move(PhotoCropPoint{0.01 * i, 0.5});
  ASSERT_EQ(trail.points.size(), 48u);
  EXPECT_DOUBLE_EQ(trail.points.front().x, 0.01);

  trail.move(PhotoCropPoint{0.482, 0.5});  // 0.002 from the last kept point
  EXPECT_EQ(trail.points.size(), 48u);
  EXPECT_DOUBLE_EQ(trail.points.back().x, 0.48);
  EXPECT_EQ(trail.lastInside, (PhotoCropPoint{0.482, 0.5}));

  const auto before = trail.points;
  trail.move(std::nullopt);
  EXPECT_TRUE(trail.outside);
  EXPECT_EQ(trail.points, before);
  EXPECT_EQ(trail.lastInside, (PhotoCropPoint{0.482, 0.5}));
  trail.move(PhotoCropPoint{0.9, 0.9});
  EXPECT_FALSE(trail.outside);
}

TEST(StandardizationLassoTrailTest, GuidanceHeadsFromTheFirstPointTwelvePixelsBack) {
  const PhotoCropPixelSize size{100, 100};
  EXPECT_FALSE(StandardizationLassoGuidance::make({{0.5, 0.5}}, size));
  EXPECT_FALSE(StandardizationLassoGuidance::make({{0.1, 0.5}, {0.5, 0.5}}, {1, 100}));

  // 0.10 → 0.50 is 40 px; 0.45 → 0.50 only 5 px, so the heading comes from the older point.
  const auto g = StandardizationLassoGuidance::make({{0.5, 0.1}, {0.45, 0.5}, {0.5, 0.5}}, size);
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->hasHeading);
  EXPECT_DOUBLE_EQ(g->headingX, 0);
  EXPECT_DOUBLE_EQ(g->headingY, 1);
  EXPECT_EQ(g->trail.size(), 3u);

  // Nothing 12 px back: the second-to-last point gives the heading, and under 1 px none at all.
  const auto nearby = StandardizationLassoGuidance::make({{0.45, 0.5}, {0.5, 0.5}}, size);
  EXPECT_TRUE(nearby->hasHeading);
  EXPECT_DOUBLE_EQ(nearby->headingX, 1);
  const auto still = StandardizationLassoGuidance::make({{0.495, 0.5}, {0.5, 0.5}}, size);
  ASSERT_TRUE(still);
  EXPECT_FALSE(still->hasHeading);
  EXPECT_EQ(still->headingX, 0);

  std::vector<PhotoCropPoint> long_(60, PhotoCropPoint{0.5, 0.5});
  EXPECT_EQ(StandardizationLassoGuidance::make(long_, size)->trail.size(), 48u);
}

}  // namespace
}  // namespace kelmora
