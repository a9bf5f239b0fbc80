#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Develop/ShootingDevelopSettings.hpp"
#include "Shared/Develop/ShootingWhiteBalance.hpp"

namespace kelmora {

// What the shooting viewer asks of the workspace's edits component: crops, the develop draft, the
// white-balance preview and the depth state of the photo it shows. Main thread.
class ShootingViewerEditsHost {
 public:
  virtual ~ShootingViewerEditsHost() = default;

  // The photo's entry of `photoCrops`.
  virtual std::optional<PhotoCropGeometry> photoCrops(const std::string& id) = 0;
  // `developDraft`'s settings when the draft belongs to the photo.
  virtual std::optional<ShootingDevelopSettings> developDraft(const std::string& id) = 0;
  // Cancels `developPreviewWork` and sets `developDraft` to nil (a new selection).
  virtual void clearDevelopDraft() = 0;
  // The same and increments `developPreviewGeneration` (viewer resources released).
  virtual void releaseDevelopPreview() = 0;
  // Cancels `shootingPreviewWork` and sets it to nil.
  virtual void cancelShootingPreviewWork() = 0;
  virtual bool whiteBalanceDraft() = 0;
  virtual bool shootingPreviewActive() = 0;
  virtual std::optional<ShootingWhiteBalance> shootingPreviewBalance() = 0;
  virtual bool shootingPreviewApplies(const std::string& id) = 0;
  virtual std::int64_t whiteBalanceRevision() = 0;
  // Increments `fileNeutralGeneration` (a new selection).
  virtual void advanceFileNeutralGeneration() = 0;
  virtual void refreshFileNeutral(const std::string& id, const std::string& path) = 0;
  virtual void startDepthLoad(const std::string& id, const std::string& path, std::int64_t generation,
                              bool largePreviewIsFinal) = 0;
  // `depthAvailability` = noDepth; `depthEdit`, `depthPreview`, `depthPreviewID` = nil.
  virtual void resetDepthState() = 0;
  // `pumpDepthLoad` when `depthLoadQueued` is set.
  virtual void pumpDepthLoadIfQueued() = 0;
  // `scheduleDepthRender` (initialLoad) when `depthAvailability` is available.
  virtual void scheduleDepthRenderIfAvailable() = 0;
  // Playback of the photo began: the queued depth load of it is dropped, the depth preparation made
  // stale and the renderer's prepared frames emptied.
  virtual void invalidateDepthForPlayback(const std::string& id) = 0;
  virtual bool shootingPreviewCommitShowsBusy() = 0;
  virtual void clearShootingPreviewCommitShowsBusy() = 0;
};

}  // namespace kelmora
