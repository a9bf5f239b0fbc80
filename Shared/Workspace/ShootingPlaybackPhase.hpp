#pragma once

#include <optional>
#include <string_view>

#include "Shared/Media/LiveShootingEnumerations.hpp"

namespace kelmora {

// The load phases of one playback, for whoever reports them; the raw values are the case names.
enum class ShootingPlaybackPhase {
  stillReady,
  posterReady,
  loadingMotion,
  loadingVideo,
  motionReady,
  videoReady,
  failed
};

std::string_view rawValue(ShootingPlaybackPhase phase);
std::optional<ShootingPlaybackPhase> playbackPhaseFromRaw(std::string_view text);

namespace ShootingPlaybackPhases {
// loadingVideo for a video, loadingMotion otherwise.
ShootingPlaybackPhase loading(ShootingMediaType type);
// videoReady for a video, motionReady otherwise.
ShootingPlaybackPhase ready(ShootingMediaType type);
}  // namespace ShootingPlaybackPhases

namespace ShootingPlaybackRules {
// True exactly for a video whose poster is not ready and whose playback nobody asked for: its preview
// has to come from the video file itself.
bool previewReadsVideoFile(ShootingMediaType type, bool posterReady, bool playbackRequested);
}  // namespace ShootingPlaybackRules

}  // namespace kelmora
