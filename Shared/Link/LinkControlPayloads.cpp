#include "Shared/Link/LinkControlPayloads.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

void to_json(nlohmann::json& j, const PairRequestPayload& v) {
  JsonObjectWriter w(j);
  w.field("pin", v.pin);
  w.field("deviceID", v.deviceID);
  w.field("deviceName", v.deviceName);
}

void from_json(const nlohmann::json& j, PairRequestPayload& v) {
  JsonObjectReader r(j);
  r.required("pin", v.pin);
  r.required("deviceID", v.deviceID);
  r.required("deviceName", v.deviceName);
}

void to_json(nlohmann::json& j, const PairResultPayload& v) {
  JsonObjectWriter w(j);
  w.field("success", v.success);
  w.optional("pairingToken", v.pairingToken);
  w.optional("reason", v.reason);
}

void from_json(const nlohmann::json& j, PairResultPayload& v) {
  JsonObjectReader r(j);
  r.required("success", v.success);
  r.optional("pairingToken", v.pairingToken);
  r.optional("reason", v.reason);
}

void to_json(nlohmann::json& j, const SaveDirectoryInfoPayload& v) {
  JsonObjectWriter w(j);
  w.field("configuredPath", v.configuredPath);
  w.field("effectivePath", v.effectivePath);
  w.field("usingFallback", v.usingFallback);
  w.optional("message", v.message);
}

void from_json(const nlohmann::json& j, SaveDirectoryInfoPayload& v) {
  JsonObjectReader r(j);
  r.required("configuredPath", v.configuredPath);
  r.required("effectivePath", v.effectivePath);
  r.required("usingFallback", v.usingFallback);
  r.optional("message", v.message);
}

void to_json(nlohmann::json& j, const SpeedProbeAckPayload& v) {
  JsonObjectWriter w(j);
  w.field("bytesReceived", v.bytesReceived);
}

void from_json(const nlohmann::json& j, SpeedProbeAckPayload& v) {
  JsonObjectReader r(j);
  r.required("bytesReceived", v.bytesReceived);
}

void to_json(nlohmann::json& j, const UnpairPayload& v) {
  JsonObjectWriter w(j);
  w.field("deviceID", v.deviceID);
}

void from_json(const nlohmann::json& j, UnpairPayload& v) {
  JsonObjectReader r(j);
  r.required("deviceID", v.deviceID);
}

void to_json(nlohmann::json& j, const DeviceDisplayNameUpdatePayload& v) {
  JsonObjectWriter w(j);
  w.field("type", v.type);
  w.field("deviceID", v.deviceID);
  w.field("name", v.name);
  w.field("timestamp", v.timestamp);
}

void from_json(const nlohmann::json& j, DeviceDisplayNameUpdatePayload& v) {
  JsonObjectReader r(j);
  r.required("type", v.type);
  r.required("deviceID", v.deviceID);
  r.required("name", v.name);
  r.required("timestamp", v.timestamp);
}

void to_json(nlohmann::json& j, const DeviceDisplayNameUpdateAckPayload& v) {
  JsonObjectWriter w(j);
  w.field("type", v.type);
  w.field("status", v.status);
  w.field("deviceID", v.deviceID);
}

void from_json(const nlohmann::json& j, DeviceDisplayNameUpdateAckPayload& v) {
  JsonObjectReader r(j);
  r.required("type", v.type);
  r.required("status", v.status);
  r.required("deviceID", v.deviceID);
}

}  // namespace kelmora
