#pragma once

#include <cstdint>

#include "Shared/Crop/CropControlRules.hpp"

namespace kelmora {

class Defaults;

// The crop editor's guide grid as the user last set it: shown or not and how many lines each way. Kept
// in the user's defaults under the three "shooting.crop.guideGrid.*" keys of CropControlRules; a value
// of the wrong type there reads as its default, and counts are clamped to 0...10 both ways.
struct ShootingCropGuideGridPreferences {
  bool enabled = true;
  std::int64_t horizontal = CropControlRules::defaultLines;
  std::int64_t vertical = CropControlRules::defaultLines;

  // Main queue (Defaults is thread-safe, but the editor reads and writes it from there).
  static ShootingCropGuideGridPreferences load(const Defaults& from);
  static void save(const ShootingCropGuideGridPreferences& preferences, Defaults& to);

  // True when what the grid draws changes, so the surface repaints only then.
  static bool visualInputsChanged(const ShootingCropGuideGridPreferences& current,
                                  const ShootingCropGuideGridPreferences& next) {
    return current != next;
  }

  bool operator==(const ShootingCropGuideGridPreferences&) const = default;
};

}  // namespace kelmora
