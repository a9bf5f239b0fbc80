#include "Mac/Shell/CameraTransferWiring.hpp"

#include "Mac/Foundation/L.hpp"
#include "Mac/Store/ShootingDeletionTombstone.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Platform/Camera/GphotoCameraSystem.hpp"
#include "Platform/Log/Logger.hpp"

namespace kelmora {
namespace {

// What a new session clears of the workspace before its own receipts are replayed into it.
// The topics share the model's lifetime, which the caller holds.
void resetWorkspaceForSession(ImageCaptureBackgroundShootingService& model,
                              const ShootingWorkspaceTopics& topics, const ShootingSessionWire& wire) {
  const auto history = topics.history();
  const auto selection = topics.selection();
  const auto intake = topics.intake();
  model.suppressWorkspace();
  model.closePresentationForShootingExit();
  history->dropParkedFolderFilmstrip();
  model.resetComponentsForShootingOpen();
  selection->emptyStrip();
  intake->forgetLatest();
  selection->setFollowLatest(true);
  history->forgetLibraryReview();
  topics.filters()->resetReviewFilter();
  // The shooting reviewed before may have left its browse filters on: the new session's photos carry
  // no group or attribute yet, and would be hidden.
  model.clearLiveBrowseForSession();
  model.setReviewFolderRelease(nullptr);
  intake->forgetCaptureIdentities();
  intake->replayReceivedReceipts(wire.sessionID);
}

// The service's side of the workspace model: each step reaches the model while it exists.
class ModelHost final : public CameraTransferService::Host {
 public:
  ModelHost(std::weak_ptr<ImageCaptureBackgroundShootingService> model, ShootingWorkspaceTopics topics)
      : model_(std::move(model)), topics_(std::move(topics)) {}

  // Set once the service is made; until then the status has nothing to show.
  std::weak_ptr<CameraTransferService> service;

  void publishSession(const std::optional<ShootingSessionWire>& wire) override {
    if (auto m = model_.lock()) m->showSession(wire);
  }
  void resetWorkspaceForSession(const ShootingSessionWire& wire) override {
    if (auto m = model_.lock()) kelmora::resetWorkspaceForSession(*m, topics_, wire);
  }
  void presentWorkspaceForSession() override {
    if (auto m = model_.lock()) m->presentBegunSession();
  }
  void publishProgress(const ShootingSessionProgress& progress) override {
    if (auto m = model_.lock()) m->noteTransferProgress(progress);
  }
  void publishDestinationLabel(const std::string& label) override {
    if (auto m = model_.lock()) m->noteDestinationLabel(label);
  }
  void noteCaptureIdentity(const std::string& claim, const std::string& captureID) override {
    if (auto intake = topics_.intake()) intake->noteCaptureIdentity(claim, captureID);
  }
  bool isDeletedShooting(const UUID& id) override { return ShootingDeletionTombstone::shared().contains(id); }
  // The status line and the transport the workspace shows follow the service.
  void statusChanged() override {
    auto m = model_.lock();
    auto s = service.lock();
    if (!m || !s) return;
    m->noteTransportState(s->transportState());
    const std::string key = s->statusTitleKey();
    m->noteCameraStatus(s->availability.value(), s->sourceRelayConnected(), s->diagnosticFileCount.value(),
                        key.empty() ? std::string() : L::text(key));
  }

 private:
  std::weak_ptr<ImageCaptureBackgroundShootingService> model_;
  ShootingWorkspaceTopics topics_;
};

}  // namespace

std::shared_ptr<CameraTransferService> makeApplicationCameraTransfer(
    const std::shared_ptr<ImageCaptureBackgroundShootingService>& model, ShootingWorkspaceTopics topics,
    CameraTransferService::Options options) {
  std::weak_ptr<ImageCaptureBackgroundShootingService> weak = model;
  if (!options.cameras) {
    Logger("app.kelmora", "shell").info("camera transfer over libgphoto2 (USB cameras and phones)");
    options.cameras = std::make_shared<GphotoCameraSystem>(GphotoCameraSystem::Options{});
  }
  auto host = std::make_shared<ModelHost>(weak, std::move(topics));
  options.host = host;
  auto service = CameraTransferService::make(std::move(options));
  std::weak_ptr<CameraTransferService> weakService = service;
  // The status line needs the service itself, which exists only now.
  host->service = weakService;
  // The model's intake and its viewer report to the service, which alone knows the camera's queue.
  model->setProgressPublisher([weakService](const std::optional<std::string>& commitIdentity) {
    if (auto s = weakService.lock()) s->publishProgress(commitIdentity);
  });
  model->setQueueCountRefresh([weakService](std::int64_t previewsPending) {
    if (auto s = weakService.lock()) s->refreshQueueCounts(previewsPending);
  });
  return service;
}

}  // namespace kelmora
