/*
 * Parses a timestamp strictly into UTC seconds and a zone offset, then formats both again as a
 * clock time. displayLine() runs the two steps, and buildLine() puts a fixed word in place of a
 * missing or unreadable stamp. rawValue() checks only that the dictionary holds a non-empty text,
 * so a malformed stamp passes it and is turned down in displayLine().
 */
#include "Shared/Shell/KelmoraBuildStamp.hpp"

#include <unicode/timezone.h>

#include <chrono>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace kelmora::KelmoraBuildStamp {

namespace {

constexpr std::int64_t kLargestZoneOffsetSeconds = 18 * 3600;

// The offset is already taken off `utcSeconds`; adding `offsetSeconds` gives back the clock time
// as written.
struct Parsed {
  std::int64_t utcSeconds = 0;
  std::int64_t offsetSeconds = 0;
};

// Accepts ASCII digits alone, so a sign or a space inside a field fails, as does a field that runs
// past the end of the text.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// "YYYY-MM-DDTHH:MM:SS" then "Z", "+HH:MM" or "+HHMM" (or "-"), nothing else.
std::optional<Parsed> parseInternetDateTime(std::string_view raw) {
  // 19 characters of date and time and at least one of zone; the fixed positions read below rely
  // on this length.
  if (raw.size() < 20) return std::nullopt;
  if (raw[4] != '-' || raw[7] != '-' || raw[10] != 'T' || raw[13] != ':' || raw[16] != ':')
    return std::nullopt;
  const auto year = digits(raw, 0, 4), month = digits(raw, 5, 2), day = digits(raw, 8, 2);
  const auto hour = digits(raw, 11, 2), minute = digits(raw, 14, 2), second = digits(raw, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // A leap second written as 60 is turned down too.
  if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(*year),
                                         std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // The digits alone would let month 13 or 30 February through.
  if (!date.ok()) return std::nullopt;

  const std::string_view zone = raw.substr(19);
  std::int64_t offset = 0;
  if (zone == "Z") {
    offset = 0;
  } else if ((zone.size() == 6 && zone[3] == ':') || zone.size() == 5) {
    if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
    const auto zoneHours = digits(zone, 1, 2);
    // The minutes start at 4 in "+02:00" and at 3 in "+0200". A five-character "+02:0" fails here,
    // because its colon is no digit.
    const auto zoneMinutes = digits(zone, zone.size() == 6 ? 4 : 3, 2);
    if (!zoneHours || !zoneMinutes || *zoneHours > 23 || *zoneMinutes > 59) return std::nullopt;
    offset = *zoneHours * 3600 + *zoneMinutes * 60;
    if (zone[0] == '-') offset = -offset;
  } else {
    return std::nullopt;
  }
  const auto days = std::chrono::sys_days(date).time_since_epoch().count();
  Parsed parsed;
  // 11:05:00 at +02:00 is second 39900 of the day; less 7200 that is 32700, or 09:05:00 UTC.
  parsed.utcSeconds =
      static_cast<std::int64_t>(days) * 86400 + *hour * 3600 + *minute * 60 + *second - offset;
  parsed.offsetSeconds = offset;
  return parsed;
}

std::int64_t systemOffsetSeconds(std::int64_t utcSeconds) {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  // `false` says the time given is UTC, not local. ICU takes and returns milliseconds, and the
  // daylight saving part comes separately, so both parts are added before the division.
  zone->getOffset(static_cast<UDate>(utcSeconds) * 1000.0, false, raw, dst, status);
  if (U_FAILURE(status)) return 0;
  return (static_cast<std::int64_t>(raw) + dst) / 1000;
}

}  // namespace

std::optional<std::string> rawValue(const nlohmann::json& infoDictionary) {
  if (!infoDictionary.is_object()) return std::nullopt;
  const auto it = infoDictionary.find(std::string(infoKey));
  if (it == infoDictionary.end() || !it->is_string()) return std::nullopt;
  std::string value = it->get<std::string>();
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<std::string> displayLine(std::string_view raw) {
  const auto parsed = parseInternetDateTime(raw);
  if (!parsed) return std::nullopt;
  // The parser lets offsets up to 23:59 through, so "+19:00" gets here: its instant is kept, but
  // it is shown with the offset the system zone has at that instant.
  const std::int64_t offset = (parsed->offsetSeconds > kLargestZoneOffsetSeconds ||
                               parsed->offsetSeconds < -kLargestZoneOffsetSeconds)
                                  ? systemOffsetSeconds(parsed->utcSeconds)
                                  : parsed->offsetSeconds;
  const std::int64_t local = parsed->utcSeconds + offset;
  std::int64_t days = local / 86400;
  std::int64_t secondsOfDay = local % 86400;
  // Division truncates toward zero, so times before 1970 leave a negative remainder: -1 gives day
  // 0 and second -1, corrected to day -1 and second 86399, which is 23:59:59.
  if (secondsOfDay < 0) {
    secondsOfDay += 86400;
    --days;
  }
  const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(days))};
  return fmt::format("{:02}.{:02}.{:04} \u00B7 {:02}:{:02}:{:02}", static_cast<unsigned>(date.day()),
                     static_cast<unsigned>(date.month()), static_cast<int>(date.year()), secondsOfDay / 3600,
                     secondsOfDay / 60 % 60, secondsOfDay % 60);
}

std::string buildLine(std::optional<std::string_view> raw) {
  const auto line = raw ? displayLine(*raw) : std::nullopt;
  return "Build: " + line.value_or("Unbekannt");
}

std::string aboutVersionValue(std::string_view marketingVersion, std::string_view buildNumber,
                              std::optional<std::string_view>) {
  return fmt::format("{} ({})", marketingVersion, buildNumber);
}

}  // namespace kelmora::KelmoraBuildStamp
