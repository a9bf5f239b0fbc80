/*
 * Computes where the capture-time plate sits, how large its text is, which size the picture has
 * after turning and limiting, and what the text says. The font size and margin come from the
 * shorter side, and layout builds the plate from them and the measured text. Text must therefore
 * be measured at the size fontSize gives for the same picture.
 */
#include "Shared/CameraStart/CameraTimestampPlate.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kelmora::CameraTimestampPlate {

// The lower limit of 22 holds up to a shorter side of 1222; a 4000 × 3000 picture gets 54.
double fontSize(std::int64_t width, std::int64_t height) {
  return std::max(0.018 * static_cast<double>(std::min(width, height)), 22.0);
}

double margin(std::int64_t width, std::int64_t height) {
  return std::max(0.02 * static_cast<double>(std::min(width, height)), 28.0);
}

Layout layout(std::int64_t width, std::int64_t height, double textWidth, double textHeight) {
  const double size = fontSize(width, height);
  const double m = margin(width, height);
  const double ascent = fontAscent * size;
  const double descent = fontDescent * size;
  Layout l;
  l.textX = static_cast<double>(width) - std::ceil(textWidth) - m;
  l.plateX = l.textX - padX;
  l.plateY = m - padY;
  l.plateWidth = std::ceil(textWidth) + 2 * padX;
  // The face's full line height is the minimum, so a lower measured height cannot make the plate
  // cut into the letters.
  l.plateHeight = std::ceil(std::max(textHeight, ascent + descent)) + 2 * padY;
  l.baselineY = m + descent;
  return l;
}

Size uprightSize(Size stored, std::uint32_t orientation) {
  if (orientation >= 5 && orientation <= 8) return {stored.height, stored.width};
  return stored;
}

std::optional<Size> limitedSize(Size size, std::optional<std::int64_t> maxLongEdge) {
  const std::int64_t longer = std::max(size.width, size.height);
  // Past this test the longer side is at least 2, so the division below never meets zero.
  if (!maxLongEdge || *maxLongEdge <= 0 || *maxLongEdge >= longer) return std::nullopt;
  const double s = static_cast<double>(*maxLongEdge) / static_cast<double>(longer);
  const auto side = [s](std::int64_t v) {
    // A 6000 × 4000 picture limited to 2048 becomes 2048 × 1365. The minimum of 1 keeps a very
    // thin picture from losing a side.
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::round(static_cast<double>(v) * s)));
  };
  return Size{side(size.width), side(size.height)};
}

std::string formattedText(Date capturedAt, std::string_view locale, std::string_view timeZone) {
  std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale(std::string(locale).c_str())));
  if (!formatter) return {};
  if (!timeZone.empty()) {
    // The formatter takes ownership of the zone, so it must not be deleted here.
    formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
        icu::StringPiece(timeZone.data(), static_cast<int32_t>(timeZone.size())))));
  }
  icu::UnicodeString text;
  // ICU counts time in milliseconds, hence the factor of 1000.
  formatter->format(static_cast<UDate>(capturedAt.secondsSince1970() * 1000.0), text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace kelmora::CameraTimestampPlate
