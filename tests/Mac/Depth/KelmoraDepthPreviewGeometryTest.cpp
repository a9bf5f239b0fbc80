// Guards the preview's drawable plan against drawing into a drawable sized before the viewer's layout
// settled, drawables larger than the viewport or the long-side cap, and reallocations on jitter.
#include "Mac/Depth/KelmoraDepthPreviewGeometry.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

// Feeds a screen scale, a document size and the scroll view's geometry to the planner and checks
// the drawable it plans, the cases without a plan and the threshold for resizing. This helper
// gives the scroll view and its clip view the same size, so the viewport is not in dispute; the
// one case where they differ is built by hand. The requested size is the document in pixels at the
// current zoom, the actual size is what remains after the limits.
KelmoraDepthScrollGeometry zoomScroll(KelmoraDepthSize size, double magnification) {
  return {true, size, size, magnification};
}

TEST(KelmoraDepthPreviewGeometry, PlansTheDrawableAtViewportResolutionCappedOnItsLongSide) {
  struct Case {
    const char* name;
    double scale;
    KelmoraDepthSize document, viewport;
    double magnification;
    std::optional<KelmoraDepthSize> actual, requested;
    bool clamped;
  };
  // In the first row 1600 x 2 x 1 asks for 3200, but the viewport holds 400 x 2 = 800. In the
  // second the viewport would allow 6000 x 4000; the cap brings the long side to 4096 and the
  // short one to 4000 x 4096 / 6000, rounded to 2731. At zoom 0.5 the request fits exactly, so
  // nothing is clamped.
  const Case cases[] = {
      {"zoomed in on a 2x screen",
       2,
       {1600, 1200},
       {400, 300},
       1,
       KelmoraDepthSize{800, 600},
       KelmoraDepthSize{3200, 2400},
       true},
      {"past the long side",
       2,
       {6000, 4000},
       {3000, 2000},
       1,
       KelmoraDepthSize{4096, 2731},
       KelmoraDepthSize{12000, 8000},
       true},
      {"fitted",
       1,
       {1600, 1200},
       {800, 600},
       0.5,
       KelmoraDepthSize{800, 600},
       KelmoraDepthSize{800, 600},
       false},
      {"unsettled layout", 1, {3000, 2000}, {3000, 2000}, 1, std::nullopt, std::nullopt, false},
      {"collapsed viewport", 2, {1600, 1200}, {1, 300}, 1, std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    const auto plan =
        KelmoraDepthPreviewGeometry::sizePlan(c.scale, c.document, zoomScroll(c.viewport, c.magnification));
    ASSERT_EQ(plan.has_value(), c.actual.has_value()) << c.name;
    if (!plan) continue;
    EXPECT_EQ(plan->actual, *c.actual) << c.name;
    EXPECT_EQ(plan->requested, *c.requested) << c.name;
    EXPECT_EQ(plan->clamped, c.clamped) << c.name;
  }
  EXPECT_FALSE(KelmoraDepthPreviewGeometry::sizePlan(2, {1600, 1200}, std::nullopt));
  auto notZoom = zoomScroll({400, 300}, 1);
  // The sizes are those of the first row, which got a plan, so the flag alone turns this one down.
  notZoom.isZoomScrollView = false;
  EXPECT_FALSE(KelmoraDepthPreviewGeometry::sizePlan(2, {1600, 1200}, notZoom));
  // A clip view larger than its scroll view is not believed; the scroll view's bounds are used.
  KelmoraDepthScrollGeometry odd{true, {400, 300}, {900, 300}, 1};
  EXPECT_EQ(KelmoraDepthPreviewGeometry::authoritativeViewport(odd, {1600, 1200}),
            (KelmoraDepthSize{400, 300}));
  const auto plan = KelmoraDepthPreviewGeometry::sizePlan(2, {1600, 1200}, zoomScroll({400, 300}, 1));
  EXPECT_EQ(KelmoraDepthPreviewGeometry::sizeLine(*plan),
            "MAC DEPTH DISPLAY SIZE viewportPoints=400x300 backingScale=2.0 documentPoints=1600x1200 "
            "zoomScale=1.000 requestedDrawable=3200x2400 actualDrawable=800x600 clamped=true");
}

TEST(KelmoraDepthPreviewGeometry, ResizesOnlyPastTwentyFourPixels) {
  // Exactly 24 off on both sides, one up and one down, still counts as the same size. A difference
  // of 25 on a single side is enough, whether it grows or shrinks.
  EXPECT_FALSE(KelmoraDepthPreviewGeometry::differsBeyondHysteresis({800, 600}, {824, 576}));
  EXPECT_TRUE(KelmoraDepthPreviewGeometry::differsBeyondHysteresis({800, 600}, {825, 600}));
  EXPECT_TRUE(KelmoraDepthPreviewGeometry::differsBeyondHysteresis({800, 600}, {800, 575}));
}

}  // namespace
}  // namespace kelmora
