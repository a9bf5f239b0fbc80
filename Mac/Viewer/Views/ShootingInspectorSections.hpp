#pragma once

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

}  // namespace kelmora
