#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"

#include <utility>

#include "Mac/Folders/SecurityScopedFolderAccess.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Workspace/ShootingWorkspaceDefaults.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/DispatchPrecondition.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/Observation/PublishedWrite.hpp"

namespace kelmora {

namespace {

constexpr std::string_view kSubsystem = "app.kelmora";

// The parts hold the flags and the ledger by reference: a missing one is an empty stand-in.
ShootingWorkspaceEnvironment withStandIns(ShootingWorkspaceEnvironment environment) {
  if (!environment.reviewFlags) environment.reviewFlags = std::make_shared<NoShootingReviewFlags>();
  if (!environment.ledger) environment.ledger = std::make_shared<NoShootingTransferLedger>();
  return environment;
}

}  // namespace

ImageCaptureBackgroundShootingService::Made ImageCaptureBackgroundShootingService::makeWithTopics(
    Environment environment) {
  std::shared_ptr<ImageCaptureBackgroundShootingService> model(
      new ImageCaptureBackgroundShootingService(std::move(environment)));
  model->installHandlers();
  ShootingWorkspaceTopics topics(model);
  return {std::move(model), std::move(topics)};
}

ImageCaptureBackgroundShootingService::ImageCaptureBackgroundShootingService(Environment environment)
    : ShootingWorkspaceModelValues(static_cast<ObservableObject&>(*this)),
      environment_(withStandIns(std::move(environment))),
      log_(std::string(kSubsystem), "Shooting"),
      icbgLog_(std::string(kSubsystem), "ICBG"),
      filters_({.observed = *this,
                .model = *this,
                .history = history_,
                .defaults = environment_.defaults,
                .selection = selection_}),
      selection_({.observed = *this,
                  .intake = intake_,
                  .filters = filters_,
                  .parts = parts_,
                  .components = components_,
                  .log = log_,
                  .icbgLog = icbgLog_}),
      marks_({.model = *this,
              .reviewFlags = *environment_.reviewFlags,
              .filters = filters_,
              .selection = selection_,
              .host = *this}),
      order_(
          {.history = history_, .model = *this, .filters = filters_, .selection = selection_, .host = *this}),
      history_(historyView()),
      intake_(intakeView()) {
  // Resolved here, before any part reads the defaults through its view.
  advanceAfterRating.set(defaults().get(WorkspaceDefaults::advanceAfterRating));
  filters_.restoreGroupingModes();
}

ShootingWorkspaceHistory::View ImageCaptureBackgroundShootingService::historyView() {
  return {.observed = *this,
          .model = *this,
          .onStatusChanged = onStatusChanged_,
          .onHistoryOpenBlocked = onHistoryOpenBlocked_,
          .reviewFlags = *environment_.reviewFlags,
          .ledger = *environment_.ledger,
          .sessionIndex = environment_.sessionIndex,
          .tombstone = environment_.tombstone,
          .cameraSessionSnapshot = environment_.cameraSessionSnapshot,
          .workspaceMachine = workspaceMachine_,
          .presentationMirror = presentationMirror_,
          .parts = parts_,
          .filters = filters_,
          .selection = selection_,
          .intake = intake_,
          .host = *this};
}

ShootingWorkspaceIntake::View ImageCaptureBackgroundShootingService::intakeView() {
  return {.observed = *this,
          .model = *this,
          .history = history_,
          .blocksFollowLatestNavigation = blocksFollowLatestNavigation_,
          .reviewFlags = *environment_.reviewFlags,
          .ledger = *environment_.ledger,
          .filters = filters_,
          .selection = selection_,
          .parts = parts_,
          .host = *this};
}

ImageCaptureBackgroundShootingService::~ImageCaptureBackgroundShootingService() {
  icbg("ICBG service deinit");
}

void ImageCaptureBackgroundShootingService::installHandlers() {
  std::weak_ptr<ImageCaptureBackgroundShootingService> weak = weak_from_this();
  environment_.ledger->setOnReceiptPersisted([weak](const ShootingTransferRecord& record) {
    if (auto model = weak.lock()) {
      model->intake_.ingestCommittedReceipt(record, true, false, true);
    }
  });
}

Defaults& ImageCaptureBackgroundShootingService::defaults() const {
  if (!environment_.defaults) {
    const_cast<Environment&>(environment_).defaults = Defaults::standard();
  }
  return *environment_.defaults;
}

LiveShootingStore& ImageCaptureBackgroundShootingService::store() const {
  return environment_.store ? *environment_.store : LiveShootingStore::shared();
}

std::optional<LiveShootingSession> ImageCaptureBackgroundShootingService::storedShooting(
    const UUID& shootingID) const {
  return store().session(shootingID);
}

bool ImageCaptureBackgroundShootingService::readStoredShooting(
    const UUID& shootingID, const std::function<void(const LiveShootingSession&)>& read) const {
  return store().readSession(shootingID, read);
}

const ShootingPhotoEdits& ImageCaptureBackgroundShootingService::storedEdits() const {
  return std::as_const(store()).edits();
}

std::filesystem::path ImageCaptureBackgroundShootingService::libraryRoot() const {
  return store().root();
}

std::optional<ShootingWorkspaceIntake::StoredArrivals> ImageCaptureBackgroundShootingService::storedArrivals(
    const UUID& shootingID, const std::set<std::string>& photoIDs) const {
  auto slice = store().sessionPhotos(shootingID, photoIDs);
  if (!slice) return std::nullopt;
  return ShootingWorkspaceIntake::StoredArrivals{std::move(slice->photos), std::move(slice->photoAttributes),
                                                 std::move(slice->attributes)};
}

void ImageCaptureBackgroundShootingService::noteTransferProgress(const ShootingSessionProgress& progress) {
  receivedCount.setIfChanged(progress.received);
  transferringCount.setIfChanged(progress.transferring);
  errorCount.setIfChanged(progress.failed);
  sessionTotal.setIfChanged(progress.total);
  sessionQueued.setIfChanged(progress.queued);
  sessionRemaining.setIfChanged(progress.remaining);
}

void ImageCaptureBackgroundShootingService::noteCameraStatus(const ImageCaptureAvailability& shown,
                                                             bool relayConnected, std::int64_t fileCount,
                                                             const std::string& statusTitle) {
  availability.setIfChanged(shown);
  sourceRelayConnected.setIfChanged(relayConnected);
  diagnosticFileCount.setIfChanged(fileCount);
  cameraStatusTitle.setIfChanged(statusTitle);
}

void ImageCaptureBackgroundShootingService::noteDestinationLabel(const std::string& label) {
  destinationLabel.setIfChanged(label);
}

void ImageCaptureBackgroundShootingService::clearLiveBrowseForSession() {
  liveGroupBrowseEnabled = false;
  attributeBrowse = LiveShootingAttributeBrowseFilter::none();
  liveAttributeCatalog = std::vector<LiveShootingAttribute>{};
}

std::string ImageCaptureBackgroundShootingService::transferredLabel() const {
  if (sessionTotal.value() < 1) return L::format("shooting.mac.received", {receivedCount.value()});
  return L::format("shooting.progress.fraction", {receivedCount.value(), sessionTotal.value()});
}

void ImageCaptureBackgroundShootingService::setAdvanceAfterRating(bool value) {
  advanceAfterRating.set(value);
  defaults().set(WorkspaceDefaults::advanceAfterRating, advanceAfterRating.value());
}

void ImageCaptureBackgroundShootingService::icbg(std::string_view line) const {
  icbgLog_.info(line);
}

void ImageCaptureBackgroundShootingService::setReviewFolderRelease(std::function<void()> release) {
  runReviewFolderRelease();
  reviewFolderRelease_ = std::move(release);
}

void ImageCaptureBackgroundShootingService::runReviewFolderRelease() {
  if (auto release = std::exchange(reviewFolderRelease_, nullptr)) {
    release();
  }
}

void ImageCaptureBackgroundShootingService::registerReviewUndo(
    const std::string& nameKey, std::vector<ShootingWorkspaceMarks::ReviewUndoState> before,
    const std::set<std::string>& ids) {
  registerUndo<std::vector<ShootingWorkspaceMarks::ReviewUndoState>>(
      nameKey, std::move(before),
      [ids](ImageCaptureBackgroundShootingService& model) { return model.marks_.reviewUndoStates(ids); },
      [](ImageCaptureBackgroundShootingService& model,
         const std::vector<ShootingWorkspaceMarks::ReviewUndoState>& states) {
        model.marks_.restoreReviewUndoStates(states);
      });
}

void ImageCaptureBackgroundShootingService::registerOrderUndo(
    ShootingWorkspaceOrder::FilmstripOrderUndoState before, const UUID& sessionID) {
  registerUndo<ShootingWorkspaceOrder::FilmstripOrderUndoState>(
      "undo.order", std::move(before),
      [sessionID](ImageCaptureBackgroundShootingService& model) {
        return model.order_.orderUndoState(sessionID);
      },
      [sessionID](ImageCaptureBackgroundShootingService& model,
                  const ShootingWorkspaceOrder::FilmstripOrderUndoState& state) {
        model.order_.restoreFilmstripOrder(state, sessionID);
      });
}

const ShootingDisplayImage& ImageCaptureBackgroundShootingService::placeholderThumb() {
  static const ShootingDisplayImage placeholder = [] {
    // 72 x 72 points of black at 12 % opacity, premultiplied: only alpha carries the tint.
    constexpr int side = 72;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * 4, 0);
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 31;
    ShootingDisplayImage image;
    if (auto bitmap = ImageBitmap::fromPremultipliedBGRA(side, side, side * 4, std::move(pixels), {}, true)) {
      image.bitmap = *bitmap;
    }
    image.pointSize = {side, side};
    image.filmstripPlaceholder = true;
    return image;
  }();
  return placeholder;
}

ShootingFilmstripItem ImageCaptureBackgroundShootingService::newIntakeItem(const std::string& id,
                                                                           const std::string& path) const {
  ShootingFilmstripItem item;
  item.id = id;
  item.path = path;
  item.thumb = placeholderThumb();
  item.participatesInLiveGroup = false;
  return item;
}

void ImageCaptureBackgroundShootingService::publishProgress(
    const std::optional<std::string>& commitIdentity) {
  if (components_.publishProgress) {
    components_.publishProgress(commitIdentity);
    return;
  }
  const auto& current = session.value();
  if (!current) return;
  ShootingSessionProgress progress;
  for (const auto& record : environment_.ledger->records(current->sessionID)) {
    ++progress.total;
    switch (record.status) {
      case ShootingPhotoTransferState::discovered:
      case ShootingPhotoTransferState::queued:
        ++progress.queued;
        break;
      case ShootingPhotoTransferState::transferring:
        ++progress.transferring;
        break;
      case ShootingPhotoTransferState::received:
        ++progress.received;
        break;
      case ShootingPhotoTransferState::failed:
        ++progress.failed;
        break;
    }
  }
  progress.remaining = std::max<std::int64_t>(0, progress.total - progress.received - progress.failed);
  receivedCount = progress.received;
  transferringCount = progress.transferring;
  errorCount = progress.failed;
  sessionTotal = progress.total;
  sessionQueued = progress.queued;
  sessionRemaining = progress.remaining;
  const std::string sessionText = current->sessionID.string();
  if (commitIdentity) {
    icbg("SHOOT PROGRESS COMMIT session=" + sessionText + " identity=" + *commitIdentity +
         " received=" + std::to_string(progress.received) + " total=" + std::to_string(progress.total));
  }
  if (lastLoggedProgress_ != progress) {
    lastLoggedProgress_ = progress;
    icbg("SHOOT PROGRESS session=" + sessionText + " total=" + std::to_string(progress.total) + " queued=" +
         std::to_string(progress.queued) + " transferring=" + std::to_string(progress.transferring) +
         " received=" + std::to_string(progress.received) + " failed=" + std::to_string(progress.failed) +
         " remaining=" + std::to_string(progress.remaining));
    if (onStatusChanged_) onStatusChanged_();
  }
}

}  // namespace kelmora
