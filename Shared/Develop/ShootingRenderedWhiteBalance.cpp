/*
 * Turns two slider shifts into what a render and a cache key need: a target neutral and a short
 * text. Both go through normalized first, so a shift beyond the range gives the same result as the
 * limit itself. The JSON functions skip that step and carry the numbers as stored.
 */
#include "Shared/Develop/ShootingRenderedWhiteBalance.hpp"

#include "Shared/Json/JsonCoding.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace kelmora {

namespace {
double clampShift(double value) {
  // std::clamp would hand NaN back, since every comparison with it is false.
  if (std::isnan(value)) return 0;
  return std::clamp(value, ShootingRenderedWhiteBalance::minShift, ShootingRenderedWhiteBalance::maxShift);
}
}  // namespace

ShootingRenderedWhiteBalance ShootingRenderedWhiteBalance::normalized() const {
  return {clampShift(temperatureShift), clampShift(tintShift)};
}

bool ShootingRenderedWhiteBalance::isFinite() const {
  return std::isfinite(temperatureShift) && std::isfinite(tintShift);
}

std::pair<double, double> ShootingRenderedWhiteBalance::targetNeutral() const {
  const auto n = normalized();
  // Shifts of 10 and -4 give 6700 K and a tint of -6.
  return {n.temperatureShift * kelvinPerStep + referenceKelvin, n.tintShift * tintPerStep};
}

std::string ShootingRenderedWhiteBalance::cacheToken() const {
  const auto n = normalized();
  // The integer cast drops the sign of a rounded -0.4, so it prints as 0 and shares the token of a
  // zero shift.
  return fmt::format("{}|{}", static_cast<long long>(std::round(n.temperatureShift)),
                     static_cast<long long>(std::round(n.tintShift)));
}

void to_json(nlohmann::json& j, const ShootingRenderedWhiteBalance& b) {
  JsonObjectWriter w(j);
  w.field("temperatureShift", b.temperatureShift);
  w.field("tintShift", b.tintShift);
}

void from_json(const nlohmann::json& j, ShootingRenderedWhiteBalance& b) {
  JsonObjectReader r(j);
  r.required("temperatureShift", b.temperatureShift);
  r.required("tintShift", b.tintShift);
}

}  // namespace kelmora
