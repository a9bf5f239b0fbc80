/*
 * Implements the lookups of the attribute records and their JSON forms. Catalog attributes hold
 * their values in a list, while a photo's map refers to both by ID, so resolving an assignment
 * takes two steps: the map gives a value ID, then the attribute gives the value. Writers and
 * readers come in pairs that must agree on key names, because those names are the stored format.
 */
#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

namespace {
// The single source for both directions of the role's text, used by the raw-value functions and
// the JSON conversion. A new role needs a row here; without one, rawValue returns an empty text
// for it.
constexpr EnumName<LiveShootingAttributeRole> kRoleNames[] = {
    {LiveShootingAttributeRole::legacyGroup, "legacyGroup"}};
}  // namespace

std::string_view rawValue(LiveShootingAttributeRole role) {
  return enumName(kRoleNames, role).value_or("");
}

std::optional<LiveShootingAttributeRole> liveShootingAttributeRoleFromRaw(std::string_view text) {
  return enumFromName(kRoleNames, text);
}

KELMORA_JSON_ENUM(LiveShootingAttributeRole, kRoleNames)

std::string attributeKey(const UUID& attributeID) {
  return attributeID.string();
}

const LiveShootingAttributeValue* LiveShootingAttribute::value(const UUID& valueID) const {
  // A linear search, so if two values share an ID the earlier one hides the later.
  for (const auto& v : values) {
    if (v.valueID == valueID) return &v;
  }
  return nullptr;
}

const LiveShootingAttributeValue* LiveShootingAttribute::valueForLegacyGroup(
    const UUID& legacyGroupID) const {
  for (const auto& v : values) {
    // Values without a legacy group are passed over; the presence test also guards the
    // dereference.
    if (v.legacyGroupID && *v.legacyGroupID == legacyGroupID) return &v;
  }
  return nullptr;
}

std::optional<UUID> LiveShootingPhotoAttributeMap::valueID(const UUID& attributeID) const {
  // None means only that no assignment is stored. A returned ID may name a value the catalog does
  // not have, so callers must still look it up.
  const auto it = byAttribute.find(attributeKey(attributeID));
  if (it == byAttribute.end()) return std::nullopt;
  return it->second;
}

void LiveShootingPhotoAttributeMap::set(const UUID& attributeID, const std::optional<UUID>& valueID) {
  if (valueID) {
    // Only the canonical key is touched. If the map already holds the same attribute under a
    // lower-case key, that entry stays beside the new one, and valueID does not see it.
    byAttribute.insert_or_assign(attributeKey(attributeID), *valueID);
  } else {
    byAttribute.erase(attributeKey(attributeID));
  }
}

void to_json(nlohmann::json& j, const LiveShootingAttributeValue& v) {
  JsonObjectWriter w(j);
  w.field("valueID", v.valueID);
  w.field("displayName", v.displayName);
  w.field("sortOrder", v.sortOrder);
  w.field("createdAt", v.createdAt);
  w.optional("legacyGroupID", v.legacyGroupID);
}

// Fields are decoded straight into the target, one after another. If `sortOrder` fails, `valueID`
// and `displayName` are already overwritten, so a caller that catches the error must discard the
// record. The other readers below work the same way.
void from_json(const nlohmann::json& j, LiveShootingAttributeValue& v) {
  JsonObjectReader r(j);
  r.required("valueID", v.valueID);
  r.required("displayName", v.displayName);
  r.required("sortOrder", v.sortOrder);
  r.required("createdAt", v.createdAt);
  r.optional("legacyGroupID", v.legacyGroupID);
}

void to_json(nlohmann::json& j, const LiveShootingAttribute& a) {
  JsonObjectWriter w(j);
  w.field("attributeID", a.attributeID);
  w.field("displayName", a.displayName);
  w.field("sortOrder", a.sortOrder);
  w.field("createdAt", a.createdAt);
  // Each element goes through the value's own to_json, in stored order; the list is not sorted by
  // `sortOrder` first.
  w.field("values", a.values);
  w.optional("role", a.role);
}

void from_json(const nlohmann::json& j, LiveShootingAttribute& a) {
  JsonObjectReader r(j);
  r.required("attributeID", a.attributeID);
  r.required("displayName", a.displayName);
  r.required("sortOrder", a.sortOrder);
  r.required("createdAt", a.createdAt);
  r.required("values", a.values);
  r.optional("role", a.role);
}

void to_json(nlohmann::json& j, const LiveShootingPhotoAttributeMap& m) {
  JsonObjectWriter w(j);
  w.field("byAttribute", m.byAttribute);
}

void from_json(const nlohmann::json& j, LiveShootingPhotoAttributeMap& m) {
  JsonObjectReader r(j);
  r.required("byAttribute", m.byAttribute);
}

void to_json(nlohmann::json& j, const LiveShootingGroup& g) {
  JsonObjectWriter w(j);
  w.field("groupID", g.groupID);
  w.field("displayName", g.displayName);
  w.field("createdAt", g.createdAt);
  w.field("sortOrder", g.sortOrder);
  w.optional("destinationID", g.destinationID);
}

// `destinationID` is the one field a stored group may lack; the others make decoding fail when
// missing.
void from_json(const nlohmann::json& j, LiveShootingGroup& g) {
  JsonObjectReader r(j);
  r.required("groupID", g.groupID);
  r.required("displayName", g.displayName);
  r.required("createdAt", g.createdAt);
  r.required("sortOrder", g.sortOrder);
  r.optional("destinationID", g.destinationID);
}

void to_json(nlohmann::json& j, const LiveShootingAttributeCaptureResidue& res) {
  JsonObjectWriter w(j);
  w.field("photoID", res.photoID);
  w.optional("catalogRevision", res.catalogRevision);
  w.field("assignments", res.assignments);
  w.field("reason", res.reason);
}

// The revision may be absent, but assignments and reason may not, so an empty assignment map has
// to be present as such.
void from_json(const nlohmann::json& j, LiveShootingAttributeCaptureResidue& res) {
  JsonObjectReader r(j);
  r.required("photoID", res.photoID);
  r.optional("catalogRevision", res.catalogRevision);
  r.required("assignments", res.assignments);
  r.required("reason", res.reason);
}

}  // namespace kelmora
