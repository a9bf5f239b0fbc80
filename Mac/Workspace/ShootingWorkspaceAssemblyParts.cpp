#include "Mac/Workspace/ShootingWorkspaceAssemblyState.hpp"

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Mac/Adobe/ShootingExternalEditMonitor.hpp"
#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Viewer/ShootingViewerPrefetch.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Observation/PublishedWrite.hpp"
#include "Platform/Paths/Paths.hpp"

namespace kelmora {

namespace {

// The model's parts: its calls to the viewer, the thumbnails, the edits and the outside edit monitor,
// each done only while that component lives, and the review's destination folder. Main queue.
class ModelParts final : public ImageCaptureBackgroundShootingService::Parts {
 public:
  explicit ModelParts(AssemblyState state) : s_(std::move(state)) {}

  // ---- the viewer ----
  void beginViewerSelection(const std::string& id, const std::string& path) override {
    if (auto v = s_->viewer.lock()) v->beginViewerSelection(id, path);
  }
  void clearViewerSelection() override {
    if (auto v = s_->viewer.lock()) {
      v->load().setInspectedURL(std::nullopt);
      v->load().setLargePreview(std::nullopt);
      v->clearInspectionPreview("clearViewerSelection");
    }
  }
  void showViewerThumbnailOnly() override {
    if (auto v = s_->viewer.lock()) v->setViewerPreviewTier(ShootingPreviewTier::thumbnailOnly);
  }
  void releaseViewerResources(const std::string& reason) override {
    if (auto v = s_->viewer.lock()) v->releaseShootingViewerResources(reason);
  }
  void resetViewerForShootingOpen() override {
    if (auto v = s_->viewer.lock()) {
      v->clearViewerBitmapCaches("shootingOpen");
      // No preview of the shooting before may pass for one of this shooting's photos.
      v->forgetLargePreviewToken();
      v->setLargePreviewIsFinal(false);
      v->resetCameraMetadataHydration();
    }
  }
  void pumpFitPrefetch() override {
    if (auto v = s_->viewer.lock()) v->prefetch().pumpFitPrefetch();
  }

  // ---- the thumbnails ----
  void requestThumbnail(const std::string& id, const std::filesystem::path& original, bool urgent,
                        std::int64_t generation) override {
    if (auto t = s_->thumbnails.lock()) t->requestThumbnail(id, original, urgent, generation, false);
  }
  // One generation for the workspace: the model tags its requests with the component's.
  std::optional<std::int64_t> thumbGeneration() override {
    auto t = s_->thumbnails.lock();
    return t ? t->thumbGeneration() : 0;
  }
  void resetThumbnails() override {
    if (auto t = s_->thumbnails.lock()) t->resetForPresentation();
  }
  void scheduleThumbReconcile(double delaySeconds) override {
    if (auto t = s_->thumbnails.lock())
      t->scheduleThumbReconcile(std::chrono::duration_cast<DispatchQueue::Clock::duration>(
          std::chrono::duration<double>(delaySeconds)));
  }
  void scheduleColdFilmstripThumbWarmup(int limit) override {
    if (auto t = s_->thumbnails.lock()) t->scheduleColdFilmstripThumbWarmup(limit);
  }
  void scheduleFilmstripPixelMetaHydration(
      const std::vector<std::pair<std::string, std::filesystem::path>>& files) override {
    if (auto t = s_->thumbnails.lock()) t->scheduleFilmstripPixelMetaHydration(files);
  }
  void scheduleCroppedFilmstripThumb(const std::string& id) override {
    if (auto t = s_->thumbnails.lock()) t->scheduleCroppedFilmstripThumb(id);
  }

  // ---- the edits and the outside edit monitor ----
  void reprioritizeWhiteBalanceQueue(const std::vector<std::string>& onScreen,
                                     const std::vector<std::string>& ordered) override {
    if (auto e = s_->edits.lock()) e->reprioritizeWhiteBalanceQueue(onScreen, ordered);
  }
  void stopExternalEdits() override {
    if (auto monitor = s_->externalEdits.lock()) monitor->stop();
  }

  // A completed review holds its destination folder open while it is shown and labels it (the home
  // folder written as "~"); an unreachable folder keeps the label the session index recorded.
  void refreshDestinationLabel() override {
    auto m = s_->model.lock();
    if (!m) return;
    auto held = s_->prepareDestination();
    if (!held) {
      m->setReviewFolderRelease(nullptr);
      if (!m->isCompletedReview()) m->noteDestinationLabel(std::string());
      return;
    }
    std::string label = held->url().string();
    const std::string home = Paths::home().string();
    if (!home.empty() && label.starts_with(home) &&
        (label.size() == home.size() || label[home.size()] == '/'))
      label.replace(0, home.size(), "~");
    m->setReviewFolderRelease(std::move(held->release));
    m->noteDestinationLabel(label);
  }

  // ---- the edits ----
  std::optional<ShootingWhiteBalance> shootingPreviewBalanceFor(const std::string& id) override {
    auto e = s_->edits.lock();
    if (!e || !e->shootingPreviewApplies(id)) return std::nullopt;
    return e->shootingPreviewBalance.value().value_or(ShootingWhiteBalance::asShot());
  }

 private:
  const AssemblyState s_;
};

}  // namespace

void connectAssemblyParts(const AssemblyState& state) {
  if (auto model = state->model.lock()) model->setParts(std::make_shared<ModelParts>(state));
}

}  // namespace kelmora
