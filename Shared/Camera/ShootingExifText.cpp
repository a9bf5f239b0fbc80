/*
 * Turns EXIF number texts into the labels a photographer reads. The four exposure functions send
 * their text through positive, which picks the first value and rejects what is not a finite number
 * above 0, and then add their own rounding and unit. Orientation skips that path and maps its
 * number straight to a catalog key.
 */
#include "Shared/Camera/ShootingExifText.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace kelmora::ShootingExifText {

namespace {

// The result is a view into the caller's text, so it lives only as long as that text.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<double> decimal(std::string_view text) {
  text = trimmed(text);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "50mm" stops at "m" and gives none instead of 50.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The first value of the text: a rational "n/d" or a decimal; none unless finite and above 0.
std::optional<double> positive(std::string_view text) {
  text = trimmed(text);
  // Only the part before the first space counts, so the list "100 100" is read as 100.
  if (const auto space = text.find(' '); space != std::string_view::npos) text = text.substr(0, space);
  std::optional<double> value;
  if (const auto slash = text.find('/'); slash != std::string_view::npos) {
    const auto numerator = decimal(text.substr(0, slash));
    const auto denominator = decimal(text.substr(slash + 1));
    // A zero denominator leaves the value absent; "28/10" gives 2.8.
    if (numerator && denominator && *denominator != 0) value = *numerator / *denominator;
  } else {
    value = decimal(text);
  }
  // The parser also accepts "inf" and "nan", which are turned away here together with 0 and
  // negative numbers.
  if (!value || !std::isfinite(*value) || *value <= 0) return std::nullopt;
  return value;
}

// One decimal, left out when it is 0: 2.8, 11, 24.5.
std::string oneDecimal(double value) {
  // Rounding comes before the test for a whole number: 10.96 becomes 11 and prints as "11", not
  // "11.0".
  const double rounded = std::round(value * 10) / 10;
  char buffer[32];
  if (rounded == std::round(rounded)) {
    std::snprintf(buffer, sizeof buffer, "%.0f", rounded);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.1f", rounded);
  }
  return buffer;
}

}  // namespace

std::optional<std::string> iso(std::string_view value) {
  const auto speed = positive(value);
  if (!speed) return std::nullopt;
  return "ISO " + std::to_string(std::llround(*speed));
}

// The text "10/2500" is 0.004 s, whose inverse is 250, so it reads "1/250 s"; "0.5" is past the
// limit and reads "0.5 s".
std::optional<std::string> shutter(std::string_view value) {
  const auto seconds = positive(value);
  if (!seconds) return std::nullopt;
  // Short exposures are read as fractions, as cameras show them; 1/3 s is the longest such stop, 0.4 s
  // the first written in seconds.
  if (*seconds < 0.4) return "1/" + std::to_string(std::llround(1 / *seconds)) + " s";
  return oneDecimal(*seconds) + " s";
}

std::optional<std::string> aperture(std::string_view value) {
  const auto number = positive(value);
  if (!number) return std::nullopt;
  return "f/" + oneDecimal(*number);
}

std::optional<std::string> focalLength(std::string_view value) {
  const auto millimetres = positive(value);
  if (!millimetres) return std::nullopt;
  return oneDecimal(*millimetres) + " mm";
}

std::optional<std::string> orientationKey(int orientation) {
  if (orientation < 1 || orientation > 8) return std::nullopt;
  return "shooting.inspector.file.orientation." + std::to_string(orientation);
}

}  // namespace kelmora::ShootingExifText
