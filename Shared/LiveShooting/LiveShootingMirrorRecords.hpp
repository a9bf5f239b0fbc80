#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/LiveShooting/LiveShootingGroupPayloads.hpp"

namespace kelmora {

// Records of the phone's side of the live protocol. The computer compiles them with the shared code and
// never calls them; they fix how a phone reads the generations and revisions it is sent.

// A shooting's active group as the computer last reported it.
struct LiveShootingMirroredGroup {
  UUID sessionID;
  std::optional<UUID> activeGroupID;
  std::optional<std::string> activeGroupName;
  std::int64_t generation = 0;

  friend bool operator==(const LiveShootingMirroredGroup&, const LiveShootingMirroredGroup&) = default;
};

// A value the phone added to an attribute on its own side. JSON: all four keys, all required.
struct LiveShootingPendingAttributeValue {
  UUID sessionID;
  UUID attributeID;
  UUID valueID;
  std::string displayName;

  friend bool operator==(const LiveShootingPendingAttributeValue&,
                         const LiveShootingPendingAttributeValue&) = default;
};

// What the phone's group controls resolve to.
struct LiveShootingCameraGroupAction {
  enum class Kind { activate, create, unavailable };
  Kind kind = Kind::unavailable;
  std::optional<LiveShootingActiveGroupRequestPayload> activateRequest;
  std::optional<LiveShootingCreateGroupRequestPayload> createRequest;

  friend bool operator==(const LiveShootingCameraGroupAction&,
                         const LiveShootingCameraGroupAction&) = default;
};

// The outcome of applying a reported active group to the phone's copy.
struct LiveShootingMirroredGroupUpdate {
  LiveShootingMirroredGroup group;
  bool accepted = false;

  friend bool operator==(const LiveShootingMirroredGroupUpdate&,
                         const LiveShootingMirroredGroupUpdate&) = default;
};

void to_json(nlohmann::json& j, const LiveShootingPendingAttributeValue& value);
void from_json(const nlohmann::json& j, LiveShootingPendingAttributeValue& value);

}  // namespace kelmora
