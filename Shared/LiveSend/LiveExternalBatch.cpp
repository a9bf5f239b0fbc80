/*
 * Picks the library assets that may be sent, keeps the list of waiting identifiers free of new
 * repeats, and counts that list by medium. discover filters assets and pairs each identifier with
 * its type, merge folds found identifiers into an existing list, and liveMediaCensus tallies a
 * list through countMedium. The group functions choose a target group from the active or chosen
 * one and the catalog. The JSON pair stores and restores a pending batch. No function keeps state
 * between calls.
 */
#include "Shared/LiveSend/LiveExternalBatch.hpp"

#include <algorithm>

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

// The keys here must stay in step with from_json, which requires sessionID, baseline, photoIDs and
// groupLocked to be present.
void to_json(nlohmann::json& j, const LiveExternalPendingBatch& b) {
  JsonObjectWriter w(j);
  w.field("sessionID", b.sessionID);
  w.field("baseline", b.baseline);
  w.field("photoIDs", b.photoIDs);
  w.optional("targetGroupID", b.targetGroupID);
  w.field("groupLocked", b.groupLocked);
  w.optional("kinds", b.kinds);
}

void from_json(const nlohmann::json& j, LiveExternalPendingBatch& b) {
  JsonObjectReader r(j);
  r.required("sessionID", b.sessionID);
  r.required("baseline", b.baseline);
  r.required("photoIDs", b.photoIDs);
  r.optional("targetGroupID", b.targetGroupID);
  r.required("groupLocked", b.groupLocked);
  r.optional("kinds", b.kinds);
}

std::optional<ShootingMediaType> LiveDiscoveryRules::mediaType(PhotoKitMediaClass kind) {
  switch (kind) {
    case PhotoKitMediaClass::image:
      return ShootingMediaType::photo;
    case PhotoKitMediaClass::livePhoto:
      return ShootingMediaType::livePhoto;
    case PhotoKitMediaClass::video:
      return ShootingMediaType::video;
    case PhotoKitMediaClass::other:
      return std::nullopt;
  }
  // Reached only by a value outside the enumerators, since every case above returns.
  return std::nullopt;
}

std::vector<LiveDiscoveredAsset> LiveDiscoveryRules::discover(
    const std::vector<std::pair<std::string, PhotoKitMediaClass>>& assets,
    const std::set<std::string>& acknowledged, const std::set<std::string>& inFlight) {
  std::vector<LiveDiscoveredAsset> out;
  std::set<std::string> seen;
  for (const auto& [id, kind] : assets) {
    const auto type = mediaType(kind);
    if (!type || id.empty() || acknowledged.contains(id) || inFlight.contains(id)) continue;
    // The insert fails for a repeat, so the first usable entry decides the type. Rejected entries
    // never enter `seen`: "a" as other and then "a" as video still yields the video.
    if (!seen.insert(id).second) continue;
    out.push_back({id, *type});
  }
  return out;
}

LiveExternalCaptureAssignmentMode LiveExternalBatchRules::assignmentMode(std::int64_t attributeCount,
                                                                         std::int64_t groupCount) {
  // Attributes win when both exist: counts of 2 and 5 give `attributes`, 0 and 5 give
  // `legacyGroups`.
  if (attributeCount > 0) return LiveExternalCaptureAssignmentMode::attributes;
  if (groupCount > 0) return LiveExternalCaptureAssignmentMode::legacyGroups;
  return LiveExternalCaptureAssignmentMode::unavailable;
}

std::optional<UUID> LiveExternalBatchRules::defaultGroup(const std::optional<UUID>& activeGroupID,
                                                         const std::set<UUID>& catalog) {
  if (activeGroupID && catalog.contains(*activeGroupID)) return activeGroupID;
  return std::nullopt;
}

std::optional<UUID> LiveExternalBatchRules::displayedGroup(bool locked, const std::optional<UUID>& chosen,
                                                           const std::optional<UUID>& activeGroupID,
                                                           const std::set<UUID>& catalog) {
  // A locked batch without a chosen group shows none; it does not fall back to the active group.
  const auto& group = locked ? chosen : activeGroupID;
  if (group && (catalog.empty() || catalog.contains(*group))) return group;
  return std::nullopt;
}

std::vector<std::string> LiveExternalBatchRules::merge(const std::vector<std::string>& existing,
                                                       const std::vector<std::string>& discovered,
                                                       const std::set<std::string>& acknowledged) {
  std::vector<std::string> out;
  for (const auto& id : existing) {
    if (!acknowledged.contains(id)) out.push_back(id);
  }
  for (const auto& id : discovered) {
    // Searching `out` rather than `existing` also catches repeats within `discovered`. With
    // existing a, b, discovered b, c, c and a acknowledged, the result is b, c.
    if (id.empty() || acknowledged.contains(id) || std::ranges::find(out, id) != out.end()) continue;
    out.push_back(id);
  }
  return out;
}

LiveMediaCensus liveMediaCensus(const std::vector<std::string>& ids,
                                const std::map<std::string, ShootingMediaType>& kinds) {
  LiveMediaCensus census;
  // Walks the identifiers, not the map, so kinds left over for identifiers outside the list add
  // nothing.
  for (const auto& id : ids) {
    const auto it = kinds.find(id);
    countMedium(census, it == kinds.end() ? ShootingMediaType::photo : it->second);
  }
  return census;
}

void countMedium(LiveMediaCensus& census, ShootingMediaType type) {
  switch (type) {
    case ShootingMediaType::photo:
      ++census.photos;
      break;
    case ShootingMediaType::livePhoto:
      ++census.livePhotos;
      break;
    case ShootingMediaType::video:
      ++census.videos;
      break;
  }
}

}  // namespace kelmora
