#pragma once

#include "Shared/Media/LiveShootingEnumerations.hpp"

namespace kelmora {

// The viewer's overlays for one photo.
struct ShootingPlaybackChrome {
  bool showsPoster = false;              // the still image
  bool showsIdleVideoTransport = false;  // a video's transport bar before it plays
  bool showsLivePhotoButton = false;     // the round play/pause button of a Live Photo
  bool showsPlayerHost = false;          // the player view
  bool resolvesPlaybackURL = false;      // the playback file has to be resolved

  friend bool operator==(const ShootingPlaybackChrome&, const ShootingPlaybackChrome&) = default;
};

namespace ShootingPlaybackRoute {

// Nothing for an unselected photo; a still shows only its poster. A Live Photo keeps its round button
// while it plays; a video trades its idle transport for the player once playback is requested and its
// file resolved, and the poster goes when the player shows. `posterReady` takes no part.
ShootingPlaybackChrome chrome(ShootingMediaType mediaType, bool selected, bool posterReady,
                              bool playbackRequested, bool playbackURLResolved);

}  // namespace ShootingPlaybackRoute

}  // namespace kelmora
