#pragma once

#include "Shared/Foundation/Date.hpp"
#include "Shared/Media/LiveShootingEnumerations.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace kelmora {

// One device that joined a shooting. The store maintains the fields; the record never changes them.
struct LiveShootingParticipant {
  std::string deviceID;  // identity, unique within a shooting
  std::optional<std::string> personID;
  std::string displayName;
  LiveShootingConnectionState connectionState = LiveShootingConnectionState::connected;
  Date joinedAt;
  Date lastSeenAt;

  const std::string& id() const { return deviceID; }
  bool operator==(const LiveShootingParticipant&) const = default;
};

void to_json(nlohmann::json& j, const LiveShootingParticipant& participant);
void from_json(const nlohmann::json& j, LiveShootingParticipant& participant);

}  // namespace kelmora
