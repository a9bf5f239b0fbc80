#pragma once

namespace kelmora {

// What happens in the white-balance popover, in the order it can happen.
enum class ShootingWhiteBalancePopoverEvent {
  opened,
  sliderEditingStarted,
  sliderEditingEnded,
  valueCommitted,
  applyAllTapped,
  applyAllConfirmed,
  applyAllCancelled,
};

// Which popover events start a thumbnail refresh (only a confirmed apply to all: a slider's own refresh
// follows its write) and which reload the open photo. Pure.
namespace ShootingWhiteBalancePopoverPolicy {

bool startsThumbnailRefresh(ShootingWhiteBalancePopoverEvent event);
bool updatesOpenPhoto(ShootingWhiteBalancePopoverEvent event);

}  // namespace ShootingWhiteBalancePopoverPolicy

}  // namespace kelmora
