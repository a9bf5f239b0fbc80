#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// The greeting of the send wire: the sender's hello (0xA0) and the receiver's own hello in helloAck (0xA1).
struct IPhonePeerHelloPayload {
  std::string installationID;
  std::string displayName;
  std::optional<std::string> appVersion;
  std::string platform;  // "macos" or "ios", read with PeerPlatformText::parse
  std::optional<std::uint16_t> protocolMin;
  std::optional<std::uint16_t> protocolMax;

  // This computer's hello: its identity as given, the application version of PeerAppInfo::local()
  // (absent when unknown), platform "macos", protocol versions 10 to 10.
  static IPhonePeerHelloPayload makeLocal(std::string installationID, std::string displayName);

  // Whether this record, received as helloAck, may continue a send: its platform reads as iOS and its
  // installation identifier is not blank and not this computer's own.
  bool isAcceptableReceiverAck(std::string_view localInstallationID) const;

  friend bool operator==(const IPhonePeerHelloPayload&, const IPhonePeerHelloPayload&) = default;
};

void to_json(nlohmann::json& j, const IPhonePeerHelloPayload& value);
void from_json(const nlohmann::json& j, IPhonePeerHelloPayload& value);

}  // namespace kelmora
