/*
 * Reads a number of guide lines from text and turns a number of lines into evenly spaced positions
 * inside a frame. The count is capped at maximumLines both when parsed and again in
 * `lineFractions`, so callers may pass a raw count. Both line directions scale the same fractions.
 */
#include "Shared/Crop/ShootingCropGuideGrid.hpp"

#include <algorithm>
#include <charconv>

namespace kelmora {

namespace ShootingCropGuideGrid {

std::int64_t clampedLineCount(std::int64_t count) {
  return std::clamp<std::int64_t>(count, 0, maximumLines);
}

std::optional<std::int64_t> readLineCount(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return std::nullopt;
  // A non-blank character exists by now, so the backward search cannot fail: " 12 " has first 1
  // and last 2, a length of 2.
  text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
  // from_chars takes a minus but no plus; one sign at most.
  const bool plus = text.starts_with('+');
  if (plus) text.remove_prefix(1);
  // Without the last test "+-5" would pass, since the plus is already gone and from_chars accepts
  // the minus.
  if (text.empty() || text.front() == '+' || (plus && text.front() == '-')) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be a number that fits 64 bits: "5px" is refused, while "-3" is read and
  // then clamped to 0.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return clampedLineCount(value);
}

std::int64_t parseLineCount(std::string_view text, std::int64_t fallback) {
  // The fallback is clamped too, so the result is in range either way.
  return readLineCount(text).value_or(clampedLineCount(fallback));
}

std::vector<double> lineFractions(std::int64_t count) {
  std::vector<double> fractions;
  if (count <= 0) return fractions;
  const std::int64_t m = std::min(count, maximumLines);
  // Dividing by m + 1 keeps lines off the frame's edges: a count of 2 gives 1/3 and 2/3.
  for (std::int64_t i = 1; i <= m; ++i)
    fractions.push_back(static_cast<double>(i) / static_cast<double>(m + 1));
  return fractions;
}

std::vector<double> horizontalLineYs(const PhotoCropUnitRect& frame, std::int64_t count) {
  std::vector<double> ys = lineFractions(count);
  // Overwrites each fraction with its position: y 100 and height 300 with two lines give 200 and
  // 300.
  for (double& f : ys) f = frame.y + f * frame.height;
  return ys;
}

std::vector<double> verticalLineXs(const PhotoCropUnitRect& frame, std::int64_t count) {
  std::vector<double> xs = lineFractions(count);
  for (double& f : xs) f = frame.x + f * frame.width;
  return xs;
}

}  // namespace ShootingCropGuideGrid

}  // namespace kelmora
