#pragma once

#include <cstdint>
#include <string>

#include "Shared/Media/LiveShootingEnumerations.hpp"

namespace kelmora {

// One player's session as a value, for a player that keeps a single item and reports what it did with
// it: which asset it holds, how often it made a player or replaced its item, how many time observers it
// keeps, and whether it plays or ended. The workspace does not keep one (its view keeps a
// ShootingPlaybackToken); the record belongs to the shared root with the phase rules beside it. Each
// rule answers a new session and leaves its input as it is. Pure.
struct ShootingPlaybackSession {
  std::string assetID;
  ShootingMediaType mediaType = ShootingMediaType::photo;
  std::string sourceURL;
  std::string storage;
  std::int64_t playerCreations = 0;
  std::int64_t itemReplacements = 0;
  std::int64_t observerCount = 0;
  bool playing = false;
  bool ended = false;

  // A view update changes nothing of the session.
  ShootingPlaybackSession acceptViewUpdate() const { return *this; }
  ShootingPlaybackSession setPlaying(bool value) const;
  // The same asset from the same source only plays again; another one is a new player item with one
  // time observer, playing from its start.
  ShootingPlaybackSession switchAsset(const std::string& nextAssetID, ShootingMediaType nextMediaType,
                                      const std::string& nextSourceURL, const std::string& nextStorage) const;
  ShootingPlaybackSession stop() const;

  friend bool operator==(const ShootingPlaybackSession&, const ShootingPlaybackSession&) = default;
};

}  // namespace kelmora
