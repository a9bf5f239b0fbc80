#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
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

}  // namespace LiveShootingProtocol

}  // namespace kelmora
