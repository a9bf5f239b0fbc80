#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Shared/Library/KelmoraLibraryVolumeKind.hpp"
#include "Shared/Media/LiveShootingEnumerations.hpp"

namespace kelmora {

// What the workspace plays: one video, or the motion file paired with one Live Photo. Absent while
// nothing plays; a still photo never has one. A value; the player compares tokens to decide whether it
// has anything to apply.
struct ShootingPlaybackToken {
  std::string assetID;        // the filmstrip photo ID being played
  std::filesystem::path url;  // the file the player opens (the video, or the Live Photo's motion file)
  ShootingMediaType mediaType = ShootingMediaType::video;  // video or livePhoto
  std::string storage;                    // ShootingPlaybackStorage::label of the library's volume
  bool playing = true;                    // the workspace asks for playback (true) or a pause (false)
  std::optional<double> durationSeconds;  // as the filmstrip knows it; absent when unknown

  friend bool operator==(const ShootingPlaybackToken&, const ShootingPlaybackToken&) = default;
};

namespace ShootingPlaybackStorage {

// "local", "external", "network" or "unknown" for a volume kind already learnt, "unresolved" while the
// kind of the library's volume is not known yet. Taken once, when a token is made.
std::string label(std::optional<KelmoraLibraryVolumeKind> knownKind);

}  // namespace ShootingPlaybackStorage

}  // namespace kelmora
