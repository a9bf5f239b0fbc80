#pragma once

#include <optional>
#include <string>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/LiveShooting/LiveShootingGroupPayloads.hpp"

namespace kelmora {

// Decisions of the live request rules. A refusal carries one fixed reason text ("unauthenticated",
// "missingSession", "ended", "notParticipant", "unknownGroup", "emptyName", "unknownAttribute",
// "legacyGroupUseCreateGroup", "valueIDConflict"); refused requests are never answered.

struct LiveShootingActiveGroupDecision {
  enum class Kind { activate, reject };
  Kind kind = Kind::reject;
  std::optional<UUID> groupID;  // activate: the group to make active, none for no active group
  std::string reason;           // reject only

  static LiveShootingActiveGroupDecision activate(std::optional<UUID> groupID) {
    return {Kind::activate, groupID, {}};
  }
  static LiveShootingActiveGroupDecision reject(std::string reason) {
    return {Kind::reject, std::nullopt, std::move(reason)};
  }
  friend bool operator==(const LiveShootingActiveGroupDecision&,
                         const LiveShootingActiveGroupDecision&) = default;
};

struct LiveShootingCreateGroupDecision {
  enum class Kind { create, reject };
  Kind kind = Kind::reject;
  std::string name;  // create: the trimmed name
  std::string reason;

  static LiveShootingCreateGroupDecision create(std::string name) {
    return {Kind::create, std::move(name), {}};
  }
  static LiveShootingCreateGroupDecision reject(std::string reason) {
    return {Kind::reject, {}, std::move(reason)};
  }
  friend bool operator==(const LiveShootingCreateGroupDecision&,
                         const LiveShootingCreateGroupDecision&) = default;
};

struct LiveShootingAddAttributeValueDecision {
  enum class Kind { add, reject };
  Kind kind = Kind::reject;
  std::string displayName;  // add: the new value's name, or the stored name of the value it resolved to
  UUID clientValueID;       // add: the new value's ID, or the existing value's
  std::string reason;

  static LiveShootingAddAttributeValueDecision add(std::string displayName, UUID valueID) {
    return {Kind::add, std::move(displayName), valueID, {}};
  }
  static LiveShootingAddAttributeValueDecision reject(std::string reason) {
    return {Kind::reject, {}, UUID(), std::move(reason)};
  }
  friend bool operator==(const LiveShootingAddAttributeValueDecision&,
                         const LiveShootingAddAttributeValueDecision&) = default;
};

struct LiveShootingActiveAttributesDecision {
  enum class Kind { accept, unchanged, reject };
  Kind kind = Kind::reject;
  std::optional<LiveShootingActiveAttributesPayload> record;  // accept and unchanged
  std::string reason;

  static LiveShootingActiveAttributesDecision accept(LiveShootingActiveAttributesPayload record) {
    return {Kind::accept, std::move(record), {}};
  }
  static LiveShootingActiveAttributesDecision unchanged(LiveShootingActiveAttributesPayload record) {
    return {Kind::unchanged, std::move(record), {}};
  }
  static LiveShootingActiveAttributesDecision reject(std::string reason) {
    return {Kind::reject, std::nullopt, std::move(reason)};
  }
  friend bool operator==(const LiveShootingActiveAttributesDecision&,
                         const LiveShootingActiveAttributesDecision&) = default;
};

}  // namespace kelmora
