#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Shared/Foundation/Date.hpp"

// The numbers of the capture-time plate the companion's camera burns into a picture, and the sizes of
// the steps before it (turning upright, limiting the long edge). Pure; any thread. The pixels are drawn
// in Platform/ImageIO (CameraTimestampBurnIn).
namespace kelmora::CameraTimestampPlate {

// A bold monospace face; the plate's width follows the text, so every digit must be as wide.
inline constexpr std::string_view fontFamily = "DejaVu Sans Mono Bold";
// The face's ascent and descent as fractions of the font size.
inline constexpr double fontAscent = 0.928;
inline constexpr double fontDescent = 0.236;
inline constexpr double fillAlpha = 0.38;
inline constexpr double cornerRadius = 6;
inline constexpr double padX = 10;
inline constexpr double padY = 6;

struct Size {
  std::int64_t width = 0;
  std::int64_t height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// In the picture's own bottom-left-origin coordinates.
struct Layout {
  double plateX = 0, plateY = 0, plateWidth = 0, plateHeight = 0;
  double textX = 0, baselineY = 0;
  friend bool operator==(const Layout&, const Layout&) = default;
};

// max(0.018 × shorter side, 22) and max(0.02 × shorter side, 28).
double fontSize(std::int64_t width, std::int64_t height);
double margin(std::int64_t width, std::int64_t height);
// The plate in the bottom-right corner around a text of typographic size `textWidth` × `textHeight`.
Layout layout(std::int64_t width, std::int64_t height, double textWidth, double textHeight);
// Orientations 5 to 8 swap the sides.
Size uprightSize(Size stored, std::uint32_t orientation);
// None when `maxLongEdge` leaves the size alone (absent, not positive, or not smaller than the long side);
// otherwise both sides scaled, rounded half away from zero, at least 1.
std::optional<Size> limitedSize(Size size, std::optional<std::int64_t> maxLongEdge);
// The capture time as the user reads it: an abbreviated date and a short time in `locale` (an ICU name)
// and `timeZone` (IANA; empty for the user's zone).
std::string formattedText(Date capturedAt, std::string_view locale, std::string_view timeZone = {});

}  // namespace kelmora::CameraTimestampPlate
