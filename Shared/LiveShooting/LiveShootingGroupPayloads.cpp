/*
 * Turns the live group and attribute messages into JSON objects and back, with one to_json and
 * from_json pair per struct. nlohmann finds the pairs by argument-dependent lookup, so they must
 * stay in the structs' namespace. Catalogs nest: coding a list member runs the pair of its element
 * type, so one bad entry fails the catalog holding it. The key texts are the contract between both
 * ends and must agree within each pair. No state is shared between calls.
 */
#include "Shared/LiveShooting/LiveShootingGroupPayloads.hpp"

#include "Shared/LiveShooting/LiveShootingJson.hpp"

namespace kelmora {

// The generation is written through field even when no group is active. The group's ID and name
// are coded independently, so nothing here ensures that they come as a pair.
void to_json(nlohmann::json& j, const LiveShootingActiveGroupPayload& v) {
  JsonObjectWriter w(j);
  w.field("sessionID", v.sessionID);
  w.optional("activeGroupID", v.activeGroupID);
  w.optional("activeGroupName", v.activeGroupName);
  w.field("activeGroupGeneration", v.activeGroupGeneration);
}

// Members are filled in order, so a throw at the last one leaves earlier ones already overwritten.
// Use the value only once decoding has returned.
void from_json(const nlohmann::json& j, LiveShootingActiveGroupPayload& v) {
  JsonObjectReader r(j);
  r.required("sessionID", v.sessionID);
  r.optional("activeGroupID", v.activeGroupID);
  r.optional("activeGroupName", v.activeGroupName);
  r.required("activeGroupGeneration", v.activeGroupGeneration);
}

void to_json(nlohmann::json& j, const LiveShootingActiveGroupRequestPayload& v) {
  JsonObjectWriter w(j);
  w.field("sessionID", v.sessionID);
  w.optional("activeGroupID", v.activeGroupID);
}

void from_json(const nlohmann::json& j, LiveShootingActiveGroupRequestPayload& v) {
  JsonObjectReader r(j);
  r.required("sessionID", v.sessionID);
  // Must stay optional: an absent group is a meaningful request, and requiring the key would turn
  // it into a decode failure.
  r.optional("activeGroupID", v.activeGroupID);
}

void to_json(nlohmann::json& j, const LiveShootingCreateGroupRequestPayload& v) {
  JsonObjectWriter w(j);
  w.field("sessionID", v.sessionID);
  w.field("name", v.name);
}

void from_json(const nlohmann::json& j, LiveShootingCreateGroupRequestPayload& v) {
  JsonObjectReader r(j);
  r.required("sessionID", v.sessionID);
  // Taken as read, with surrounding blanks; no trimming or blank check happens here.
  r.required("name", v.name);
}

void to_json(nlohmann::json& j, const LiveShootingGroupCatalogEntry& v) {
  JsonObjectWriter w(j);
  w.field("groupID", v.groupID);
  w.field("name", v.name);
}

void from_json(const nlohmann::json& j, LiveShootingGroupCatalogEntry& v) {
  JsonObjectReader r(j);
  r.required("groupID", v.groupID);
  r.required("name", v.name);
}

void to_json(nlohmann::json& j, const LiveShootingGroupCatalogPayload& v) {
  JsonObjectWriter w(j);
  w.field("sessionID", v.sessionID);
  // Entries carry no sort member, so the order of this list is the only record of the groups'
  // order.
  w.field("groups", v.groups);
}

void from_json(const nlohmann::json& j, LiveShootingGroupCatalogPayload& v) {
  JsonObjectReader r(j);
  r.required("sessionID", v.sessionID);
  r.required("groups", v.groups);
}

void to_json(nlohmann::json& j, const LiveShootingAttributeValueWire& v) {
  JsonObjectWriter w(j);
  w.field("valueID", v.valueID);
  w.field("displayName", v.displayName);
  w.field("sortOrder", v.sortOrder);
  w.optional("legacyGroupID", v.legacyGroupID);
}

void from_json(const nlohmann::json& j, LiveShootingAttributeValueWire& v) {
  JsonObjectReader r(j);
  r.required("valueID", v.valueID);
  r.required("displayName", v.displayName);
  r.required("sortOrder", v.sortOrder);
  // Optional, so a value tied to no older group still decodes.
  r.optional("legacyGroupID", v.legacyGroupID);
}

void to_json(nlohmann::json& j, const LiveShootingAttributeWire& v) {
  JsonObjectWriter w(j);
  w.field("attributeID", v.attributeID);
  w.field("displayName", v.displayName);
  w.field("sortOrder", v.sortOrder);
  // The only member of an attribute that may be absent; values is required even when there are
  // none to list.
  w.optional("role", v.role);
  w.field("values", v.values);
}

void from_json(const nlohmann::json& j, LiveShootingAttributeWire& v) {
  JsonObjectReader r(j);
  r.required("attributeID", v.attributeID);
  r.required("displayName", v.displayName);
  r.required("sortOrder", v.sortOrder);
  r.optional("role", v.role);
  r.required("values", v.values);
}

void to_json(nlohmann::json& j, const LiveShootingAttributeCatalogPayload& v) {
  JsonObjectWriter w(j);
  w.field("sessionID", v.sessionID);
  w.field("revision", v.revision);
  w.field("attributes", v.attributes);
}

void from_json(const nlohmann::json& j, LiveShootingAttributeCatalogPayload& v) {
  JsonObjectReader r(j);
  r.required("sessionID", v.sessionID);
  r.required("revision", v.revision);
  // One call reaches three levels: catalog, attributes, values. A single value without sortOrder
  // therefore fails the whole catalog.
  r.required("attributes", v.attributes);
}

void to_json(nlohmann::json& j, const LiveShootingActiveAttributesRequestPayload& v) {
  JsonObjectWriter w(j);
  w.field("sessionID", v.sessionID);
  w.field("catalogRevision", v.catalogRevision);
  w.field("assignments", v.assignments);
}

void from_json(const nlohmann::json& j, LiveShootingActiveAttributesRequestPayload& v) {
  JsonObjectReader r(j);
  r.required("sessionID", v.sessionID);
  r.required("catalogRevision", v.catalogRevision);
  // No assignments is stated by an empty object; leaving the key out is an error.
  r.required("assignments", v.assignments);
}

void to_json(nlohmann::json& j, const LiveShootingActiveAttributesPayload& v) {
  JsonObjectWriter w(j);
  w.field("sessionID", v.sessionID);
  w.field("sourceDeviceID", v.sourceDeviceID);
  w.field("catalogRevision", v.catalogRevision);
  w.field("assignments", v.assignments);
  w.field("generation", v.generation);
}

// Requires sourceDeviceID and generation on top of the request's three keys, so the JSON of a
// request cannot be decoded as this announcement.
void from_json(const nlohmann::json& j, LiveShootingActiveAttributesPayload& v) {
  JsonObjectReader r(j);
  r.required("sessionID", v.sessionID);
  r.required("sourceDeviceID", v.sourceDeviceID);
  r.required("catalogRevision", v.catalogRevision);
  r.required("assignments", v.assignments);
  r.required("generation", v.generation);
}

void to_json(nlohmann::json& j, const LiveShootingAddAttributeValueRequestPayload& v) {
  JsonObjectWriter w(j);
  w.field("sessionID", v.sessionID);
  w.field("attributeID", v.attributeID);
  w.field("displayName", v.displayName);
  w.field("clientValueID", v.clientValueID);
}

void from_json(const nlohmann::json& j, LiveShootingAddAttributeValueRequestPayload& v) {
  JsonObjectReader r(j);
  r.required("sessionID", v.sessionID);
  r.required("attributeID", v.attributeID);
  r.required("displayName", v.displayName);
  // The ID of the new value has to come with the request; a body that leaves it out is refused.
  r.required("clientValueID", v.clientValueID);
}

}  // namespace kelmora
