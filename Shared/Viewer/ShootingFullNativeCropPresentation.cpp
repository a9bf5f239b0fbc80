#include "Shared/Viewer/ShootingFullNativeCropPresentation.hpp"

#include <algorithm>
#include <cmath>

namespace kelmora::ShootingFullNativeCropPresentation {

std::optional<ShootingViewerRect> contentsRect(const PhotoCropGeometry& crop) {
  const PhotoCropGeometry c = crop.normalized();
  if (c.rotationQuarterTurns != 0 || std::abs(c.angleDegrees) >= 1e-9) return std::nullopt;
  const double w = std::max(c.right - c.left, 0.01);
  const double h = std::max(c.bottom - c.top, 0.01);
  return ShootingViewerRect{std::clamp(c.left, 0.0, 1 - w), std::clamp(c.top, 0.0, 1 - h), w, h};
}

}  // namespace kelmora::ShootingFullNativeCropPresentation
