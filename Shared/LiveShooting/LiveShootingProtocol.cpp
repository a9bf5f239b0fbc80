#include "Shared/LiveShooting/LiveShootingProtocol.hpp"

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
  return "rejected";
}

namespace LiveShootingProtocol {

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

  LiveShootingSession changed = *session;
  const std::string name = trimmingWhitespaceAndNewlines(displayName);
  changed.updatedAt = now;
  for (auto& participant : changed.participants) {
    if (participant.deviceID != deviceID) continue;
    participant.connectionState = LiveShootingConnectionState::connected;
    participant.lastSeenAt = now;
    if (!name.empty()) participant.displayName = name;
    if (personID && !personID->empty()) participant.personID = personID;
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

}  // namespace LiveShootingProtocol

}  // namespace kelmora
