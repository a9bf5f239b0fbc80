#pragma once

#include "Shared/Develop/ShootingDevelopSettings.hpp"

namespace kelmora {

// Which foldable inspector panels are open; not stored, each workspace view starts from `initial`.
struct ShootingAdjustmentsSections {
  bool histogram = true;
  bool automatic = true;
  bool whiteBalance = true;
  bool light = true;
  bool color = false;
  bool mixer = false;
  bool imageInfo = false;

  static constexpr ShootingAdjustmentsSections initial() { return {}; }
  bool operator==(const ShootingAdjustmentsSections&) const = default;
};

// Whether a section holds a change, so its header carries a mark. The values are tested as they are,
// without normalising: a stray NaN still marks its section.
namespace ShootingAdjustmentsSectionMark {
bool light(const ShootingDevelopSettings& settings);
bool color(const ShootingDevelopSettings& settings);
bool mixer(const ShootingDevelopSettings& settings);
}  // namespace ShootingAdjustmentsSectionMark

}  // namespace kelmora
