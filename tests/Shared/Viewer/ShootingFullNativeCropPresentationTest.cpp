// Guards against the viewer showing a turned or straightened crop as a plain cut of the full bitmap
// (the picture would appear unturned), a cut that reaches outside the image, and a native crop render
// sized from the uncropped bitmap or from the wrong side of a turned one.

#include "Shared/Viewer/ShootingFullNativeCropPresentation.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace kelmora {
namespace {

namespace P = ShootingFullNativeCropPresentation;

struct CutCase {
  const char* name;
  PhotoCropGeometry crop;
  std::optional<ShootingViewerRect> rect;
};
void PrintTo(const CutCase& c, std::ostream* os) {
  *os << c.name;
}

class ContentsRectTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(ContentsRectTest, CutsOnlyWhatNeedsNoTurn) {
  const auto& c = GetParam();
  EXPECT_EQ(P::canUseContentsRect(c.crop), c.rect.has_value());
  const auto rect = P::contentsRect(c.crop);
  ASSERT_EQ(rect.has_value(), c.rect.has_value());
  if (!rect) return;
  EXPECT_NEAR(rect->x, c.rect->x, 1e-12);
  EXPECT_NEAR(rect->y, c.rect->y, 1e-12);
  EXPECT_NEAR(rect->width, c.rect->width, 1e-12);
  EXPECT_NEAR(rect->height, c.rect->height, 1e-12);
}

const CutCase cutCases[] = {
    {"PlainCrop", PhotoCropGeometry::edges(0.1, 0.2, 0.6, 0.9, 0, 0), ShootingViewerRect{0.1, 0.2, 0.5, 0.7}},
    {"FullFrame", PhotoCropGeometry::edges(0, 0, 1, 1, 0, 0), ShootingViewerRect{0, 0, 1, 1}},
    {"StraightenedHalfADegree", PhotoCropGeometry::edges(0.1, 0.2, 0.6, 0.9, 0.5, 0), std::nullopt},
    {"StraightenedBarely", PhotoCropGeometry::edges(0, 0, 1, 1, 1e-6, 0), std::nullopt},
    {"AngleBelowTheTolerance", PhotoCropGeometry::edges(0, 0, 1, 1, 1e-10, 0),
     ShootingViewerRect{0, 0, 1, 1}},
    {"OneQuarterTurn", PhotoCropGeometry::edges(0.1, 0.2, 0.6, 0.9, 0, 1), std::nullopt},
    {"ThreeQuarterTurnsBackwards", PhotoCropGeometry::edges(0, 0, 1, 1, 0, -1), std::nullopt},
    // Four quarter turns are none once normalised.
    {"FourQuarterTurns", PhotoCropGeometry::edges(0.1, 0.2, 0.6, 0.9, 0, 4),
     ShootingViewerRect{0.1, 0.2, 0.5, 0.7}},
    // Edges outside the image are clamped into it, and the cut keeps at least 1 % of each side.
    {"EdgesOutsideTheImage", PhotoCropGeometry::edges(-0.5, 0.5, 1.5, 2, 0, 0),
     ShootingViewerRect{0, 0.5, 1, 0.5}},
    {"CollapsedCrop", PhotoCropGeometry::edges(0.995, 0.4, 0.995, 0.4, 0, 0),
     ShootingViewerRect{0.99, 0.4, 0.01, 0.01}},
};
INSTANTIATE_TEST_SUITE_P(Crops, ContentsRectTest, ::testing::ValuesIn(cutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShootingFullNativeCropPresentationTest, NativeCropMaxEdgeIsTheCroppedPhotosLongEdge) {
  const PhotoCropPixelSize bitmap{6000, 4000};
  EXPECT_EQ(P::nativeCropMaxEdge(bitmap, PhotoCropGeometry::edges(0, 0, 1, 1, 0, 0)), 6000);
  // The left half of the photo is 3000 x 4000: its height is the long edge.
  EXPECT_EQ(P::nativeCropMaxEdge(bitmap, PhotoCropGeometry::edges(0, 0, 0.5, 1, 0, 0)), 4000);
  // Turned a quarter, the edges are fractions of the 4000 x 6000 turned photo.
  EXPECT_EQ(P::nativeCropMaxEdge(bitmap, PhotoCropGeometry::edges(0, 0, 1, 0.5, 0, 1)), 4000);
  EXPECT_EQ(P::nativeCropMaxEdge(bitmap, PhotoCropGeometry::edges(0.25, 0.25, 0.75, 0.75, 0, 1)), 3000);
  // A bitmap without two sides above 1 is taken as it is, and the answer is never below 1.
  EXPECT_EQ(P::nativeCropMaxEdge({1, 1000}, PhotoCropGeometry::edges(0, 0, 0.5, 0.5, 0, 0)), 1000);
  EXPECT_EQ(P::nativeCropMaxEdge({0, 0}, PhotoCropGeometry::edges(0, 0, 0.5, 0.5, 0, 0)), 1);
}

}  // namespace
}  // namespace kelmora
