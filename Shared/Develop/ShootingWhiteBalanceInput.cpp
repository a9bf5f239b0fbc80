/*
 * Reads typed white-balance numbers and picks the starting values for a manual balance. parse
 * works on a copy of the text in a fixed order: unit and degree signs go first, then dashes become
 * ASCII, then grouping marks go, and only then does normalizeSeparators decide what dots and
 * commas mean. The result must be plain enough for std::from_chars to consume it to the last
 * character. ShootingManualSeed is separate and works on numbers alone, taking the first usable
 * pair.
 */
#include "Shared/Develop/ShootingWhiteBalanceInput.hpp"

#include "Shared/Develop/ShootingWhiteBalance.hpp"
#include "Shared/Text/UnicodeText.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace kelmora {

namespace {

// A pair counts only when both halves are present, so a temperature from one source is never mixed
// with a tint from another.
std::optional<std::pair<double, double>> complete(std::optional<double> a, std::optional<double> b) {
  if (a && b) return std::pair{*a, *b};
  return std::nullopt;
}

// Replaces every occurrence of `needle` (built anew: in-place replace trips a GCC 12 false warning).
void replaceAll(std::string& text, std::string_view needle, std::string_view with) {
  // An empty needle would be found at start again and again without moving it, and the loop would
  // not end.
  if (needle.empty()) return;
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, start)) {
    out.append(text, start, pos - start);
    out.append(with);
    start = pos + needle.size();
  }
  out.append(text, start, std::string::npos);
  text = std::move(out);
}

void removeAll(std::string& text, std::string_view needle) {
  replaceAll(text, needle, "");
}

// Removes every occurrence of `unit`, ignoring letter case (compared on case-folded text).
void removeIgnoringCase(std::string& text, std::string_view unit) {
  const std::string foldedUnit = caseFolded(unit);
  if (foldedUnit.empty()) return;
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    bool matched = false;
    // Try every candidate length in bytes that could fold to the unit (the unit's own length, and
    // up to twice it for letters whose folded form differs in size).
    for (std::size_t len = 1; len <= unit.size() * 2 && i + len <= text.size(); ++len) {
      // Lengths are tried from short to long, so the shortest match is cut out and the scan goes
      // on right behind it.
      if (caseFolded(std::string_view(text).substr(i, len)) == foldedUnit) {
        i += len;
        matched = true;
        break;
      }
    }
    if (!matched) out.push_back(text[i++]);
  }
  text = std::move(out);
}

bool allDigits(std::string_view piece) {
  return !piece.empty() &&
         std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Empty pieces are kept: "5," gives "5" and "", which lets isGroupedNumber turn down a trailing
// separator.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const auto pos = text.find(separator, start);
    pieces.push_back(
        text.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
    if (pos == std::string_view::npos) break;
    start = pos + 1;
  }
  return pieces;
}

// True for one to three leading digits, with an optional minus, followed by groups of exactly
// three: "5.500" and "-1.234.567" pass, "5.50" and "5500.000" do not.
bool isGroupedNumber(std::string_view text, char separator) {
  const auto pieces = split(text, separator);
  if (pieces.size() < 2) return false;
  auto first = pieces.front();
  if (first.empty()) return false;
  if (first.front() == '-') first.remove_prefix(1);
  if (first.empty() || first.size() > 3 || !allDigits(first)) return false;
  return std::all_of(pieces.begin() + 1, pieces.end(),
                     [](std::string_view p) { return p.size() == 3 && allDigits(p); });
}

void normalizeSeparators(std::string& text) {
  const auto lastDot = text.rfind('.');
  const auto lastComma = text.rfind(',');
  const bool hasDot = lastDot != std::string::npos;
  const bool hasComma = lastComma != std::string::npos;
  // With both marks present the later one is the decimal mark: "5.500,5" and "5,500.5" both become
  // 5500.5.
  if (hasDot && hasComma) {
    if (lastComma > lastDot) {
      removeAll(text, ".");
      std::replace(text.begin(), text.end(), ',', '.');
    } else {
      removeAll(text, ",");
    }
  } else if (hasDot) {
    // A dot that does not group is already the decimal mark from_chars expects, so the text stays
    // as it is.
    if (isGroupedNumber(text, '.')) removeAll(text, ".");
  } else if (hasComma) {
    if (isGroupedNumber(text, ',')) {
      removeAll(text, ",");
    } else {
      // "5,5" becomes 5.5. "5,5,5" becomes "5.5.5", where from_chars stops early and parse gives
      // none.
      std::replace(text.begin(), text.end(), ',', '.');
    }
  }
}

}  // namespace

std::pair<double, double> ShootingManualSeed::values(
    std::optional<double> currentTemperature, std::optional<double> currentTint,
    std::optional<double> shootingTemperature, std::optional<double> shootingTint,
    std::optional<double> lastTemperature, std::optional<double> lastTint,
    std::optional<double> fileTemperature, std::optional<double> fileTint) {
  auto pair = complete(currentTemperature, currentTint);
  if (!pair) pair = complete(shootingTemperature, shootingTint);
  if (!pair) pair = complete(lastTemperature, lastTint);
  // The file's pair has an extra test: a temperature of 0, below 0 or NaN fails it and leads to
  // the defaults.
  if (!pair && fileTemperature && *fileTemperature > 0 && fileTint)
    pair = std::pair{*fileTemperature, *fileTint};
  if (!pair) return {ShootingWhiteBalance::manualTemperature, ShootingWhiteBalance::manualTint};
  return {ShootingWhiteBalance::clampedTemperature(pair->first),
          ShootingWhiteBalance::clampedTint(pair->second)};
}

std::optional<double> ShootingWhiteBalanceInput::parse(std::string_view input, double lowerBound,
                                                       double upperBound, std::string_view unit) {
  std::string text = trimmingWhitespaceAndNewlines(input);
  // In "5500 K" this leaves the blank before the unit behind; the grouping loop below removes it.
  removeIgnoringCase(text, unit);
  removeAll(text, "\u00B0");
  // The dashes must be ASCII before normalizeSeparators and from_chars run, as both know only that
  // minus.
  replaceAll(text, "\u2212", "-");
  replaceAll(text, "\u2013", "-");
  for (std::string_view grouping : {" ", "'", "\u00A0", "\u202F", "\u2019", "\u02BC", "\u2032"}) {
    removeAll(text, grouping);
  }
  normalizeSeparators(text);
  // Input made up of nothing but a unit, degree signs or blanks ends here.
  if (text.empty()) return std::nullopt;
  double value = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // std::from_chars takes a leading minus but no plus.
  if (*begin == '+') ++begin;  // the standard textual form allows a leading plus
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  // The end test rejects leftovers, so "55x" gives none instead of 55.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  // from_chars also reads "nan" and "inf", and NaN would slip through both range comparisons, so
  // finiteness is tested by itself. The bounds themselves are allowed.
  if (!std::isfinite(value) || value < lowerBound || value > upperBound) return std::nullopt;
  return value;
}

std::optional<double> ShootingWhiteBalanceInput::shouldApply(std::optional<double> parsed, double current) {
  if (!parsed || *parsed == current) return std::nullopt;
  return parsed;
}

}  // namespace kelmora
