#pragma once

#include <string>

#include "Shared/Media/LiveShootingEnumerations.hpp"

namespace kelmora {

// How the player's transport behaves.
namespace ShootingPlaybackTransportPolicy {
// The time labels and the timeline follow the player this many times a second.
inline constexpr int clockHz = 8;
// Playback stops at the end of the item.
inline constexpr bool loops = false;
// The transport's play button on an ended item goes back to the start first.
inline constexpr bool seekToZeroBeforeReplay = true;
// The player publishes nothing into the workspace model.
inline constexpr bool publishesShootingWorkspace = false;

// Only a video has a transport and a clock; a Live Photo's motion plays without either.
inline bool installsPeriodicObserver(ShootingMediaType type) {
  return type == ShootingMediaType::video;
}
}  // namespace ShootingPlaybackTransportPolicy

namespace ShootingPlaybackClockFormat {
// "00:00" for a value that is not a positive finite number; else whole seconds (rounded down) as
// "mm:ss" below an hour and "h:mm:ss" from an hour on: 75.9 gives "01:15", 3725 gives "1:02:05".
std::string text(double seconds);
}  // namespace ShootingPlaybackClockFormat

}  // namespace kelmora
