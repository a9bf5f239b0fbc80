/*
 * Connects the shootings overview to the workspace model and to the code that deletes shooting
 * files. ShootingOverviewShellAdapter answers reviews and history itself and forwards the three
 * deletion steps to a replaceable object guarded by a mutex. ShootingRemovalFileDeletion is such
 * an object: it wraps the removal component's plan in a RemovalPlan, hands out the folder
 * releases, and unwraps the plan again when it is executed. A plan therefore has to come back to
 * the kind of object that made it.
 */
#include "Mac/Shell/ShootingOverviewShellAdapter.hpp"

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingFileDeletionPlan.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"

namespace kelmora {

ShootingOverviewShellAdapter::ShootingOverviewShellAdapter(
    std::shared_ptr<ImageCaptureBackgroundShootingService> model, ShootingWorkspaceTopics topics,
    std::shared_ptr<ShellOverviewWorkspace> fileDeletion)
    : model_(std::move(model)), topics_(std::move(topics)), fileDeletion_(std::move(fileDeletion)) {}

std::optional<UUID> ShootingOverviewShellAdapter::reviewingLiveSessionID() const {
  return model_->history().reviewingLiveSessionID.value();
}

std::map<std::string, PhotoCropGeometry> ShootingOverviewShellAdapter::photoCrops() const {
  return model_->history().photoCrops.value();
}

bool ShootingOverviewShellAdapter::canDeleteSession(const ShootingSessionRecord& record) const {
  return model_->history().canDeleteSession(record);
}

void ShootingOverviewShellAdapter::presentCompletedSession(const ShootingSessionRecord& record) {
  topics_.history()->presentCompletedSession(record);
}

void ShootingOverviewShellAdapter::removeSessionsFromHistory(const std::set<UUID>& sessionIDs) {
  topics_.history()->removeSessionsFromHistory(sessionIDs);
}

std::shared_ptr<ShellOverviewWorkspace> ShootingOverviewShellAdapter::fileDeletion() const {
  // The lock covers just the copying of the pointer. The caller works on its own reference, so a
  // long deletion neither blocks setFileDeletion nor loses its object when another one is
  // installed.
  std::lock_guard lock(fileDeletionLock_);
  return fileDeletion_;
}

void ShootingOverviewShellAdapter::setFileDeletion(std::shared_ptr<ShellOverviewWorkspace> fileDeletion) {
  std::lock_guard lock(fileDeletionLock_);
  // A null argument is ignored and the current object stays, which keeps the pointer usable for
  // the deletion steps without a check.
  if (fileDeletion) fileDeletion_ = std::move(fileDeletion);
}

std::unique_ptr<ShellOverviewWorkspace::FileDeletionPlan> ShootingOverviewShellAdapter::makeFileDeletionPlan(
    const std::set<UUID>& sessionIDs) {
  // The temporary shared pointer lasts until the end of this statement and keeps the target alive
  // throughout the call. Each of the three steps fetches the pointer anew, so a replacement
  // between planning and executing sends the plan to the new object.
  return fileDeletion()->makeFileDeletionPlan(sessionIDs);
}

std::vector<std::function<void()>> ShootingOverviewShellAdapter::acquireDestinationReleases(
    const std::set<UUID>& sessionIDs) {
  return fileDeletion()->acquireDestinationReleases(sessionIDs);
}

ShootingSessionDeletionResult ShootingOverviewShellAdapter::executeFileDeletionPlan(
    const FileDeletionPlan& plan, DeletionProgress progress) {
  return fileDeletion()->executeFileDeletionPlan(plan, std::move(progress));
}

namespace {

// Carries the removal component's own plan through the overview's abstract plan type. The overview
// sees the eligible sessions; the full plan stays readable in this source file alone, because the
// class is in an unnamed namespace.
class RemovalPlan final : public ShellOverviewWorkspace::FileDeletionPlan {
 public:
  // The plan is taken over by value, so it does not depend on the object that made it staying
  // alive.
  explicit RemovalPlan(ShootingFileDeletionPlan plan) : plan_(std::move(plan)) {}
  std::set<UUID> eligibleSessionIDs() const override { return plan_.eligibleSessionIDs; }
  const ShootingFileDeletionPlan& plan() const { return plan_; }

 private:
  ShootingFileDeletionPlan plan_;
};

}  // namespace

ShootingRemovalFileDeletion::ShootingRemovalFileDeletion(
    std::shared_ptr<ImageCaptureBackgroundShootingService> model, ShootingWorkspaceTopics topics,
    std::shared_ptr<ShootingWorkspaceRemoval> removal)
    : model_(std::move(model)), topics_(std::move(topics)), removal_(std::move(removal)) {}

std::optional<UUID> ShootingRemovalFileDeletion::reviewingLiveSessionID() const {
  return model_->history().reviewingLiveSessionID.value();
}

std::map<std::string, PhotoCropGeometry> ShootingRemovalFileDeletion::photoCrops() const {
  return model_->history().photoCrops.value();
}

bool ShootingRemovalFileDeletion::canDeleteSession(const ShootingSessionRecord& record) const {
  return model_->history().canDeleteSession(record);
}

void ShootingRemovalFileDeletion::presentCompletedSession(const ShootingSessionRecord& record) {
  topics_.history()->presentCompletedSession(record);
}

void ShootingRemovalFileDeletion::removeSessionsFromHistory(const std::set<UUID>& sessionIDs) {
  topics_.history()->removeSessionsFromHistory(sessionIDs);
}

std::unique_ptr<ShellOverviewWorkspace::FileDeletionPlan> ShootingRemovalFileDeletion::makeFileDeletionPlan(
    const std::set<UUID>& sessionIDs) {
  return std::make_unique<RemovalPlan>(removal_->makeFileDeletionPlan(sessionIDs));
}

// The release functions are passed on as the removal component returns them and none is kept here,
// so calling them is left to the caller.
std::vector<std::function<void()>> ShootingRemovalFileDeletion::acquireDestinationReleases(
    const std::set<UUID>& sessionIDs) {
  return removal_->acquireDestinationReleases(sessionIDs);
}

ShootingSessionDeletionResult ShootingRemovalFileDeletion::executeFileDeletionPlan(
    const FileDeletionPlan& plan, DeletionProgress progress) {
  // The pointer form of dynamic_cast gives null for a foreign plan type instead of throwing. The
  // check is on the type, not on which instance made the plan.
  const auto* ours = dynamic_cast<const RemovalPlan*>(&plan);
  // A plan with no eligible session also ends here as blocked, so the removal component is never
  // started with nothing to delete. The order matters: `ours` must be known to be non-null before
  // its plan is read.
  if (!ours || ours->plan().eligibleSessionIDs.empty()) return ShootingSessionDeletionResult::blockedResult();
  return removal_->executeFileDeletionPlan(ours->plan(), std::move(progress));
}

}  // namespace kelmora
