/*
 * Tests whether a bitmap fits the limits and shrinks sizes that do not. The shrinking runs in two
 * passes, the long edge first and the pixel count on its result, each scaling both sides by one
 * factor so that the shape stays close.
 */
#include "Shared/Viewer/ShootingViewerPresentationBudget.hpp"

#include <algorithm>
#include <cmath>

#include "Shared/Viewer/ShootingViewerSizeRules.hpp"

namespace kelmora {

using namespace ShootingViewerSizeRules;

ShootingViewerPresentationBudget::ShootingViewerPresentationBudget(std::int64_t longEdge, std::int64_t pixels,
                                                                   std::int64_t bytes)
    : maxLongEdge(std::max<std::int64_t>(longEdge, 1)),
      maxPixels(std::max<std::int64_t>(pixels, 1)),
      maxBytes(std::max<std::int64_t>(bytes, 4)) {}

ShootingViewerPresentationBudget ShootingViewerPresentationBudget::fromLongEdge(std::int64_t longEdge) {
  const std::int64_t e = atLeastOne(longEdge);
  return {e, e * e, 4 * e * e};
}

bool ShootingViewerPresentationBudget::contains(std::int64_t width, std::int64_t height) const {
  const std::int64_t w = nonNegative(width), h = nonNegative(height);
  // The long edge is tested first, so the products are formed only for sides within it.
  return maxLongEdge >= std::max(w, h) && maxPixels >= w * h && maxBytes >= 4 * w * h;
}

std::pair<std::int64_t, std::int64_t> ShootingViewerPresentationBudget::clampedSize(
    std::int64_t width, std::int64_t height) const {
  std::int64_t w = atLeastOne(width), h = atLeastOne(height);
  const std::int64_t longEdge = std::max(w, h);
  if (maxLongEdge < longEdge) {
    const double f = static_cast<double>(maxLongEdge) / static_cast<double>(longEdge);
    w = atLeastOne(nearest(f * static_cast<double>(w)));
    h = atLeastOne(nearest(f * static_cast<double>(h)));
  }
  if (w * h <= maxPixels) return {w, h};
  // The factor applies to both sides, so the area shrinks by its square. For 1000000 pixels, 2000
  // x 1000 gets about 0.707 and becomes 1414 x 707.
  const double k = std::sqrt(static_cast<double>(maxPixels) / static_cast<double>(w * h));
  const std::int64_t w2 = atLeastOne(nearest(k * static_cast<double>(w)));
  const std::int64_t h2raw = nearest(k * static_cast<double>(h));
  const std::int64_t h2 = atLeastOne(h2raw);
  if (w2 * h2 <= maxPixels) return {w2, h2};
  // Rounding up can exceed the count, so the shorter side stays and the other is recomputed by a
  // division that rounds down. With 3 pixels allowed, 2 x 2 scales to 1.73 and rounds back to 2 x
  // 2; on this tie the width is recomputed, giving 1 x 2.
  if (w2 < h2raw) return {w2, atLeastOne(maxPixels / w2)};
  return {atLeastOne(maxPixels / h2), h2};
}

}  // namespace kelmora
