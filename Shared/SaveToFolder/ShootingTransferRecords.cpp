#include "Shared/SaveToFolder/ShootingTransferRecords.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

KELMORA_JSON_ENUM(ShootingPhotoTransferState, shootingPhotoTransferStateNames)
KELMORA_JSON_ENUM(ShootingTransport, shootingTransportNames)
KELMORA_JSON_ENUM(ShootingTransportState, shootingTransportStateNames)

void to_json(nlohmann::json& j, const ShootingTransferRecord& v) {
  JsonObjectWriter w(j);
  w.field("sessionID", v.sessionID);
  w.field("sourcePhotoIdentity", v.sourcePhotoIdentity);
  w.optional("sourceFilename", v.sourceFilename);
  w.optional("sourceCreationDate", v.sourceCreationDate);
  w.optional("sourceFileSize", v.sourceFileSize);
  w.field("destinationMacID", v.destinationMacID);
  w.field("destinationID", v.destinationID);
  w.field("destinationPath", v.destinationPath);
  w.optional("transferredAt", v.transferredAt);
  w.field("status", v.status);
  w.field("transport", v.transport);
  w.field("retryCount", v.retryCount);
  w.optional("error", v.error);
}

void from_json(const nlohmann::json& j, ShootingTransferRecord& v) {
  JsonObjectReader r(j);
  r.required("sessionID", v.sessionID);
  r.required("sourcePhotoIdentity", v.sourcePhotoIdentity);
  r.optional("sourceFilename", v.sourceFilename);
  r.optional("sourceCreationDate", v.sourceCreationDate);
  r.optional("sourceFileSize", v.sourceFileSize);
  r.required("destinationMacID", v.destinationMacID);
  r.required("destinationID", v.destinationID);
  r.required("destinationPath", v.destinationPath);
  r.optional("transferredAt", v.transferredAt);
  r.required("status", v.status);
  r.required("transport", v.transport);
  r.required("retryCount", v.retryCount);
  r.optional("error", v.error);
}

void to_json(nlohmann::json& j, const ShootingTransportLease& v) {
  JsonObjectWriter w(j);
  w.field("sessionID", v.sessionID);
  w.field("transport", v.transport);
  w.field("state", v.state);
  w.field("generation", v.generation);
  w.field("issuedAt", v.issuedAt);
}

void from_json(const nlohmann::json& j, ShootingTransportLease& v) {
  JsonObjectReader r(j);
  r.required("sessionID", v.sessionID);
  r.required("transport", v.transport);
  r.required("state", v.state);
  r.required("generation", v.generation);
  r.required("issuedAt", v.issuedAt);
}

void to_json(nlohmann::json& j, const ShootingCameraRollExclusion& v) {
  JsonObjectWriter w(j);
  w.field("sessionID", v.sessionID);
  w.field("captureID", v.captureID);
  w.field("cameraRollFilename", v.cameraRollFilename);
}

void from_json(const nlohmann::json& j, ShootingCameraRollExclusion& v) {
  JsonObjectReader r(j);
  r.required("sessionID", v.sessionID);
  r.required("captureID", v.captureID);
  r.required("cameraRollFilename", v.cameraRollFilename);
}

}  // namespace kelmora
