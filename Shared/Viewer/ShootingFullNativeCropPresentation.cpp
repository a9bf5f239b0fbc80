/*
 * Works out how a cropped photo can be shown straight from its full bitmap. contentsRect asks
 * canUseContentsRect first and gives a rectangle only for a crop that is neither turned nor
 * straightened, because an upright rectangle cannot express either. nativeCropMaxEdge works for
 * turned crops too, as it relies on the display size instead.
 */
#include "Shared/Viewer/ShootingFullNativeCropPresentation.hpp"

#include <algorithm>
#include <cmath>

namespace kelmora::ShootingFullNativeCropPresentation {

bool canUseContentsRect(const PhotoCropGeometry& crop) {
  const PhotoCropGeometry c = crop.normalized();
  return c.rotationQuarterTurns == 0 && std::abs(c.angleDegrees) < 1e-9;
}

std::optional<ShootingViewerRect> contentsRect(const PhotoCropGeometry& crop) {
  if (!canUseContentsRect(crop)) return std::nullopt;
  const PhotoCropGeometry c = crop.normalized();
  const double w = std::max(c.right - c.left, 0.01);
  const double h = std::max(c.bottom - c.top, 0.01);
  // The origin gives way to the minimum size, so the rectangle stays within the bitmap: left 0.995
  // and right 1 give w 0.01 and a left of 0.99. std::clamp needs w and h to be at most 1, which
  // rests on the normalised edges.
  return ShootingViewerRect{std::clamp(c.left, 0.0, 1 - w), std::clamp(c.top, 0.0, 1 - h), w, h};
}

std::int64_t nativeCropMaxEdge(PhotoCropPixelSize sourceBitmap, const PhotoCropGeometry& crop) {
  const PhotoCropPixelSize size = PhotoCropDisplaySize::viewerPixelSize(sourceBitmap, crop);
  return std::max<std::int64_t>({std::llround(size.width), std::llround(size.height), 1});
}

}  // namespace kelmora::ShootingFullNativeCropPresentation
