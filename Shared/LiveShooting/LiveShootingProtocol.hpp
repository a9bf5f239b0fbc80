#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/LiveShooting/LiveShootingDecisions.hpp"
#include "Shared/LiveShooting/LiveShootingGroupPayloads.hpp"
#include "Shared/LiveShooting/LiveShootingMirrorRecords.hpp"
#include "Shared/LiveShooting/LiveShootingSessionPayloads.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

enum class LiveShootingJoinResult { joined, rejoined, rejected };

std::string_view rawValue(LiveShootingJoinResult result);

// What the join rule decided. `session` is the shooting after the join, present for joined and
// rejoined only. `reason` is one of "unauthenticated", "missingSession", "ended", "knownDevice", "ok"
// (these travel to the phone unchanged).
struct LiveShootingJoinDecision {
  LiveShootingJoinResult result = LiveShootingJoinResult::rejected;
  std::string reason;
  std::optional<LiveShootingSession> session;
  bool operator==(const LiveShootingJoinDecision&) const = default;
};

// Pure rules of the live protocol: no state, no logging, no throwing.
namespace LiveShootingProtocol {

// Whether the device the link authenticated may join `session` (the stored shooting under
// `requestedSessionID`, or none). Only the trimmed authenticated ID identifies the device; the ID the
// request claims takes no part. A returning device keeps its entry and `joinedAt`.
LiveShootingJoinDecision decideJoin(const std::optional<LiveShootingSession>& session,
                                    const UUID& requestedSessionID, std::string_view authenticatedDeviceID,
                                    std::string_view claimedDeviceID,
                                    const std::optional<std::string>& personID, std::string_view displayName,
                                    Date now);

// The request rules. Each first authorizes the group change: the trimmed authenticated device must be
// non-empty ("unauthenticated"), the shooting present under the requested ID ("missingSession"), not
// ended ("ended"), and the device a connected participant ("notParticipant"); a refusal there is
// returned with that reason.

// No group asks for none; a group the shooting lacks is "unknownGroup". The active group is not
// compared: the caller skips a request for the group already active.
LiveShootingActiveGroupDecision decideActiveGroupRequest(const std::optional<LiveShootingSession>& session,
                                                         std::string_view authenticatedDeviceID,
                                                         const UUID& requestedSessionID,
                                                         const std::optional<UUID>& groupID);

// The trimmed name; "emptyName" when blank. Names need not be unique.
LiveShootingCreateGroupDecision decideCreateGroupRequest(const std::optional<LiveShootingSession>& session,
                                                         std::string_view authenticatedDeviceID,
                                                         const UUID& requestedSessionID,
                                                         std::string_view name);

// "emptyName", "unknownAttribute", "legacyGroupUseCreateGroup"; a name equal (trimmed, lower-cased) to a
// value's resolves to that value whatever ID the phone chose; otherwise "valueIDConflict" when the
// phone's ID is taken, else the new value under the phone's ID.
LiveShootingAddAttributeValueDecision decideAddAttributeValueRequest(
    const std::optional<LiveShootingSession>& session, std::string_view authenticatedDeviceID,
    const UUID& requestedSessionID, const UUID& attributeID, std::string_view displayName,
    const UUID& clientValueID);

// Keeps the entries whose key is UUID text (either case) naming an attribute of the catalog and whose
// value that attribute has, with the keys exactly as sent. Equal to `currentAssignments`: unchanged
// with `currentGeneration`; otherwise accepted with one more. The revision is carried, never compared.
LiveShootingActiveAttributesDecision decideActiveAttributesRequest(
    const std::optional<LiveShootingSession>& session, std::string_view authenticatedDeviceID,
    const UUID& requestedSessionID, std::int64_t catalogRevision,
    const LiveShootingAssignmentMap& assignments,
    const std::optional<LiveShootingAssignmentMap>& currentAssignments, std::int64_t currentGeneration);

// Builders of the pushed state. Pure; the library fields of the session state stay absent (the
// coordinator fills them). Groups keep stored order; attributes and values are sorted stably by
// sortOrder.
LiveShootingSessionStatePayload sessionState(const LiveShootingSession& session);
LiveShootingParticipantStatePayload participantState(const LiveShootingSession& session);
LiveShootingActiveGroupPayload activeGroup(const LiveShootingSession& session);
LiveShootingGroupCatalogPayload groupCatalog(const LiveShootingSession& session);
LiveShootingAttributeCatalogPayload attributeCatalog(const LiveShootingSession& session);

// Phone-side rules. A report older than the copy of the same shooting is stale (not accepted, copy
// kept); the same generation or another shooting replaces the copy.
LiveShootingMirroredGroupUpdate applyActiveGroup(const UUID& sessionID,
                                                 const std::optional<UUID>& activeGroupID,
                                                 const std::optional<std::string>& activeGroupName,
                                                 std::int64_t generation,
                                                 const std::optional<LiveShootingMirroredGroup>& current);
// False only for a catalog older than the one held.
bool shouldAcceptAttributeCatalog(std::int64_t revision, const std::optional<std::int64_t>& currentRevision);

}  // namespace LiveShootingProtocol

}  // namespace kelmora
