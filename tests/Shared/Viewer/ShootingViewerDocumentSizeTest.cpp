// Guards the viewer's size rules: a wrong edge makes zoom details blurry or huge, a wrong budget
// uploads bitmaps the layer cannot hold, and a wrong layout size distorts the photo.

#include "Shared/Viewer/ShootingViewerDocumentSize.hpp"

#include <gtest/gtest.h>

#include "Shared/Viewer/ShootingViewerDocumentLayout.hpp"
#include "Shared/Viewer/ShootingViewerPresentationBudget.hpp"
#include "Shared/Viewer/ShootingViewerViewportLayerPolicy.hpp"

namespace kelmora {
namespace {

using Pair = std::pair<std::int64_t, std::int64_t>;
using Px = ShootingViewerDocumentLayout::PixelSize;

TEST(ShootingViewerDocumentSizeTest, ZoomDetailEdges) {
  struct Case {
    double document, magnification, backing;
    std::int64_t native, expected;
  };
  // The edge is document × magnification × backing plus 15 percent: 1000 × 2 × 2 = 4000 gives
  // 4600. With a native edge of 6000, a result of 1150 is raised to the 3200 passed as the last
  // argument; with a native edge of 2000 it stays 1150. Zero and negative input still ends in a
  // usable edge.
  for (const Case c :
       {Case{1000, 2, 2, 6000, 4600}, Case{1000, 0.5, 2, 6000, 3200}, Case{1000, 0.5, 2, 2000, 1150},
        Case{800, 1, 2, 2400, 1840}, Case{0, 0, 0, 0, 1}, Case{-5, -1, -1, 6000, 3200}}) {
    EXPECT_EQ(
        ShootingViewerDocumentSize::zoomDetailMaxEdge(c.document, c.magnification, c.backing, c.native, 3200),
        c.expected)
        << c.document << " " << c.magnification;
  }
}

TEST(ShootingViewerDocumentSizeTest, PresentationBudgets) {
  using ShootingViewerViewportLayerPolicy::presentationBudget;
  // The three numbers depend on each other: edge 1000 × 2 × 1.5 = 3000, pixels 3000 squared, bytes
  // four per pixel.
  EXPECT_EQ(presentationBudget(1000, 2, 6000, 1.5, 4096),
            ShootingViewerPresentationBudget(3000, 9000000, 36000000));
  // 1500 × 2 × 1.5 = 4500 exceeds the 4096 limit, so pixels and bytes follow from 4096 instead.
  EXPECT_EQ(presentationBudget(1500, 2, 8000, 1.5, 4096),
            ShootingViewerPresentationBudget(4096, 16777216, 67108864));
  // The plain product is only 0.75, yet the edge comes out as 2, so a tiny viewport is not simply
  // rounded up to 1.
  EXPECT_EQ(presentationBudget(0.5, 1, 100, 1.5, 4096), ShootingViewerPresentationBudget(2, 4, 16));
  EXPECT_EQ(presentationBudget(1000, 2, 1, 1.5, 4096), ShootingViewerPresentationBudget(1, 1, 4));
  // The constructor itself raises zero and negative limits to one pixel and its four bytes.
  EXPECT_EQ(ShootingViewerPresentationBudget(0, -3, 0), ShootingViewerPresentationBudget(1, 1, 4));
}

TEST(ShootingViewerDocumentSizeTest, ClampedSizesKeepTheShape) {
  // The byte limit of 1 has no effect here; clampedSize works from the edge and pixel limits.
  EXPECT_EQ(ShootingViewerPresentationBudget(3000, 9000000, 1).clampedSize(6000, 4000), Pair(3000, 2000));
  // Here the pixel limit binds, not the edge: 12,000,000 pixels into 1,000,000 is a scale of about
  // 0.2887, giving 1154.7 × 866.03, and both sides are cut down so the product stays within the
  // limit.
  EXPECT_EQ(ShootingViewerPresentationBudget(4096, 1000000, 1).clampedSize(4000, 3000), Pair(1154, 866));
  EXPECT_EQ(ShootingViewerPresentationBudget::fromLongEdge(100).clampedSize(300, 100), Pair(100, 33));
  EXPECT_EQ(ShootingViewerPresentationBudget::fromLongEdge(100).clampedSize(-4, 0), Pair(1, 1));
  EXPECT_TRUE(ShootingViewerPresentationBudget::fromLongEdge(100).contains(100, 100));
  // 101 × 1 is far fewer pixels than the 100 × 100 accepted above, so the edge is checked on its
  // own.
  EXPECT_FALSE(ShootingViewerPresentationBudget::fromLongEdge(100).contains(101, 1));
}

TEST(ShootingViewerDocumentSizeTest, ScreenProxySizesNeverEnlarge) {
  using ShootingViewerDocumentSize::screenProxyPixelSize;
  EXPECT_EQ(screenProxyPixelSize(6000, 4000, 3200), Pair(3200, 2133));
  EXPECT_EQ(screenProxyPixelSize(12000, 8000, 3200), Pair(3200, 2133));
  EXPECT_EQ(screenProxyPixelSize(3000, 2000, 3200), Pair(3000, 2000));
  EXPECT_EQ(screenProxyPixelSize(0, 0, 3200), Pair(1, 1));
  // The short side would shrink to 0.032, so it is held at one pixel.
  EXPECT_EQ(screenProxyPixelSize(100000, 1, 3200), Pair(3200, 1));
}

TEST(ShootingViewerDocumentSizeTest, LayoutSizes) {
  using namespace ShootingViewerDocumentLayout;
  EXPECT_EQ(layoutPixels(1500, 1000, 6000, 4000), Px(6000, 4000));
  // 6000 × 4500 is 4:3 while the bitmap is 3:2; taking the native size would stretch the photo, so
  // the bitmap's own size is used.
  EXPECT_EQ(layoutPixels(1500, 1000, 6000, 4500), Px(1500, 1000));
  EXPECT_EQ(layoutPixels(1500, 1000, 1, 4000), Px(1500, 1000));
  EXPECT_EQ(layoutPixels(0, -1, 0, 0), Px(1, 1));
  // 0 and 9 lie outside the EXIF orientation range of 1 to 8 and count as unturned.
  for (const std::int64_t keeps : {1, 0, 9, 2, 3, 4})
    EXPECT_EQ(layoutFromRawMeta(6000, 4000, keeps), Px(6000, 4000));
  // EXIF orientations 5 to 8 include a quarter turn, so width and height trade places.
  for (const std::int64_t swaps : {5, 6, 7, 8})
    EXPECT_EQ(layoutFromRawMeta(6000, 4000, swaps), Px(4000, 6000));
  EXPECT_TRUE(layerScaleFactors(6000, 4000, 1500, 1000).uniform);
  // 6000 / 1500 is 4 but 4500 / 1000 is 4.5.
  EXPECT_FALSE(layerScaleFactors(6000, 4500, 1500, 1000).uniform);
}

TEST(ShootingViewerDocumentSizeTest, LogicalDocumentSizeFollowsAnUnbakedCrop) {
  using namespace ShootingViewerDocumentLayout;
  const auto crop = PhotoCropGeometry::edges(0, 0, 0.5, 0.25, 0, 1);
  EXPECT_EQ(logicalDocumentSize({4000, 3000}, std::nullopt, std::nullopt), Px(4000, 3000));
  EXPECT_EQ(logicalDocumentSize({4000, 3000}, crop, crop.cacheToken()), Px(4000, 3000));
  // One quarter turn: the turned frame is 3000 x 4000.
  EXPECT_EQ(logicalDocumentSize({4000, 3000}, crop, std::nullopt), Px(1500, 1000));
  // A token of some other crop counts like no token: this crop is still to be applied, taking half
  // of the turned width 3000 and a quarter of the turned height 4000.
  EXPECT_EQ(logicalDocumentSize({4000, 3000}, crop, std::string("other")), Px(1500, 1000));
}

TEST(ShootingViewerDocumentSizeTest, FitAndLayerDecisions) {
  using ShootingViewerDocumentSize::shouldApplyFit;
  EXPECT_FALSE(shouldApplyFit(true, false, true, false, false, false));
  // Only the last flag differs from the call above, and it alone brings the fit back.
  EXPECT_TRUE(shouldApplyFit(true, false, true, false, false, true));
  EXPECT_TRUE(shouldApplyFit(true, true, false, false, false, false));
  // The first flag is a gate: without it, the other five together cannot cause a fit.
  EXPECT_FALSE(shouldApplyFit(false, true, true, true, true, true));
  EXPECT_TRUE(ShootingViewerDocumentSize::shouldAssignSourceAsFullDocumentLayerContents(3000, 3000, 3000));
  EXPECT_FALSE(ShootingViewerDocumentSize::shouldAssignSourceAsFullDocumentLayerContents(3000, 3000, 2999));
  // Only the second flag differs between these two calls. With it the demand stays at 3200;
  // without it the zoom detail rule applies, 1000 × 2 × 2 × 1.15 = 4600.
  EXPECT_EQ(ShootingViewerCropLayerDemand::maxEdge(true, true, 1000, 2, 2, 6000, 3200), 3200);
  EXPECT_EQ(ShootingViewerCropLayerDemand::maxEdge(true, false, 1000, 2, 2, 6000, 3200), 4600);
  // With an empty first size, a third size three times the second is passed over for the second,
  // while one only 1.2 times as large is taken.
  EXPECT_EQ(ShootingViewerDocumentSize::points({0, 0}, {100, 100}, {300, 300}),
            (ShootingViewerSize{100, 100}));
  EXPECT_EQ(ShootingViewerDocumentSize::points({0, 0}, {100, 100}, {120, 120}),
            (ShootingViewerSize{120, 120}));
}

}  // namespace
}  // namespace kelmora
