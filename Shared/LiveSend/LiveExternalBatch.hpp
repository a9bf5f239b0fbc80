#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/LiveShooting/ShootingCameraChoice.hpp"
#include "Shared/Media/LiveShootingEnumerations.hpp"
#include "Shared/Overview/ShootingHistoryLiveSummary.hpp"

namespace kelmora {

// The class of a photo-library asset as the phone reads it.
enum class PhotoKitMediaClass { image, livePhoto, video, other };

// How photos of another camera app get their place in the shooting.
enum class LiveExternalCaptureAssignmentMode { attributes, legacyGroups, unavailable };

// Photos found in the library that wait until the photographer sends them. JSON: keys are the field
// names; targetGroupID and kinds are optional, the others required.
struct LiveExternalPendingBatch {
  UUID sessionID;
  Date baseline;                      // photos from this moment on are collected
  std::vector<std::string> photoIDs;  // in batch order
  std::optional<UUID> targetGroupID;
  bool groupLocked = false;
  std::optional<std::map<std::string, ShootingMediaType>> kinds;  // a missing identifier counts as a photo

  friend bool operator==(const LiveExternalPendingBatch&, const LiveExternalPendingBatch&) = default;
};

void to_json(nlohmann::json& j, const LiveExternalPendingBatch& batch);
void from_json(const nlohmann::json& j, LiveExternalPendingBatch& batch);

struct LiveDiscoveredAsset {
  std::string id;
  ShootingMediaType mediaType = ShootingMediaType::photo;
  friend bool operator==(const LiveDiscoveredAsset&, const LiveDiscoveredAsset&) = default;
};

// Which library assets become candidates: not `other`, not blank, not acknowledged or in flight, once each.
namespace LiveDiscoveryRules {

std::optional<ShootingMediaType> mediaType(PhotoKitMediaClass kind);
std::vector<LiveDiscoveredAsset> discover(
    const std::vector<std::pair<std::string, PhotoKitMediaClass>>& assets,
    const std::set<std::string>& acknowledged, const std::set<std::string>& inFlight);

}  // namespace LiveDiscoveryRules

namespace LiveExternalBatchRules {

// Found photos wait for the photographer; they are never queued on discovery.
inline constexpr bool queuesOnDiscovery = false;

// Only the phone's own camera sends by itself.
inline bool autoTransfers(ShootingCameraSource camera) {
  return camera == ShootingCameraSource::kelmoraCamera;
}
LiveExternalCaptureAssignmentMode assignmentMode(std::int64_t attributeCount, std::int64_t groupCount);
inline bool locksGroupFromBatchPicker(LiveExternalCaptureAssignmentMode mode) {
  return mode == LiveExternalCaptureAssignmentMode::legacyGroups;
}
// The active group when the catalog has it; absent for an empty catalog.
std::optional<UUID> defaultGroup(const std::optional<UUID>& activeGroupID, const std::set<UUID>& catalog);
// The chosen group when locked, else the active one; an empty catalog accepts any group.
std::optional<UUID> displayedGroup(bool locked, const std::optional<UUID>& chosen,
                                   const std::optional<UUID>& activeGroupID, const std::set<UUID>& catalog);
inline bool transferEnabled(bool sessionActive, std::int64_t photoCount) {
  return sessionActive && photoCount > 0;
}
// `existing` without acknowledged identifiers (repeats kept), then the new discovered ones.
std::vector<std::string> merge(const std::vector<std::string>& existing,
                               const std::vector<std::string>& discovered,
                               const std::set<std::string>& acknowledged);

}  // namespace LiveExternalBatchRules

// Every identifier counts, repeats included; one without a kind is a photo.
LiveMediaCensus liveMediaCensus(const std::vector<std::string>& ids,
                                const std::map<std::string, ShootingMediaType>& kinds);
// Counts one medium of `type` in `census`.
void countMedium(LiveMediaCensus& census, ShootingMediaType type);

}  // namespace kelmora
