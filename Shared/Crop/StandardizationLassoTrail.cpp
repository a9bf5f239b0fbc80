/*
 * Keeps a short, thinned history of pointer positions and derives a direction of travel from it.
 * The trail takes one position per call and drops its oldest points beyond the cap. Guidance
 * copies the newest points and measures them in analysis pixels, so later moves do not change it.
 */
#include "Shared/Crop/StandardizationLassoTrail.hpp"

#include <algorithm>
#include <cmath>

namespace kelmora {

void StandardizationLassoTrail::move(std::optional<PhotoCropPoint> inside) {
  if (!inside) {
    outside = true;
    return;
  }
  outside = false;
  lastInside = inside;
  // lastInside is already set, so it follows even a move too small to be kept.
  if (!points.empty() &&
      std::hypot(inside->x - points.back().x, inside->y - points.back().y) < minimumSpacing)
    return;
  points.push_back(*inside);
  if (points.size() > maximumPoints)
    points.erase(points.begin(), points.end() - static_cast<std::ptrdiff_t>(maximumPoints));
}

std::optional<StandardizationLassoGuidance> StandardizationLassoGuidance::make(
    const std::vector<PhotoCropPoint>& trail, PhotoCropPixelSize analysisSize) {
  const std::size_t keep = std::min(trail.size(), StandardizationLassoTrail::maximumPoints);
  std::vector<PhotoCropPoint> kept(trail.end() - static_cast<std::ptrdiff_t>(keep), trail.end());
  if (kept.size() < 2 || analysisSize.width <= 1 || analysisSize.height <= 1) return std::nullopt;
  const PhotoCropPoint last = kept.back();
  const auto offset = [&](const PhotoCropPoint& p) {
    return PhotoCropPoint{analysisSize.width * (last.x - p.x), analysisSize.height * (last.y - p.y)};
  };
  PhotoCropPoint o = offset(kept[kept.size() - 2]);
  // Walks from newest to oldest and takes the first point at least 12 pixels away; if there is
  // none, the offset from the second newest point stands.
  for (std::size_t i = kept.size() - 1; i-- > 0;) {
    const PhotoCropPoint candidate = offset(kept[i]);
    if (std::hypot(candidate.x, candidate.y) >= headingReachPixels) {
      o = candidate;
      break;
    }
  }
  StandardizationLassoGuidance g;
  g.trail = std::move(kept);
  const double m = std::hypot(o.x, o.y);
  if (m > 1) {
    g.headingX = o.x / m;
    g.headingY = o.y / m;
    g.hasHeading = true;
  }
  return g;
}

}  // namespace kelmora
