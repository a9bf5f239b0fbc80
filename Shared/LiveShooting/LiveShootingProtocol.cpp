/*
 * Decides how a live shooting answers a phone's request and builds the payloads that report its
 * state. The decision functions only read the stored session and return a verdict, so a change
 * exists only in the returned value until the caller stores it. Requests that touch groups or
 * attributes go through authorizeGroupChange first, and later checks read the session through the
 * pointer it hands back. The last two functions tell a phone whether an incoming report should
 * replace the copy it holds.
 */
#include "Shared/LiveShooting/LiveShootingProtocol.hpp"

#include "Shared/Attributes/LiveShootingAttributeAssignmentCompare.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

std::string_view rawValue(LiveShootingJoinResult result) {
  switch (result) {
    case LiveShootingJoinResult::joined:
      return "joined";
    case LiveShootingJoinResult::rejoined:
      return "rejoined";
    case LiveShootingJoinResult::rejected:
      return "rejected";
  }
  // Reached only by a value outside the enumerators, which then reads as a refusal. The switch has
  // no default, so compilers that check enum switches can point out an enumerator added without a
  // text.
  return "rejected";
}

namespace LiveShootingProtocol {

// The first check to fail supplies the reason, so a blank device ID reports "unauthenticated" even
// when the shooting is missing too. Past the checks, a participant with the same device ID is
// refreshed in place; otherwise a new entry is appended.
LiveShootingJoinDecision decideJoin(const std::optional<LiveShootingSession>& session,
                                    const UUID& requestedSessionID, std::string_view authenticatedDeviceID,
                                    std::string_view /*claimedDeviceID*/,
                                    const std::optional<std::string>& personID, std::string_view displayName,
                                    Date now) {
  const std::string deviceID = trimmingWhitespaceAndNewlines(authenticatedDeviceID);
  if (deviceID.empty()) return {LiveShootingJoinResult::rejected, "unauthenticated", std::nullopt};
  if (!session || session->sessionID != requestedSessionID) {
    return {LiveShootingJoinResult::rejected, "missingSession", std::nullopt};
  }
  if (session->state != LiveShootingLifecycle::active)
    return {LiveShootingJoinResult::rejected, "ended", std::nullopt};

  // Works on a copy because the stored session is const. updatedAt is set before the search so
  // that both a return and a first join carry it.
  LiveShootingSession changed = *session;
  const std::string name = trimmingWhitespaceAndNewlines(displayName);
  changed.updatedAt = now;
  for (auto& participant : changed.participants) {
    if (participant.deviceID != deviceID) continue;
    participant.connectionState = LiveShootingConnectionState::connected;
    participant.lastSeenAt = now;
    // A blank name or an empty person ID leaves the stored one alone, so a phone that reconnects
    // without them does not erase what is already known.
    if (!name.empty()) participant.displayName = name;
    if (personID && !personID->empty()) participant.personID = personID;
    // Returning at once matters: changed is moved from here while the loop is still iterating over
    // its participants.
    return {LiveShootingJoinResult::rejoined, "knownDevice", std::move(changed)};
  }
  LiveShootingParticipant participant;
  participant.deviceID = deviceID;
  participant.personID = personID;
  participant.displayName = name.empty() ? std::string("iPhone") : name;
  participant.connectionState = LiveShootingConnectionState::connected;
  participant.joinedAt = now;
  participant.lastSeenAt = now;
  changed.participants.push_back(std::move(participant));
  return {LiveShootingJoinResult::joined, "ok", std::move(changed)};
}

namespace {

// The shooting a group change may act on, or the reason it may not.
struct GroupChangeAuthorization {
  // Points into the caller's optional and owns nothing, so it must not outlive the session passed
  // to authorizeGroupChange. Null means refused, and reason then says why; otherwise reason is
  // empty.
  const LiveShootingSession* session = nullptr;
  std::string reason;
  bool allowed() const { return session != nullptr; }
};

GroupChangeAuthorization authorizeGroupChange(const std::optional<LiveShootingSession>& session,
                                              std::string_view authenticatedDeviceID,
                                              const UUID& requestedSessionID) {
  const std::string deviceID = trimmingWhitespaceAndNewlines(authenticatedDeviceID);
  if (deviceID.empty()) return {nullptr, "unauthenticated"};
  if (!session || session->sessionID != requestedSessionID) return {nullptr, "missingSession"};
  if (session->state == LiveShootingLifecycle::ended) return {nullptr, "ended"};
  for (const auto& participant : session->participants) {
    // Both conditions must hold for the same entry. A device that joined but is not connected now
    // gets "notParticipant", just like one that never joined; decideJoin marks such a device
    // connected again.
    if (participant.deviceID == deviceID &&
        participant.connectionState == LiveShootingConnectionState::connected) {
      return {&*session, {}};
    }
  }
  return {nullptr, "notParticipant"};
}

// Null covers both a session without a catalog and an ID that is not in it, so callers answer the
// two alike. The pointer aims into the session's own list and is valid only while that list stays
// unchanged.
const LiveShootingAttribute* firstAttribute(const LiveShootingSession& session, const UUID& attributeID) {
  if (!session.attributes) return nullptr;
  for (const auto& attribute : *session.attributes) {
    if (attribute.attributeID == attributeID) return &attribute;
  }
  return nullptr;
}

// Gives no name when no group is active, and also when the active ID matches no group of the
// session; the payloads then still carry the ID, without a name.
std::optional<std::string> activeGroupName(const LiveShootingSession& session) {
  if (!session.activeGroupID) return std::nullopt;
  if (const LiveShootingGroup* group = session.group(*session.activeGroupID)) return group->displayName;
  return std::nullopt;
}

}  // namespace

LiveShootingActiveGroupDecision decideActiveGroupRequest(const std::optional<LiveShootingSession>& session,
                                                         std::string_view authenticatedDeviceID,
                                                         const UUID& requestedSessionID,
                                                         const std::optional<UUID>& groupID) {
  const auto authorization = authorizeGroupChange(session, authenticatedDeviceID, requestedSessionID);
  if (!authorization.allowed()) return LiveShootingActiveGroupDecision::reject(authorization.reason);
  // An absent group is a valid request to clear the active one, so it is answered before the
  // lookup, which needs an ID to dereference.
  if (!groupID) return LiveShootingActiveGroupDecision::activate(std::nullopt);
  if (authorization.session->group(*groupID) == nullptr) {
    return LiveShootingActiveGroupDecision::reject("unknownGroup");
  }
  return LiveShootingActiveGroupDecision::activate(groupID);
}

LiveShootingCreateGroupDecision decideCreateGroupRequest(const std::optional<LiveShootingSession>& session,
                                                         std::string_view authenticatedDeviceID,
                                                         const UUID& requestedSessionID,
                                                         std::string_view name) {
  const auto authorization = authorizeGroupChange(session, authenticatedDeviceID, requestedSessionID);
  if (!authorization.allowed()) return LiveShootingCreateGroupDecision::reject(authorization.reason);
  std::string trimmed = trimmingWhitespaceAndNewlines(name);
  if (trimmed.empty()) return LiveShootingCreateGroupDecision::reject("emptyName");
  return LiveShootingCreateGroupDecision::create(std::move(trimmed));
}

// The name is matched before the phone's ID is examined, which lets a request be repeated. With a
// stored value "Red" under ID A, " red " sent with ID B resolves to "Red" and A, and "Red" sent
// again with A does the same instead of failing as "valueIDConflict". Only a new name, say "Blue"
// sent with A, runs into the conflict.
LiveShootingAddAttributeValueDecision decideAddAttributeValueRequest(
    const std::optional<LiveShootingSession>& session, std::string_view authenticatedDeviceID,
    const UUID& requestedSessionID, const UUID& attributeID, std::string_view displayName,
    const UUID& clientValueID) {
  const auto authorization = authorizeGroupChange(session, authenticatedDeviceID, requestedSessionID);
  if (!authorization.allowed()) return LiveShootingAddAttributeValueDecision::reject(authorization.reason);
  std::string trimmed = trimmingWhitespaceAndNewlines(displayName);
  if (trimmed.empty()) return LiveShootingAddAttributeValueDecision::reject("emptyName");
  const LiveShootingAttribute* attribute = firstAttribute(*authorization.session, attributeID);
  if (attribute == nullptr) return LiveShootingAddAttributeValueDecision::reject("unknownAttribute");
  if (attribute->role == LiveShootingAttributeRole::legacyGroup) {
    return LiveShootingAddAttributeValueDecision::reject("legacyGroupUseCreateGroup");
  }
  // Names compare as the store's own catalog compares them, composed as well as lower-cased: a phone
  // that spells "é" decomposed names the value the store would find, not a new one.
  const auto key = [](std::string_view name) {
    return normalizedNFC(lowercased(trimmingWhitespaceAndNewlines(name)));
  };
  const std::string wanted = key(trimmed);
  for (const auto& value : attribute->values) {
    if (key(value.displayName) == wanted) {
      return LiveShootingAddAttributeValueDecision::add(value.displayName, value.valueID);
    }
  }
  if (attribute->value(clientValueID) != nullptr) {
    return LiveShootingAddAttributeValueDecision::reject("valueIDConflict");
  }
  return LiveShootingAddAttributeValueDecision::add(std::move(trimmed), clientValueID);
}

// Filters first and compares second, so a request that differs from the current assignments only
// by unknown entries counts as unchanged. At generation 7 such a request answers with 7, while a
// real difference answers with 8. With no current assignments there is nothing to match, so even
// an empty result is accepted.
LiveShootingActiveAttributesDecision decideActiveAttributesRequest(
    const std::optional<LiveShootingSession>& session, std::string_view authenticatedDeviceID,
    const UUID& requestedSessionID, std::int64_t catalogRevision,
    const LiveShootingAssignmentMap& assignments,
    const std::optional<LiveShootingAssignmentMap>& currentAssignments, std::int64_t currentGeneration) {
  const auto authorization = authorizeGroupChange(session, authenticatedDeviceID, requestedSessionID);
  if (!authorization.allowed()) return LiveShootingActiveAttributesDecision::reject(authorization.reason);
  LiveShootingAssignmentMap accepted;
  for (const auto& [key, valueID] : assignments) {
    const auto attributeID = UUID::parse(key);
    // A bad entry is dropped on its own; the rest of the request still counts.
    if (!attributeID) continue;
    const LiveShootingAttribute* attribute = firstAttribute(*authorization.session, *attributeID);
    // The value must belong to this very attribute, so an ID found only under another attribute is
    // dropped too.
    if (attribute == nullptr || attribute->value(valueID) == nullptr) continue;
    accepted.emplace(key, valueID);
  }
  LiveShootingActiveAttributesPayload record{authorization.session->sessionID,
                                             trimmingWhitespaceAndNewlines(authenticatedDeviceID),
                                             catalogRevision, std::move(accepted), currentGeneration};
  // Reads the assignments from record because accepted has already been moved into it.
  if (currentAssignments &&
      LiveShootingAttributeAssignmentCompare::equal(*currentAssignments, record.assignments)) {
    return LiveShootingActiveAttributesDecision::unchanged(std::move(record));
  }
  record.generation = saturatingIncrement(currentGeneration);
  return LiveShootingActiveAttributesDecision::accept(std::move(record));
}

LiveShootingSessionStatePayload sessionState(const LiveShootingSession& session) {
  LiveShootingSessionStatePayload payload;
  payload.sessionID = session.sessionID;
  payload.name = session.name;
  payload.state = session.state;
  payload.createdAt = session.createdAt;
  payload.activeGroupID = session.activeGroupID;
  payload.activeGroupName = activeGroupName(session);
  payload.activeGroupGeneration = session.activeGroupGeneration;
  // Counts every stored entry, connected or not, so it can exceed the number of phones online.
  payload.participantCount = static_cast<std::int64_t>(session.participants.size());
  return payload;
}

LiveShootingParticipantStatePayload participantState(const LiveShootingSession& session) {
  LiveShootingParticipantStatePayload payload;
  payload.sessionID = session.sessionID;
  for (const auto& participant : session.participants) {
    payload.participants.push_back(
        {participant.deviceID, participant.personID, participant.displayName, participant.connectionState});
  }
  payload.participantCount = static_cast<std::int64_t>(payload.participants.size());
  return payload;
}

LiveShootingActiveGroupPayload activeGroup(const LiveShootingSession& session) {
  return {session.sessionID, session.activeGroupID, activeGroupName(session), session.activeGroupGeneration};
}

LiveShootingGroupCatalogPayload groupCatalog(const LiveShootingSession& session) {
  LiveShootingGroupCatalogPayload payload;
  payload.sessionID = session.sessionID;
  for (const auto& group : session.groups) payload.groups.push_back({group.groupID, group.displayName});
  return payload;
}

LiveShootingAttributeCatalogPayload attributeCatalog(const LiveShootingSession& session) {
  LiveShootingAttributeCatalogPayload payload;
  payload.sessionID = session.sessionID;
  // A session without a catalog revision reports 0, and one without attributes yields an empty
  // list rather than an error.
  payload.revision = session.attributesCatalogRevision.value_or(0);
  if (!session.attributes) return payload;
  for (const auto& attribute : inCatalogOrder(*session.attributes)) {
    LiveShootingAttributeWire wire{
        attribute.attributeID, attribute.displayName, attribute.sortOrder, attribute.role, {}};
    for (const auto& value : inCatalogOrder(attribute.values)) {
      wire.values.push_back({value.valueID, value.displayName, value.sortOrder, value.legacyGroupID});
    }
    payload.attributes.push_back(std::move(wire));
  }
  return payload;
}

// With generation 5 of a shooting held, a report of 4 for it returns the held copy and false,
// while 5 or 6 replaces it. Generations are compared only within one shooting, so even 1 replaces
// the copy when it belongs to another. Letting the equal case through means the same generation
// can still refresh the group's name.
LiveShootingMirroredGroupUpdate applyActiveGroup(const UUID& sessionID,
                                                 const std::optional<UUID>& activeGroupID,
                                                 const std::optional<std::string>& activeGroupName,
                                                 std::int64_t generation,
                                                 const std::optional<LiveShootingMirroredGroup>& current) {
  if (current && current->sessionID == sessionID && generation < current->generation)
    return {*current, false};
  return {{sessionID, activeGroupID, activeGroupName, generation}, true};
}

// With nothing held, any revision is accepted; with 3 held, 3 and 4 pass and 2 does not.
bool shouldAcceptAttributeCatalog(std::int64_t revision, const std::optional<std::int64_t>& currentRevision) {
  return !currentRevision || revision >= *currentRevision;
}

}  // namespace LiveShootingProtocol

}  // namespace kelmora
