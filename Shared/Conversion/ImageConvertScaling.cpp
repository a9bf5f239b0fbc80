/*
 * Computes output pixel sizes by reducing both bounds to one common scale factor, then rounding
 * each side through the shared clamping helper.
 */
#include "Shared/Conversion/ImageConvertScaling.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelmora::ImageConvertScaling {

std::int64_t clampedRound(double value, std::int64_t lo, std::int64_t hi) {
  if (std::isnan(value)) return lo;
  double r = std::round(value);
  // The range is tested while the value is still a double, because casting an out-of-range double
  // to an integer is undefined.
  if (r <= static_cast<double>(lo)) return lo;
  if (r >= static_cast<double>(hi)) return hi;
  return static_cast<std::int64_t>(r);
}

Size targetSize(std::int64_t sourceWidth, std::int64_t sourceHeight, std::optional<std::int64_t> maxWidth,
                std::optional<std::int64_t> maxHeight, bool /*allowUpscale*/) {
  const double w = static_cast<double>(std::max<std::int64_t>(sourceWidth, 1));
  const double h = static_cast<double>(std::max<std::int64_t>(sourceHeight, 1));
  double s = 1.0;
  if (maxWidth && *maxWidth >= 1) s = std::min(static_cast<double>(*maxWidth) / w, 1.0);
  // The tighter bound wins: 4000x3000 within 1600x1600 gives 0.4 from the width and about 0.533
  // from the height, so 0.4 stays and the result is 1600x1200.
  if (maxHeight && *maxHeight >= 1) {
    double sh = static_cast<double>(*maxHeight) / h;
    if (sh < s) s = sh;
  }
  // Enlargement is never done: the factor stays at most 1 whatever allowUpscale says.
  s = std::min(s, 1.0);
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  return Size{clampedRound(s * w, 1, kMax), clampedRound(s * h, 1, kMax)};
}

}  // namespace kelmora::ImageConvertScaling
