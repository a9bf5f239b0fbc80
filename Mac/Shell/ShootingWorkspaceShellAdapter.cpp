/*
 * Shows the main window a small view of the workspace model. Reads come straight from the model at
 * the time of the call, so the adapter stores no state that could grow stale. Its own signal
 * repeats the model's change signal, and commands go either to the model or, for leaving a review,
 * to the history topic.
 */
#include "Mac/Shell/ShootingWorkspaceShellAdapter.hpp"

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"

namespace kelmora {

namespace {

// Maps the model's states one to one. The switch has no default, so a compiler that warns about
// unhandled enumerators will point here when a state is added; until it is mapped, such a state
// would be shown as interrupted.
ShellSessionState shellState(ShootingSessionState state) {
  switch (state) {
    case ShootingSessionState::starting:
      return ShellSessionState::starting;
    case ShootingSessionState::active:
      return ShellSessionState::active;
    case ShootingSessionState::ending:
      return ShellSessionState::ending;
    case ShootingSessionState::completed:
      return ShellSessionState::completed;
    case ShootingSessionState::interrupted:
      break;
  }
  return ShellSessionState::interrupted;
}

}  // namespace

ShootingWorkspaceShellAdapter::ShootingWorkspaceShellAdapter(
    std::shared_ptr<ImageCaptureBackgroundShootingService> model, ShootingWorkspaceTopics topics)
    : model_(std::move(model)), topics_(std::move(topics)) {
  // The callback captures a bare `this`, so the subscription must not outlive the adapter.
  modelChanges_ = model_->objectWillChange().subscribe([this] { changes_.send(); });
}

ShootingWorkspaceShellAdapter::~ShootingWorkspaceShellAdapter() {
  // The model is shared and may live on after the adapter. Cancelling here, before the members are
  // destroyed, keeps a later model change from reaching a signal that no longer exists.
  modelChanges_.cancel();
}

std::optional<ShellSessionState> ShootingWorkspaceShellAdapter::sessionState() const {
  const auto& session = model_->session.value();
  // No session gives no state at all, which is different from a finished one: isCompletedReview()
  // is then false.
  if (!session) return std::nullopt;
  return shellState(session->state);
}

bool ShootingWorkspaceShellAdapter::workspaceSuppressed() const {
  return model_->workspaceSuppressed.value();
}

std::optional<UUID> ShootingWorkspaceShellAdapter::reviewingLiveSessionID() const {
  return model_->history().reviewingLiveSessionID.value();
}

std::string ShootingWorkspaceShellAdapter::transferredLabel() const {
  // Without a session the shell falls back to the live shooting's own photo count.
  if (!model_->session.value()) return {};
  return model_->transferredLabel();
}

void ShootingWorkspaceShellAdapter::presentWorkspace() {
  model_->presentWorkspace();
}

void ShootingWorkspaceShellAdapter::dismissLiveHistory() {
  topics_.history()->dismissLiveHistory();
}

void ShootingWorkspaceShellAdapter::dismissCompletedReview() {
  topics_.history()->dismissCompletedReview();
}

void ShootingWorkspaceShellAdapter::suppressWorkspace() {
  model_->suppressWorkspace();
}

}  // namespace kelmora
