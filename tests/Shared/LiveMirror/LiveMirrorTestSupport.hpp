/*
 * Builds predictable IDs and ready-made wire payloads for the live mirror tests. The tests pass
 * the payloads to a mirror's apply and compare what it reports with the same numbered IDs. The
 * builders are pure and share no state, so a test can change a returned payload before applying
 * it.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/LiveShooting/LiveShootingGroupPayloads.hpp"
#include "Shared/LiveShooting/LiveShootingSessionPayloads.hpp"

namespace kelmora::live_mirror_test {

inline UUID id(int n) {
  // Pads the number to the twelve digits of the last UUID group, so id(41) ends in 000000000041. A
  // negative n would put a minus sign into the text.
  return *UUID::parse("00000000-0000-4000-8000-" + std::string(12 - std::to_string(n).size(), '0') +
                      std::to_string(n));
}

inline LiveShootingSessionStatePayload state(const UUID& sessionID, std::string name, bool active = true,
                                             std::int64_t generation = 0,
                                             std::optional<UUID> libraryID = std::nullopt) {
  LiveShootingSessionStatePayload p;
  p.sessionID = sessionID;
  p.name = std::move(name);
  p.state = active ? LiveShootingLifecycle::active : LiveShootingLifecycle::ended;
  p.activeGroupGeneration = generation;
  p.participantCount = 1;
  p.libraryID = libraryID;
  return p;
}

inline LiveShootingSessionStatePayload announcement(std::optional<UUID> libraryID,
                                                    std::vector<UUID> sessions) {
  LiveShootingSessionStatePayload p;
  // Without a library the session ID falls back to a default UUID, because the announcement speaks
  // for a library and not for one shooting.
  p.sessionID = libraryID.value_or(UUID());
  p.libraryID = libraryID;
  p.activeLibrarySessionIDs = std::move(sessions);
  p.announcesActiveLibrary = true;
  return p;
}

inline LiveShootingActiveGroupPayload activeGroup(const UUID& sessionID, std::optional<UUID> groupID,
                                                  std::int64_t generation,
                                                  std::optional<std::string> name = std::nullopt) {
  return {sessionID, groupID, std::move(name), generation};
}

inline LiveShootingParticipantStatePayload participants(const UUID& sessionID, std::string deviceID,
                                                        bool connected) {
  LiveShootingParticipantStatePayload p;
  p.sessionID = sessionID;
  p.participantCount = 1;
  // The list holds one device, matching the count of 1 set above; a test that needs another count
  // overwrites it afterwards.
  p.participants.push_back(
      {std::move(deviceID), std::nullopt, "Phone",
       connected ? LiveShootingConnectionState::connected : LiveShootingConnectionState::disconnected});
  return p;
}

}  // namespace kelmora::live_mirror_test
