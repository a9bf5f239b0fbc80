#include "Mac/Shell/ShootingOverviewShellAdapter.hpp"

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"

namespace kelmora {

ShootingOverviewShellAdapter::ShootingOverviewShellAdapter(
    std::shared_ptr<ImageCaptureBackgroundShootingService> model,
    std::shared_ptr<ShellOverviewWorkspace> fileDeletion)
    : model_(std::move(model)), fileDeletion_(std::move(fileDeletion)) {}

std::optional<UUID> ShootingOverviewShellAdapter::reviewingLiveSessionID() const {
  return model_->reviewingLiveSessionID.value();
}

std::map<std::string, PhotoCropGeometry> ShootingOverviewShellAdapter::photoCrops() const {
  return model_->photoCrops.value();
}

bool ShootingOverviewShellAdapter::canDeleteSession(const ShootingSessionRecord& record) const {
  return model_->canDeleteSession(record);
}

void ShootingOverviewShellAdapter::presentCompletedSession(const ShootingSessionRecord& record) {
  model_->presentCompletedSession(record);
}

void ShootingOverviewShellAdapter::removeSessionsFromHistory(const std::set<UUID>& sessionIDs) {
  model_->removeSessionsFromHistory(sessionIDs);
}

std::shared_ptr<ShellOverviewWorkspace> ShootingOverviewShellAdapter::fileDeletion() const {
  std::lock_guard lock(fileDeletionLock_);
  return fileDeletion_;
}

void ShootingOverviewShellAdapter::setFileDeletion(std::shared_ptr<ShellOverviewWorkspace> fileDeletion) {
  std::lock_guard lock(fileDeletionLock_);
  if (fileDeletion) fileDeletion_ = std::move(fileDeletion);
}

std::unique_ptr<ShellOverviewWorkspace::FileDeletionPlan> ShootingOverviewShellAdapter::makeFileDeletionPlan(
    const std::set<UUID>& sessionIDs) {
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

}  // namespace kelmora
