#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "Shared/Crop/StandardizationMagneticLasso.hpp"

namespace kelmora {

// Makes the magnetic lasso's cost image from a photo: the photo averaged down so its long edge is at
// most `maxEdge` (never enlarged), its BT.709 luma and the two colour-difference planes, their Sobel
// gradient, and the edge strength the search follows (`boundary`: the gradient's length over its 99th
// percentile, at most 1). Pure; any thread.
namespace StandardizationLassoAnalysis {

inline constexpr int defaultMaxEdge = 1024;

// Premultiplied 8-bit BGRA rows `stride` bytes apart; alpha is ignored (photos are opaque).
struct Pixels {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::size_t stride = 0;
  std::span<const std::uint8_t> bytes;
};

// None for an image without pixels, a view shorter than its rows claim, or a `maxEdge` below 2.
std::optional<StandardizationMagneticLasso::Analysis> make(const Pixels& image, int maxEdge = defaultMaxEdge);

}  // namespace StandardizationLassoAnalysis

}  // namespace kelmora
