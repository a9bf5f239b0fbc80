/*
 * Reads and writes the guide grid settings in the defaults, clamping line counts in both
 * directions so that an out-of-range number is neither used nor stored.
 */
#include "Mac/Crop/ShootingCropGuideGridPreferences.hpp"

#include "Platform/Defaults/Defaults.hpp"

namespace kelmora {

ShootingCropGuideGridPreferences ShootingCropGuideGridPreferences::load(const Defaults& from) {
  // The default is filled in before clamping, so a missing count gives defaultLines, while a
  // stored 25 reads as 10.
  const auto lines = [&](std::string_view key) {
    return CropControlRules::clampLines(from.integer(key).value_or(CropControlRules::defaultLines));
  };
  return {from.boolValue(CropControlRules::guideGridEnabledKey).value_or(true),
          lines(CropControlRules::guideGridHorizontalKey), lines(CropControlRules::guideGridVerticalKey)};
}

void ShootingCropGuideGridPreferences::save(const ShootingCropGuideGridPreferences& p, Defaults& to) {
  to.setBool(CropControlRules::guideGridEnabledKey, p.enabled);
  to.setInteger(CropControlRules::guideGridHorizontalKey, CropControlRules::clampLines(p.horizontal));
  to.setInteger(CropControlRules::guideGridVerticalKey, CropControlRules::clampLines(p.vertical));
}

}  // namespace kelmora
