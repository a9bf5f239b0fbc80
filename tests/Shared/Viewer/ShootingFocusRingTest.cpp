// Guards against a depth focus mark drawn at the wrong place of a cropped or turned photo, drawn for a
// focus the crop cut away, or sized otherwise than by the canvas's shorter side, and against a click on
// a cropped photo refocusing another place than the one clicked.

#include "Shared/Viewer/ShootingFocusRing.hpp"

#include <gtest/gtest.h>

#include "Shared/Crop/CropEditorModel.hpp"

namespace kelmora {
namespace {

using Point = ShootingViewerPoint;

// A shorter side of 1000 gives 18, whichever side it is. At that rate 400 would give 7.2, so the
// minimum of 14 applies.
TEST(ShootingFocusRing, RadiusFollowsTheShorterSideAboveFourteen) {
  EXPECT_DOUBLE_EQ(ShootingFocusRing::radius(2000, 1000), 18);
  EXPECT_DOUBLE_EQ(ShootingFocusRing::radius(600, 400), 14);
  EXPECT_DOUBLE_EQ(ShootingFocusRing::radius(1000, 5000), 18);
}

// Checks the way from a point of the whole image to a point of the shown crop, both as fractions
// from the top left. In the left half, x is divided by the crop width 0.5, so 0.25 becomes 0.5.
TEST(ShootingFocusRing, PlacesTheFocusThroughTheShownCrop) {
  const PhotoCropPixelSize image{6000, 4000};
  PhotoCropGeometry leftHalf;
  leftHalf.right = 0.5;
  PhotoCropGeometry turned;
  turned.rotationQuarterTurns = 1;
  struct Case {
    const char* name;
    std::optional<Point> focus;
    // No crop means that the point passes through unchanged, which differs from a crop that covers
    // the full frame only in skipping the mapping.
    std::optional<PhotoCropGeometry> crop;
    // The canvas has the size of the shown crop: 3000 x 4000 for the left half of 6000 x 4000, and
    // 4000 x 6000 after a quarter turn, where the sides swap.
    double width, height;
    std::optional<Point> expected;
  };
  // The drawn point may lie slightly outside 0 to 1. An x of 0.505 maps to 1.01 and is kept, while
  // 0.515 maps to 1.03 and gives no point.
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
    // A mismatch here ends the whole test, which keeps the lines below from reading an empty
    // optional; cases where both are empty then move on to the next row.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (!got) continue;
    EXPECT_NEAR(got->x, c.expected->x, 1e-6) << c.name;
    EXPECT_NEAR(got->y, c.expected->y, 1e-6) << c.name;
  }
}

// Checks the opposite way, from a click on the canvas to the image. In the right half, a click at
// x 0.5 becomes 0.5 + 0.5 * 0.5 = 0.75.
TEST(ShootingFocusRing, AClickOnACroppedPhotoFocusesThePixelUnderIt) {
  const PhotoCropPixelSize image{6000, 4000};
  struct Case {
    const char* name;
    Point click;
    // The edges are given as left, top, right, bottom, followed by the straightening angle in
    // degrees and the number of quarter turns.
    std::optional<PhotoCropGeometry> crop;
    double width, height;
    std::optional<Point> expected;
  };
  const Case cases[] = {
      {"no crop: the point itself", Point{0.3, 0.7}, std::nullopt, 6000, 4000, Point{0.3, 0.7}},
      {"no crop, outside the picture", Point{1.2, 0.5}, std::nullopt, 6000, 4000, std::nullopt},
      {"the middle of the right half", Point{0.5, 0.5}, PhotoCropGeometry::edges(0.5, 0, 1, 1, 0, 0), 3000,
       4000, Point{0.75, 0.5}},
      {"a quarter turn: the top right was the top left", Point{1, 0},
       PhotoCropGeometry::edges(0, 0, 1, 1, 0, 1), 4000, 6000, Point{0, 0}},
      {"a canvas of one point focuses nothing", Point{0.5, 0.5}, PhotoCropGeometry::edges(0.5, 0, 1, 1, 0, 0),
       1, 4000, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = ShootingFocusRing::focusAt(c.click, c.crop, image, c.width, c.height);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (!got) continue;
    EXPECT_NEAR(got->x, c.expected->x, 1e-6) << c.name;
    EXPECT_NEAR(got->y, c.expected->y, 1e-6) << c.name;
  }
  // Turned and straightened, a click lands where the focus ring of that point is drawn.
  const auto crop = PhotoCropGeometry::edges(0.2, 0.1, 0.8, 0.7, 7.5, 3).normalized();
  const CropEditorModel model(image, crop);
  // The canvas size must come from the same crop as the mapping, since three quarter turns swap
  // the sides and the cut shortens them.
  const auto size = CropEditorModel::displayPixelSize(image, crop);
  // Each focus goes to the canvas and back, so an error in the order of turning, straightening and
  // cutting in just one direction shows up. The tolerance of 1e-6 is 0.006 pixels on the 6000
  // pixel side.
  for (const Point focus : {Point{0.5, 0.5}, Point{0.45, 0.4}, Point{0.55, 0.6}}) {
    const auto drawn = ShootingFocusRing::drawPoint(focus, crop, image, size.width, size.height);
    ASSERT_TRUE(drawn);
    const auto back = ShootingFocusRing::focusAt(*drawn, crop, image, size.width, size.height);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x, focus.x, 1e-6);
    EXPECT_NEAR(back->y, focus.y, 1e-6);
  }
}

}  // namespace
}  // namespace kelmora
