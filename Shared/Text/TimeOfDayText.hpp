#pragma once

#include <string>
#include <string_view>

#include "Shared/Foundation/Date.hpp"

namespace kelmora {

// The time of day of `date` in the short style of `locale` (an ICU name): "14:05" in de_DE,
// "2:05 PM" in en_US. `timeZone` is an IANA zone id; empty means the user's zone (TZ or the system
// setting). Any thread.
std::string shortTimeOfDay(Date date, std::string_view locale, std::string_view timeZone = {});

// The ICU pattern of a date with an abbreviated month and no time in `locale`: "MMM d, y" in en_US,
// "d. MMM y" in de_DE. Remembered per locale. Any thread.
std::string abbreviatedDatePattern(std::string_view locale);

// `date` in that pattern ("Dec 31, 2025", "31. Dez. 2025"); `timeZone` as for shortTimeOfDay.
std::string abbreviatedDate(Date date, std::string_view locale, std::string_view timeZone = {});

}  // namespace kelmora
