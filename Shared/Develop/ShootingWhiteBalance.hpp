#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace kelmora {

// The absolute white balance of a RAW photo: the file's as-shot neutral or a manual temperature and
// tint. Coding stores the values as they are; `normalized` is the form every consumer uses.
struct ShootingWhiteBalance {
  enum class Mode { asShot, manual };

  static constexpr double minTemperature = 2000;
  static constexpr double maxTemperature = 10000;
  static constexpr double minTint = -150;
  static constexpr double maxTint = 150;
  static constexpr double manualTemperature = 5500;
  static constexpr double manualTint = 0;

  Mode mode = Mode::asShot;
  std::optional<double> temperatureKelvin;
  std::optional<double> tint;

  static ShootingWhiteBalance asShot() { return {}; }
  static ShootingWhiteBalance manualDefault() { return {Mode::manual, manualTemperature, manualTint}; }
  // A manual balance with both values clamped to their ranges (non-finite values as `normalized`).
  static ShootingWhiteBalance manual(double temperatureKelvin, double tint);
  // Clamped to the range; NaN gives the manual default (5500 K, tint 0), so no non-finite value can
  // reach a stored record.
  static double clampedTemperature(double kelvin);
  static double clampedTint(double tint);

  // As shot: no values. Manual: temperature (5500 when absent) and tint (0 when absent), clamped.
  ShootingWhiteBalance normalized() const;
  // True when every present number is finite; only such a balance can be written.
  bool isFinite() const;
  bool isManual() const { return mode == Mode::manual; }

  bool operator==(const ShootingWhiteBalance&) const = default;
};

std::string_view rawValue(ShootingWhiteBalance::Mode mode);

void to_json(nlohmann::json& j, const ShootingWhiteBalance::Mode& mode);
void from_json(const nlohmann::json& j, ShootingWhiteBalance::Mode& mode);
void to_json(nlohmann::json& j, const ShootingWhiteBalance& balance);
void from_json(const nlohmann::json& j, ShootingWhiteBalance& balance);

}  // namespace kelmora
