#pragma once

#include <optional>
#include <string>

#include "Mac/Depth/KelmoraDepthDisplayRecords.hpp"

namespace kelmora {

// What the preview view reads of the viewer's scroll view.
struct KelmoraDepthScrollGeometry {
  bool isZoomScrollView = false;
  KelmoraDepthSize bounds;     // the scroll view's bounds, points
  KelmoraDepthSize clipFrame;  // its clip view's frame, points
  double magnification = 1;
};

// The drawable size for the document at the current zoom on this screen (`requested`) and the one
// used (`actual`): no larger than the viewport's pixels and never over 4096 pixels on the long side.
struct KelmoraDepthSizePlan {
  KelmoraDepthSize viewportPoints;
  double backingScale = 2;
  KelmoraDepthSize documentPoints;
  double zoomScale = 1;
  KelmoraDepthSize requested;
  KelmoraDepthSize actual;
  bool clamped = false;
};

namespace KelmoraDepthPreviewGeometry {

constexpr double longSideLimit = 4096;
constexpr double resizeHysteresis = 24;  // pixels a drawable may be off its plan before it is resized

// The visible size of the viewer in points, or none while it cannot be trusted (no zoom scroll view,
// sizes that disagree, or a layout not yet settled to the window).
std::optional<KelmoraDepthSize> authoritativeViewport(const std::optional<KelmoraDepthScrollGeometry>& scroll,
                                                      KelmoraDepthSize document);
// None without a document or a trustworthy viewport.
std::optional<KelmoraDepthSizePlan> sizePlan(double backingScale, KelmoraDepthSize document,
                                             const std::optional<KelmoraDepthScrollGeometry>& scroll);
// Off by more than the hysteresis in width or in height.
bool differsBeyondHysteresis(KelmoraDepthSize a, KelmoraDepthSize b);
// "MAC DEPTH DISPLAY SIZE …"
std::string sizeLine(const KelmoraDepthSizePlan& plan);

}  // namespace KelmoraDepthPreviewGeometry

}  // namespace kelmora
