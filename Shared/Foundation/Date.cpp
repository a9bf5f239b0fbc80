/*
 * Converts between seconds since 1970, held as a double, and UTC ISO-8601 text, and carries that
 * text in and out of JSON. Formatting floors to the whole second and goes through civilFromDays;
 * parsing checks the fields in parseTime and goes through daysFromCivil, the inverse. parseISO8601
 * keeps a fraction of a second while from_json drops it, so a date sent through JSON comes back in
 * whole seconds. Bad text gives no value from parseISO8601 and an exception from from_json.
 */
#include "Shared/Foundation/Date.hpp"

#include "Shared/Json/JsonCoding.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace kelmora {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March here, which puts a leap day last, where it shifts no other month.
  // 1970-01-01 becomes year 1969, era 4, year of era 369, day of year 306 and day of era 135080; 4
  // * 146097 + 135080 - 719468 is 0.
  year -= month <= 2 ? 1 : 0;
  // Division truncates toward zero, so negative years are moved down by 399 first to land in the
  // era below: -1 gives era -1 and year of era 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Inverse of daysFromCivil, with the same March-based year and the same shift for negative values.
Civil civilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  // Takes out the leap days before dividing by 365. The era's last day, 146096, gives 145999 / 365
  // = 399; without the final correction it would give 400, a year outside the era.
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Month counted from March as 0, so 10 and 11 are January and February and belong to the next
  // calendar year. Day of year 306 gives 10, which is January 1.
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

bool isLeapYear(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table unchecked.
unsigned daysInMonth(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads exactly `count` decimal digits at `pos`.
bool readDigits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
  // On failure `pos` stays where it was, but `value` may hold a partial number.
  if (pos + count > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

constexpr double kSecondsPerDay = 86400.0;
constexpr double kFormattableSeconds = 1e15;
// Years 0001...9999, the range four-digit ISO text can name.
constexpr double kEarliestEncodable = -62135596800.0;  // 0001-01-01T00:00:00Z
constexpr double kLatestEncodable = 253402300800.0;    // 10000-01-01T00:00:00Z

}  // namespace

Date Date::now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return Date(std::chrono::duration<double>(since).count());
}

Date Date::wholeSeconds() const {
  return Date(std::floor(seconds_));
}

std::string Date::iso8601String() const {
  // Far outside any calendar we write (and past what the day arithmetic below can hold).
  if (!std::isfinite(seconds_) || std::fabs(seconds_) > kFormattableSeconds) return "invalid-date";
  // Flooring, not truncating, keeps times before 1970 right: -0.5 becomes -1, which is day -1 and
  // second 86399, printed as 1969-12-31T23:59:59Z.
  const double whole = std::floor(seconds_);
  const auto days = static_cast<std::int64_t>(std::floor(whole / kSecondsPerDay));
  const auto secondOfDay = static_cast<std::int64_t>(whole - static_cast<double>(days) * kSecondsPerDay);
  const Civil civil = civilFromDays(days);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", civil.year, civil.month, civil.day,
                     secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
}

namespace {

// The fraction counts forward even before 1970: 23:59:59.5 on 1969-12-31 is -1 and 0.5.
struct ParsedTime {
  std::int64_t wholeSeconds;  // exact, with the offset applied
  double fraction;            // [0, 1)
};

std::optional<ParsedTime> parseTime(std::string_view text) {
  std::size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!readDigits(text, pos, 4, year) || !expect(text, pos, '-') || !readDigits(text, pos, 2, month) ||
      !expect(text, pos, '-') || !readDigits(text, pos, 2, day) || !expect(text, pos, 'T') ||
      !readDigits(text, pos, 2, hour) || !expect(text, pos, ':') || !readDigits(text, pos, 2, minute) ||
      !expect(text, pos, ':') || !readDigits(text, pos, 2, second)) {
    return std::nullopt;
  }
  // The month is tested before daysInMonth uses it. Second 60 and hour 24 are refused.
  if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > daysInMonth(year, month) ||
      hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  double fraction = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    double scale = 0.1;
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      fraction += (text[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == start) return std::nullopt;
    fraction = std::min(fraction, 0.999999999);  // twenty nines must not reach the next second
  }
  // A zone is required, either a capital Z or a signed offset with a colon; "+0200" and text
  // without a zone give none.
  int offsetSeconds = 0;
  if (pos < text.size() && text[pos] == 'Z') {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int sign = text[pos] == '+' ? 1 : -1;
    ++pos;
    int offsetHours = 0, offsetMinutes = 0;
    if (!readDigits(text, pos, 2, offsetHours) || !expect(text, pos, ':') ||
        !readDigits(text, pos, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59) {
      return std::nullopt;
    }
    offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // Local time minus its offset is UTC: 02:00:00+02:00 on 1970-01-01 gives 7200 - 7200 = 0.
  const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
  return ParsedTime{seconds, fraction};
}

}  // namespace

std::optional<Date> Date::parseISO8601(std::string_view text) {
  const auto parsed = parseTime(text);
  if (!parsed) return std::nullopt;
  return Date(static_cast<double>(parsed->wholeSeconds) + parsed->fraction);
}

void to_json(nlohmann::json& j, const Date& date) {
  const double seconds = date.secondsSince1970();
  // Without this test iso8601String would put "invalid-date" into the JSON.
  if (!std::isfinite(seconds)) throw JsonEncodeError(JsonErrorKind::nonFinite, "non-finite date");
  // The upper bound is excluded because year 10000 prints with five digits, which parseTime cannot
  // read back.
  if (seconds < kEarliestEncodable || seconds >= kLatestEncodable) {
    throw JsonEncodeError(JsonErrorKind::invalidValue, "date outside the years 0001 to 9999");
  }
  j = date.iso8601String();
}

void from_json(const nlohmann::json& j, Date& date) {
  if (!j.is_string()) json_detail::throwWrongKind(j, "an ISO-8601 date string");
  // The whole seconds come from the text itself: adding a fraction such as .9999999 to a double near
  // 1.7e9 could round up into the next second.
  const auto parsed = parseTime(j.get_ref<const std::string&>());
  if (!parsed) {
    throw JsonDecodeError(JsonErrorKind::invalidValue,
                          fmt::format("not an ISO-8601 date: \"{:.40}\"", j.get_ref<const std::string&>()));
  }
  // Assigned last, so a failed decode leaves `date` as it was.
  date = Date::fromSecondsSince1970(static_cast<double>(parsed->wholeSeconds));
}

}  // namespace kelmora
