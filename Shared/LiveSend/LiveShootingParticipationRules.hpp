#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/LiveMirror/LiveShootingLinkCapability.hpp"
#include "Shared/Media/LiveShootingEnumerations.hpp"
#include "Shared/SaveToFolder/ShootingStartRules.hpp"

// The yes-or-no questions of the companion's live screens: may the shutter fire, must the live screen
// close, is the phone's participation still valid, and what does the batch line say. Pure; any thread.
namespace kelmora {

enum class LiveShootingParticipationValidity { confirmedActive, confirmedInvalid, unconfirmed };

struct LiveShootingBatchPresentation {
  struct Transferring {
    std::int64_t completed = 0;
    std::int64_t total = 0;
    friend bool operator==(const Transferring&, const Transferring&) = default;
  };
  struct Transferred {
    std::int64_t completed = 0;
    friend bool operator==(const Transferred&, const Transferred&) = default;
  };
  struct Mixed {
    std::int64_t transferred = 0;
    std::int64_t failed = 0;
    friend bool operator==(const Mixed&, const Mixed&) = default;
  };
  struct Unresolved {
    std::int64_t completed = 0;
    std::int64_t unresolved = 0;
    friend bool operator==(const Unresolved&, const Unresolved&) = default;
  };
  struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
  };
  struct Finding {
    friend bool operator==(const Finding&, const Finding&) = default;
  };
  std::variant<Transferring, Transferred, Mixed, Unresolved, Idle, Finding> value;
  friend bool operator==(const LiveShootingBatchPresentation&,
                         const LiveShootingBatchPresentation&) = default;
};

namespace LiveShootingPipelineRules {

// Outside a live shooting only the hardware counts; inside one the phone must be in the running
// shooting it joined.
bool kelmoraCameraShutterEnabled(ShootingWorkflow workflow, bool shootingActive,
                                 const LiveShootingLinkCapability& capability, bool hardwareReady);
bool showsLiveUnavailable(ShootingWorkflow workflow, const LiveShootingLinkCapability& capability);
LiveShootingBatchPresentation presentation(bool discovering, std::int64_t completed, std::int64_t failed,
                                           std::int64_t outstanding, std::int64_t unresolved);

}  // namespace LiveShootingPipelineRules

namespace LiveShootingActiveUIRules {

inline constexpr bool cameraDismissRestoresActiveLiveUI = false;

// True when the computer reported this (or an unnamed) shooting ended while the live screen is up.
bool shouldClearActiveLiveUI(ShootingWorkflow workflow, bool shootingActive,
                             std::optional<LiveShootingLifecycle> authoritativeState,
                             const std::optional<UUID>& authoritativeSessionID,
                             const std::optional<UUID>& localSessionID);
bool showsEndShooting(bool shootingActive, ShootingWorkflow workflow,
                      std::optional<LiveShootingLifecycle> authoritativeState,
                      const std::optional<UUID>& authoritativeSessionID,
                      const std::optional<UUID>& localSessionID);

}  // namespace LiveShootingActiveUIRules

namespace LiveShootingParticipationRules {

LiveShootingParticipationValidity validity(ShootingWorkflow workflow, bool shootingActive,
                                           const LiveShootingLinkCapability& capability,
                                           std::optional<LiveShootingLifecycle> authoritativeState,
                                           const std::optional<UUID>& authoritativeSessionID,
                                           const std::optional<UUID>& expectedSessionID,
                                           bool validationInFlight, bool transportConnected);
inline bool showsActiveShootingChrome(bool shootingActive, LiveShootingParticipationValidity validity) {
  return shootingActive && validity == LiveShootingParticipationValidity::confirmedActive;
}
// `unconfirmed` keeps the screen.
inline bool shouldLeaveActiveLiveUI(LiveShootingParticipationValidity validity) {
  return validity == LiveShootingParticipationValidity::confirmedInvalid;
}
bool canAttemptLiveStart(const LiveShootingLinkCapability& capability, bool transportConnected);
bool canEnterActiveLiveUI(const LiveShootingLinkCapability& capability, bool transportConnected,
                          const UUID& expectedSessionID);
bool canPresentKelmoraCamera(ShootingWorkflow workflow, bool shootingActive,
                             const LiveShootingLinkCapability& capability, bool validationInFlight,
                             bool transportConnected);
// Every camera but the companion's own needs guidance.
bool showsExternalCameraGuidance(std::string_view cameraSelectionID);

}  // namespace LiveShootingParticipationRules

}  // namespace kelmora
