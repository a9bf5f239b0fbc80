#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Link/LinkControlPayloads.hpp"
#include "Shared/Link/ProtocolCompatibility.hpp"

namespace kelmora {

// The first message of every link connection (hello, phone to computer).
struct HelloPayload {
  std::string deviceName;
  std::string deviceID;  // the phone's installation identifier; the key of its pairing
  std::uint16_t protocolVersion = 0;
  std::optional<std::string> pairingToken;
  std::optional<std::string> appVersion;
  std::optional<std::string> appBuild;
  std::optional<std::uint16_t> protocolMin;
  std::optional<std::uint16_t> protocolMax;
  std::optional<std::string> platform;

  // The version facts as stated, for negotiation; an absent platform stays absent.
  PeerAppInfo peerAppInfo() const;

  // The hello of this installation: the given values plus the versions and platform of PeerAppInfo::local().
  static HelloPayload makeLocal(std::string deviceName, std::string deviceID,
                                std::optional<std::string> pairingToken);

  friend bool operator==(const HelloPayload&, const HelloPayload&) = default;
};

// The computer's answer to a hello (helloAck). The four save-folder fields are all filled from one
// SaveDirectoryInfoPayload or all absent.
struct HelloAckPayload {
  std::string deviceName;
  std::string macInstanceID;
  std::uint16_t protocolVersion = 0;
  bool requiresPairing = false;
  std::optional<std::string> saveDirectoryPath;
  std::optional<std::string> effectiveSaveDirectoryPath;
  std::optional<bool> usingFallbackSaveDirectory;
  std::optional<std::string> saveDirectoryMessage;
  std::optional<std::uint16_t> servicePort;
  std::optional<std::vector<std::string>> hostAddresses;
  std::optional<std::vector<std::string>> wiredHostAddresses;
  std::optional<std::string> appVersion;
  std::optional<std::string> appBuild;
  std::optional<std::uint16_t> protocolMin;
  std::optional<std::uint16_t> protocolMax;
  std::optional<std::string> platform;
  std::optional<std::uint16_t> negotiatedProtocol;

  // Fills the four save-folder fields from `info`; the message only when the fallback is used.
  void setSaveDirectory(const SaveDirectoryInfoPayload& info);

  // As for the hello, except that an absent platform reads as "macos".
  PeerAppInfo peerAppInfo() const;

  friend bool operator==(const HelloAckPayload&, const HelloAckPayload&) = default;
};

// JSON coding (throws JsonDecodeError / JsonEncodeError inside the Shared/Json helpers).
void to_json(nlohmann::json& j, const HelloPayload& value);
void from_json(const nlohmann::json& j, HelloPayload& value);
void to_json(nlohmann::json& j, const HelloAckPayload& value);
void from_json(const nlohmann::json& j, HelloAckPayload& value);

}  // namespace kelmora
