#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Json/JsonEnum.hpp"
#include "Shared/SaveToFolder/ShootingTransferRecords.hpp"

namespace kelmora {

// Records of the save-to-folder messages 22-30, one JSON object per frame payload. The phone sends
// 22 (start) and 24 (end) as ShootingSessionWire, 25 as ShootingSessionSyncRequestPayload and 30 as
// ShootingCameraRollExclusion; the computer answers 23 and 26 with ShootingSessionSyncPayload and pushes
// 27 (ShootingPhotoReceivedPayload), 28 (ShootingCapabilityPayload) and 29 (ShootingTransportLease).
// A required key that is absent, null or of the wrong kind fails the whole record.

enum class ShootingSessionState { starting, active, ending, completed, interrupted };
inline constexpr EnumName<ShootingSessionState> shootingSessionStateNames[] = {
    {ShootingSessionState::starting, "starting"},       {ShootingSessionState::active, "active"},
    {ShootingSessionState::ending, "ending"},           {ShootingSessionState::completed, "completed"},
    {ShootingSessionState::interrupted, "interrupted"},
};

// One save-to-folder session as the phone and the computer share it. `sessionID` is chosen by the
// phone; `destinationMacID` is replaced by the computer's own identifier when it takes the session up.
struct ShootingSessionWire {
  UUID sessionID;
  Date startedAt;
  std::string sourceDeviceID;
  std::string sourceDisplayName;
  std::string destinationMacID;
  std::string destinationID;  // the destination the session's media headers carry; may be empty
  std::optional<std::string> subfolder;
  std::optional<std::string> filenamePrefix;
  ShootingSessionState state = ShootingSessionState::starting;

  friend bool operator==(const ShootingSessionWire&, const ShootingSessionWire&) = default;
};

struct ShootingSessionSyncRequestPayload {
  UUID sessionID;
  std::string sourceDeviceID;

  friend bool operator==(const ShootingSessionSyncRequestPayload&,
                         const ShootingSessionSyncRequestPayload&) = default;
};

// The counts of one session's photos; `remaining` = total - received - failed, never below 0.
struct ShootingSessionProgress {
  std::int64_t total = 0;
  std::int64_t queued = 0;
  std::int64_t transferring = 0;
  std::int64_t received = 0;
  std::int64_t failed = 0;
  std::int64_t remaining = 0;

  static constexpr ShootingSessionProgress zero() { return {}; }
  friend bool operator==(const ShootingSessionProgress&, const ShootingSessionProgress&) = default;
};

// What the computer can offer the phone's session right now.
struct ShootingCapabilityPayload {
  std::optional<UUID> sessionID;
  bool usbImageCaptureAvailable = false;
  bool accessRestricted = false;
  ShootingTransport selectedTransport = ShootingTransport::foreground;
  std::optional<ShootingTransportLease> lease;
  std::optional<ShootingSessionProgress> progress;

  friend bool operator==(const ShootingCapabilityPayload&, const ShootingCapabilityPayload&) = default;
};

// The computer's view of one session: `session` only when it is the one the computer holds.
struct ShootingSessionSyncPayload {
  std::optional<ShootingSessionWire> session;
  std::vector<ShootingTransferRecord> records;
  ShootingCapabilityPayload capability;

  friend bool operator==(const ShootingSessionSyncPayload&, const ShootingSessionSyncPayload&) = default;
};

struct ShootingPhotoReceivedPayload {
  ShootingTransferRecord record;
  std::optional<ShootingSessionProgress> progress;

  friend bool operator==(const ShootingPhotoReceivedPayload&, const ShootingPhotoReceivedPayload&) = default;
};

KELMORA_JSON_ENUM_DECLARE(ShootingSessionState)
void to_json(nlohmann::json& j, const ShootingSessionWire& value);
void from_json(const nlohmann::json& j, ShootingSessionWire& value);
void to_json(nlohmann::json& j, const ShootingSessionSyncRequestPayload& value);
void from_json(const nlohmann::json& j, ShootingSessionSyncRequestPayload& value);
void to_json(nlohmann::json& j, const ShootingSessionProgress& value);
void from_json(const nlohmann::json& j, ShootingSessionProgress& value);
void to_json(nlohmann::json& j, const ShootingCapabilityPayload& value);
void from_json(const nlohmann::json& j, ShootingCapabilityPayload& value);
void to_json(nlohmann::json& j, const ShootingSessionSyncPayload& value);
void from_json(const nlohmann::json& j, ShootingSessionSyncPayload& value);
void to_json(nlohmann::json& j, const ShootingPhotoReceivedPayload& value);
void from_json(const nlohmann::json& j, ShootingPhotoReceivedPayload& value);

}  // namespace kelmora
