#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Media/LiveShootingEnumerations.hpp"

namespace kelmora {

// Bodies of the live messages about a shooting's state (31), a phone's join (32) and the participant
// list (33). Plain values both ends share. JSON: keys are the field names, absent optionals are left out
// (null reads as absent), UUIDs upper-case out and either case in, dates whole-second ISO-8601 (a
// fraction fails the body), unknown keys ignored; any bad member fails the whole body.

// liveShootingSessionState (31). The shooting form names one shooting; the announcement form
// (`announcesActiveLibrary` true) names the active library and lists its shootings.
struct LiveShootingSessionStatePayload {
  UUID sessionID;  // the shooting; in the announcement the library's ID or the nil UUID
  std::string name;
  LiveShootingLifecycle state = LiveShootingLifecycle::ended;
  Date createdAt;
  std::optional<UUID> activeGroupID;
  std::optional<std::string> activeGroupName;
  std::int64_t activeGroupGeneration = 0;
  std::int64_t participantCount = 0;
  std::optional<UUID> libraryID;
  std::optional<std::string> libraryDisplayName;
  std::optional<bool> libraryIsLocalDefault;
  std::optional<std::vector<UUID>> activeLibrarySessionIDs;
  std::optional<bool> announcesActiveLibrary;

  bool isAnnouncement() const { return announcesActiveLibrary.value_or(false); }
  friend bool operator==(const LiveShootingSessionStatePayload&,
                         const LiveShootingSessionStatePayload&) = default;
};

// joinLiveShootingSession (32). `sourceDeviceID` is what the phone claims; identity comes from the link.
struct LiveShootingJoinPayload {
  UUID sessionID;
  std::string sourceDeviceID;
  std::optional<std::string> personID;
  std::string displayName;

  friend bool operator==(const LiveShootingJoinPayload&, const LiveShootingJoinPayload&) = default;
};

// One participant on the wire; `joinedAt` and `lastSeenAt` of the stored participant are not sent.
struct LiveShootingParticipantWire {
  std::string deviceID;
  std::optional<std::string> personID;
  std::string displayName;
  LiveShootingConnectionState connectionState = LiveShootingConnectionState::connected;

  friend bool operator==(const LiveShootingParticipantWire&, const LiveShootingParticipantWire&) = default;
};

// liveShootingParticipantState (33): every participant in stored order, connected or not.
struct LiveShootingParticipantStatePayload {
  UUID sessionID;
  std::int64_t participantCount = 0;
  std::vector<LiveShootingParticipantWire> participants;

  friend bool operator==(const LiveShootingParticipantStatePayload&,
                         const LiveShootingParticipantStatePayload&) = default;
};

// What a phone keeps of the computer's active library (learnt from kind 31; never sent or stored).
struct LiveShootingLibraryContext {
  UUID libraryID;
  std::optional<std::string> displayName;
  bool isLocalDefault = false;

  friend bool operator==(const LiveShootingLibraryContext&, const LiveShootingLibraryContext&) = default;
};

void to_json(nlohmann::json& j, const LiveShootingSessionStatePayload& value);
void from_json(const nlohmann::json& j, LiveShootingSessionStatePayload& value);
void to_json(nlohmann::json& j, const LiveShootingJoinPayload& value);
void from_json(const nlohmann::json& j, LiveShootingJoinPayload& value);
void to_json(nlohmann::json& j, const LiveShootingParticipantWire& value);
void from_json(const nlohmann::json& j, LiveShootingParticipantWire& value);
void to_json(nlohmann::json& j, const LiveShootingParticipantStatePayload& value);
void from_json(const nlohmann::json& j, LiveShootingParticipantStatePayload& value);

}  // namespace kelmora
