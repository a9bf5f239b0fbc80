/*
 * Converts sRGB colours to CIELAB and measures how far apart two of them look. An encoded colour
 * is first made linear and then takes the same matrix path as a linear one, so results from both
 * entry points can be compared. The difference, chroma and hue functions work on Lab values alone
 * and share no state.
 */
#include "tests/Support/ImageIO/ColourDifference.hpp"

#include <cmath>

namespace kelmora::testing {

Lab labOfLinear(const std::array<double, 3>& linearSRGB) {
  const double x = 0.4124564 * linearSRGB[0] + 0.3575761 * linearSRGB[1] + 0.1804375 * linearSRGB[2];
  const double y = 0.2126729 * linearSRGB[0] + 0.7151522 * linearSRGB[1] + 0.0721750 * linearSRGB[2];
  const double z = 0.0193339 * linearSRGB[0] + 0.1191920 * linearSRGB[1] + 0.9503041 * linearSRGB[2];
  // The cube root is infinitely steep at zero, so a straight line replaces it for small t; both
  // pieces give 6/29 at the joint, and f(0) = 16/116 makes black come out as L* 0.
  auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  const double fx = f(x / 0.95047), fy = f(y), fz = f(z / 1.08883);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

Lab labOfEncoded8(const std::array<double, 3>& encoded) {
  std::array<double, 3> linear{};
  for (int c = 0; c < 3; ++c) {
    const double v = encoded[static_cast<std::size_t>(c)] / 255.0;
    linear[static_cast<std::size_t>(c)] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  }
  return labOfLinear(linear);
}

double deltaE2000(const Lab& p, const Lab& q) {
  const double pi = 3.14159265358979323846;
  const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b), cm = (c1 + c2) / 2;
  const double g = 0.5 * (1 - std::sqrt(std::pow(cm, 7) / (std::pow(cm, 7) + std::pow(25.0, 7))));
  const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  const double c1p = std::hypot(a1, p.b), c2p = std::hypot(a2, q.b);
  auto hue = [&](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    double h = std::atan2(b, a) * 180 / pi;
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
  const double dl = q.l - p.l, dc = c2p - c1p;
  double dh = 0;
  // Takes the short way round the circle: from 350 to 10 degrees the raw difference is -340, which
  // becomes 20.
  if (c1p * c2p != 0) dh = std::fabs(h2 - h1) <= 180 ? h2 - h1 : (h2 <= h1 ? h2 - h1 + 360 : h2 - h1 - 360);
  const double dH = 2 * std::sqrt(c1p * c2p) * std::sin(dh / 2 * pi / 180);
  const double lm = (p.l + q.l) / 2, cmp = (c1p + c2p) / 2;
  // A grey colour has hue 0 here, so if either colour is grey the plain sum is already the other
  // one's hue and must not be halved.
  double hm = h1 + h2;
  if (c1p * c2p != 0)
    hm = std::fabs(h1 - h2) <= 180 ? (h1 + h2) / 2
                                   : (h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2);
  const double t = 1 - 0.17 * std::cos((hm - 30) * pi / 180) + 0.24 * std::cos(2 * hm * pi / 180) +
                   0.32 * std::cos((3 * hm + 6) * pi / 180) - 0.20 * std::cos((4 * hm - 63) * pi / 180);
  const double sl = 1 + 0.015 * (lm - 50) * (lm - 50) / std::sqrt(20 + (lm - 50) * (lm - 50));
  const double sc = 1 + 0.045 * cmp, sh = 1 + 0.015 * cmp * t;
  const double rt = -2 * std::sqrt(std::pow(cmp, 7) / (std::pow(cmp, 7) + std::pow(25.0, 7))) *
                    std::sin(60 * std::exp(-std::pow((hm - 275) / 25, 2)) * pi / 180);
  return std::sqrt(std::pow(dl / sl, 2) + std::pow(dc / sc, 2) + std::pow(dH / sh, 2) +
                   rt * (dc / sc) * (dH / sh));
}

double chroma(const Lab& c) {
  return std::hypot(c.a, c.b);
}

double hueDegrees(const Lab& c) {
  const double h = std::atan2(c.b, c.a) * 180 / 3.14159265358979323846;
  return h < 0 ? h + 360 : h;
}

}  // namespace kelmora::testing
