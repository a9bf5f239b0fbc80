#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// Bodies of the live messages about groups and attributes: the computer's announcements (34, 41, 42,
// 44) and the phones' requests (39, 40, 43, 45), with the nested catalog entries. Plain values both ends
// share, coded as the session payloads are (Shared/LiveShooting/LiveShootingSessionPayloads.hpp).
// Assignment maps go out and come in with their member names untouched; the names are not parsed here,
// the values must be UUID text.

using LiveShootingAssignmentMap = std::map<std::string, UUID>;

// liveShootingActiveGroup (34).
struct LiveShootingActiveGroupPayload {
  UUID sessionID;
  std::optional<UUID> activeGroupID;
  std::optional<std::string> activeGroupName;
  std::int64_t activeGroupGeneration = 0;

  friend bool operator==(const LiveShootingActiveGroupPayload&,
                         const LiveShootingActiveGroupPayload&) = default;
};

// requestLiveShootingActiveGroup (39); no group asks for none to be active.
struct LiveShootingActiveGroupRequestPayload {
  UUID sessionID;
  std::optional<UUID> activeGroupID;

  friend bool operator==(const LiveShootingActiveGroupRequestPayload&,
                         const LiveShootingActiveGroupRequestPayload&) = default;
};

// requestLiveShootingCreateGroup (40); the name as typed (the rule trims it).
struct LiveShootingCreateGroupRequestPayload {
  UUID sessionID;
  std::string name;

  friend bool operator==(const LiveShootingCreateGroupRequestPayload&,
                         const LiveShootingCreateGroupRequestPayload&) = default;
};

struct LiveShootingGroupCatalogEntry {
  UUID groupID;
  std::string name;

  friend bool operator==(const LiveShootingGroupCatalogEntry&,
                         const LiveShootingGroupCatalogEntry&) = default;
};

// liveShootingGroupCatalog (41): groups in stored order.
struct LiveShootingGroupCatalogPayload {
  UUID sessionID;
  std::vector<LiveShootingGroupCatalogEntry> groups;

  friend bool operator==(const LiveShootingGroupCatalogPayload&,
                         const LiveShootingGroupCatalogPayload&) = default;
};

struct LiveShootingAttributeValueWire {
  UUID valueID;
  std::string displayName;
  std::int64_t sortOrder = 0;
  std::optional<UUID> legacyGroupID;

  friend bool operator==(const LiveShootingAttributeValueWire&,
                         const LiveShootingAttributeValueWire&) = default;
};

struct LiveShootingAttributeWire {
  UUID attributeID;
  std::string displayName;
  std::int64_t sortOrder = 0;
  std::optional<LiveShootingAttributeRole> role;  // any text but "legacyGroup" fails the body
  std::vector<LiveShootingAttributeValueWire> values;

  friend bool operator==(const LiveShootingAttributeWire&, const LiveShootingAttributeWire&) = default;
};

// liveShootingAttributeCatalog (42): attributes and their values in ascending sortOrder.
struct LiveShootingAttributeCatalogPayload {
  UUID sessionID;
  std::int64_t revision = 0;
  std::vector<LiveShootingAttributeWire> attributes;

  friend bool operator==(const LiveShootingAttributeCatalogPayload&,
                         const LiveShootingAttributeCatalogPayload&) = default;
};

// requestLiveShootingActiveAttributes (43).
struct LiveShootingActiveAttributesRequestPayload {
  UUID sessionID;
  std::int64_t catalogRevision = 0;
  LiveShootingAssignmentMap assignments;

  friend bool operator==(const LiveShootingActiveAttributesRequestPayload&,
                         const LiveShootingActiveAttributesRequestPayload&) = default;
};

// liveShootingActiveAttributes (44); also the computer's record of one phone's capture values in one
// shooting. `sourceDeviceID` is the trimmed authenticated device.
struct LiveShootingActiveAttributesPayload {
  UUID sessionID;
  std::string sourceDeviceID;
  std::int64_t catalogRevision = 0;
  LiveShootingAssignmentMap assignments;
  std::int64_t generation = 0;

  friend bool operator==(const LiveShootingActiveAttributesPayload&,
                         const LiveShootingActiveAttributesPayload&) = default;
};

// requestLiveShootingAddAttributeValue (45).
struct LiveShootingAddAttributeValueRequestPayload {
  UUID sessionID;
  UUID attributeID;
  std::string displayName;
  UUID clientValueID;

  friend bool operator==(const LiveShootingAddAttributeValueRequestPayload&,
                         const LiveShootingAddAttributeValueRequestPayload&) = default;
};

void to_json(nlohmann::json& j, const LiveShootingActiveGroupPayload& value);
void from_json(const nlohmann::json& j, LiveShootingActiveGroupPayload& value);
void to_json(nlohmann::json& j, const LiveShootingActiveGroupRequestPayload& value);
void from_json(const nlohmann::json& j, LiveShootingActiveGroupRequestPayload& value);
void to_json(nlohmann::json& j, const LiveShootingCreateGroupRequestPayload& value);
void from_json(const nlohmann::json& j, LiveShootingCreateGroupRequestPayload& value);
void to_json(nlohmann::json& j, const LiveShootingGroupCatalogEntry& value);
void from_json(const nlohmann::json& j, LiveShootingGroupCatalogEntry& value);
void to_json(nlohmann::json& j, const LiveShootingGroupCatalogPayload& value);
void from_json(const nlohmann::json& j, LiveShootingGroupCatalogPayload& value);
void to_json(nlohmann::json& j, const LiveShootingAttributeValueWire& value);
void from_json(const nlohmann::json& j, LiveShootingAttributeValueWire& value);
void to_json(nlohmann::json& j, const LiveShootingAttributeWire& value);
void from_json(const nlohmann::json& j, LiveShootingAttributeWire& value);
void to_json(nlohmann::json& j, const LiveShootingAttributeCatalogPayload& value);
void from_json(const nlohmann::json& j, LiveShootingAttributeCatalogPayload& value);
void to_json(nlohmann::json& j, const LiveShootingActiveAttributesRequestPayload& value);
void from_json(const nlohmann::json& j, LiveShootingActiveAttributesRequestPayload& value);
void to_json(nlohmann::json& j, const LiveShootingActiveAttributesPayload& value);
void from_json(const nlohmann::json& j, LiveShootingActiveAttributesPayload& value);
void to_json(nlohmann::json& j, const LiveShootingAddAttributeValueRequestPayload& value);
void from_json(const nlohmann::json& j, LiveShootingAddAttributeValueRequestPayload& value);

}  // namespace kelmora
