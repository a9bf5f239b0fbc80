#pragma once

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"

#include <nlohmann/json_fwd.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The plain records of a shooting's attribute catalog, its legacy groups and capture residues, as they
// stand inside `shooting.json`. They hold no rules beyond lookups; the attribute engine changes them.
// Decoding throws the Json layer's decode error (missing key, wrong kind, bad UUID/date/enum text); the
// shooting decoder turns that into its own result.
namespace kelmora {

// The one special role an attribute can have; stored as "legacyGroup".
enum class LiveShootingAttributeRole { legacyGroup };

std::string_view rawValue(LiveShootingAttributeRole role);
// Exact, case-sensitive; none for any other text.
std::optional<LiveShootingAttributeRole> liveShootingAttributeRoleFromRaw(std::string_view text);

// Canonical upper-case UUID text, the key of every map keyed by attribute. Keys in any other form never
// match it.
std::string attributeKey(const UUID& attributeID);

struct LiveShootingAttributeValue {
  UUID valueID;
  std::string displayName;  // neither trimmed nor validated here
  std::int64_t sortOrder = 0;
  Date createdAt;
  std::optional<UUID> legacyGroupID;

  const UUID& id() const { return valueID; }
  bool operator==(const LiveShootingAttributeValue&) const = default;
};

struct LiveShootingAttribute {
  UUID attributeID;
  std::string displayName;
  std::int64_t sortOrder = 0;
  Date createdAt;
  std::vector<LiveShootingAttributeValue> values;
  std::optional<LiveShootingAttributeRole> role;

  const UUID& id() const { return attributeID; }
  // First value in stored order with that ID; null when none. The pointer lives as long as `values`.
  const LiveShootingAttributeValue* value(const UUID& valueID) const;
  // First value in stored order that mirrors the legacy group; null when none.
  const LiveShootingAttributeValue* valueForLegacyGroup(const UUID& legacyGroupID) const;
  bool operator==(const LiveShootingAttribute&) const = default;
};

// A photo's assignments: attribute key to value ID, at most one value per attribute.
struct LiveShootingPhotoAttributeMap {
  std::map<std::string, UUID> byAttribute;

  std::optional<UUID> valueID(const UUID& attributeID) const;
  // With a value: stores it under the attribute's key, replacing any; with none: removes the key.
  void set(const UUID& attributeID, const std::optional<UUID>& valueID);
  bool isEmpty() const { return byAttribute.empty(); }
  bool operator==(const LiveShootingPhotoAttributeMap&) const = default;
};

// A legacy photo group. Note the field order: `createdAt` comes before `sortOrder`.
struct LiveShootingGroup {
  UUID groupID;
  std::string displayName;
  Date createdAt;
  std::int64_t sortOrder = 0;
  std::optional<std::string> destinationID;

  const UUID& id() const { return groupID; }
  bool operator==(const LiveShootingGroup&) const = default;
};

// Capture assignments that could not be applied to a photo, with the reason.
struct LiveShootingAttributeCaptureResidue {
  static constexpr std::string_view reasonUnknownAttributeOrValue = "unknownAttributeOrValue";
  static constexpr std::string_view reasonPhotoNotFound = "photoNotFound";

  std::string photoID;
  std::optional<std::int64_t> catalogRevision;
  std::map<std::string, UUID> assignments;  // keys exactly as they came in
  std::string reason;

  bool operator==(const LiveShootingAttributeCaptureResidue&) const = default;
};

// Catalog order: ascending `sortOrder`, stable, no further tie-break. Works for attributes, values and
// groups (any record with a `sortOrder`).
template <class Record>
std::vector<Record> inCatalogOrder(std::vector<Record> records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const Record& a, const Record& b) { return a.sortOrder < b.sortOrder; });
  return records;
}

void to_json(nlohmann::json& j, const LiveShootingAttributeRole& role);
void from_json(const nlohmann::json& j, LiveShootingAttributeRole& role);
void to_json(nlohmann::json& j, const LiveShootingAttributeValue& value);
void from_json(const nlohmann::json& j, LiveShootingAttributeValue& value);
void to_json(nlohmann::json& j, const LiveShootingAttribute& attribute);
void from_json(const nlohmann::json& j, LiveShootingAttribute& attribute);
void to_json(nlohmann::json& j, const LiveShootingPhotoAttributeMap& map);
void from_json(const nlohmann::json& j, LiveShootingPhotoAttributeMap& map);
void to_json(nlohmann::json& j, const LiveShootingGroup& group);
void from_json(const nlohmann::json& j, LiveShootingGroup& group);
void to_json(nlohmann::json& j, const LiveShootingAttributeCaptureResidue& residue);
void from_json(const nlohmann::json& j, LiveShootingAttributeCaptureResidue& residue);

}  // namespace kelmora
