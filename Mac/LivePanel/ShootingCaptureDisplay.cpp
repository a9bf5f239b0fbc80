/*
 * Turns a capture date into text through ICU; a formatter is built for each call, so none is
 * shared between threads, and a missing date never reaches it because caption answers with the
 * catalogue's text first.
 */
#include "Mac/LivePanel/ShootingCaptureDisplay.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

#include "Mac/Foundation/L.hpp"

namespace kelmora::ShootingCaptureDisplay {

std::string formatCaptureDateTime(Date date, std::string_view locale, std::string_view timeZone) {
  std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kShort, icu::DateFormat::kMedium, icu::Locale(std::string(locale).c_str())));
  // Without a formatter the result is an empty string, not an error.
  if (!formatter) return {};
  // ICU keeps the zone it read at its first use; asking the host each time follows a change made since.
  formatter->adoptTimeZone(timeZone.empty()
                               ? icu::TimeZone::detectHostTimeZone()
                               : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                     timeZone.data(), static_cast<int32_t>(timeZone.size())))));
  icu::UnicodeString text;
  // ICU counts time in milliseconds since 1970, so 1.5 seconds become 1500.0.
  formatter->format(static_cast<UDate>(date.secondsSince1970() * 1000.0), text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string caption(const std::optional<Date>& captureDate) {
  if (!captureDate) return L::text("shooting.inspector.file.capturedUnknown");
  return formatCaptureDateTime(*captureDate, L::locale());
}

}  // namespace kelmora::ShootingCaptureDisplay
