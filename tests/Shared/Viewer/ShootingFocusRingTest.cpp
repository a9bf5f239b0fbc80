// Guards against a depth focus mark drawn at the wrong place of a cropped or turned photo, drawn for a
// focus the crop cut away, or sized otherwise than by the canvas's shorter side.

#include "Shared/Viewer/ShootingFocusRing.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using Point = ShootingViewerPoint;

TEST(ShootingFocusRing, RadiusFollowsTheShorterSideAboveFourteen) {
  EXPECT_DOUBLE_EQ(ShootingFocusRing::radius(2000, 1000), 18);
  EXPECT_DOUBLE_EQ(ShootingFocusRing::radius(600, 400), 14);
  EXPECT_DOUBLE_EQ(ShootingFocusRing::radius(1000, 5000), 18);
}

TEST(ShootingFocusRing, PlacesTheFocusThroughTheShownCrop) {
  const PhotoCropPixelSize image{6000, 4000};
  PhotoCropGeometry leftHalf;
  leftHalf.right = 0.5;
  PhotoCropGeometry turned;
  turned.rotationQuarterTurns = 1;
  struct Case {
    const char* name;
    std::optional<Point> focus;
    std::optional<PhotoCropGeometry> crop;
    double width, height;
    std::optional<Point> expected;
  };
  const Case cases[] = {
      {"no focus", std::nullopt, std::nullopt, 6000, 4000, std::nullopt},
      {"no crop: the point itself", Point{0.3, 0.7}, std::nullopt, 6000, 4000, Point{0.3, 0.7}},
      {"inside the left half", Point{0.25, 0.5}, leftHalf, 3000, 4000, Point{0.5, 0.5}},
      {"1 % of the crop outside is still drawn", Point{0.505, 0.5}, leftHalf, 3000, 4000, Point{1.01, 0.5}},
      {"3 % outside is not", Point{0.515, 0.5}, leftHalf, 3000, 4000, std::nullopt},
      {"a quarter turn moves the top left to the top right", Point{0, 0}, turned, 4000, 6000, Point{1, 0}},
      {"a canvas of one point places nothing", Point{0.25, 0.5}, leftHalf, 1, 4000, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = ShootingFocusRing::drawPoint(c.focus, c.crop, image, c.width, c.height);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (!got) continue;
    EXPECT_NEAR(got->x, c.expected->x, 1e-6) << c.name;
    EXPECT_NEAR(got->y, c.expected->y, 1e-6) << c.name;
  }
}

}  // namespace
}  // namespace kelmora
