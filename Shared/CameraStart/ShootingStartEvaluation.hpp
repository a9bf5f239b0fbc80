#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/LiveMirror/LiveShootingLinkCapability.hpp"
#include "Shared/LiveShooting/ShootingCameraChoice.hpp"
#include "Shared/SaveToFolder/ShootingStartRules.hpp"

// The companion's start-screen rules: whether a chosen camera and workflow may start, why live shooting
// is blocked, and how a join attempt came out (with the words the log writes). Pure; any thread.
namespace kelmora {

enum class ShootingLiveStartBlock { macDisconnected, noRunningSession, sessionUnavailable, joinFailed };
std::string_view rawValue(ShootingLiveStartBlock block);

struct ShootingStartEvaluation {
  ShootingCameraSource camera = ShootingCameraSource::kelmoraCamera;
  ShootingWorkflow workflow = ShootingWorkflow::saveToFolder;
  bool requiresDestination = false;
  bool canEnter = false;
  bool canAttemptLiveJoin = false;
  bool continuesJoinedSession = false;  // the phone already takes part in the advertised shooting
  std::optional<ShootingLiveStartBlock> liveBlock;
  friend bool operator==(const ShootingStartEvaluation&, const ShootingStartEvaluation&) = default;
};

// How a join attempt came out. `stored` is produced by the owner, never by interpretJoin.
struct ShootingLiveJoinOutcome {
  struct Failed {
    ShootingLiveStartBlock block = ShootingLiveStartBlock::joinFailed;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  struct Started {
    friend bool operator==(const Started&, const Started&) = default;
  };
  struct Rejoined {
    friend bool operator==(const Rejoined&, const Rejoined&) = default;
  };
  struct Stored {
    friend bool operator==(const Stored&, const Stored&) = default;
  };
  std::variant<Failed, Started, Rejoined, Stored> value;

  std::string_view logResult() const;
  std::string_view logReason() const;
  friend bool operator==(const ShootingLiveJoinOutcome&, const ShootingLiveJoinOutcome&) = default;
};

struct ShootingLiveIdleDestinationCard {
  struct ActiveMacSession {
    std::optional<std::string> name;
    friend bool operator==(const ActiveMacSession&, const ActiveMacSession&) = default;
  };
  struct NeedsMacConnection {
    friend bool operator==(const NeedsMacConnection&, const NeedsMacConnection&) = default;
  };
  struct WaitingForActiveMacSession {
    friend bool operator==(const WaitingForActiveMacSession&, const WaitingForActiveMacSession&) = default;
  };
  std::variant<ActiveMacSession, NeedsMacConnection, WaitingForActiveMacSession> value;
  friend bool operator==(const ShootingLiveIdleDestinationCard&,
                         const ShootingLiveIdleDestinationCard&) = default;
};

namespace ShootingStartRules {

ShootingStartEvaluation evaluate(ShootingCameraSource camera, ShootingWorkflow workflow,
                                 bool destinationReady, const LiveShootingLinkCapability& capability);
std::optional<ShootingLiveStartBlock> liveAvailabilityBlock(const LiveShootingLinkCapability& capability);
// The connection flags are not consulted.
bool joinedAdvertisedSession(const LiveShootingLinkCapability& capability);
ShootingLiveJoinOutcome interpretJoin(const UUID& advertisedSessionID, bool alreadyJoined,
                                      const LiveShootingLinkCapability& capability);
bool requiresFolderDestination(bool receiverIsMac, ShootingWorkflow workflow);
bool macReceiverReady(const std::optional<std::string>& macInstanceID);
std::optional<std::string> groupDisplayName(const std::optional<std::string>& name);
ShootingLiveIdleDestinationCard liveIdleDestinationCard(
    bool transportConnected, bool runningSessionAvailable,
    const std::optional<std::string>& advertisedSessionName);

}  // namespace ShootingStartRules

// The start screen shows neither tagline.
namespace ShootingStartScreenRules {
inline constexpr bool showsCaptureLaterTagline = false;
inline constexpr bool showsReadyToShootCopy = false;
}  // namespace ShootingStartScreenRules

}  // namespace kelmora
