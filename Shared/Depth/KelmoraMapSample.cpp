/*
 * Samples disparity grids between their pixels and derives the percentile statistics of a map.
 * disparity turns a display point into the stored layout and leaves the interpolation to bilinear.
 * The statistics are computed from a sorted copy by of, and reach a map only when applyTo is
 * called.
 */
#include "Shared/Depth/KelmoraMapSample.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelmora {

float KelmoraMapSample::bilinear(std::span<const float> values, int width, int height, DepthPoint stored) {
  // The size test lets the lookups below index without further checks.
  if (width < 2 || height < 2 || values.size() < static_cast<std::size_t>(width) * height) return 0;
  auto position = [](double normalized, int count) {
    const double scaled = normalized * (count - 1);
    if (std::isnan(scaled)) return 0.0;
    return std::clamp(scaled, 0.0, static_cast<double>(count - 1));
  };
  const double fx = position(stored.x, width);
  const double fy = position(stored.y, height);
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  // On the last column x0 is already width - 1, so x1 repeats it and the fraction is 0; rows work
  // the same way.
  const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
  auto at = [&](int x, int y) { return values[static_cast<std::size_t>(y) * width + x]; };
  const float tl = at(x0, y0), tr = at(x1, y0), bl = at(x0, y1), br = at(x1, y1);
  // No blending happens next to a hole: with top-left NaN and top-right 0.4 the result is 0.4,
  // wherever the point lies between the four.
  if (!std::isfinite(tl) || !std::isfinite(tr) || !std::isfinite(bl) || !std::isfinite(br)) {
    for (float v : {tl, tr, bl, br}) {
      if (std::isfinite(v)) return v;
    }
    return 0;
  }
  const float tx = static_cast<float>(fx - x0), ty = static_cast<float>(fy - y0);
  const float top = tl + (tr - tl) * tx;
  const float bottom = bl + (br - bl) * tx;
  return top + (bottom - top) * ty;
}

float KelmoraMapSample::disparity(const KelmoraDisparityMap& map, DepthPoint display) {
  return bilinear(map.values, map.width, map.height,
                  KelmoraDepthOrientation::storedPoint(display, map.orientation));
}

KelmoraDisparityStatistics KelmoraDisparityStatistics::of(std::span<const float> values) {
  std::vector<float> finite;
  finite.reserve(values.size());
  for (float v : values) {
    if (std::isfinite(v)) finite.push_back(v);
  }
  std::sort(finite.begin(), finite.end());
  KelmoraDisparityStatistics stats;
  const std::size_t n = finite.size();
  // With 21 samples the sorted indexes are 1, 10 and 19, so one outlier at each end is already
  // left out.
  if (n >= 21) {
    stats.low = finite[n / 20];
    stats.mid = finite[n / 2];
    stats.high = finite[19 * n / 20];
    stats.span = std::max(stats.high - stats.low, 0.02f);
  } else if (n > 0) {
    stats.low = finite.front();
    stats.mid = finite[n / 2];
    stats.high = finite.back();
    stats.span = 0.2f;
  }
  // Keeps high above low on a flat map: if all samples are 0.5, high becomes 0.52. The span was
  // set before and is not recomputed.
  if (!(stats.high > stats.low + 0.02f)) stats.high = stats.low + 0.02f;
  return stats;
}

void KelmoraDisparityStatistics::applyTo(KelmoraDisparityMap& map) const {
  map.percentileLow = low;
  map.percentileMid = mid;
  map.percentileHigh = high;
  map.span = span;
}

}  // namespace kelmora
