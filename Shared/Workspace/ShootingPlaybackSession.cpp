/*
 * Derives each new session from a copy of the current one, so the caller has to keep the returned
 * value for a change to take effect.
 */
#include "Shared/Workspace/ShootingPlaybackSession.hpp"

namespace kelmora {

ShootingPlaybackSession ShootingPlaybackSession::setPlaying(bool value) const {
  ShootingPlaybackSession next = *this;
  next.playing = value;
  return next;
}

ShootingPlaybackSession ShootingPlaybackSession::switchAsset(const std::string& nextAssetID,
                                                             ShootingMediaType nextMediaType,
                                                             const std::string& nextSourceURL,
                                                             const std::string& nextStorage) const {
  ShootingPlaybackSession next = *this;
  next.playing = true;
  // Only ID and source decide; a different media type or storage alone is not taken over, and the
  // counters stay.
  if (nextAssetID == assetID && nextSourceURL == sourceURL) return next;
  next.assetID = nextAssetID;
  next.mediaType = nextMediaType;
  next.sourceURL = nextSourceURL;
  next.storage = nextStorage;
  ++next.playerCreations;
  ++next.itemReplacements;
  // Set rather than incremented, so repeated switches still leave one observer.
  next.observerCount = 1;
  next.ended = false;
  return next;
}

// Asset, source and both counters survive a stop.
ShootingPlaybackSession ShootingPlaybackSession::stop() const {
  ShootingPlaybackSession next = *this;
  next.observerCount = 0;
  next.playing = false;
  next.ended = true;
  return next;
}

}  // namespace kelmora
