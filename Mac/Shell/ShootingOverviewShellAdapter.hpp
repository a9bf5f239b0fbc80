#pragma once

#include <memory>
#include <mutex>

#include "Mac/Shell/ShellOverviewWorkspace.hpp"
#include "Mac/Workspace/ShootingWorkspaceTopics.hpp"

namespace kelmora {

class ImageCaptureBackgroundShootingService;
class ShootingWorkspaceRemoval;

// The shootings overview's view of the workspace model: the reviewed shooting and its crops, and the
// finished sessions the model opens and removes. The three steps of a file deletion go to a separate
// object (`setFileDeletion`), which refuses every deletion until one is installed. Main queue, except
// the deletion steps, which run on any thread.
class ShootingOverviewShellAdapter final : public ShellOverviewWorkspace {
 public:
  // `fileDeletion` answers the deletion steps until replaced; never null. `topics` are the model's.
  ShootingOverviewShellAdapter(std::shared_ptr<ImageCaptureBackgroundShootingService> model,
                               ShootingWorkspaceTopics topics,
                               std::shared_ptr<ShellOverviewWorkspace> fileDeletion);

  std::optional<UUID> reviewingLiveSessionID() const override;
  std::map<std::string, PhotoCropGeometry> photoCrops() const override;
  bool canDeleteSession(const ShootingSessionRecord& record) const override;
  void presentCompletedSession(const ShootingSessionRecord& record) override;
  void removeSessionsFromHistory(const std::set<UUID>& sessionIDs) override;
  std::unique_ptr<FileDeletionPlan> makeFileDeletionPlan(const std::set<UUID>& sessionIDs) override;
  std::vector<std::function<void()>> acquireDestinationReleases(const std::set<UUID>& sessionIDs) override;
  ShootingSessionDeletionResult executeFileDeletionPlan(const FileDeletionPlan& plan,
                                                        DeletionProgress progress) override;

  // Replaces the object behind the deletion steps; a deletion already running keeps the one it began with.
  void setFileDeletion(std::shared_ptr<ShellOverviewWorkspace> fileDeletion);

 private:
  std::shared_ptr<ShellOverviewWorkspace> fileDeletion() const;

  std::shared_ptr<ImageCaptureBackgroundShootingService> model_;
  ShootingWorkspaceTopics topics_;
  mutable std::mutex fileDeletionLock_;
  std::shared_ptr<ShellOverviewWorkspace> fileDeletion_;
};

// The overview's file deletion over the workspace's removal component: the plan of its sessions'
// received files, the destination folders held while it runs, files moved to the Trash only inside
// them. The other members answer from the model as ShootingOverviewShellAdapter does. The deletion
// steps run on any thread and never wait for the main queue.
class ShootingRemovalFileDeletion final : public ShellOverviewWorkspace {
 public:
  ShootingRemovalFileDeletion(std::shared_ptr<ImageCaptureBackgroundShootingService> model,
                              ShootingWorkspaceTopics topics,
                              std::shared_ptr<ShootingWorkspaceRemoval> removal);

  std::optional<UUID> reviewingLiveSessionID() const override;
  std::map<std::string, PhotoCropGeometry> photoCrops() const override;
  bool canDeleteSession(const ShootingSessionRecord& record) const override;
  void presentCompletedSession(const ShootingSessionRecord& record) override;
  void removeSessionsFromHistory(const std::set<UUID>& sessionIDs) override;
  std::unique_ptr<FileDeletionPlan> makeFileDeletionPlan(const std::set<UUID>& sessionIDs) override;
  std::vector<std::function<void()>> acquireDestinationReleases(const std::set<UUID>& sessionIDs) override;
  // A plan another object made deletes nothing (blocked).
  ShootingSessionDeletionResult executeFileDeletionPlan(const FileDeletionPlan& plan,
                                                        DeletionProgress progress) override;

 private:
  std::shared_ptr<ImageCaptureBackgroundShootingService> model_;
  ShootingWorkspaceTopics topics_;
  std::shared_ptr<ShootingWorkspaceRemoval> removal_;
};

}  // namespace kelmora
