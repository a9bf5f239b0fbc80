#pragma once

#include <nlohmann/json_fwd.hpp>

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// A point in time as seconds since 1970-01-01T00:00:00Z, held as a double (sub-second precision,
// no time zone). Default construction gives 1970-01-01T00:00:00Z. A value type; copy freely.
class Date {
 public:
  // Seconds from 1970-01-01 to the reference date 2001-01-01T00:00:00Z.
  static constexpr double kReferenceDateSince1970 = 978307200.0;

  constexpr Date() = default;

  // The current wall-clock time.
  static Date now();
  // 0001-01-01T00:00:00Z: earlier than any real date, the start value of dates not known yet.
  static constexpr Date distantPast() { return Date(-62135596800.0); }
  static constexpr Date fromSecondsSince1970(double seconds) { return Date(seconds); }
  static constexpr Date fromSecondsSinceReferenceDate(double seconds) {
    return Date(seconds + kReferenceDateSince1970);
  }

  constexpr double secondsSince1970() const { return seconds_; }
  constexpr double secondsSinceReferenceDate() const { return seconds_ - kReferenceDateSince1970; }

  constexpr Date addingSeconds(double seconds) const { return Date(seconds_ + seconds); }
  // Positive when this date is later than `other`.
  constexpr double secondsSince(Date other) const { return seconds_ - other.seconds_; }

  // The same date with its fraction of a second dropped (rounded towards the past).
  Date wholeSeconds() const;

  // "2024-05-17T08:09:10Z": UTC, whole seconds (the fraction is dropped, towards the past).
  std::string iso8601String() const;

  // Accepts "YYYY-MM-DDTHH:MM:SS", an optional fraction ".f…", then "Z" or an offset "+hh:mm" / "-hh:mm".
  // Fields are range-checked (no 31 February, no second 60). Nullopt for anything else.
  static std::optional<Date> parseISO8601(std::string_view text);

  friend constexpr bool operator==(const Date&, const Date&) = default;
  friend constexpr std::partial_ordering operator<=>(const Date&, const Date&) = default;

 private:
  constexpr explicit Date(double seconds) : seconds_(seconds) {}
  double seconds_ = 0;
};

// JSON form: the ISO-8601 text of iso8601String(). Decoding accepts what parseISO8601 accepts and drops
// the fraction of a second, so a decode-encode round trip is stable. Encoding fails with nonFinite for
// a non-finite date and invalidValue outside the years 0001…9999.
void to_json(nlohmann::json& j, const Date& date);
void from_json(const nlohmann::json& j, Date& date);

}  // namespace kelmora
