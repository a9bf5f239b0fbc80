#include "Shared/Text/TimeOfDayText.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

namespace kelmora {

std::string shortTimeOfDay(Date date, std::string_view locale, std::string_view timeZone) {
  std::unique_ptr<icu::DateFormat> formatter(
      icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icu::Locale(std::string(locale).c_str())));
  if (!formatter) return {};
  if (!timeZone.empty()) {
    formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
        icu::StringPiece(timeZone.data(), static_cast<int32_t>(timeZone.size())))));
  }
  icu::UnicodeString text;
  formatter->format(static_cast<UDate>(date.secondsSince1970() * 1000.0), text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace kelmora
