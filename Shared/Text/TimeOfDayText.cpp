/*
 * Formats dates and times with ICU for a given locale and time zone. The two kinds of text cache
 * different things: shortTimeOfDay keeps whole formatters per thread, while abbreviatedDate builds
 * a formatter on each call and reuses only the pattern string. That pattern comes from
 * abbreviatedDatePattern, whose cache is shared by all threads behind a mutex.
 */
#include "Shared/Text/TimeOfDayText.hpp"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <map>
#include <memory>
#include <mutex>

namespace kelmora {

std::string shortTimeOfDay(Date date, std::string_view locale, std::string_view timeZone) {
  // Making the formatter costs ten times what formatting with it does, and a row of received files asks
  // for one time per file: one formatter per locale and zone, per thread (a formatter is not to be shared
  // between threads).
  thread_local std::map<std::string, std::unique_ptr<icu::DateFormat>, std::less<>> formatters;
  // The line break keeps locale and zone apart in the key, so two different pairs do not run
  // together into one.
  std::string key = std::string(locale) + '\n' + std::string(timeZone);
  auto known = formatters.find(key);
  if (known == formatters.end()) {
    std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createTimeInstance(
        icu::DateFormat::kShort, icu::Locale(std::string(locale).c_str())));
    // Nothing is cached on this path, so the next call tries again.
    if (!formatter) return {};
    if (!timeZone.empty()) {
      // The formatter takes ownership of the new zone. ICU answers an unknown id with a zone that
      // behaves as GMT, not with null.
      formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
          icu::StringPiece(timeZone.data(), static_cast<int32_t>(timeZone.size())))));
    }
    known = formatters.emplace(std::move(key), std::move(formatter)).first;
  }
  icu::UnicodeString text;
  // UDate counts milliseconds, so 1.5 seconds becomes 1500.
  known->second->format(static_cast<UDate>(date.secondsSince1970() * 1000.0), text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string abbreviatedDatePattern(std::string_view locale) {
  static std::mutex lock;
  static std::map<std::string, std::string, std::less<>> known;
  // The lock is held while the pattern is worked out, so threads asking for a new locale together
  // wait and then find the stored result.
  std::lock_guard guard(lock);
  if (const auto it = known.find(locale); it != known.end()) return it->second;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(icu::Locale(std::string(locale).c_str()), status));
  // This pattern stays if ICU fails at either step, and it is cached like any other, so the
  // failure is not retried.
  std::string pattern = "MMM d, y";
  if (U_SUCCESS(status) && generator) {
    // The skeleton only names the wanted fields; the generator chooses their order and punctuation
    // for the locale.
    const icu::UnicodeString best = generator->getBestPattern(icu::UnicodeString("yMMMd"), status);
    if (U_SUCCESS(status)) {
      pattern.clear();
      best.toUTF8String(pattern);
    }
  }
  known.emplace(std::string(locale), pattern);
  return pattern;
}

std::string abbreviatedDate(Date date, std::string_view locale, std::string_view timeZone) {
  UErrorCode status = U_ZERO_ERROR;
  // The pattern fixes the layout, while the locale passed beside it supplies the month names.
  icu::SimpleDateFormat formatter(icu::UnicodeString::fromUTF8(abbreviatedDatePattern(locale)),
                                  icu::Locale(std::string(locale).c_str()), status);
  if (U_FAILURE(status)) return {};
  if (!timeZone.empty()) {
    formatter.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
        icu::StringPiece(timeZone.data(), static_cast<int32_t>(timeZone.size())))));
  }
  icu::UnicodeString text;
  formatter.format(static_cast<UDate>(date.secondsSince1970() * 1000.0), text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace kelmora
