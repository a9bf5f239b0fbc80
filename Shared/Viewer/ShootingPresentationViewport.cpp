/*
 * Computes which part of a document is visible, as fractions of its size, and where that part is
 * drawn in a window. fromClip turns a clip in document units into a viewport,
 * documentVisibleTopLeft keeps its region inside the unit square, and the crop functions map that
 * region into the full bitmap. The bottom-left variants flip only the y origin of the top-left
 * results.
 */
#include "Shared/Viewer/ShootingPresentationViewport.hpp"

#include <algorithm>

namespace kelmora {

namespace {

constexpr double tiny = 0.0001;

// Keeps divisors at 1 or more, so an empty document cannot cause a division by zero.
double side(double v) {
  return v <= 1 ? 1 : v;
}

}  // namespace

ShootingPresentationViewport::ShootingPresentationViewport(ShootingViewerPoint center,
                                                           ShootingViewerSize size, double aspect)
    : logicalCenter(center), visibleNormalizedSize(size), documentAspect(aspect < tiny ? tiny : aspect) {}

// A document of aspect 1.5 showing 0.5 by 0.25 of itself gives 1.5 * 2 = 3.
double ShootingPresentationViewport::visibleRegionAspect() const {
  return documentAspect * (visibleNormalizedSize.width / std::max(visibleNormalizedSize.height, tiny));
}

ShootingViewerRect ShootingPresentationViewport::imageFrame(ShootingViewerSize size) const {
  // The negated test also rejects NaN sides.
  if (!(size.width > 1 && size.height > 1)) return {};
  const double a = std::max(visibleRegionAspect(), tiny);
  // In 800 by 600 with aspect 2, h is min(600, 400) = 400 and w is 800, placed at (0, 100).
  const double h = std::min(size.height, size.width / a);
  const double w = a * h;
  return {(size.width - w) / 2, (size.height - h) / 2, w, h};
}

ShootingViewerRect ShootingPresentationViewport::documentVisibleTopLeft() const {
  const double w = std::clamp(visibleNormalizedSize.width, tiny, 1.0);
  const double h = std::clamp(visibleNormalizedSize.height, tiny, 1.0);
  // Shifts the region back inside instead of shrinking it: centre 0.9 with width 0.5 would start
  // at 0.65 and is held at 0.5.
  const double x = std::min(1 - w, std::max(0.0, logicalCenter.x - w / 2));
  const double y = std::min(1 - h, std::max(0.0, logicalCenter.y - h / 2));
  return {x, y, w, h};
}

ShootingViewerRect ShootingPresentationViewport::contentsRectBottomLeft() const {
  const auto r = documentVisibleTopLeft();
  return {r.x, 1 - (r.y + r.height), r.width, r.height};
}

ShootingPresentationViewport ShootingPresentationViewport::fromClip(ShootingViewerRect clip,
                                                                    ShootingViewerSize documentSize) {
  const double w = side(documentSize.width);
  const double h = side(documentSize.height);
  const double left = std::max(clip.x, 0.0), top = std::max(clip.y, 0.0);
  const double right = std::min(clip.x + clip.width, w), bottom = std::min(clip.y + clip.height, h);
  ShootingViewerRect r{left, top, right - left, bottom - top};
  // A clip that misses the document has a negative width or height here, so it also falls back to
  // the whole document.
  if (!(r.width >= 0.5 && r.height >= 0.5)) r = {0, 0, w, h};
  return ShootingPresentationViewport(
      {r.midX() / w, r.midY() / h}, {std::clamp(r.width / w, tiny, 1.0), std::clamp(r.height / h, tiny, 1.0)},
      w / h);
}

namespace ShootingPresentationCropComposition {

ShootingViewerRect contentsRectTopLeft(const ShootingPresentationViewport& viewport,
                                       const std::optional<ShootingViewerRect>& crop) {
  auto r = viewport.documentVisibleTopLeft();
  if (crop && crop->width > tiny && crop->height > tiny) {
    // The region is relative to the crop: x 0.5, width 0.5 in a crop at 0.2 of width 0.5 becomes x
    // 0.45, width 0.25.
    r = {crop->x + r.x * crop->width, crop->y + r.y * crop->height, r.width * crop->width,
         r.height * crop->height};
  }
  // Each size is clamped before its origin, because the origin's upper bound is 1 minus that size
  // and must not drop below 0.
  r.width = std::clamp(r.width, tiny, 1.0);
  r.x = std::clamp(r.x, 0.0, 1 - r.width);
  r.height = std::clamp(r.height, tiny, 1.0);
  r.y = std::clamp(r.y, 0.0, 1 - r.height);
  return r;
}

ShootingViewerRect contentsRectBottomLeft(const ShootingPresentationViewport& viewport,
                                          const std::optional<ShootingViewerRect>& crop) {
  const auto r = contentsRectTopLeft(viewport, crop);
  return {r.x, 1 - (r.y + r.height), r.width, r.height};
}

}  // namespace ShootingPresentationCropComposition

}  // namespace kelmora
