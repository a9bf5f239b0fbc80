#pragma once

namespace kelmora {

// What one white-balance write refreshes. While a slider is dragged (a draft) only the open photo follows,
// and only when the write changed the model; the thumbnails are made again once the gesture ends, when it
// or any write of it changed the model.
struct ShootingWhiteBalanceThumbTrigger {
  bool updatesOpenPhoto = false;
  bool updatesThumbnails = false;

  static ShootingWhiteBalanceThumbTrigger make(bool draft, bool modelChanged, bool gestureChangedModel);
  bool operator==(const ShootingWhiteBalanceThumbTrigger&) const = default;
};

}  // namespace kelmora
