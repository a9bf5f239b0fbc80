#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "Shared/Crop/PhotoCropDisplaySize.hpp"

namespace kelmora {

// Where the crop editor's guide lines go inside the crop frame. Pure; any thread. The stored settings
// (keys and defaults) are CropControlRules'.
namespace ShootingCropGuideGrid {

inline constexpr std::int64_t maximumLines = 10;

std::int64_t clampedLineCount(std::int64_t count);
// A trimmed, optionally signed decimal integer, clamped; the fallback (also clamped) otherwise.
std::int64_t parseLineCount(std::string_view text, std::int64_t fallback);
// i / (n + 1) for i = 1...n, n at most 10: two lines are the rule of thirds.
std::vector<double> lineFractions(std::int64_t count);
std::vector<double> horizontalLineYs(const PhotoCropUnitRect& cropFrame, std::int64_t count);
std::vector<double> verticalLineXs(const PhotoCropUnitRect& cropFrame, std::int64_t count);

}  // namespace ShootingCropGuideGrid

}  // namespace kelmora
