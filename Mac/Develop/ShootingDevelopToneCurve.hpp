#pragma once

#include <array>

#include "Mac/Develop/ShootingDevelopRender.hpp"

namespace kelmora {

// The develop chain's tone curve: a monotone cubic (Fritsch–Carlson) through five points with rising
// x, so a curve through rising points never dips between them (a natural spline overshoots there).
// Outside the first and last point the curve continues along its end tangents, so extended values
// keep their order. A value type; any thread.
class ShootingDevelopToneCurve {
 public:
  explicit ShootingDevelopToneCurve(const std::array<ShootingDevelopRender::Plan::Point, 5>& points);
  double value(double x) const;

 private:
  std::array<ShootingDevelopRender::Plan::Point, 5> points_;
  std::array<double, 5> tangents_{};
};

}  // namespace kelmora
