/*
 * Writes the edit state as text and takes the develop part back out of such text. The token
 * function joins a geometry part and a develop part with a bar, and the parsing overload of
 * developToken finds the border between them by the literals that the writers emit. Changing
 * "none", "|cro3", "asShot" or "manual" in a writer therefore needs the same change in the parser.
 */
#include "Shared/Viewer/ShootingViewerEditRevision.hpp"

#include <cmath>

#include <fmt/format.h>

namespace kelmora::ShootingViewerEditRevision {

namespace {

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\r\v\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// Halves move away from zero, so 2.5 gives 3 and -2.5 gives -3. NaN and infinities become 0
// because llround has no defined result for them.
long long roundedAwayFromZero(double v) {
  return std::isfinite(v) ? std::llround(v) : 0;
}

// The develop token that follows a geometry part, or nothing.
std::optional<std::string> afterGeometry(std::string_view text) {
  if (text.starts_with("none|")) return std::string(text.substr(5));
  constexpr std::string_view cropMark = "|cro3|";
  // Searching for the whole mark, not the first bar, lets the crop's token contain bars of its
  // own.
  if (const auto at = text.find(cropMark); at != std::string_view::npos) {
    return std::string(text.substr(at + cropMark.size()));
  }
  return std::nullopt;
}

}  // namespace

std::string geometryToken(const std::optional<PhotoCropGeometry>& crop) {
  return crop ? fmt::format("{}|cro3", crop->cacheToken()) : std::string("none");
}

std::string developToken(const ShootingWhiteBalance& rawBalance,
                         const std::optional<ShootingRenderedWhiteBalance>& renderedBalance,
                         const std::optional<ShootingDevelopSettings>& develop) {
  const ShootingWhiteBalance raw = rawBalance.normalized();
  // Only a manual balance writes numbers, with a missing one as 0. Whole numbers make tiny
  // differences equal: normalized values of 5500.4 and no tint give "manual|5500|0".
  const std::string rawPart =
      raw.isManual() ? fmt::format("manual|{}|{}", roundedAwayFromZero(raw.temperatureKelvin.value_or(0)),
                                   roundedAwayFromZero(raw.tint.value_or(0)))
                     : std::string("asShot");
  // An absent balance and a neutral one both give "r0", so they name the same state.
  const std::string renderedPart = renderedBalance && !renderedBalance->normalized().isNeutral()
                                       ? fmt::format("r|{}", renderedBalance->cacheToken())
                                       : std::string("r0");
  const std::string developPart = develop ? develop->cacheToken() : std::string("dev0");
  const std::string token = fmt::format("{}|{}|{}", rawPart, renderedPart, developPart);
  return token;
}

std::string token(const std::optional<PhotoCropGeometry>& crop, const ShootingWhiteBalance& rawBalance,
                  const std::optional<ShootingRenderedWhiteBalance>& renderedBalance,
                  const std::optional<ShootingDevelopSettings>& develop) {
  return fmt::format("{}|{}", geometryToken(crop), developToken(rawBalance, renderedBalance, develop));
}

std::optional<std::string> developToken(std::string_view fromAny) {
  const std::string_view text = trimmed(fromAny);
  if (text.empty()) return std::nullopt;
  // This is already a bare develop token and is returned whole.
  if (text.starts_with("asShot|") || text.starts_with("manual|")) return std::string(text);
  // The crop mark is found anywhere in the text, so a size-prefixed token with a crop is resolved
  // here. Only the prefixed "none|" form needs the split below.
  if (auto found = afterGeometry(text)) return found;
  // "<w>x<h>|o<orientation>|<full token>": a token prefixed by a pixel size and an orientation.
  const auto firstBar = text.find('|');
  if (firstBar == std::string_view::npos) return std::nullopt;
  const auto secondBar = text.find('|', firstBar + 1);
  if (secondBar == std::string_view::npos) return std::nullopt;
  const std::string_view first = text.substr(0, firstBar);
  const std::string_view second = text.substr(firstBar + 1, secondBar - firstBar - 1);
  const std::string_view third = text.substr(secondBar + 1);
  // Only the 'x' and the leading 'o' are checked; the numbers are not parsed.
  // "6000x4000|o1|none|asShot|r0|dev0" passes and yields "asShot|r0|dev0".
  if (first.find('x') == std::string_view::npos || !second.starts_with('o')) return std::nullopt;
  return afterGeometry(third);
}

}  // namespace kelmora::ShootingViewerEditRevision
