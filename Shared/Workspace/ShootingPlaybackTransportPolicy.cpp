/*
 * Formats a playback time as clock text, cutting off fractions of a second.
 */
#include "Shared/Workspace/ShootingPlaybackTransportPolicy.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kelmora {

std::string ShootingPlaybackClockFormat::text(double seconds) {
  // NaN and infinity must go before the integer conversion, which is undefined for them.
  if (!std::isfinite(seconds) || seconds <= 0) return "00:00";
  // Far beyond any clip; keeps the conversion to an integer defined.
  constexpr double kLongest = 1e12;
  const auto whole = static_cast<long long>(std::floor(std::min(seconds, kLongest)));
  const long long hours = whole / 3600;
  const long long minutes = whole / 60 % 60;
  const long long rest = whole % 60;
  char buffer[48];
  // 3599 gives "59:59" and 3600 gives "1:00:00".
  if (whole < 3600) {
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", whole / 60, rest);
  } else {
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", hours, minutes, rest);
  }
  return buffer;
}

}  // namespace kelmora
