#pragma once

#include <cmath>
#include <cstdint>

namespace kelmora::ShootingViewerSizeRules {

// The conventions every viewer size rule shares: values below 2 count as 1, fractions round to the
// nearest whole number with halves away from zero, and an RGBA bitmap costs 4 bytes a pixel.
inline std::int64_t atLeastOne(std::int64_t v) {
  return v < 2 ? 1 : v;
}
inline std::int64_t nearest(double v) {
  return static_cast<std::int64_t>(std::round(v));
}
inline std::int64_t nonNegative(std::int64_t v) {
  return v < 0 ? 0 : v;
}
inline std::int64_t rgbaBytes(std::int64_t width, std::int64_t height) {
  return nonNegative(width) * nonNegative(height) * 4;
}

}  // namespace kelmora::ShootingViewerSizeRules
