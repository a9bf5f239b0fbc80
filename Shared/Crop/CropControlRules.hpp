#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Shared/Crop/CropAspectLock.hpp"

namespace kelmora {

// The rules of the crop controls: aspect presets and the custom ratio, the straighten label and the
// guide-grid line-count fields. Pure; any thread.
namespace CropControlRules {

// One aspect preset: a catalog key (free, original) or a literal title, and its lock.
struct AspectPreset {
  std::string_view title;
  bool titleIsKey = false;
  CropAspectLock lock;
};
// Free, original, 1:1, 3:2, 4:3, 16:9, in display order.
const std::array<AspectPreset, 6>& aspectPresets();
inline constexpr std::string_view freeKey = "shooting.crop.aspect.free";
inline constexpr std::string_view originalKey = "shooting.crop.aspect.original";
inline constexpr std::string_view customKey = "shooting.crop.aspect.custom";

// Whether a preset cell shows as chosen for the visible lock (ratios compared exactly).
bool presetChosen(const CropAspectLock& preset, const CropAspectLock& visible);
// A ratio that is none of the four ratio presets (2:3 and 1.5:1 are custom).
bool isCustomAspect(const CropAspectLock& visible);
// The ratio as "w:h" (each number as `CropEditorModel::ratioText`); none for free and original.
std::optional<std::string> ratioTitle(const CropAspectLock& lock);

// Reads one custom ratio field: every "," read as ".", then the whole text as a decimal number
// (`std::from_chars`, so no leading blank, sign or hexadecimal form). None when it does not read or is
// not finite and above 0.
std::optional<double> parseRatioNumber(std::string_view text);
// The ratio lock of both fields, or none unless both read and their quotient is finite and above 0.
std::optional<CropAspectLock> customRatio(std::string_view width, std::string_view height);

// "%+.1f°" of the angle.
std::string straightenLabel(double angleDegrees);

// Guide-grid line counts.
inline constexpr std::int64_t minLines = 0, maxLines = 10;
inline constexpr std::int64_t defaultLines = 2;
inline constexpr std::string_view guideGridEnabledKey = "shooting.crop.guideGrid.enabled";
inline constexpr std::string_view guideGridHorizontalKey = "shooting.crop.guideGrid.horizontal";
inline constexpr std::string_view guideGridVerticalKey = "shooting.crop.guideGrid.vertical";
std::int64_t clampLines(std::int64_t lines);

// What committing a line-count field changes: the stored count and the field text, each when it
// changes.
struct LineFieldCommit {
  std::optional<std::int64_t> stored;
  std::optional<std::string> text;
  bool operator==(const LineFieldCommit&) const = default;
};
// The trimmed text as an optionally signed decimal integer is clamped and stored (the text rewritten
// when it differs); anything else leaves the count, and only `finalize` puts the stored count back
// into the text.
LineFieldCommit commitLineField(std::string_view text, bool finalize, std::int64_t storedLines);

}  // namespace CropControlRules

}  // namespace kelmora
