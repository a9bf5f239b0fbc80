#pragma once

#include <array>

namespace kelmora::testing {

// CIELAB (D65 white) and CIEDE2000, for tests that judge colours as a viewer would.
struct Lab {
  double l = 0, a = 0, b = 0;
};

// Of a linear sRGB value (not clamped: values above 1 give L* above 100).
Lab labOfLinear(const std::array<double, 3>& linearSRGB);
// Of an 8-bit sRGB-encoded value (0…255 each, possibly a mean).
Lab labOfEncoded8(const std::array<double, 3>& encoded);
double deltaE2000(const Lab& p, const Lab& q);
// Chroma C* and hue angle h (degrees, 0…360) of a colour.
double chroma(const Lab& c);
double hueDegrees(const Lab& c);

}  // namespace kelmora::testing
