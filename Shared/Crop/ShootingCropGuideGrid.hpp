#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Shared/Crop/PhotoCropDisplaySize.hpp"

namespace kelmora {

// Where the crop editor's guide lines go inside the crop frame. Pure; any thread. The stored settings
// (keys and defaults) are CropControlRules'.
namespace ShootingCropGuideGrid {

inline constexpr std::int64_t maximumLines = 10;

std::int64_t clampedLineCount(std::int64_t count);
// The text trimmed of blanks and line breaks as one optionally signed decimal integer, clamped; none
// when it is empty or does not read whole (a second sign, a fraction, an overflow). The line-count
// fields of the crop controls read their text through this too.
std::optional<std::int64_t> readLineCount(std::string_view text);
// readLineCount, or the fallback (also clamped) when the text does not read.
std::int64_t parseLineCount(std::string_view text, std::int64_t fallback);
// i / (n + 1) for i = 1...n, n at most 10: two lines are the rule of thirds.
std::vector<double> lineFractions(std::int64_t count);
std::vector<double> horizontalLineYs(const PhotoCropUnitRect& cropFrame, std::int64_t count);
std::vector<double> verticalLineXs(const PhotoCropUnitRect& cropFrame, std::int64_t count);

}  // namespace ShootingCropGuideGrid

}  // namespace kelmora
