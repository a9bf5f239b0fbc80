#pragma once
// The output size of a conversion: fits both bounds, keeps the aspect ratio, never enlarges.

#include <cstdint>
#include <optional>

namespace kelmora {

namespace ImageConvertScaling {

struct Size {
  std::int64_t width = 1;
  std::int64_t height = 1;
  bool operator==(const Size&) const = default;
};

// Sides below 1 count as 1; a bound absent or below 1 is ignored; each side is rounded half away from zero
// and at least 1. allowUpscale never yields a factor above 1 (every caller passes false). The products
// are clamped into the 64-bit range before the integer conversion, so no input can overflow.
Size targetSize(std::int64_t sourceWidth, std::int64_t sourceHeight, std::optional<std::int64_t> maxWidth,
                std::optional<std::int64_t> maxHeight, bool allowUpscale);

// Rounds half away from zero and clamps into [lo, hi]; NaN gives lo. Used wherever a double becomes a
// byte count or a pixel size.
std::int64_t clampedRound(double value, std::int64_t lo, std::int64_t hi);

}  // namespace ImageConvertScaling

}  // namespace kelmora
