#pragma once

#include <cstdint>
#include <utility>

namespace kelmora {

// The largest bitmap one presentation surface may show: a long edge, a pixel count and a byte size (4
// bytes per pixel). Every field is kept at its minimum (1, 1, 4) or above.
struct ShootingViewerPresentationBudget {
  std::int64_t maxLongEdge = 1;
  std::int64_t maxPixels = 1;
  std::int64_t maxBytes = 4;

  ShootingViewerPresentationBudget() = default;
  ShootingViewerPresentationBudget(std::int64_t maxLongEdge, std::int64_t maxPixels, std::int64_t maxBytes);

  // A square of `longEdge` (at least 1).
  static ShootingViewerPresentationBudget fromLongEdge(std::int64_t longEdge);
  // Negative sides count as 0.
  bool contains(std::int64_t width, std::int64_t height) const;
  // The largest size of the same shape within the long edge and the pixel count (bytes play no part).
  std::pair<std::int64_t, std::int64_t> clampedSize(std::int64_t width, std::int64_t height) const;

  friend bool operator==(const ShootingViewerPresentationBudget&,
                         const ShootingViewerPresentationBudget&) = default;
};

}  // namespace kelmora
