#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Json/JsonEnum.hpp"

namespace kelmora {

// The camera transfer service's records that travel inside the save-to-folder messages: one ledger row
// per photo, the transport lease, and the phone's camera-roll exclusion. Keys are the field names,
// absent optionals are left out, dates are whole-second UTC text, enumerations their case names (any
// other text fails the record).

enum class ShootingPhotoTransferState { discovered, queued, transferring, received, failed };
inline constexpr EnumName<ShootingPhotoTransferState> shootingPhotoTransferStateNames[] = {
    {ShootingPhotoTransferState::discovered, "discovered"},
    {ShootingPhotoTransferState::queued, "queued"},
    {ShootingPhotoTransferState::transferring, "transferring"},
    {ShootingPhotoTransferState::received, "received"},
    {ShootingPhotoTransferState::failed, "failed"},
};

// How a photo reaches the computer.
enum class ShootingTransport { imageCaptureUSB, photoKitBackgroundUpload, foreground };
inline constexpr EnumName<ShootingTransport> shootingTransportNames[] = {
    {ShootingTransport::imageCaptureUSB, "imageCaptureUSB"},
    {ShootingTransport::photoKitBackgroundUpload, "photoKitBackgroundUpload"},
    {ShootingTransport::foreground, "foreground"},
};

enum class ShootingTransportState { usbPreparing, usbActive, wirelessActive, switching, unavailable };
inline constexpr EnumName<ShootingTransportState> shootingTransportStateNames[] = {
    {ShootingTransportState::usbPreparing, "usbPreparing"},
    {ShootingTransportState::usbActive, "usbActive"},
    {ShootingTransportState::wirelessActive, "wirelessActive"},
    {ShootingTransportState::switching, "switching"},
    {ShootingTransportState::unavailable, "unavailable"},
};

// One ledger row: a photo claimed or received for a session.
struct ShootingTransferRecord {
  UUID sessionID;
  std::string sourcePhotoIdentity;
  std::optional<std::string> sourceFilename;
  std::optional<Date> sourceCreationDate;
  std::optional<std::int64_t> sourceFileSize;
  std::string destinationMacID;
  std::string destinationID;
  std::string destinationPath;  // the saved file on the computer; may be empty
  std::optional<Date> transferredAt;
  ShootingPhotoTransferState status = ShootingPhotoTransferState::discovered;
  ShootingTransport transport = ShootingTransport::foreground;
  std::int64_t retryCount = 0;
  std::optional<std::string> error;

  friend bool operator==(const ShootingTransferRecord&, const ShootingTransferRecord&) = default;
};

// The transport decision (message 29, and inside the capability). `generation` rises by one per lease.
struct ShootingTransportLease {
  UUID sessionID;
  ShootingTransport transport = ShootingTransport::foreground;
  ShootingTransportState state = ShootingTransportState::unavailable;
  std::int64_t generation = 0;
  Date issuedAt;

  friend bool operator==(const ShootingTransportLease&, const ShootingTransportLease&) = default;
};

// Message 30: a camera-roll file the phone's own camera shot, which the USB path must leave alone.
struct ShootingCameraRollExclusion {
  UUID sessionID;
  std::string captureID;
  std::string cameraRollFilename;

  friend bool operator==(const ShootingCameraRollExclusion&, const ShootingCameraRollExclusion&) = default;
};

KELMORA_JSON_ENUM_DECLARE(ShootingPhotoTransferState)
KELMORA_JSON_ENUM_DECLARE(ShootingTransport)
KELMORA_JSON_ENUM_DECLARE(ShootingTransportState)
void to_json(nlohmann::json& j, const ShootingTransferRecord& value);
void from_json(const nlohmann::json& j, ShootingTransferRecord& value);
void to_json(nlohmann::json& j, const ShootingTransportLease& value);
void from_json(const nlohmann::json& j, ShootingTransportLease& value);
void to_json(nlohmann::json& j, const ShootingCameraRollExclusion& value);
void from_json(const nlohmann::json& j, ShootingCameraRollExclusion& value);

}  // namespace kelmora
