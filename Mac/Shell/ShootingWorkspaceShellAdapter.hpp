#pragma once

#include <memory>

#include "Mac/Shell/ShellShootingWorkspace.hpp"
#include "Mac/Workspace/ShootingWorkspaceTopics.hpp"
#include "Platform/Observation/Subscription.hpp"

namespace kelmora {

class ImageCaptureBackgroundShootingService;

// The main window's view of the shooting workspace model: its session, suppression and reviewed
// shooting, and the operations that leave or bring back the workspace, each handed to the model.
// `changes` follows every published change of the model. Main queue only; holds the model.
class ShootingWorkspaceShellAdapter final : public ShellShootingWorkspace {
 public:
  // `topics` are the model's.
  ShootingWorkspaceShellAdapter(std::shared_ptr<ImageCaptureBackgroundShootingService> model,
                                ShootingWorkspaceTopics topics);
  ~ShootingWorkspaceShellAdapter() override;

  const Signal<>& changes() const override { return changes_; }
  std::optional<ShellSessionState> sessionState() const override;
  bool workspaceSuppressed() const override;
  std::optional<UUID> reviewingLiveSessionID() const override;
  // The workspace model's transferred label while a session is held; empty without one.
  std::string transferredLabel() const override;
  void presentWorkspace() override;
  void dismissLiveHistory() override;
  void dismissCompletedReview() override;
  void suppressWorkspace() override;

  ImageCaptureBackgroundShootingService& model() const { return *model_; }

 private:
  std::shared_ptr<ImageCaptureBackgroundShootingService> model_;
  ShootingWorkspaceTopics topics_;
  Signal<> changes_;
  Subscription modelChanges_;
};

}  // namespace kelmora
