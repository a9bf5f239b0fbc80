#pragma once

#include <memory>

#include "Mac/LiveShooting/ReceiverLiveWorkspace.hpp"
#include "Mac/Workspace/ShootingWorkspaceTopics.hpp"

namespace kelmora {

class ImageCaptureBackgroundShootingService;
class ShootingWorkspaceRemoval;

// The receiver's live side telling the one shooting workspace model what changed, each member handed
// to the model's member of the same name (trashPhotos to the workspace's removal). Holds both weakly: once
// they are gone nothing is told and every shooting counts as shown. Main queue only.
class ShootingLiveWorkspaceShellAdapter final : public ReceiverLiveWorkspace {
 public:
  // `topics` are the model's.
  ShootingLiveWorkspaceShellAdapter(std::weak_ptr<ImageCaptureBackgroundShootingService> model,
                                    ShootingWorkspaceTopics topics,
                                    std::weak_ptr<ShootingWorkspaceRemoval> removal);

  std::optional<UUID> reviewingLiveSessionID() override;
  bool presentLiveHistory(const LiveShootingSession& session, const OriginalLocator& locate) override;
  void dismissLiveHistory() override;
  void replaceLiveSelectionWorkspace(const PhotoSelectionWorkspace& workspace) override;
  void syncLiveAttributes(const LiveShootingSession& session) override;
  void applyLiveGroupAssignment(const std::set<std::string>& photoIDs,
                                const std::optional<UUID>& groupID) override;
  void applyAttributeAssignments(
      const std::map<std::string, LiveShootingPhotoAttributeMap>& assignments) override;
  void browseAllGroups() override;
  void presentLiveOriginal(const LiveOriginalArrival& arrival) override;
  void presentLiveOriginals(std::vector<LiveOriginalArrival> arrivals) override;
  void trashPhotos(const std::set<std::string>& photoIDs) override;

 private:
  std::weak_ptr<ImageCaptureBackgroundShootingService> model_;
  ShootingWorkspaceTopics topics_;
  std::weak_ptr<ShootingWorkspaceRemoval> removal_;
};

}  // namespace kelmora
