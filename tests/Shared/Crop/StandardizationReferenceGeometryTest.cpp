// Guards against reference outlines that straighten a crop the wrong way: an edge or region kept with
// numbers outside the photo or its valid range, a swapped axis pair whose angle is not turned with it,
// a tilt measured without the crop's own turns and straightening, and a straighten from an edge that
// goes to the farther axis.

#include "Shared/Crop/StandardizationReferenceGeometry.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kelmora {
namespace {

using Orientation = StandardizationReferenceOrientation;

TEST(StandardizationReferenceGeometryTest, StoredFormsClampOrRefuse) {
  EXPECT_FALSE((StandardizationReferenceEdge{0.1, 0.5, 0.105, 0.5}.stored()));
  EXPECT_FALSE((StandardizationReferenceEdge{NAN, 0.5, 0.8, 0.5}.stored()));
  EXPECT_EQ((StandardizationReferenceEdge{-0.2, 0.5, 0.8, 1.4}.stored()),
            (StandardizationReferenceEdge{0, 0.5, 0.8, 1}));

  const auto region = [](double major, double minor, std::optional<double> angle) {
    return StandardizationReferenceRegionGeometry{0.5, 0.5, major, minor, angle, Orientation::horizontal}
        .stored();
  };
  const auto swapped = region(0.1, 0.3, 30);
  ASSERT_TRUE(swapped);
  EXPECT_EQ(swapped->majorAxisLength, 0.3);
  EXPECT_EQ(swapped->minorAxisLength, 0.1);
  EXPECT_EQ(swapped->angle, -60);
  EXPECT_EQ(region(0.1, 0.3, -30)->angle, 60);
  EXPECT_FALSE(region(0.3, 0.1, 95));
  EXPECT_EQ(region(0.3, 0.1, 90.005)->angle, 90);
  EXPECT_EQ(region(0.1, 0.3, 90.005)->angle, 0);
  EXPECT_FALSE(region(0.002, 0.1, std::nullopt));
  EXPECT_FALSE(region(2, 0.1, std::nullopt));
  const StandardizationReferenceRegionGeometry vertical{0.5, 0.5,          0.4,
                                                        0.1, std::nullopt, Orientation::vertical};
  EXPECT_EQ(vertical.breadth(), 0.1);
  EXPECT_EQ(vertical.suggestedOrientation(Orientation::horizontal), Orientation::horizontal);
}

TEST(StandardizationReferenceGeometryTest, TiltIsMeasuredAsTheEditorShowsIt) {
  using StandardizationReferenceGeometry::visualTiltDegrees;
  const PhotoCropPixelSize square{3000, 3000};
  const CropEditorModel level(square, std::nullopt);
  EXPECT_EQ(visualTiltDegrees({0.2, 0.5, 0.8, 0.5}, square, level), 0);
  const StandardizationReferenceEdge rising{0.2, 0.6, 0.8, 0.4};
  const double tilt = visualTiltDegrees(rising, square, level);
  EXPECT_NEAR(tilt, 18.43, 0.01);
  EXPECT_NEAR(visualTiltDegrees({0.8, 0.4, 0.2, 0.6}, square, level), tilt, 1e-12);  // either end first
  EXPECT_NEAR(visualTiltDegrees(rising, square, level.withStraighten(tilt, CropAspectLock::free())), 0, 1e-9);
  // A vertical edge of the upright photo shows horizontal after one quarter turn.
  EXPECT_NEAR(visualTiltDegrees({0.5, 0.2, 0.5, 0.8}, square, level.rotated(true)), 0, 1e-9);
  const auto flat = StandardizationReferenceGeometry::edge(0, {4000, 3000});
  EXPECT_EQ(flat, (StandardizationReferenceEdge{0.2, 0.5, 0.8, 0.5}));
}

TEST(StandardizationReferenceGeometryTest, StraighteningGoesToTheNearerAxis) {
  const PhotoCropPixelSize size{4000, 3000};
  const CropEditorModel model(size, std::nullopt);
  // An edge 1200 pixels long inside the photo, rising by `tilt` degrees.
  const auto at = [&](double tilt) {
    const double r = tilt * 3.14159265358979323846 / 180;
    return StandardizationReferenceEdge{0.5, 0.9, 0.5 + 1200 * std::cos(r) / 4000,
                                        0.9 - 1200 * std::sin(r) / 3000};
  };
  EXPECT_NEAR(PhotoGeometryTools::straighten(model, CropAspectLock::free(), at(30), size).straightenAngle, 30,
              1e-6);
  EXPECT_NEAR(PhotoGeometryTools::straighten(model, CropAspectLock::free(), at(80), size).straightenAngle,
              -10, 1e-6);
  const auto locked = PhotoGeometryTools::straighten(model, CropAspectLock::square(), at(12), size);
  EXPECT_NEAR(locked.pixelAspect(locked.crop), 1, 1e-6);
  EXPECT_EQ(PhotoGeometryTools::straightenOrientation(at(80), size, model), Orientation::vertical);
  EXPECT_NEAR(StandardizationReferenceGeometry::straightened(at(80), size, model, Orientation::vertical)
                  .straightenAngle,
              -10, 1e-6);
  EXPECT_EQ(PhotoGeometryTools::straighten(model, CropAspectLock::free(), {0.5, 0.5, 0.5, 0.5}, size), model);

  EXPECT_FALSE(PhotoGeometryTools::selectionCenter(std::nullopt, {{0.1, 0.1}, {0.2, 0.2}}));
  const auto mean = PhotoGeometryTools::selectionCenter(std::nullopt, {{0, 0}, {0.3, 0}, {0, 0.6}});
  ASSERT_TRUE(mean);
  EXPECT_NEAR(mean->x, 0.1, 1e-12);
  EXPECT_NEAR(mean->y, 0.2, 1e-12);
}

}  // namespace
}  // namespace kelmora
