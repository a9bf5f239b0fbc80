#include "Shared/Shell/ByteCountFormatter.hpp"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <array>
#include <cmath>

#include <fmt/format.h>

namespace kelmora {

namespace {

struct Unit {
  const char* name;
  double bytes;
  int fractionDigits;
};

constexpr std::array<Unit, 4> kUnits{{{"KB", 1e3, 0}, {"MB", 1e6, 1}, {"GB", 1e9, 2}, {"TB", 1e12, 2}}};

double roundedHalfAwayFromZero(double value, int fractionDigits) {
  const double scale = std::pow(10.0, fractionDigits);
  return std::round(value * scale) / scale;
}

std::string localizedDecimal(double value, int fractionDigits, std::string_view locale) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale loc(std::string(locale).c_str());
  const auto formatted = icu::number::NumberFormatter::withLocale(loc)
                             .precision(icu::number::Precision::maxFraction(fractionDigits))
                             .roundingMode(UNUM_ROUND_HALFUP)
                             .formatDouble(value, status);
  const icu::UnicodeString text = formatted.toString(status);
  if (U_FAILURE(status)) return fmt::format("{:.{}f}", value, fractionDigits);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string ByteCountFormatter::string(std::int64_t bytes, std::string_view locale) const {
  const double magnitude = std::fabs(static_cast<double>(bytes));
  const std::size_t units = largest_ == LargestUnit::terabytes ? kUnits.size() : kUnits.size() - 1;
  std::size_t unit = 0;
  while (unit + 1 < units && magnitude >= kUnits[unit + 1].bytes) ++unit;
  double value = magnitude / kUnits[unit].bytes;
  // 999,999 bytes must read "1 MB", not "1,000 KB".
  while (unit + 1 < units && roundedHalfAwayFromZero(value, kUnits[unit].fractionDigits) >= 1000.0) {
    ++unit;
    value = magnitude / kUnits[unit].bytes;
  }
  if (bytes != 0 && unit == 0 && value < 1.0) value = 1.0;
  const double signedValue = bytes < 0 ? -value : value;
  return localizedDecimal(signedValue, kUnits[unit].fractionDigits, locale) + " " + kUnits[unit].name;
}

}  // namespace kelmora
