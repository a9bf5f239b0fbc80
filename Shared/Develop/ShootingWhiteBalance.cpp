/*
 * Brings a white balance into one of two forms: as shot without numbers, or manual with both
 * numbers in range. normalized relies on manual, and manual on the two clamp functions, so the
 * limits and the NaN rule are applied in one helper. The JSON functions bypass all this and copy
 * the fields unchanged, so code that reads a balance has to call normalized itself.
 */
#include "Shared/Develop/ShootingWhiteBalance.hpp"

#include "Shared/Json/JsonCoding.hpp"

#include <algorithm>
#include <cmath>

namespace kelmora {

namespace {
constexpr EnumName<ShootingWhiteBalance::Mode> kModeNames[] = {
    {ShootingWhiteBalance::Mode::asShot, "asShot"}, {ShootingWhiteBalance::Mode::manual, "manual"}};

// NaN would pass std::clamp unchanged and make the shooting unsaveable, so it takes the default.
double clampOrDefault(double value, double lower, double upper, double fallback) {
  if (std::isnan(value)) return fallback;
  return std::clamp(value, lower, upper);
}

bool finiteOrAbsent(const std::optional<double>& value) {
  // An absent value passes, so an as-shot balance without numbers counts as finite.
  return !value || std::isfinite(*value);
}
}  // namespace

std::string_view rawValue(ShootingWhiteBalance::Mode mode) {
  return enumName(kModeNames, mode).value_or("");
}

ShootingWhiteBalance ShootingWhiteBalance::manual(double temperatureKelvin, double tint) {
  return {Mode::manual, clampedTemperature(temperatureKelvin), clampedTint(tint)};
}

double ShootingWhiteBalance::clampedTemperature(double kelvin) {
  return clampOrDefault(kelvin, minTemperature, maxTemperature, manualTemperature);
}

double ShootingWhiteBalance::clampedTint(double value) {
  return clampOrDefault(value, minTint, maxTint, manualTint);
}

ShootingWhiteBalance ShootingWhiteBalance::normalized() const {
  // Numbers left in an as-shot balance are dropped, so any two of them compare equal once
  // normalized.
  if (mode == Mode::asShot) return asShot();
  // Each value falls back alone: 12000 K without a tint becomes 10000 K and tint 0.
  return manual(temperatureKelvin.value_or(manualTemperature), tint.value_or(manualTint));
}

bool ShootingWhiteBalance::isFinite() const {
  return finiteOrAbsent(temperatureKelvin) && finiteOrAbsent(tint);
}

KELMORA_JSON_ENUM(ShootingWhiteBalance::Mode, kModeNames)

void to_json(nlohmann::json& j, const ShootingWhiteBalance& b) {
  JsonObjectWriter w(j);
  w.field("mode", b.mode);
  w.optional("temperatureKelvin", b.temperatureKelvin);
  w.optional("tint", b.tint);
}

void from_json(const nlohmann::json& j, ShootingWhiteBalance& b) {
  JsonObjectReader r(j);
  r.required("mode", b.mode);
  r.optional("temperatureKelvin", b.temperatureKelvin);
  r.optional("tint", b.tint);
}

}  // namespace kelmora
