/*
 * Works out how many pixels the depth preview should draw from the document size, the scroll
 * view's state and the backing scale. sizePlan first asks authoritativeViewport for a viewport it
 * can rely on and gives no plan without one; it then fits the document into that viewport, limits
 * the long side and rounds. Everything here is computed from the arguments alone, with no state
 * kept between calls.
 */
#include "Mac/Depth/KelmoraDepthPreviewGeometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kelmora {

namespace {

// The smaller ratio wins, so both sides fit: 4000 × 3000 in a 1000 × 600 box scales by 0.2 to 800
// × 600.
KelmoraDepthSize aspectFitted(KelmoraDepthSize content, KelmoraDepthSize box) {
  if (content.width <= 0 || content.height <= 0 || box.width <= 1 || box.height <= 1) return {};
  const double scale = std::min(box.width / content.width, box.height / content.height);
  return {content.width * scale, content.height * scale};
}

}  // namespace

std::optional<KelmoraDepthSize> KelmoraDepthPreviewGeometry::authoritativeViewport(
    const std::optional<KelmoraDepthScrollGeometry>& scroll, KelmoraDepthSize document) {
  if (!scroll || !scroll->isZoomScrollView) return std::nullopt;
  const KelmoraDepthSize b = scroll->bounds, c = scroll->clipFrame;
  // The clip frame is preferred, but only when it is larger than a point and no more than one
  // point beyond the bounds; otherwise the bounds are used.
  const bool clipFits = c.width > 1 && c.height > 1 && c.width <= b.width + 1 && c.height <= b.height + 1;
  const KelmoraDepthSize chosen = clipFits ? c : b;
  if (chosen.width <= 1 || chosen.height <= 1 || chosen.width > b.width + 2 || chosen.height > b.height + 2)
    return std::nullopt;
  // A viewport as large as a big document at nearly full magnification is taken as a layout still
  // in progress. A 4000 × 3000 viewport on a document of that size is refused at magnification 1.0
  // but accepted at 0.5.
  const bool unsettled = std::abs(chosen.width - document.width) <= 1 &&
                         std::abs(chosen.height - document.height) <= 1 &&
                         std::max(document.width, document.height) > 2000 && scroll->magnification > 0.95;
  if (unsettled) return std::nullopt;
  return chosen;
}

std::optional<KelmoraDepthSizePlan> KelmoraDepthPreviewGeometry::sizePlan(
    double scale, KelmoraDepthSize document, const std::optional<KelmoraDepthScrollGeometry>& scroll) {
  if (document.width <= 0 || document.height <= 0) return std::nullopt;
  const auto viewport = authoritativeViewport(scroll, document);
  if (!viewport) return std::nullopt;
  const double zoom = std::max(scroll && scroll->isZoomScrollView ? scroll->magnification : 1.0, 0.001);
  KelmoraDepthSizePlan plan;
  plan.viewportPoints = *viewport;
  plan.backingScale = scale;
  plan.documentPoints = document;
  plan.zoomScale = zoom;
  // The size the zoomed document would need in full, kept for the log and the clamped flag; the
  // drawn size follows the viewport instead. At scale 2 and zoom 0.25, a 4000 × 3000 document
  // requests 2000 × 1500, while a 1000 × 600 viewport fits it to 1600 × 1200.
  plan.requested = {std::max(scale * document.width * zoom, 1.0),
                    std::max(scale * document.height * zoom, 1.0)};
  KelmoraDepthSize fitted = aspectFitted(
      document, {std::max(scale * viewport->width, 1.0), std::max(scale * viewport->height, 1.0)});
  if (fitted.width < 2 || fitted.height < 2)
    fitted = {std::max(scale * document.width, 2.0), std::max(scale * document.height, 2.0)};
  // Both sides shrink by the same factor, which keeps the aspect ratio.
  if (const double longer = std::max(fitted.width, fitted.height); longer > longSideLimit)
    fitted = {fitted.width * longSideLimit / longer, fitted.height * longSideLimit / longer};
  plan.actual = {std::max(static_cast<double>(std::llround(fitted.width)), 2.0),
                 std::max(static_cast<double>(std::llround(fitted.height)), 2.0)};
  // The extra pixel keeps plain rounding from counting as clamped.
  plan.clamped =
      plan.actual.width + 1 < plan.requested.width || plan.actual.height + 1 < plan.requested.height;
  return plan;
}

bool KelmoraDepthPreviewGeometry::differsBeyondHysteresis(KelmoraDepthSize a, KelmoraDepthSize b) {
  // One side is enough, and a difference of exactly resizeHysteresis does not count.
  return std::abs(a.width - b.width) > resizeHysteresis || std::abs(a.height - b.height) > resizeHysteresis;
}

std::string KelmoraDepthPreviewGeometry::sizeLine(const KelmoraDepthSizePlan& p) {
  auto size = [](KelmoraDepthSize s) {
    return std::to_string(kelmoraDepthRounded(s.width)) + "x" + std::to_string(kelmoraDepthRounded(s.height));
  };
  char scale[32], zoom[32];
  std::snprintf(scale, sizeof scale, "%.1f", p.backingScale);
  std::snprintf(zoom, sizeof zoom, "%.3f", p.zoomScale);
  return "MAC DEPTH DISPLAY SIZE viewportPoints=" + size(p.viewportPoints) + " backingScale=" + scale +
         " documentPoints=" + size(p.documentPoints) + " zoomScale=" + zoom +
         " requestedDrawable=" + size(p.requested) + " actualDrawable=" + size(p.actual) +
         " clamped=" + (p.clamped ? "true" : "false");
}

}  // namespace kelmora
