#pragma once

#include <algorithm>
#include <ctime>

#include "Shared/Foundation/Date.hpp"

namespace kelmora::test {

// The "now" of a fixture that dates its items up to an hour back and expects every one of them today:
// the real time, or, in the first hour of the local day, one o'clock of that day, so that nothing slips
// into yesterday when a run starts just after midnight.
inline Date fixtureToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr || local.tm_hour >= 1) return Date::now();
  local.tm_hour = 1;
  local.tm_min = 0;
  local.tm_sec = 0;
  local.tm_isdst = -1;
  return Date::fromSecondsSince1970(static_cast<double>(std::mktime(&local)));
}

// The seconds between items a fixture dates one after another back from the real now: `wanted`, or
// less just after midnight, so that `count` of them still fall today (and after anything dated now
// stays the newest).
inline double stepBackWithinToday(double wanted, int count) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return wanted;
  const double intoToday = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
  return std::min(wanted, std::max(0.0, intoToday - 1) / (count + 1));
}

}  // namespace kelmora::test
