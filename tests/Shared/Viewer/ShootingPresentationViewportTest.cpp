// Guards against a presentation window that frames another region than the viewer shows: wrong clip
// normalisation, regions pushed outside the document, crops mapped into the wrong part of the bitmap.
#include "Shared/Viewer/ShootingPresentationViewport.hpp"

#include <gtest/gtest.h>

#include "Shared/Viewer/ShootingFullNativeCropPresentation.hpp"
#include "Shared/Viewer/ShootingViewerAnchor.hpp"

namespace kelmora {
namespace {

// The expectations do not stop the test, so all four values are reported. A failure names a line
// in this helper, not the calling one.
void expectRect(const ShootingViewerRect& r, double x, double y, double w, double h) {
  EXPECT_NEAR(r.x, x, 1e-9);
  EXPECT_NEAR(r.y, y, 1e-9);
  EXPECT_NEAR(r.width, w, 1e-9);
  EXPECT_NEAR(r.height, h, 1e-9);
}

// The clip is cut to the document and then divided by its size. For 150, 100, 300, 200 in 600 x
// 400 the centre is (300, 200), which gives 0.5 and 0.5, and the size is half of each side.
TEST(ShootingPresentationViewportTest, FromClipTable) {
  struct Case {
    ShootingViewerRect clip;
    ShootingViewerSize document;
    ShootingViewerPoint center;
    ShootingViewerSize size;
    double aspect;
  };
  // A clip without any overlap shows the whole document instead of an empty region. For the tiny
  // document the sides are raised to 1 before the aspect is taken; 0.5 by 0.2 would otherwise give
  // 2.5.
  const Case cases[] = {
      {{-100, -50, 800, 600}, {600, 400}, {0.5, 0.5}, {1, 1}, 1.5},  // larger than the document
      {{700, 0, 100, 100}, {600, 400}, {0.5, 0.5}, {1, 1}, 1.5},     // entirely outside
      {{150, 100, 300, 200}, {600, 400}, {0.5, 0.5}, {0.5, 0.5}, 1.5},
      {{0, 0, 60, 40}, {6000, 4000}, {0.005, 0.005}, {0.01, 0.01}, 1.5},
      {{0, 0, 1, 1}, {0.5, 0.2}, {0.5, 0.5}, {1, 1}, 1},  // a tiny document is 1 × 1
  };
  for (const auto& c : cases) {
    const auto v = ShootingPresentationViewport::fromClip(c.clip, c.document);
    EXPECT_NEAR(v.logicalCenter.x, c.center.x, 1e-9);
    EXPECT_NEAR(v.logicalCenter.y, c.center.y, 1e-9);
    EXPECT_NEAR(v.visibleNormalizedSize.width, c.size.width, 1e-9);
    EXPECT_NEAR(v.visibleNormalizedSize.height, c.size.height, 1e-9);
    EXPECT_NEAR(v.documentAspect, c.aspect, 1e-9);
  }
}

TEST(ShootingPresentationViewportTest, DerivedRectanglesAndCrop) {
  // Centred at 0.95 with width 0.2, the region would run from 0.85 to 1.05. It is moved back to
  // start at 0.8, so it keeps its size instead of being cut.
  const ShootingPresentationViewport edge({0.95, 0.5}, {0.2, 0.4}, 1.5);
  expectRect(edge.documentVisibleTopLeft(), 0.8, 0.3, 0.2, 0.4);
  // Both origins agree here because the region is centred vertically: 1 - 0.3 - 0.4 is 0.3 again.
  expectRect(edge.contentsRectBottomLeft(), 0.8, 0.3, 0.2, 0.4);
  // The aspect of the region is the document's aspect times width over height: 1.5 * 0.2 / 0.4 =
  // 0.75.
  EXPECT_NEAR(edge.visibleRegionAspect(), 0.75, 1e-9);
  // The region is fitted and centred: at height 500 it is 375 wide, which leaves 312.5 on each
  // side. A container only 1 wide gives an empty frame.
  expectRect(edge.imageFrame({1000, 500}), 312.5, 0, 375, 500);
  expectRect(edge.imageFrame({1, 500}), 0, 0, 0, 0);
  EXPECT_TRUE(ShootingPresentationViewport({0.5, 0.5}, {1, 1}, 0.66).isPortraitDocument());
  // A square document is not portrait.
  EXPECT_FALSE(ShootingPresentationViewport({0.5, 0.5}, {1, 1}, 1).isPortraitDocument());
  // A negative aspect is raised to a small positive value, so later divisions by it stay finite.
  EXPECT_NEAR(ShootingPresentationViewport({0.5, 0.5}, {1, 1}, -3).documentAspect, 0.0001, 1e-12);

  const ShootingPresentationViewport half({0.25, 0.25}, {0.5, 0.5}, 1);
  const ShootingViewerRect crop{0.2, 0.1, 0.6, 0.8};
  // The region is a fraction of the crop, and the crop a fraction of the bitmap: the width is 0.5
  // * 0.6 = 0.3 and the height 0.5 * 0.8 = 0.4, starting at the crop's corner.
  expectRect(ShootingPresentationCropComposition::contentsRectTopLeft(half, crop), 0.2, 0.1, 0.3, 0.4);
  // Measured from the bottom, the origin is 1 - 0.1 - 0.4 = 0.5.
  expectRect(ShootingPresentationCropComposition::contentsRectBottomLeft(half, crop), 0.2, 0.5, 0.3, 0.4);
  // A crop of width 0 is ignored.
  expectRect(
      ShootingPresentationCropComposition::contentsRectTopLeft(half, ShootingViewerRect{0.2, 0.1, 0, 0.8}), 0,
      0, 0.5, 0.5);
}

TEST(ShootingPresentationViewportTest, AnchorsKeepThePointInView) {
  const auto resized = ShootingViewerAnchor::visibleCenterAfterDocumentResize({0.3, 0.6}, 0.9, {2000, 1333},
                                                                              {6000, 4000}, {1000, 800});
  // The photo keeps its size on screen when a larger bitmap replaces it: 0.9 * 2000 / 6000 = 0.3.
  // The widths set the ratio; the rounded height 1333 would give slightly less.
  EXPECT_NEAR(resized.magnification, 0.3, 1e-9);
  EXPECT_NEAR(resized.logicalCenter.x, 0.3, 1e-9);
  EXPECT_NEAR(resized.logicalCenter.y, 0.6, 1e-9);
  // An old width of 1 is no usable measure, so the magnification stays 2 instead of shrinking to 2
  // / 4000.
  EXPECT_NEAR(ShootingViewerAnchor::magnificationPreservingScale(2, 1, 4000), 2, 1e-12);
  const auto center = ShootingViewerAnchor::logicalCenter({100, 100, 200, 100}, {400, 300});
  EXPECT_NEAR(center.x, 0.5, 1e-12);
  EXPECT_NEAR(center.y, 0.5, 1e-12);
  // Undoes the centre computed above: 0.5 * 400 - 100 and 0.5 * 300 - 50 both give 100.
  const auto origin = ShootingViewerAnchor::clipOrigin({0.5, 0.5}, {200, 100}, {400, 300});
  EXPECT_EQ(origin, (ShootingViewerPoint{100, 100}));
  EXPECT_EQ(ShootingViewerAnchor::delta({1, 2}, {4, 6}), (ShootingViewerPoint{3, 4}));
}

TEST(ShootingPresentationViewportTest, FullNativeCropOnlyForPlainCrops) {
  const auto plain =
      ShootingFullNativeCropPresentation::contentsRect(PhotoCropGeometry::edges(0.1, 0.2, 0.6, 0.9, 0, 0));
  ASSERT_TRUE(plain);
  expectRect(*plain, 0.1, 0.2, 0.5, 0.7);
  // A rectangle cannot express a rotation, so an angle of 2 degrees or a single quarter turn
  // yields no rectangle.
  EXPECT_FALSE(
      ShootingFullNativeCropPresentation::contentsRect(PhotoCropGeometry::edges(0.1, 0.2, 0.6, 0.9, 2, 0)));
  EXPECT_FALSE(
      ShootingFullNativeCropPresentation::contentsRect(PhotoCropGeometry::edges(0.1, 0.2, 0.6, 0.9, 0, 1)));
}

}  // namespace
}  // namespace kelmora
