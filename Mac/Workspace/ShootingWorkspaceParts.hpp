#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Shared/Develop/ShootingWhiteBalance.hpp"

namespace kelmora {

// The workspace's other parts as the model calls them at the points its operations name: the viewer's
// bitmaps, the thumbnails, the edits' white-balance queue, the outside edit monitor and the review's
// destination folder. The assembly implements it over its components; until one is set
// (ShootingWorkspaceNoParts) a call does nothing. Main queue.
class ShootingWorkspaceParts {
 public:
  virtual ~ShootingWorkspaceParts() = default;
  // The viewer begins showing the photo (selectedPhotoID is already set when it is called).
  virtual void beginViewerSelection(const std::string& id, const std::string& path) = 0;
  // The selection was cleared: the viewer drops inspectedURL, largePreview and the inspection bitmap.
  virtual void clearViewerSelection() = 0;
  // The viewer's tier becomes thumbnail only, its change handler running: nothing of the shooting shown
  // before stays on screen.
  virtual void showViewerThumbnailOnly() = 0;
  // All viewer resources are released (the reason is for the log).
  virtual void releaseViewerResources(const std::string& reason) = 0;
  // Another shooting opens: the viewer drops its bitmap caches, preview and fit prefetch state.
  virtual void resetViewerForShootingOpen() = 0;
  virtual void pumpFitPrefetch() = 0;
  // Thumbnail of a photo from its original; `generation` is the thumbGeneration it must still match.
  virtual void requestThumbnail(const std::string& id, const std::filesystem::path& original, bool urgent,
                                std::int64_t generation) = 0;
  // The thumbnails component's generation, read wherever the model tags a request; none: the
  // model's own.
  virtual std::optional<std::int64_t> thumbGeneration() = 0;
  // Another shooting opens: thumbnail flights, scheduler, bitmap cache, handlers, staged thumbnails.
  virtual void resetThumbnails() = 0;
  // Reconcile the thumbnail window after `delaySeconds` (a pending reconcile is replaced).
  virtual void scheduleThumbReconcile(double delaySeconds) = 0;
  virtual void scheduleColdFilmstripThumbWarmup(int limit) = 0;
  virtual void scheduleFilmstripPixelMetaHydration(
      const std::vector<std::pair<std::string, std::filesystem::path>>& files) = 0;
  virtual void scheduleCroppedFilmstripThumb(const std::string& photoID) = 0;
  // On-screen IDs first, then the rest in filmstrip order, in the white-balance thumbnail queue.
  virtual void reprioritizeWhiteBalanceQueue(const std::vector<std::string>& onScreen,
                                             const std::vector<std::string>& ordered) = 0;
  // External edit watching stops.
  virtual void stopExternalEdits() = 0;
  // Opens the destination folder of a completed review; its release goes to setReviewFolderRelease.
  virtual void refreshDestinationLabel() = 0;
  // The shooting-wide white balance being previewed, when the preview applies to this photo (as shot
  // when the preview has no balance); none otherwise.
  virtual std::optional<ShootingWhiteBalance> shootingPreviewBalanceFor(const std::string& id) = 0;
};

// The parts of a model no assembly has joined (a model built alone, in a test or a bench): each call
// does nothing and each question has the model's own answer.
class ShootingWorkspaceNoParts final : public ShootingWorkspaceParts {
 public:
  void beginViewerSelection(const std::string& /*id*/, const std::string& /*path*/) override {}
  void clearViewerSelection() override {}
  void showViewerThumbnailOnly() override {}
  void releaseViewerResources(const std::string& /*reason*/) override {}
  void resetViewerForShootingOpen() override {}
  void pumpFitPrefetch() override {}
  void requestThumbnail(const std::string& /*id*/, const std::filesystem::path& /*original*/, bool /*urgent*/,
                        std::int64_t /*generation*/) override {}
  std::optional<std::int64_t> thumbGeneration() override { return std::nullopt; }
  void resetThumbnails() override {}
  void scheduleThumbReconcile(double /*delaySeconds*/) override {}
  void scheduleColdFilmstripThumbWarmup(int /*limit*/) override {}
  void scheduleFilmstripPixelMetaHydration(
      const std::vector<std::pair<std::string, std::filesystem::path>>& /*files*/) override {}
  void scheduleCroppedFilmstripThumb(const std::string& /*photoID*/) override {}
  void reprioritizeWhiteBalanceQueue(const std::vector<std::string>& /*onScreen*/,
                                     const std::vector<std::string>& /*ordered*/) override {}
  void stopExternalEdits() override {}
  void refreshDestinationLabel() override {}
  std::optional<ShootingWhiteBalance> shootingPreviewBalanceFor(const std::string& /*id*/) override {
    return std::nullopt;
  }
};

}  // namespace kelmora
