/*
 * Decides when the crop editor needs a finer image, turns a visible rectangle into whole native
 * pixels, and separately picks the bitmap size drawn during interaction. Sizes are checked before
 * they are divided by, and the pixel region is clamped to the native image. The two namespaces
 * share no state.
 */
#include "Shared/Crop/CropDetailDemand.hpp"

#include <algorithm>
#include <cmath>

namespace kelmora {

namespace CropDetailDemand {

bool needsDetail(double p, double b, double s, double t) {
  return p > 0 && b > 0 && s > 0 && s * t < p * b;
}

std::optional<Region> nativeRegion(const PhotoCropUnitRect& visible, PhotoCropPixelSize g,
                                   PhotoCropPixelSize n) {
  if (!(g.width > 0) || !(g.height > 0) || !(n.width > 0) || !(n.height > 0)) return std::nullopt;
  const double aspect = g.width / g.height;
  // Written as a negated comparison so that a NaN ratio is refused too.
  if (!(std::fabs(aspect - n.width / n.height) / aspect < 0.01)) return std::nullopt;
  const double x0v = std::max(visible.x, 0.0), y0v = std::max(visible.y, 0.0);
  const double x1v = std::min(visible.maxX(), g.width), y1v = std::min(visible.maxY(), g.height);
  if (!(x0v < x1v) || !(y0v < y1v)) return std::nullopt;
  const double f = n.width / g.width;
  // Rounding goes outward so the visible part stays covered: at f = 2, 10.3 to 50.2 becomes pixels
  // 20 to 101.
  const double x0 = std::max(std::floor(x0v * f), 0.0), y0 = std::max(std::floor(y0v * f), 0.0);
  const double x1 = std::min(std::ceil(x1v * f), n.width), y1 = std::min(std::ceil(y1v * f), n.height);
  if (!(x0 < x1) || !(y0 < y1)) return std::nullopt;
  const PhotoCropUnitRect pixels{x0, y0, x1 - x0, y1 - y0};
  return Region{pixels, {pixels.x / f, pixels.y / f, pixels.width / f, pixels.height / f}};
}

}  // namespace CropDetailDemand

namespace ShootingCropInteractiveDrawSource {

namespace {
int atLeastOne(double v) {
  return std::isfinite(v) ? static_cast<int>(std::max(std::round(v), 1.0)) : 1;
}
}  // namespace

Choice resolve(const std::optional<PhotoCropPixelSize>& proxy, PhotoCropPixelSize fallback, int maxEdge) {
  if (proxy && proxy->width > 1 && proxy->height > 1)
    return {atLeastOne(proxy->width), atLeastOne(proxy->height), true};
  const int w = atLeastOne(fallback.width), h = atLeastOne(fallback.height);
  const int longer = std::max(w, h);
  if (maxEdge < 1 || longer <= maxEdge) return {w, h, false};
  const double k = static_cast<double>(maxEdge) / longer;
  const Choice fitted{atLeastOne(w * k), atLeastOne(h * k), false};
  // The flag also turns true when the fallback itself was shrunk: 6000 by 4000 with maxEdge 3200
  // gives 3200 by 2133 and true.
  return {fitted.pixelWidth, fitted.pixelHeight, fitted.pixelWidth != w || fitted.pixelHeight != h};
}

}  // namespace ShootingCropInteractiveDrawSource

}  // namespace kelmora
