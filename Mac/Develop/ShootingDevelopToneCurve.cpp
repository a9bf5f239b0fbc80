/*
 * Limits the five tangents once at construction, so an evaluation only has to find its segment and
 * blend that segment's end points and tangents with the cubic Hermite polynomials.
 */
#include "Mac/Develop/ShootingDevelopToneCurve.hpp"

#include <cmath>

namespace kelmora {

ShootingDevelopToneCurve::ShootingDevelopToneCurve(
    const std::array<ShootingDevelopRender::Plan::Point, 5>& points)
    : points_(points) {
  std::array<double, 4> secants{};
  for (std::size_t i = 0; i < 4; ++i) {
    const double dx = points_[i + 1].x - points_[i].x;
    secants[i] = dx > 0 ? (points_[i + 1].y - points_[i].y) / dx : 0.0;
  }
  tangents_[0] = secants[0];
  tangents_[4] = secants[3];
  for (std::size_t i = 1; i < 4; ++i) {
    // At a peak, a dip or beside a flat segment the tangent is level, so the curve turns at the
    // point itself.
    tangents_[i] = secants[i - 1] * secants[i] <= 0 ? 0.0 : (secants[i - 1] + secants[i]) / 2;
  }
  // Fritsch–Carlson: limit the tangents where they would let the segment overshoot.
  for (std::size_t i = 0; i < 4; ++i) {
    if (secants[i] == 0) {
      tangents_[i] = tangents_[i + 1] = 0;
      continue;
    }
    const double a = tangents_[i] / secants[i];
    const double b = tangents_[i + 1] / secants[i];
    const double h = std::hypot(a, b);
    if (h > 3) {
      // With first secants 0.25 and 2, segment 0 has a = 1, b = 4.5 and h ≈ 4.61, so its tangents
      // shrink to about 0.16 and 0.73.
      tangents_[i] = 3 / h * a * secants[i];
      tangents_[i + 1] = 3 / h * b * secants[i];
    }
  }
}

double ShootingDevelopToneCurve::value(double x) const {
  if (x <= points_[0].x) return points_[0].y + tangents_[0] * (x - points_[0].x);
  if (x >= points_[4].x) return points_[4].y + tangents_[4] * (x - points_[4].x);
  std::size_t i = 0;
  while (i < 3 && x > points_[i + 1].x) ++i;
  // x is past points_[i].x here, so h stays above 0 even where two points share an x.
  const double h = points_[i + 1].x - points_[i].x;
  const double t = (x - points_[i].x) / h;
  const double t2 = t * t, t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * points_[i].y + (t3 - 2 * t2 + t) * h * tangents_[i] +
         (-2 * t3 + 3 * t2) * points_[i + 1].y + (t3 - t2) * h * tangents_[i + 1];
}

}  // namespace kelmora
