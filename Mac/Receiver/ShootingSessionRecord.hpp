#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// One save-to-folder session in the computer's session history ("shooting-sessions.json"). Keys are
// the field names; absent optionals are left out; dates whole-second UTC text.
struct ShootingSessionRecord {
  UUID sessionID;
  Date startedAt;
  std::optional<Date> endedAt;  // when it completed; absent while it runs
  std::string sourceDeviceID;   // may be empty for entries rebuilt from older data
  std::string sourceDisplayName;
  std::string destinationMacID;
  std::string destinationID;
  std::string destinationDisplay;  // the destination folder's label; may be empty
  std::optional<std::string> subfolder;
  std::optional<std::string> filenamePrefix;
  std::optional<std::string> displayName;  // the user's title
  bool completed = false;

  const UUID& id() const { return sessionID; }
  // displayName trimmed of white space and line breaks; none when that leaves nothing.
  std::optional<std::string> customTitle() const;

  friend bool operator==(const ShootingSessionRecord&, const ShootingSessionRecord&) = default;
};

// What the one-time migration reads of the USB session snapshot "usb-shooting-session.json"; the file
// holds more keys, which are ignored.
struct LiveSnapshotHint {
  UUID sessionID;
  Date startedAt;
  std::string sourceDeviceID;
  std::string sourceDisplayName;
  std::string destinationMacID;
  std::string destinationID;
  std::optional<std::string> subfolder;
  std::optional<std::string> filenamePrefix;
  bool completed = false;
};

void to_json(nlohmann::json& j, const ShootingSessionRecord& value);
void from_json(const nlohmann::json& j, ShootingSessionRecord& value);
void from_json(const nlohmann::json& j, LiveSnapshotHint& value);

}  // namespace kelmora
