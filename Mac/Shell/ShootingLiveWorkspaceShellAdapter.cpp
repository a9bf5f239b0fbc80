#include "Mac/Shell/ShootingLiveWorkspaceShellAdapter.hpp"

#include <utility>

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"

namespace kelmora {

ShootingLiveWorkspaceShellAdapter::ShootingLiveWorkspaceShellAdapter(
    std::weak_ptr<ImageCaptureBackgroundShootingService> model)
    : model_(std::move(model)) {}

std::optional<UUID> ShootingLiveWorkspaceShellAdapter::reviewingLiveSessionID() {
  auto model = model_.lock();
  return model ? model->reviewingLiveSessionID.value() : std::nullopt;
}

bool ShootingLiveWorkspaceShellAdapter::presentLiveHistory(const LiveShootingSession& session,
                                                           const OriginalLocator& locate) {
  auto model = model_.lock();
  return !model || model->presentLiveHistory(session, locate);
}

void ShootingLiveWorkspaceShellAdapter::dismissLiveHistory() {
  if (auto model = model_.lock()) model->dismissLiveHistory();
}

void ShootingLiveWorkspaceShellAdapter::replaceLiveSelectionWorkspace(
    const PhotoSelectionWorkspace& workspace) {
  if (auto model = model_.lock()) model->replaceLiveSelectionWorkspace(workspace);
}

void ShootingLiveWorkspaceShellAdapter::syncLiveAttributes(const LiveShootingSession& session) {
  if (auto model = model_.lock()) model->syncLiveAttributes(session);
}

void ShootingLiveWorkspaceShellAdapter::applyLiveGroupAssignment(const std::set<std::string>& photoIDs,
                                                                 const std::optional<UUID>& groupID) {
  if (auto model = model_.lock()) model->applyLiveGroupAssignment(photoIDs, groupID);
}

void ShootingLiveWorkspaceShellAdapter::applyAttributeAssignments(
    const std::map<std::string, LiveShootingPhotoAttributeMap>& assignments) {
  if (auto model = model_.lock()) model->applyAttributeAssignments(assignments);
}

}  // namespace kelmora
