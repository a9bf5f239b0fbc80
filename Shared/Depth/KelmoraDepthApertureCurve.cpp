#include "Shared/Depth/KelmoraDepthApertureCurve.hpp"

#include <cmath>

namespace kelmora {

float KelmoraDepthApertureCurve::interpolated(float x) {
  if (x <= anchors.front().first) return anchors.front().second;
  if (x >= anchors.back().first) return anchors.back().second;
  for (std::size_t k = 1; k < anchors.size(); ++k) {
    if (!(anchors[k].first >= x)) continue;
    const auto [f0, b0] = anchors[k - 1];
    const auto [f1, b1] = anchors[k];
    const float h = std::log2(f1 / f0);
    const float t = h > 0 ? std::log2(x / f0) / h : 0.0f;
    const float s = t * t * (3.0f - 2.0f * t);
    return b0 + (b1 - b0) * s;
  }
  // Only NaN passes both end tests and finds no segment.
  return anchors.back().second;
}

}  // namespace kelmora
