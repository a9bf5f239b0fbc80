/*
 * Holds the logic behind the crop controls as functions of their arguments: which aspect preset is
 * shown as chosen, how typed ratio and line-count texts are read, and how values are turned back
 * into text. The preset table is the shared reference for telling a custom ratio from a preset
 * one.
 */
#include "Shared/Crop/CropControlRules.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "Shared/Crop/CropEditorModel.hpp"
#include "Shared/Crop/ShootingCropGuideGrid.hpp"

namespace kelmora::CropControlRules {

const std::array<AspectPreset, 6>& aspectPresets() {
  static const std::array<AspectPreset, 6> presets{{
      {freeKey, true, CropAspectLock::free()},
      {originalKey, true, CropAspectLock::original()},
      {"1:1", false, CropAspectLock::square()},
      {"3:2", false, CropAspectLock::threeTwo()},
      {"4:3", false, CropAspectLock::fourThree()},
      {"16:9", false, CropAspectLock::sixteenNine()},
  }};
  return presets;
}

// Compares kind and stored numbers, not the quotient, so 6:4 does not match the 3:2 preset and
// isCustomAspect reports it as custom.
bool presetChosen(const CropAspectLock& preset, const CropAspectLock& visible) {
  return preset == visible;
}

bool isCustomAspect(const CropAspectLock& visible) {
  if (!std::holds_alternative<CropAspectLock::Ratio>(visible.kind)) return false;
  for (const auto& preset : aspectPresets()) {
    if (preset.lock == visible) return false;
  }
  return true;
}

std::optional<std::string> ratioTitle(const CropAspectLock& lock) {
  const auto* ratio = std::get_if<CropAspectLock::Ratio>(&lock.kind);
  if (!ratio) return std::nullopt;
  return CropEditorModel::ratioText(ratio->width) + ":" + CropEditorModel::ratioText(ratio->height);
}

std::optional<double> parseRatioNumber(std::string_view text) {
  std::string dotted(text);
  // "1,5" reads as 1.5. With "1.234,5" the text becomes "1.234.5", parsing stops at the second
  // dot, and the leftover text makes it fail.
  std::replace(dotted.begin(), dotted.end(), ',', '.');
  if (dotted.empty()) return std::nullopt;
  double value = 0;
  const char* end = dotted.data() + dotted.size();
  const auto [ptr, error] = std::from_chars(dotted.data(), end, value);
  // "1e400" reads as out of range, "inf" as not finite: both are refused, as is trailing text.
  if (error != std::errc() || ptr != end) return std::nullopt;
  // from_chars accepts a leading minus, so "-3" parses and is refused only here, together with 0.
  if (!std::isfinite(value) || !(value > 0)) return std::nullopt;
  return value;
}

std::optional<CropAspectLock> customRatio(std::string_view width, std::string_view height) {
  const auto w = parseRatioNumber(width), h = parseRatioNumber(height);
  if (!w || !h) return std::nullopt;
  // Two valid numbers can still have an unusable quotient: 1e300 by 1e-300 overflows to infinity,
  // and the reverse underflows to 0. The lock keeps both numbers as typed, not the quotient.
  const double quotient = *w / *h;
  if (!std::isfinite(quotient) || !(quotient > 0)) return std::nullopt;
  return CropAspectLock::ratio(*w, *h);
}

std::string straightenLabel(double angleDegrees) {
  char buffer[32];
  // The plus flag shows the sign for positive angles too: 1.5 gives "+1.5°". snprintf cuts
  // overlong output to the buffer size.
  std::snprintf(buffer, sizeof buffer, "%+.1f\u00B0", angleDegrees);
  return buffer;
}

std::int64_t clampLines(std::int64_t lines) {
  return ShootingCropGuideGrid::clampedLineCount(lines);
}

LineFieldCommit commitLineField(std::string_view text, bool finalize, std::int64_t storedLines) {
  LineFieldCommit commit;
  if (const auto read = ShootingCropGuideGrid::readLineCount(text)) {
    commit.stored = *read;
    // The text is set only when it differs from the plain form of the count: "5" stores 5 and
    // leaves the field alone, while " 5" also rewrites it to "5".
    if (text != std::to_string(*read)) commit.text = std::to_string(*read);
    return commit;
  }
  // Without finalize, unreadable text such as an empty field changes nothing, so the user can go
  // on typing. With finalize and a stored count of 2, the field returns to "2".
  if (finalize) commit.text = std::to_string(clampLines(storedLines));
  return commit;
}

}  // namespace kelmora::CropControlRules
