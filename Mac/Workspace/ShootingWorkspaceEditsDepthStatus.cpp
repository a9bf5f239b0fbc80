/*
 * Drives the status shown for one depth interaction at a time, from processing over presenting to
 * success or failure and back to an empty status. trackDepthInteraction gives each interaction a
 * new operation number and arms a slow mark and a watchdog; frame and failure notices then move
 * the phase on and arm the timer that hides the result. The timer closures carry the operation
 * number and do nothing once a newer interaction has replaced theirs. Frame and failure notices
 * are matched by photo ID and generation instead, so a late answer for another photo leaves the
 * status alone.
 */
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"

namespace kelmora {

namespace {

using namespace std::chrono_literals;

constexpr auto kSlowMark = 3s;
// The three watchdog times work together. Without a pending frame the check at 8 s fails the
// interaction; with one, checks follow at 8 s and 12 s, and the one at 16 s gives up because the
// elapsed time is no longer below the limit.
constexpr auto kWatchdog = 8s;
constexpr auto kWatchdogRetry = 4s;
constexpr auto kWatchdogGiveUp = 16s;
constexpr double kHideAfterSuccess = 1;
constexpr double kHideAfterFailure = 4;

}  // namespace

void ShootingWorkspaceEdits::cancelDepthStatusWork(bool includingHide) {
  // The hide timer is spared when an interaction ends, and dropped when a new one starts or the
  // status is cleared.
  cancelWork(depthStatusSlowWork_);
  cancelWork(depthStatusFailWork_);
  if (includingHide) cancelWork(depthStatusHideWork_);
}

void ShootingWorkspaceEdits::trackDepthInteraction(KelmoraDepthStatusAction action,
                                                   const std::string& photoID, std::int64_t generation) {
  ++depthStatusOperationID_;
  depthStatusStarted_ = DispatchQueue::main().now();
  depthInteractionStatus = KelmoraDepthInteractionStatus{
      KelmoraDepthStatusPhase::processing, action, false, depthStatusOperationID_, photoID, generation};
  armDepthStatusTimers();
}

void ShootingWorkspaceEdits::armDepthStatusTimers() {
  cancelDepthStatusWork(true);
  // Copied by value into the closures, so a timer that outlives its interaction compares its own
  // number with the current one and returns.
  const std::uint64_t operation = depthInteractionStatus->operationID;
  afterMain(depthStatusSlowWork_, kSlowMark, [operation](ShootingWorkspaceEdits& self) {
    const auto& status = *self.depthInteractionStatus;
    if (status.operationID != operation || !status.inProgress()) return;
    self.depthInteractionStatus.update([](auto& s) { s.slow = true; });
  });
  afterMain(depthStatusFailWork_, kWatchdog,
            [operation](ShootingWorkspaceEdits& self) { self.depthStatusWatchdog(operation); });
}

void ShootingWorkspaceEdits::depthStatusWatchdog(std::uint64_t operationID) {
  // A copy, because the photo ID is passed on by reference to failDepthInteraction, which updates
  // the property it comes from.
  const auto status = *depthInteractionStatus;
  if (status.operationID != operationID || !status.inProgress()) return;
  // A frame the display surface accepted but has not drawn yet earns more time; bitmaps are published
  // at once and never wait.
  const auto surface = depthDisplaySurface();
  const bool framePending = surface && surface->isAwaitingPresentation();
  if (framePending && DispatchQueue::main().now() - depthStatusStarted_ < kWatchdogGiveUp) {
    afterMain(depthStatusFailWork_, kWatchdogRetry,
              [operationID](ShootingWorkspaceEdits& self) { self.depthStatusWatchdog(operationID); });
    return;
  }
  failDepthInteraction(status.generation, status.photoID);
}

void ShootingWorkspaceEdits::armDepthStatusHide(double seconds) {
  const std::uint64_t operation = depthInteractionStatus->operationID;
  afterMain(depthStatusHideWork_,
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)),
            [operation](ShootingWorkspaceEdits& self) {
              const auto& status = *self.depthInteractionStatus;
              if (status.operationID != operation) return;
              // Only a finished status is hidden.
              if (status.phase != KelmoraDepthStatusPhase::success &&
                  status.phase != KelmoraDepthStatusPhase::failed) {
                return;
              }
              self.depthInteractionStatus = KelmoraDepthInteractionStatus{};
            });
}

void ShootingWorkspaceEdits::noteDepthPresenting(const std::string& photoID, std::int64_t generation) {
  const auto& status = *depthInteractionStatus;
  if (!status.inProgress() || status.photoID != photoID || status.generation != generation) return;
  // The slow mark and the watchdog stay armed here: the interaction is over only when its frame is
  // presented.
  depthInteractionStatus.update([](auto& s) { s.phase = KelmoraDepthStatusPhase::presenting; });
}

void ShootingWorkspaceEdits::rejectDepthInteraction(KelmoraDepthStatusAction action,
                                                    const std::string& photoID) {
  // The status starts out as failed, with no slow mark or watchdog. The new number also silences
  // timers still armed for an earlier interaction.
  ++depthStatusOperationID_;
  depthStatusStarted_ = DispatchQueue::main().now();
  depthInteractionStatus = KelmoraDepthInteractionStatus{KelmoraDepthStatusPhase::failed, action,  false,
                                                         depthStatusOperationID_,         photoID, 0};
  armDepthStatusHide(kHideAfterFailure);
}

void ShootingWorkspaceEdits::failDepthInteraction(std::int64_t generation, const std::string& photoID) {
  const auto& status = *depthInteractionStatus;
  if (!status.inProgress() || status.photoID != photoID || status.generation != generation) return;
  cancelDepthStatusWork(false);
  depthInteractionStatus.update([](auto& s) {
    s.phase = KelmoraDepthStatusPhase::failed;
    s.slow = false;
  });
  armDepthStatusHide(kHideAfterFailure);
}

void ShootingWorkspaceEdits::noteDepthFramePresented(const std::string& photoID, std::int64_t generation) {
  const auto& status = *depthInteractionStatus;
  if (status.photoID != photoID || status.generation != generation) return;
  // A frame that comes after the watchdog gave up still counts.
  if (!status.inProgress() && status.phase != KelmoraDepthStatusPhase::failed) return;
  cancelDepthStatusWork(false);
  depthInteractionStatus.update([](auto& s) {
    s.phase = KelmoraDepthStatusPhase::success;
    s.slow = false;
  });
  armDepthStatusHide(kHideAfterSuccess);
}

void ShootingWorkspaceEdits::clearDepthInteractionStatus() {
  cancelDepthStatusWork(true);
  // The operation counter is not reset, so the next interaction still gets a number no earlier
  // timer carries.
  depthInteractionStatus = KelmoraDepthInteractionStatus{};
}

}  // namespace kelmora
