#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <utility>

namespace kelmora {

// A relative white-balance correction of a rendered (HEIC, HEIF, JPEG) photo, in slider steps.
struct ShootingRenderedWhiteBalance {
  static constexpr double minShift = -100;
  static constexpr double maxShift = 100;
  static constexpr double referenceKelvin = 6500;
  static constexpr double kelvinPerStep = 20;
  static constexpr double tintPerStep = 1.5;

  double temperatureShift = 0;
  double tintShift = 0;

  // Both shifts clamped to -100...100; a non-finite shift becomes 0.
  ShootingRenderedWhiteBalance normalized() const;
  bool isNeutral() const { return temperatureShift == 0 && tintShift == 0; }
  bool isFinite() const;
  // (temperature, tint) the rendered image is pulled toward: 6500 K + 20 K per step, 1.5 tint per step.
  std::pair<double, double> targetNeutral() const;
  // "t|n": both clamped shifts rounded half away from zero, e.g. "12|-4".
  std::string cacheToken() const;

  bool operator==(const ShootingRenderedWhiteBalance&) const = default;
};

void to_json(nlohmann::json& j, const ShootingRenderedWhiteBalance& balance);
void from_json(const nlohmann::json& j, ShootingRenderedWhiteBalance& balance);

}  // namespace kelmora
