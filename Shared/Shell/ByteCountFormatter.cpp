/*
 * Writes a byte count as a number and a unit name: string() picks the largest unit the magnitude
 * reaches, moves up one if the rounded number would read 1000, and has ICU write the result for
 * the locale. The formatters kept between calls belong to one thread each, so no lock is needed.
 */
#include "Shared/Shell/ByteCountFormatter.hpp"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace kelmora {

namespace {

struct Unit {
  const char* name;
  double bytes;
  int fractionDigits;
};

// Ascending, with terabytes last: string() leaves them out by shortening the table by one entry.
constexpr std::array<Unit, 4> kUnits{{{"KB", 1e3, 0}, {"MB", 1e6, 1}, {"GB", 1e9, 2}, {"TB", 1e12, 2}}};

// Rounds ties as UNUM_ROUND_HALFUP does, so the unit is chosen for the number that will be shown.
double roundedHalfAwayFromZero(double value, int fractionDigits) {
  const double scale = std::pow(10.0, fractionDigits);
  return std::round(value * scale) / scale;
}

std::string localizedDecimal(double value, int fractionDigits, std::string_view locale) {
  // A formatter is made ready on its first use, which costs several times what the formatting does: one
  // per locale and precision, per thread, as a list of files asks for a size per file.
  thread_local std::map<std::pair<std::string, int>, icu::number::LocalizedNumberFormatter, std::less<>>
      formatters;
  auto key = std::pair(std::string(locale), fractionDigits);
  auto known = formatters.find(key);
  if (known == formatters.end()) {
    const icu::Locale loc(key.first.c_str());
    known = formatters
                .emplace(std::move(key), icu::number::NumberFormatter::withLocale(loc)
                                             .precision(icu::number::Precision::maxFraction(fractionDigits))
                                             .roundingMode(UNUM_ROUND_HALFUP))
                .first;
  }
  UErrorCode status = U_ZERO_ERROR;
  const auto formatted = known->second.formatDouble(value, status);
  const icu::UnicodeString text = formatted.toString(status);
  if (U_FAILURE(status)) return fmt::format("{:.{}f}", value, fractionDigits);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string ByteCountFormatter::string(std::int64_t bytes, std::string_view locale) const {
  // Converted to double first, as the lowest int64 has no positive counterpart.
  const double magnitude = std::fabs(static_cast<double>(bytes));
  const std::size_t units = largest_ == LargestUnit::terabytes ? kUnits.size() : kUnits.size() - 1;
  std::size_t unit = 0;
  while (unit + 1 < units && magnitude >= kUnits[unit + 1].bytes) ++unit;
  double value = magnitude / kUnits[unit].bytes;
  // 999,999 bytes must read "1 MB", not "1,000 KB".
  while (unit + 1 < units && roundedHalfAwayFromZero(value, kUnits[unit].fractionDigits) >= 1000.0) {
    // 999,960,000 bytes are 999.96 MB, which rounds to 1000.0 at one digit, so they become 0.99996
    // GB and read "1 GB".
    ++unit;
    value = magnitude / kUnits[unit].bytes;
  }
  // 1 to 999 bytes read "1 KB", -5 reads "-1 KB", and only zero reads "0 KB".
  if (bytes != 0 && unit == 0 && value < 1.0) value = 1.0;
  const double signedValue = bytes < 0 ? -value : value;
  return localizedDecimal(signedValue, kUnits[unit].fractionDigits, locale) + " " + kUnits[unit].name;
}

}  // namespace kelmora
