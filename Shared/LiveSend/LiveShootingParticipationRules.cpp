/*
 * Answers the live screens' questions from the workflow, the link capability and the session
 * identifiers passed in, without keeping state. The functions test their conditions in order of
 * precedence, so moving a check can change the answer. showsEndShooting builds on
 * shouldClearActiveLiveUI, and several participation checks rely on ShootingStartRules to judge
 * whether the advertised session was joined or a start is blocked. An absent identifier is handled
 * explicitly, since it means a match in some rules and a refusal in others.
 */
#include "Shared/LiveSend/LiveShootingParticipationRules.hpp"

#include <algorithm>

#include "Shared/CameraStart/ShootingStartEvaluation.hpp"

namespace kelmora {

namespace {
bool isLive(ShootingWorkflow workflow) {
  return workflow == ShootingWorkflow::liveShooting;
}
}  // namespace

bool LiveShootingPipelineRules::kelmoraCameraShutterEnabled(ShootingWorkflow workflow, bool,
                                                            const LiveShootingLinkCapability& c,
                                                            bool hardwareReady) {
  if (!hardwareReady) return false;
  if (!isLive(workflow)) return true;
  if (!c.runningSessionAvailable || !c.compatibleMacConnected) return false;
  // Needed before the comparison below: two absent optionals compare equal, which would enable the
  // shutter with no session at all.
  if (!c.joinedSessionID) return false;
  return c.availableSessionID == c.joinedSessionID;
}

bool LiveShootingPipelineRules::showsLiveUnavailable(ShootingWorkflow workflow,
                                                     const LiveShootingLinkCapability& c) {
  return isLive(workflow) && !c.runningSessionAvailable;
}

LiveShootingBatchPresentation LiveShootingPipelineRules::presentation(bool discovering,
                                                                      std::int64_t completed,
                                                                      std::int64_t failed,
                                                                      std::int64_t outstanding,
                                                                      std::int64_t unresolved) {
  using P = LiveShootingBatchPresentation;
  // Finding lasts only until something is counted; `unresolved` does not end it.
  if (discovering && completed == 0 && outstanding == 0 && failed == 0) return {P::Finding{}};
  if (!discovering && outstanding <= 0) {
    // Failures take precedence over unresolved photos: 3 completed, 1 failed and 2 unresolved give
    // Mixed{3, 1}, and the 2 are not shown.
    if (failed > 0) return {P::Mixed{completed, failed}};
    if (unresolved > 0) return {P::Unresolved{completed, unresolved}};
    if (completed > 0) return {P::Transferred{completed}};
    return {P::Idle{}};
  }
  // Reached while discovery runs or photos are outstanding. Completed 2, failed 1 and outstanding
  // 3 give Transferring{2, 6}. For counts of zero or more the sum is already at least 1 here; the
  // floor matters only for negative input.
  return {P::Transferring{completed, std::max<std::int64_t>(completed + failed + outstanding, 1)}};
}

bool LiveShootingActiveUIRules::shouldClearActiveLiveUI(ShootingWorkflow workflow, bool shootingActive,
                                                        std::optional<LiveShootingLifecycle> state,
                                                        const std::optional<UUID>& authoritativeSessionID,
                                                        const std::optional<UUID>& localSessionID) {
  // An absent state compares unequal to `ended`, so the screen stays until an end is actually
  // reported.
  if (!shootingActive || !isLive(workflow) || state != LiveShootingLifecycle::ended) return false;
  // A missing identifier on either side counts as a match; only two different identifiers keep the
  // screen.
  return !authoritativeSessionID || !localSessionID || *authoritativeSessionID == *localSessionID;
}

bool LiveShootingActiveUIRules::showsEndShooting(bool shootingActive, ShootingWorkflow workflow,
                                                 std::optional<LiveShootingLifecycle> state,
                                                 const std::optional<UUID>& authoritativeSessionID,
                                                 const std::optional<UUID>& localSessionID) {
  if (!shootingActive) return false;
  // An active shooting outside the live workflow shows the end control whatever the state says.
  return !shouldClearActiveLiveUI(workflow, true, state, authoritativeSessionID, localSessionID);
}

LiveShootingParticipationValidity LiveShootingParticipationRules::validity(
    ShootingWorkflow workflow, bool shootingActive, const LiveShootingLinkCapability& c,
    std::optional<LiveShootingLifecycle> state, const std::optional<UUID>& authoritativeSessionID,
    const std::optional<UUID>& expectedSessionID, bool validationInFlight, bool transportConnected) {
  using V = LiveShootingParticipationValidity;
  // Without an active live shooting there is no participation to doubt, so the remaining inputs
  // are ignored.
  if (!shootingActive || !isLive(workflow)) return V::confirmedActive;
  if (validationInFlight) return V::unconfirmed;
  // Tested before the transport, so a reported end counts even when the link is down. An end that
  // names a different session falls through to the link checks.
  if (state == LiveShootingLifecycle::ended) {
    if (!authoritativeSessionID || !expectedSessionID) return V::confirmedInvalid;
    if (*authoritativeSessionID == *expectedSessionID) return V::confirmedInvalid;
  }
  // A lost link proves nothing about the session, so the answer stays open rather than invalid.
  if (!transportConnected || !c.compatibleMacConnected) return V::unconfirmed;
  if (ShootingStartRules::joinedAdvertisedSession(c)) {
    // With either identifier missing there is nothing to contradict the joined session, so it
    // passes.
    const bool matches =
        !expectedSessionID || !c.availableSessionID || *expectedSessionID == *c.availableSessionID;
    return matches ? V::confirmedActive : V::confirmedInvalid;
  }
  if (!c.runningSessionAvailable || !c.availableSessionID) return V::confirmedInvalid;
  // The link is up and a session is running, but it is not joined. Expecting A while A is
  // advertised stays unconfirmed, since joining may still follow; expecting A while B is
  // advertised is invalid.
  if (!expectedSessionID || *expectedSessionID == *c.availableSessionID) return V::unconfirmed;
  return V::confirmedInvalid;
}

bool LiveShootingParticipationRules::canAttemptLiveStart(const LiveShootingLinkCapability& c,
                                                         bool transportConnected) {
  return transportConnected && !ShootingStartRules::liveAvailabilityBlock(c);
}

bool LiveShootingParticipationRules::canEnterActiveLiveUI(const LiveShootingLinkCapability& c,
                                                          bool transportConnected,
                                                          const UUID& expectedSessionID) {
  // Both identifiers must equal the expected one; an absent optional never equals a UUID, so a
  // missing one refuses entry.
  return transportConnected && c.compatibleMacConnected && c.runningSessionAvailable &&
         c.availableSessionID == expectedSessionID && c.joinedSessionID == expectedSessionID;
}

bool LiveShootingParticipationRules::canPresentKelmoraCamera(ShootingWorkflow workflow, bool shootingActive,
                                                             const LiveShootingLinkCapability& c,
                                                             bool validationInFlight,
                                                             bool transportConnected) {
  if (!isLive(workflow)) return true;
  // A validation still running blocks the camera here, although validity reports it only as
  // unconfirmed.
  if (!shootingActive || !transportConnected || validationInFlight) return false;
  return ShootingStartRules::joinedAdvertisedSession(c) && c.compatibleMacConnected &&
         c.runningSessionAvailable;
}

bool LiveShootingParticipationRules::showsExternalCameraGuidance(std::string_view cameraSelectionID) {
  // The match is exact, so an empty or differently cased identifier also gets guidance.
  return cameraSelectionID != "kelmora";
}

}  // namespace kelmora
