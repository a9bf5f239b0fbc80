/*
 * Codes the header and result of a live photo transfer as JSON and derives what the computer
 * decides from them. A decoded header yields the group intent for the commit; once the photo is
 * stored, the result is completed with the names the session holds at that time. Decoding is
 * stricter than encoding shows: dates pass through the live whole-second check. The functions keep
 * no state and return new values, apart from the coders, which fill their target.
 */
#include "Shared/LiveShooting/LiveShootingPhotoTransfer.hpp"

#include "Shared/LiveShooting/LiveShootingJson.hpp"
#include "Shared/Session/LiveShootingSession.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

KELMORA_JSON_ENUM(LiveShootingPhotoAck, liveShootingPhotoAckNames)

std::string_view rawValue(LiveShootingPhotoAck value) {
  // A value without a row in the name table reads as "failed", so a new enumerator needs its row
  // there to be reported as itself.
  return enumName(liveShootingPhotoAckNames, value).value_or("failed");
}

LiveShootingPhotoHeaderPayload LiveShootingPhotoHeaderPayload::make(LiveShootingPhotoHeaderPayload fields) {
  // Only this builder normalises the crop; from_json does not call it, so a received crop may be
  // in another form.
  fields.captureCrop = PhotoCropGeometry::stored(fields.captureCrop);
  return fields;
}

LiveShootingPhotoResultPayload LiveShootingPhotoResultPayload::confirmed(
    const LiveShootingSession& session, const LiveShootingPhoto& photo) const {
  LiveShootingPhotoResultPayload result = *this;
  const std::string name = trimmingWhitespaceAndNewlines(session.name);
  result.shootingName = name.empty() ? std::nullopt : std::optional(name);
  // Cleared first because the copy may already carry a group. Each path that finds no usable one
  // then ends with both members absent.
  result.assignedGroupID.reset();
  result.assignedGroupName.reset();
  if (photo.groupID) {
    // The photo may still name a group that the session no longer has; the lookup then gives null.
    if (const LiveShootingGroup* group = session.group(*photo.groupID)) {
      const std::string groupName = trimmingWhitespaceAndNewlines(group->displayName);
      // ID and name are set together or not at all. A group named " Team A " is reported as "Team
      // A"; one named with blanks only is left out along with its ID.
      if (!groupName.empty()) {
        result.assignedGroupID = photo.groupID;
        result.assignedGroupName = groupName;
      }
    }
  }
  return result;
}

LivePhotoGroupIntent LivePhotoGroupIntent::from(const LiveShootingPhotoHeaderPayload& header) {
  // The lock is tested first, so it wins when both flags are set. Locked with group G gives G, and
  // locked without a group gives explicitly none. A requested group without the lock is ignored:
  // the photo gets none or the active group, depending on the next flag. Absent flags count as
  // false.
  if (header.locksGroupAssignment.value_or(false)) return explicitGroup(header.requestedGroupID);
  if (header.ingestWithoutActivating.value_or(false)) return explicitGroup(std::nullopt);
  return activeCapture();
}

void to_json(nlohmann::json& j, const LiveShootingPhotoHeaderPayload& v) {
  JsonObjectWriter w(j);
  w.field("sessionID", v.sessionID);
  w.field("filename", v.filename);
  w.field("byteCount", v.byteCount);
  w.field("createdAt", v.createdAt);
  w.optional("uti", v.uti);
  w.field("sourceDeviceID", v.sourceDeviceID);
  w.optional("sourcePersonID", v.sourcePersonID);
  w.field("sourceIdentity", v.sourceIdentity);
  w.optional("requestedGroupID", v.requestedGroupID);
  w.optional("locksGroupAssignment", v.locksGroupAssignment);
  w.optional("locksAttributeAssignment", v.locksAttributeAssignment);
  w.optional("photoAttributeAssignments", v.photoAttributeAssignments);
  w.optional("attributeCatalogRevision", v.attributeCatalogRevision);
  w.optional("ingestWithoutActivating", v.ingestWithoutActivating);
  w.optional("mediaType", v.mediaType);
  w.optional("resourceRole", v.resourceRole);
  w.optional("resourceCount", v.resourceCount);
  w.optional("pairedOriginalFilename", v.pairedOriginalFilename);
  w.optional("durationSeconds", v.durationSeconds);
  w.optional("captureCrop", v.captureCrop);
}

void from_json(const nlohmann::json& j, LiveShootingPhotoHeaderPayload& v) {
  JsonObjectReader r(j);
  r.required("sessionID", v.sessionID);
  r.required("filename", v.filename);
  r.required("byteCount", v.byteCount);
  // Read through the live helper, not r.required, because Date's own decoder would accept a
  // fraction and drop it. Seconds written "00.0" fail even though no time would be lost.
  v.createdAt = LiveShootingJson::requiredDate(r, "createdAt");
  r.optional("uti", v.uti);
  r.required("sourceDeviceID", v.sourceDeviceID);
  r.optional("sourcePersonID", v.sourcePersonID);
  r.required("sourceIdentity", v.sourceIdentity);
  r.optional("requestedGroupID", v.requestedGroupID);
  r.optional("locksGroupAssignment", v.locksGroupAssignment);
  r.optional("locksAttributeAssignment", v.locksAttributeAssignment);
  r.optional("photoAttributeAssignments", v.photoAttributeAssignments);
  r.optional("attributeCatalogRevision", v.attributeCatalogRevision);
  r.optional("ingestWithoutActivating", v.ingestWithoutActivating);
  r.optional("mediaType", v.mediaType);
  // The defaults for an absent role and count are not filled in here. Callers get them from
  // effectiveResourceRole and effectiveResourceCount, so reading the members directly misses them.
  r.optional("resourceRole", v.resourceRole);
  r.optional("resourceCount", v.resourceCount);
  r.optional("pairedOriginalFilename", v.pairedOriginalFilename);
  r.optional("durationSeconds", v.durationSeconds);
  r.optional("captureCrop", v.captureCrop);
}

void to_json(nlohmann::json& j, const LiveShootingPhotoResultPayload& v) {
  JsonObjectWriter w(j);
  w.field("sessionID", v.sessionID);
  // Written through field although it can be empty, since the reader requires the key.
  w.field("photoID", v.photoID);
  w.field("sourceIdentity", v.sourceIdentity);
  w.field("result", v.result);
  w.field("reason", v.reason);
  w.optional("shootingName", v.shootingName);
  w.optional("assignedGroupID", v.assignedGroupID);
  w.optional("assignedGroupName", v.assignedGroupName);
}

void from_json(const nlohmann::json& j, LiveShootingPhotoResultPayload& v) {
  JsonObjectReader r(j);
  r.required("sessionID", v.sessionID);
  r.required("photoID", v.photoID);
  r.required("sourceIdentity", v.sourceIdentity);
  r.required("result", v.result);
  r.required("reason", v.reason);
  // These three are what confirmed fills in; a result sent without that step still decodes.
  r.optional("shootingName", v.shootingName);
  r.optional("assignedGroupID", v.assignedGroupID);
  r.optional("assignedGroupName", v.assignedGroupName);
}

}  // namespace kelmora
