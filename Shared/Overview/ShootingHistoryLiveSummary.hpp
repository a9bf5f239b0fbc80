#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Session/ShootingStorageRecord.hpp"

namespace kelmora {

// One shooting of the active library as the overview and the sidebar list it. The storage fields are
// left at their defaults by ShootingHistoryCatalog::liveSummaries; the receiver fills them from the
// store's storage status.
struct ShootingHistoryLiveSummary {
  UUID sessionID;
  std::string name;             // as stored, untrimmed
  Date startedAt;               // createdAt
  std::optional<Date> endedAt;  // updatedAt of an ended shooting
  bool ended = false;
  std::int64_t photoCount = 0;  // every entry: stills, Live Photos and videos
  std::int64_t livePhotoCount = 0;
  std::int64_t videoCount = 0;
  std::int64_t groupCount = 0;
  Date contentUpdatedAt;  // updatedAt
  ShootingStorageKind storageKind = ShootingStorageKind::kelmoraLibrary;
  std::string storageCompact;
  bool storageUnavailable = false;

  bool operator==(const ShootingHistoryLiveSummary&) const = default;
};

// Counts of a shooting's entries by media type.
struct LiveMediaCensus {
  std::int64_t photos = 0;
  std::int64_t livePhotos = 0;
  std::int64_t videos = 0;
  std::int64_t total() const { return photos + livePhotos + videos; }
  // Nothing but still photos (also when there is nothing at all).
  bool photoOnly() const { return livePhotos == 0 && videos == 0; }
  bool operator==(const LiveMediaCensus&) const = default;
};

}  // namespace kelmora
