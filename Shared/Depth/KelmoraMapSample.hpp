#pragma once

#include <span>

#include "Shared/Depth/KelmoraDisparityMap.hpp"

namespace kelmora {

// Bilinear sampling of depth grids at normalised points. A grid below 2 × 2 samples as 0; where one of
// the four neighbours is not finite the first finite one (top-left, top-right, bottom-left,
// bottom-right) stands in, so a hole never spreads NaN into a render. Pure, any thread.
namespace KelmoraMapSample {

// A row-major grid of `width` × `height` values at a point in stored orientation.
float bilinear(std::span<const float> values, int width, int height, DepthPoint stored);
// A map at a point of the upright photo.
float disparity(const KelmoraDisparityMap& map, DepthPoint display);

}  // namespace KelmoraMapSample

// Percentile statistics of a map's finite samples: p5, p50 and p95 with the span between the outer
// two (at least 0.02); fewer than 21 samples are too few for percentiles and get the span 0.2. The
// map's samples are left as they are.
struct KelmoraDisparityStatistics {
  float low = 0;
  float mid = 0;
  float high = 0.2f;
  float span = 0.2f;

  static KelmoraDisparityStatistics of(std::span<const float> values);
  // Copies the statistics into the map's fields.
  void applyTo(KelmoraDisparityMap& map) const;
};

}  // namespace kelmora
