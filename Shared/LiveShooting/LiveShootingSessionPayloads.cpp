/*
 * Converts the session, join and participant payloads to and from JSON. Each payload has a to_json
 * and from_json pair that nlohmann::json finds by argument-dependent lookup, so both must stay in
 * the payload's namespace. The two halves of a pair must use the same keys and agree on which
 * members may be absent, or one end writes a body the other cannot read.
 */
#include "Shared/LiveShooting/LiveShootingSessionPayloads.hpp"

#include "Shared/LiveShooting/LiveShootingJson.hpp"

namespace kelmora {

void to_json(nlohmann::json& j, const LiveShootingSessionStatePayload& v) {
  JsonObjectWriter w(j);
  w.field("sessionID", v.sessionID);
  w.field("name", v.name);
  w.field("state", v.state);
  w.field("createdAt", v.createdAt);
  w.optional("activeGroupID", v.activeGroupID);
  w.optional("activeGroupName", v.activeGroupName);
  w.field("activeGroupGeneration", v.activeGroupGeneration);
  w.field("participantCount", v.participantCount);
  // sessionState leaves the library members empty, so they reach the JSON only once something else
  // has set them.
  w.optional("libraryID", v.libraryID);
  w.optional("libraryDisplayName", v.libraryDisplayName);
  w.optional("libraryIsLocalDefault", v.libraryIsLocalDefault);
  w.optional("activeLibrarySessionIDs", v.activeLibrarySessionIDs);
  w.optional("announcesActiveLibrary", v.announcesActiveLibrary);
}

// Members are assigned one after another, so a body that fails midway can leave v partly filled.
void from_json(const nlohmann::json& j, LiveShootingSessionStatePayload& v) {
  JsonObjectReader r(j);
  r.required("sessionID", v.sessionID);
  r.required("name", v.name);
  r.required("state", v.state);
  v.createdAt = LiveShootingJson::requiredDate(r, "createdAt");
  r.optional("activeGroupID", v.activeGroupID);
  r.optional("activeGroupName", v.activeGroupName);
  r.required("activeGroupGeneration", v.activeGroupGeneration);
  r.required("participantCount", v.participantCount);
  r.optional("libraryID", v.libraryID);
  r.optional("libraryDisplayName", v.libraryDisplayName);
  r.optional("libraryIsLocalDefault", v.libraryIsLocalDefault);
  r.optional("activeLibrarySessionIDs", v.activeLibrarySessionIDs);
  // When the key is absent the member stays without a value, and isAnnouncement then answers
  // false, which makes the body the shooting form.
  r.optional("announcesActiveLibrary", v.announcesActiveLibrary);
}

void to_json(nlohmann::json& j, const LiveShootingJoinPayload& v) {
  JsonObjectWriter w(j);
  w.field("sessionID", v.sessionID);
  w.field("sourceDeviceID", v.sourceDeviceID);
  w.optional("personID", v.personID);
  w.field("displayName", v.displayName);
}

void from_json(const nlohmann::json& j, LiveShootingJoinPayload& v) {
  JsonObjectReader r(j);
  r.required("sessionID", v.sessionID);
  r.required("sourceDeviceID", v.sourceDeviceID);
  r.optional("personID", v.personID);
  r.required("displayName", v.displayName);
}

void to_json(nlohmann::json& j, const LiveShootingParticipantWire& v) {
  JsonObjectWriter w(j);
  w.field("deviceID", v.deviceID);
  w.optional("personID", v.personID);
  w.field("displayName", v.displayName);
  w.field("connectionState", v.connectionState);
}

void from_json(const nlohmann::json& j, LiveShootingParticipantWire& v) {
  JsonObjectReader r(j);
  r.required("deviceID", v.deviceID);
  r.optional("personID", v.personID);
  r.required("displayName", v.displayName);
  r.required("connectionState", v.connectionState);
}

void to_json(nlohmann::json& j, const LiveShootingParticipantStatePayload& v) {
  JsonObjectWriter w(j);
  w.field("sessionID", v.sessionID);
  // participantState sets the count to the size of the list; it travels as its own member, and
  // reading does not recompute it.
  w.field("participantCount", v.participantCount);
  w.field("participants", v.participants);
}

void from_json(const nlohmann::json& j, LiveShootingParticipantStatePayload& v) {
  JsonObjectReader r(j);
  r.required("sessionID", v.sessionID);
  r.required("participantCount", v.participantCount);
  r.required("participants", v.participants);
}

}  // namespace kelmora
