#pragma once

#include <algorithm>
#include <ctime>

#include "Shared/Foundation/Date.hpp"

namespace kelmora::test {

// Seconds since the local day began; midday when the local time cannot be read.
inline double secondsIntoToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return 12 * 3600.0;
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
}

// The "now" of a fixture that dates its items up to an hour back and expects every one of them today:
// the real time, or, in the first hour of the local day, one o'clock of that day, so that nothing slips
// into yesterday when a run starts just after midnight.
inline Date fixtureToday() {
  const double intoToday = secondsIntoToday();
  return intoToday >= 3600 ? Date::now() : Date::now().addingSeconds(3600 - intoToday);
}

// The seconds between items a fixture dates one after another back from the real now: `wanted`, or
// less just after midnight, so that `count` of them still fall today (and after anything dated now
// stays the newest).
inline double stepBackWithinToday(double wanted, int count) {
  return std::min(wanted, std::max(0.0, secondsIntoToday() - 1) / (count + 1));
}

}  // namespace kelmora::test
