#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/LiveShooting/LiveShootingMirrorRecords.hpp"

namespace kelmora {

// What the live link allows right now, as the phone's camera screen reads it from its mirror.
struct LiveShootingLinkCapability {
  bool compatibleMacConnected = false;
  bool liveShootingAvailable = false;
  bool runningSessionAvailable = false;    // the followed shooting is active
  std::optional<UUID> availableSessionID;  // the followed shooting, when active
  std::optional<UUID> joinedSessionID;
  std::optional<UUID> activeGroupID;
  std::optional<std::string> activeGroupName;
  std::int64_t activeGroupGeneration = 0;  // 0 when no group is known
  std::int64_t participantCount = 0;
  std::optional<std::string> sessionName;  // of the followed shooting, when active

  friend bool operator==(const LiveShootingLinkCapability&, const LiveShootingLinkCapability&) = default;
};

// What the photographer may ask the computer about groups: only in the running shooting this phone
// joined, and only while the caller's own link (`connected`) is up. Pure; every refusal is `unavailable`.
namespace LiveShootingCameraGroupControl {

bool canRequest(const LiveShootingLinkCapability& capability, bool connected);
// No group asks the computer to have none active; the ID is not checked against the catalog.
LiveShootingCameraGroupAction requestActivation(const LiveShootingLinkCapability& capability, bool connected,
                                                const std::optional<UUID>& groupID);
// The trimmed name; a blank one is `unavailable`.
LiveShootingCameraGroupAction requestCreation(const LiveShootingLinkCapability& capability, bool connected,
                                              std::string_view name);

}  // namespace LiveShootingCameraGroupControl

}  // namespace kelmora
