/*
 * Converts between a clip rectangle and a normalised centre, and keeps the view steady when the
 * document is replaced by one of another size.
 */
#include "Shared/Viewer/ShootingViewerAnchor.hpp"

#include <algorithm>

namespace kelmora::ShootingViewerAnchor {

namespace {

double side(double v) {
  return v <= 1 ? 1 : v;
}

}  // namespace

ShootingViewerPoint logicalCenter(ShootingViewerRect clip, ShootingViewerSize document) {
  return {clip.midX() / side(document.width), clip.midY() / side(document.height)};
}

// The origin is not clamped, so it can be negative near an edge or when the visible area exceeds
// the document.
ShootingViewerPoint clipOrigin(ShootingViewerPoint center, ShootingViewerSize visible,
                               ShootingViewerSize document) {
  return {center.x * document.width - visible.width / 2, center.y * document.height - visible.height / 2};
}

// Keeps width times magnification constant: 2000 at 0.5 and 4000 at 0.25 both show 1000. A width
// of 1 or less leaves m unchanged.
double magnificationPreservingScale(double m, double previousWidth, double nextWidth) {
  return previousWidth > 1 && nextWidth > 1 ? m * previousWidth / nextWidth : m;
}

ShootingViewerPoint delta(ShootingViewerPoint before, ShootingViewerPoint after) {
  return {after.x - before.x, after.y - before.y};
}

Resized visibleCenterAfterDocumentResize(ShootingViewerPoint focus, double m, ShootingViewerSize previous,
                                         ShootingViewerSize next, ShootingViewerSize viewport) {
  const double scaled = magnificationPreservingScale(m, previous.width, next.width);
  // The floor protects only the divisions below; the returned scale is the unfloored one.
  const double s = std::max(scaled, 0.0001);
  const ShootingViewerSize visible{viewport.width / s, viewport.height / s};
  const ShootingViewerPoint origin = clipOrigin(focus, visible, next);
  return {scaled,
          {(origin.x + visible.width / 2) / side(next.width),
           (origin.y + visible.height / 2) / side(next.height)}};
}

}  // namespace kelmora::ShootingViewerAnchor
