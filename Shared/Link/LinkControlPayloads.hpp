#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Shared/Foundation/Date.hpp"

namespace kelmora {

// Records of the link's pairing and control messages (10 to 17). The hello and its answer live in
// HelloPayload.hpp. Keys are the field names; absent optionals are left out.

// pairRequest (10), phone to computer.
struct PairRequestPayload {
  std::string pin;  // the six-digit code as entered on the phone
  std::string deviceID;
  std::string deviceName;

  friend bool operator==(const PairRequestPayload&, const PairRequestPayload&) = default;
};

// Reason texts of a failed pairing. The last three equal the reason codes of a failed negotiation.
namespace PairResultReason {
inline constexpr std::string_view codeMismatch = "code_mismatch";
inline constexpr std::string_view pairingBusy = "pairing_busy";
inline constexpr std::string_view pairingRejected = "pairing_rejected";
inline constexpr std::string_view timeout = "pairing_timeout";
inline constexpr std::string_view protocolIncompatible = "protocol_incompatible";
inline constexpr std::string_view peerTooOld = "peer_too_old";
inline constexpr std::string_view localTooOld = "local_too_old";
}  // namespace PairResultReason

// pairResult (11), computer to phone: a token on success, a reason on failure.
struct PairResultPayload {
  bool success = false;
  std::optional<std::string> pairingToken;
  std::optional<std::string> reason;

  static PairResultPayload succeeded(std::string pairingToken) { return {true, std::move(pairingToken), {}}; }
  static PairResultPayload failed(std::string_view reason) { return {false, {}, std::string(reason)}; }

  friend bool operator==(const PairResultPayload&, const PairResultPayload&) = default;
};

// saveDirectoryInfo (12), computer to phone; also the source of the hello answer's folder fields.
struct SaveDirectoryInfoPayload {
  std::string configuredPath;
  std::string effectivePath;
  bool usingFallback = false;
  std::optional<std::string> message;  // set only when usingFallback

  friend bool operator==(const SaveDirectoryInfoPayload&, const SaveDirectoryInfoPayload&) = default;
};

// speedProbeAck (14): the payload size of the speed probe being answered.
struct SpeedProbeAckPayload {
  std::int64_t bytesReceived = 0;

  friend bool operator==(const SpeedProbeAckPayload&, const SpeedProbeAckPayload&) = default;
};

// unpair (15), phone to computer.
struct UnpairPayload {
  std::string deviceID;

  friend bool operator==(const UnpairPayload&, const UnpairPayload&) = default;
};

// deviceDisplayNameUpdate (16), phone to computer. `type` is fixed by make() and not looked at on reading.
struct DeviceDisplayNameUpdatePayload {
  static constexpr std::string_view typeText = "DeviceDisplayNameUpdate";

  std::string type{typeText};
  std::string deviceID;
  std::string name;
  Date timestamp;

  static DeviceDisplayNameUpdatePayload make(std::string deviceID, std::string name, Date timestamp) {
    return {std::string(typeText), std::move(deviceID), std::move(name), timestamp};
  }

  friend bool operator==(const DeviceDisplayNameUpdatePayload&,
                         const DeviceDisplayNameUpdatePayload&) = default;
};

// deviceDisplayNameUpdateAck (17), computer to phone.
struct DeviceDisplayNameUpdateAckPayload {
  static constexpr std::string_view typeText = "DeviceDisplayNameUpdateAck";
  static constexpr std::string_view ok = "ok";
  static constexpr std::string_view error = "error";

  std::string type{typeText};
  std::string status;
  std::string deviceID;  // empty when the connection has none

  static DeviceDisplayNameUpdateAckPayload make(std::string_view status, std::string deviceID) {
    return {std::string(typeText), std::string(status), std::move(deviceID)};
  }
  // Exactly "ok"; letter case counts.
  bool isOK() const { return status == ok; }

  friend bool operator==(const DeviceDisplayNameUpdateAckPayload&,
                         const DeviceDisplayNameUpdateAckPayload&) = default;
};

void to_json(nlohmann::json& j, const PairRequestPayload& value);
void from_json(const nlohmann::json& j, PairRequestPayload& value);
void to_json(nlohmann::json& j, const PairResultPayload& value);
void from_json(const nlohmann::json& j, PairResultPayload& value);
void to_json(nlohmann::json& j, const SaveDirectoryInfoPayload& value);
void from_json(const nlohmann::json& j, SaveDirectoryInfoPayload& value);
void to_json(nlohmann::json& j, const SpeedProbeAckPayload& value);
void from_json(const nlohmann::json& j, SpeedProbeAckPayload& value);
void to_json(nlohmann::json& j, const UnpairPayload& value);
void from_json(const nlohmann::json& j, UnpairPayload& value);
void to_json(nlohmann::json& j, const DeviceDisplayNameUpdatePayload& value);
void from_json(const nlohmann::json& j, DeviceDisplayNameUpdatePayload& value);
void to_json(nlohmann::json& j, const DeviceDisplayNameUpdateAckPayload& value);
void from_json(const nlohmann::json& j, DeviceDisplayNameUpdateAckPayload& value);

}  // namespace kelmora
