#pragma once

#include <memory>

#include "Mac/LiveShooting/ReceiverLiveWorkspace.hpp"

namespace kelmora {

class ImageCaptureBackgroundShootingService;

// The receiver's live side telling the one shooting workspace model what changed, each member handed
// to the model's member of the same name. Holds the model weakly: once it is gone nothing is told and
// every shooting counts as shown. Main queue only.
class ShootingLiveWorkspaceShellAdapter final : public ReceiverLiveWorkspace {
 public:
  explicit ShootingLiveWorkspaceShellAdapter(std::weak_ptr<ImageCaptureBackgroundShootingService> model);

  std::optional<UUID> reviewingLiveSessionID() override;
  bool presentLiveHistory(const LiveShootingSession& session, const OriginalLocator& locate) override;
  void dismissLiveHistory() override;
  void replaceLiveSelectionWorkspace(const PhotoSelectionWorkspace& workspace) override;
  void syncLiveAttributes(const LiveShootingSession& session) override;
  void applyLiveGroupAssignment(const std::set<std::string>& photoIDs,
                                const std::optional<UUID>& groupID) override;
  void applyAttributeAssignments(
      const std::map<std::string, LiveShootingPhotoAttributeMap>& assignments) override;

 private:
  std::weak_ptr<ImageCaptureBackgroundShootingService> model_;
};

}  // namespace kelmora
