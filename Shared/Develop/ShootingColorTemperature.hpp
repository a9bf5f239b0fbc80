#pragma once

#include <array>
#include <optional>

namespace kelmora {

// Kelvin and tint as the DNG convention defines them: a correlated colour temperature on Robertson's
// isotemperature lines in CIE 1960 uv, and a tint that moves along the line's normal (one tint unit =
// 1/3000 uv; positive = a greener light, so the corrected picture turns magenta). The RAW white balance turns
// a (temperature, tint) into the camera's neutral through the file's colour matrices, and the camera's
// as-shot neutral back into a (temperature, tint); rendered photos' shifts use the same white points. Pure;
// any thread.
namespace ShootingColorTemperature {

inline constexpr double minKelvin = 2000;
inline constexpr double maxKelvin = 10000;
inline constexpr double minTint = -150;
inline constexpr double maxTint = 150;

struct Chromaticity {
  double x = 0;
  double y = 0;
};

struct TemperatureTint {
  double temperature = 0;
  double tint = 0;
};

// The white point of a temperature (1,000 K upwards; lower values are taken as 1,000 K) and tint.
Chromaticity chromaticity(double kelvin, double tint);
// The inverse: the temperature and tint of a white point; nothing for a point off the diagram
// (y ≤ 0 or a non-finite value).
std::optional<TemperatureTint> temperatureTint(Chromaticity white);

// A camera's colour: XYZ → camera matrices (row-major) measured under two illuminants. A profile with
// one matrix gives it twice.
struct CameraProfile {
  std::array<double, 9> colorMatrix1{};
  std::array<double, 9> colorMatrix2{};
  double illuminant1Kelvin = 2856;  // standard illuminant A
  double illuminant2Kelvin = 6504;  // D65
};

// The XYZ → camera matrix for a white of this temperature: the two matrices mixed by inverse
// temperature, clamped to the two illuminants.
std::array<double, 9> colorMatrixFor(const CameraProfile& profile, double kelvin);
// The camera's raw response to the white point of (temperature, tint), scaled so its largest
// component is 1. Nothing when the profile maps the white to a non-positive channel.
std::optional<std::array<double, 3>> cameraNeutral(const CameraProfile& profile, double kelvin, double tint);
// The temperature and tint whose camera neutral is `neutral` (found by iterating white point and
// matrix until they agree); nothing for a neutral with a non-positive or non-finite channel or a
// singular matrix.
std::optional<TemperatureTint> temperatureTint(const CameraProfile& profile,
                                               const std::array<double, 3>& neutral);

}  // namespace ShootingColorTemperature

}  // namespace kelmora
