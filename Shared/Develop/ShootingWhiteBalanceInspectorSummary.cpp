/*
 * Reduces a photo's effective white balance to a kind and two whole numbers, then writes them as
 * one line. raw and rendered choose the kind from two facts: whether the balance is inherited, and
 * whether it holds anything to show. Both limit the values before rounding, and text relies on the
 * kind to know whether the temperature is kelvin or a shift.
 */
#include "Shared/Develop/ShootingWhiteBalanceInspectorSummary.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace kelmora {

namespace {

constexpr std::string_view kSeparator = " \u00B7 ";

int roundedHalfAwayFromZero(double value) {
  // The callers pass limited values, at most 10000, so the result fits an int.
  return static_cast<int>(std::lround(value));
}

double limitedShift(double value) {
  // The finite test comes first because std::clamp would return NaN unchanged.
  return std::isfinite(value) ? std::clamp(value, -100.0, 100.0) : 0.0;
}

}  // namespace

ShootingWhiteBalanceInspectorSummary ShootingWhiteBalanceInspectorSummary::raw(
    bool inheritsShooting, const ShootingWhiteBalance& effective) {
  const auto balance = effective.normalized();
  // A normalized manual balance has both values; testing them as well guards the dereferences
  // below.
  if (!balance.isManual() || !balance.temperatureKelvin || !balance.tint) {
    return {inheritsShooting ? Kind::shooting : Kind::asShot, 0, 0};
  }
  return {inheritsShooting ? Kind::shootingManual : Kind::manual,
          roundedHalfAwayFromZero(*balance.temperatureKelvin), roundedHalfAwayFromZero(*balance.tint)};
}

ShootingWhiteBalanceInspectorSummary ShootingWhiteBalanceInspectorSummary::rendered(
    bool inheritsShooting, const ShootingRenderedWhiteBalance& effective) {
  const double temperature = limitedShift(effective.temperatureShift);
  const double tint = limitedShift(effective.tintShift);
  if (temperature == 0 && tint == 0) {
    return {inheritsShooting ? Kind::renderedShooting : Kind::renderedNeutral, 0, 0};
  }
  return {inheritsShooting ? Kind::renderedShootingShift : Kind::renderedShift,
          roundedHalfAwayFromZero(temperature), roundedHalfAwayFromZero(tint)};
}

std::string ShootingWhiteBalanceInspectorSummary::signedWhole(double value) {
  // The clamp keeps huge finite input such as 1e300 within what long long can hold, where llround
  // has a defined result.
  return fmt::format("{:+d}", std::isfinite(value) ? std::llround(std::clamp(value, -1e15, 1e15)) : 0LL);
}

std::string ShootingWhiteBalanceInspectorSummary::text(std::string_view shootingText,
                                                       std::string_view asShotText,
                                                       std::string_view manualText,
                                                       std::string_view tintLabel,
                                                       std::string_view neutralText) const {
  switch (kind) {
    case Kind::shooting:
    case Kind::renderedShooting:
      return std::string(shootingText);
    case Kind::asShot:
      return std::string(asShotText);
    case Kind::renderedNeutral:
      return std::string(neutralText);
    case Kind::shootingManual:
    case Kind::manual:
      // Kelvin is absolute and has no sign, while the tint always shows one: 5200 and -4 read
      // "5200 K" and "-4".
      return fmt::format("{}{}{} K{}{} {:+d}", kind == Kind::manual ? manualText : shootingText, kSeparator,
                         temperature, kSeparator, tintLabel, tint);
    case Kind::renderedShootingShift:
    case Kind::renderedShift:
      // A shift is relative, so it is signed and has no unit: 12 reads "+12".
      return fmt::format("{}{}{:+d}{}{} {:+d}", kind == Kind::renderedShift ? manualText : shootingText,
                         kSeparator, temperature, kSeparator, tintLabel, tint);
  }
  // Every enumerator returns above, so only a value outside the enum gets here.
  return std::string(asShotText);
}

}  // namespace kelmora
