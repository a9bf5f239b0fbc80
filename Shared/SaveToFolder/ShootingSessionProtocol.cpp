/*
 * Maps the save-to-folder message records to JSON objects and back. The larger records are
 * assembled from the smaller ones: a sync payload holds a session, transfer records and a
 * capability, and the reader and writer helpers convert those nested members by their own types.
 * Both ends of the link depend on the key strings, so a key must be changed in its writer and
 * reader together. Whether a key is required or optional must also match within each pair.
 */
#include "Shared/SaveToFolder/ShootingSessionProtocol.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

// Supplies the conversion the state fields below rely on, using the name table in the header.
KELMORA_JSON_ENUM(ShootingSessionState, shootingSessionStateNames)

void to_json(nlohmann::json& j, const ShootingSessionWire& v) {
  JsonObjectWriter w(j);
  w.field("sessionID", v.sessionID);
  // The date is passed as a Date and takes that type's own JSON form, not the plain number used
  // for presets.
  w.field("startedAt", v.startedAt);
  w.field("sourceDeviceID", v.sourceDeviceID);
  w.field("sourceDisplayName", v.sourceDisplayName);
  w.field("destinationMacID", v.destinationMacID);
  w.field("destinationID", v.destinationID);
  w.optional("subfolder", v.subfolder);
  w.optional("filenamePrefix", v.filenamePrefix);
  w.field("state", v.state);
}

void from_json(const nlohmann::json& j, ShootingSessionWire& v) {
  // Members are assigned one after another, so a reader that throws leaves the earlier ones
  // already overwritten. After a failure the record must be discarded. The other readers here work
  // the same way.
  JsonObjectReader r(j);
  r.required("sessionID", v.sessionID);
  r.required("startedAt", v.startedAt);
  r.required("sourceDeviceID", v.sourceDeviceID);
  r.required("sourceDisplayName", v.sourceDisplayName);
  r.required("destinationMacID", v.destinationMacID);
  r.required("destinationID", v.destinationID);
  r.optional("subfolder", v.subfolder);
  r.optional("filenamePrefix", v.filenamePrefix);
  r.required("state", v.state);
}

void to_json(nlohmann::json& j, const ShootingSessionSyncRequestPayload& v) {
  JsonObjectWriter w(j);
  w.field("sessionID", v.sessionID);
  w.field("sourceDeviceID", v.sourceDeviceID);
}

void from_json(const nlohmann::json& j, ShootingSessionSyncRequestPayload& v) {
  JsonObjectReader r(j);
  r.required("sessionID", v.sessionID);
  r.required("sourceDeviceID", v.sourceDeviceID);
}

void to_json(nlohmann::json& j, const ShootingSessionProgress& v) {
  JsonObjectWriter w(j);
  w.field("total", v.total);
  w.field("queued", v.queued);
  w.field("transferring", v.transferring);
  w.field("received", v.received);
  w.field("failed", v.failed);
  // Sent as a stored count, not worked out here. With total 10, received 6 and failed 1, the
  // sender must already have set it to 3.
  w.field("remaining", v.remaining);
}

void from_json(const nlohmann::json& j, ShootingSessionProgress& v) {
  JsonObjectReader r(j);
  r.required("total", v.total);
  r.required("queued", v.queued);
  r.required("transferring", v.transferring);
  r.required("received", v.received);
  r.required("failed", v.failed);
  // Taken as received, without comparing it with the other counts.
  r.required("remaining", v.remaining);
}

void to_json(nlohmann::json& j, const ShootingCapabilityPayload& v) {
  JsonObjectWriter w(j);
  // The session, lease and progress may be missing, but the two flags and the transport are
  // required by the reader, so they are written even at their defaults.
  w.optional("sessionID", v.sessionID);
  w.field("usbImageCaptureAvailable", v.usbImageCaptureAvailable);
  w.field("accessRestricted", v.accessRestricted);
  w.field("selectedTransport", v.selectedTransport);
  w.optional("lease", v.lease);
  w.optional("progress", v.progress);
}

void from_json(const nlohmann::json& j, ShootingCapabilityPayload& v) {
  JsonObjectReader r(j);
  r.optional("sessionID", v.sessionID);
  r.required("usbImageCaptureAvailable", v.usbImageCaptureAvailable);
  r.required("accessRestricted", v.accessRestricted);
  r.required("selectedTransport", v.selectedTransport);
  r.optional("lease", v.lease);
  r.optional("progress", v.progress);
}

void to_json(nlohmann::json& j, const ShootingSessionSyncPayload& v) {
  JsonObjectWriter w(j);
  w.optional("session", v.session);
  w.field("records", v.records);
  w.field("capability", v.capability);
}

void from_json(const nlohmann::json& j, ShootingSessionSyncPayload& v) {
  JsonObjectReader r(j);
  r.optional("session", v.session);
  // An empty list is valid, but the key itself must be there; one bad transfer record fails the
  // whole payload.
  r.required("records", v.records);
  r.required("capability", v.capability);
}

void to_json(nlohmann::json& j, const ShootingPhotoReceivedPayload& v) {
  JsonObjectWriter w(j);
  w.field("record", v.record);
  w.optional("progress", v.progress);
}

void from_json(const nlohmann::json& j, ShootingPhotoReceivedPayload& v) {
  JsonObjectReader r(j);
  r.required("record", v.record);
  // A record may arrive without counts, so a receiver must cope with progress being absent.
  r.optional("progress", v.progress);
}

}  // namespace kelmora
