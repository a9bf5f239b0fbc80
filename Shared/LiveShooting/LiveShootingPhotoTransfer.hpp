#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Json/JsonEnum.hpp"
#include "Shared/Media/LiveShootingEnumerations.hpp"

namespace kelmora {

struct LiveShootingSession;
struct LiveShootingPhoto;

// Records of one live photo on the link: liveShootingPhotoHeader (35), raw liveShootingPhotoChunk frames
// (36) in byte order, liveShootingPhotoComplete (37, not read), answered by liveShootingPhotoResult (38)
// on the sending connection only. Coded as the other live payloads; `byteCount` is an unsigned integer
// (negative or fractional fails) and header dates must have whole seconds.

// liveShootingPhotoHeader (35). `filename`, `sourceDeviceID`, `sourceIdentity` and the other texts are
// the phone's; the computer keys the photo by the link's authenticated device, never `sourceDeviceID`.
struct LiveShootingPhotoHeaderPayload {
  UUID sessionID;
  std::string filename;
  std::uint64_t byteCount = 0;  // the exact size the chunks must add up to; 0 is refused when staging
  Date createdAt;
  std::optional<std::string> uti;
  std::string sourceDeviceID;
  std::optional<std::string> sourcePersonID;
  std::string sourceIdentity;
  std::optional<UUID> requestedGroupID;
  std::optional<bool> locksGroupAssignment;
  std::optional<bool> locksAttributeAssignment;
  std::optional<std::map<std::string, UUID>> photoAttributeAssignments;
  std::optional<std::int64_t> attributeCatalogRevision;
  std::optional<bool> ingestWithoutActivating;
  std::optional<ShootingMediaType> mediaType;
  std::optional<ShootingResourceRole> resourceRole;  // absent counts as primary
  std::optional<std::int64_t> resourceCount;         // absent counts as 1
  std::optional<std::string> pairedOriginalFilename;
  std::optional<double> durationSeconds;
  std::optional<PhotoCropGeometry> captureCrop;

  // The header as a phone builds it: the crop is kept in its stored form (normalised, or absent for the
  // identity crop). Decoding keeps every member as sent.
  static LiveShootingPhotoHeaderPayload make(LiveShootingPhotoHeaderPayload fields);

  ShootingResourceRole effectiveResourceRole() const {
    return resourceRole.value_or(ShootingResourceRole::primary);
  }
  std::int64_t effectiveResourceCount() const { return resourceCount.value_or(1); }

  friend bool operator==(const LiveShootingPhotoHeaderPayload&,
                         const LiveShootingPhotoHeaderPayload&) = default;
};

// The outcome of one photo as the result states it.
enum class LiveShootingPhotoAck { received, duplicate, failed, staged };
inline constexpr EnumName<LiveShootingPhotoAck> liveShootingPhotoAckNames[] = {
    {LiveShootingPhotoAck::received, "received"},
    {LiveShootingPhotoAck::duplicate, "duplicate"},
    {LiveShootingPhotoAck::failed, "failed"},
    {LiveShootingPhotoAck::staged, "staged"},
};
std::string_view rawValue(LiveShootingPhotoAck value);

// Reason texts of the photo result; they travel to the phone unchanged.
namespace LiveShootingPhotoReason {
inline constexpr std::string_view committed = "committed";
inline constexpr std::string_view duplicate = "duplicate";
inline constexpr std::string_view resourceStored = "resourceStored";
inline constexpr std::string_view notInActiveLibrary = "notInActiveLibrary";
inline constexpr std::string_view ended = "ended";
inline constexpr std::string_view storageUnavailable = "storageUnavailable";
inline constexpr std::string_view unknownGroup = "unknownGroup";
inline constexpr std::string_view commitFailed = "commitFailed";
inline constexpr std::string_view unauthenticated = "unauthenticated";
inline constexpr std::string_view malformed = "malformed";
inline constexpr std::string_view rejected = "rejected";
inline constexpr std::string_view interrupted = "interrupted";
inline constexpr std::string_view incomplete = "incomplete";
inline constexpr std::string_view diskFull = "diskFull";
}  // namespace LiveShootingPhotoReason

// liveShootingPhotoResult (38).
struct LiveShootingPhotoResultPayload {
  UUID sessionID;
  std::string photoID;  // empty when no header could be read
  std::string sourceIdentity;
  LiveShootingPhotoAck result = LiveShootingPhotoAck::failed;
  std::string reason;
  std::optional<std::string> shootingName;
  std::optional<UUID> assignedGroupID;
  std::optional<std::string> assignedGroupName;

  // A copy with the shooting's trimmed name (absent when blank) and the photo's group and its trimmed
  // name (both absent when the group is gone or its name is blank).
  LiveShootingPhotoResultPayload confirmed(const LiveShootingSession& session,
                                           const LiveShootingPhoto& photo) const;

  friend bool operator==(const LiveShootingPhotoResultPayload&,
                         const LiveShootingPhotoResultPayload&) = default;
};

// How a committed photo gets its group: exactly the given group (none: no group), or the shooting's
// active group at the moment of the commit.
struct LivePhotoGroupIntent {
  enum class Kind { explicitGroup, activeCapture };
  Kind kind = Kind::activeCapture;
  std::optional<UUID> groupID;  // only for explicitGroup

  static LivePhotoGroupIntent explicitGroup(std::optional<UUID> groupID) {
    return {Kind::explicitGroup, groupID};
  }
  static LivePhotoGroupIntent activeCapture() { return {Kind::activeCapture, std::nullopt}; }
  // A locked group gives exactly the requested one; otherwise an ingest without activating gives none;
  // otherwise the active group.
  static LivePhotoGroupIntent from(const LiveShootingPhotoHeaderPayload& header);

  friend bool operator==(const LivePhotoGroupIntent&, const LivePhotoGroupIntent&) = default;
};

KELMORA_JSON_ENUM_DECLARE(LiveShootingPhotoAck)
void to_json(nlohmann::json& j, const LiveShootingPhotoHeaderPayload& value);
void from_json(const nlohmann::json& j, LiveShootingPhotoHeaderPayload& value);
void to_json(nlohmann::json& j, const LiveShootingPhotoResultPayload& value);
void from_json(const nlohmann::json& j, LiveShootingPhotoResultPayload& value);

}  // namespace kelmora
