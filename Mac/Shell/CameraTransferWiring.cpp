#include "Mac/Shell/CameraTransferWiring.hpp"

#include "Mac/Foundation/L.hpp"
#include "Mac/Store/ShootingDeletionTombstone.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Platform/Camera/GphotoCameraSystem.hpp"
#include "Platform/Log/Logger.hpp"

namespace kelmora {
namespace {

// What a new session clears of the workspace before its own receipts are replayed into it.
void resetWorkspaceForSession(ImageCaptureBackgroundShootingService& model, const ShootingSessionWire& wire) {
  model.suppressWorkspace();
  model.presentationMirror().closeForShootingExit();
  model.parkedFolderFilmstrip.reset();
  model.parts().resetViewerForShootingOpen();
  model.parts().resetThumbnails();
  model.filmstrip.set({});
  model.filmstripItems.set({});
  model.selectedPhotoID = std::nullopt;
  model.selectedPhotoIDs.set({});
  model.selectionAnchorID.reset();
  model.latestReceivedPhotoID = std::nullopt;
  model.latestPreviewURL = std::nullopt;
  model.followLatest = true;
  model.reviewingLiveSessionID = std::nullopt;
  model.liveReviewTitle = std::nullopt;
  model.reviewFilter = ShootingReviewFilter::all;
  model.captureIdentityByClaim.clear();
  model.cameraMetadataHydratedIDs.clear();
  model.intake().replayReceivedReceipts(wire.sessionID);
}

}  // namespace

std::shared_ptr<CameraTransferService> makeApplicationCameraTransfer(
    const std::shared_ptr<ImageCaptureBackgroundShootingService>& model,
    CameraTransferService::Options options) {
  std::weak_ptr<ImageCaptureBackgroundShootingService> weak = model;
  if (!options.cameras) {
    Logger("app.kelmora", "shell").info("camera transfer over libgphoto2 (USB cameras and phones)");
    options.cameras = std::make_shared<GphotoCameraSystem>(GphotoCameraSystem::Options{});
  }
  auto& host = options.host;
  host.publishSession = [weak](const std::optional<ShootingSessionWire>& wire) {
    if (auto m = weak.lock()) m->session = wire;
  };
  host.resetWorkspaceForSession = [weak](const ShootingSessionWire& wire) {
    if (auto m = weak.lock()) resetWorkspaceForSession(*m, wire);
  };
  host.presentWorkspaceForSession = [weak] {
    if (auto m = weak.lock()) m->presentBegunSession();
  };
  host.publishProgress = [weak](const ShootingSessionProgress& progress) {
    auto m = weak.lock();
    if (!m) return;
    if (m->receivedCount.value() != progress.received) m->receivedCount = progress.received;
    if (m->transferringCount.value() != progress.transferring) m->transferringCount = progress.transferring;
    if (m->errorCount.value() != progress.failed) m->errorCount = progress.failed;
    if (m->sessionTotal.value() != progress.total) m->sessionTotal = progress.total;
    if (m->sessionQueued.value() != progress.queued) m->sessionQueued = progress.queued;
    if (m->sessionRemaining.value() != progress.remaining) m->sessionRemaining = progress.remaining;
  };
  host.publishDestinationLabel = [weak](const std::string& label) {
    if (auto m = weak.lock(); m && m->destinationLabel.value() != label) m->destinationLabel = label;
  };
  host.noteCaptureIdentity = [weak](const std::string& claim, const std::string& captureID) {
    if (auto m = weak.lock()) m->captureIdentityByClaim[claim] = captureID;
  };
  host.isDeletedShooting = [](const UUID& id) { return ShootingDeletionTombstone::shared().contains(id); };
  auto service = CameraTransferService::make(std::move(options));
  std::weak_ptr<CameraTransferService> weakService = service;
  // The status line and the transport the workspace shows follow the service.
  auto refresh = [weak, weakService] {
    auto m = weak.lock();
    auto s = weakService.lock();
    if (!m || !s) return;
    m->transportState = s->transportState();
    if (m->availability.value() != s->availability.value()) m->availability = s->availability.value();
    if (m->sourceRelayConnected.value() != s->sourceRelayConnected())
      m->sourceRelayConnected = s->sourceRelayConnected();
    if (m->diagnosticFileCount.value() != s->diagnosticFileCount.value())
      m->diagnosticFileCount = s->diagnosticFileCount.value();
    const std::string key = s->statusTitleKey();
    const std::string title = key.empty() ? std::string() : L::text(key);
    if (m->cameraStatusTitle.value() != title) m->cameraStatusTitle = title;
  };
  // Installed after make(): the host is copied into the service, so it is reached through a setter.
  service->setHostStatusChanged(std::move(refresh));
  // The model's intake and its viewer report to the service, which alone knows the camera's queue.
  auto& components = model->components();
  components.publishProgress = [weakService](const std::optional<std::string>& commitIdentity) {
    if (auto s = weakService.lock()) s->publishProgress(commitIdentity);
  };
  components.refreshQueueCounts = [weakService](std::int64_t previewsPending) {
    if (auto s = weakService.lock()) s->refreshQueueCounts(previewsPending);
  };
  return service;
}

}  // namespace kelmora
