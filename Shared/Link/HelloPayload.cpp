#include "Shared/Link/HelloPayload.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

PeerAppInfo HelloPayload::peerAppInfo() const {
  return {appVersion, appBuild, protocolMin, protocolMax, protocolVersion, platform};
}

HelloPayload HelloPayload::makeLocal(std::string deviceName, std::string deviceID,
                                     std::optional<std::string> pairingToken) {
  const auto local = PeerAppInfo::local();
  return {std::move(deviceName),   std::move(deviceID), local.protocolVersion,
          std::move(pairingToken), local.appVersion,    local.appBuild,
          local.protocolMin,       local.protocolMax,   local.platform};
}

void HelloAckPayload::setSaveDirectory(const SaveDirectoryInfoPayload& info) {
  saveDirectoryPath = info.configuredPath;
  effectiveSaveDirectoryPath = info.effectivePath;
  usingFallbackSaveDirectory = info.usingFallback;
  saveDirectoryMessage = info.usingFallback ? info.message : std::nullopt;
}

PeerAppInfo HelloAckPayload::peerAppInfo() const {
  return {appVersion, appBuild, protocolMin, protocolMax, protocolVersion, platform.value_or("macos")};
}

void to_json(nlohmann::json& j, const HelloPayload& v) {
  JsonObjectWriter w(j);
  w.field("deviceName", v.deviceName);
  w.field("deviceID", v.deviceID);
  w.field("protocolVersion", v.protocolVersion);
  w.optional("pairingToken", v.pairingToken);
  w.optional("appVersion", v.appVersion);
  w.optional("appBuild", v.appBuild);
  w.optional("protocolMin", v.protocolMin);
  w.optional("protocolMax", v.protocolMax);
  w.optional("platform", v.platform);
}

void from_json(const nlohmann::json& j, HelloPayload& v) {
  JsonObjectReader r(j);
  r.required("deviceName", v.deviceName);
  r.required("deviceID", v.deviceID);
  r.required("protocolVersion", v.protocolVersion);
  r.optional("pairingToken", v.pairingToken);
  r.optional("appVersion", v.appVersion);
  r.optional("appBuild", v.appBuild);
  r.optional("protocolMin", v.protocolMin);
  r.optional("protocolMax", v.protocolMax);
  r.optional("platform", v.platform);
}

void to_json(nlohmann::json& j, const HelloAckPayload& v) {
  JsonObjectWriter w(j);
  w.field("deviceName", v.deviceName);
  w.field("macInstanceID", v.macInstanceID);
  w.field("protocolVersion", v.protocolVersion);
  w.field("requiresPairing", v.requiresPairing);
  w.optional("saveDirectoryPath", v.saveDirectoryPath);
  w.optional("effectiveSaveDirectoryPath", v.effectiveSaveDirectoryPath);
  w.optional("usingFallbackSaveDirectory", v.usingFallbackSaveDirectory);
  w.optional("saveDirectoryMessage", v.saveDirectoryMessage);
  w.optional("servicePort", v.servicePort);
  w.optional("hostAddresses", v.hostAddresses);
  w.optional("wiredHostAddresses", v.wiredHostAddresses);
  w.optional("appVersion", v.appVersion);
  w.optional("appBuild", v.appBuild);
  w.optional("protocolMin", v.protocolMin);
  w.optional("protocolMax", v.protocolMax);
  w.optional("platform", v.platform);
  w.optional("negotiatedProtocol", v.negotiatedProtocol);
}

void from_json(const nlohmann::json& j, HelloAckPayload& v) {
  JsonObjectReader r(j);
  r.required("deviceName", v.deviceName);
  r.required("macInstanceID", v.macInstanceID);
  r.required("protocolVersion", v.protocolVersion);
  r.required("requiresPairing", v.requiresPairing);
  r.optional("saveDirectoryPath", v.saveDirectoryPath);
  r.optional("effectiveSaveDirectoryPath", v.effectiveSaveDirectoryPath);
  r.optional("usingFallbackSaveDirectory", v.usingFallbackSaveDirectory);
  r.optional("saveDirectoryMessage", v.saveDirectoryMessage);
  r.optional("servicePort", v.servicePort);
  r.optional("hostAddresses", v.hostAddresses);
  r.optional("wiredHostAddresses", v.wiredHostAddresses);
  r.optional("appVersion", v.appVersion);
  r.optional("appBuild", v.appBuild);
  r.optional("protocolMin", v.protocolMin);
  r.optional("protocolMax", v.protocolMax);
  r.optional("platform", v.platform);
  r.optional("negotiatedProtocol", v.negotiatedProtocol);
}

}  // namespace kelmora
