#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>

#include "Mac/Adobe/ShootingExternalEditMonitor.hpp"
#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"
#include "Mac/Develop/ShootingDevelopRender.hpp"
#include "Mac/Develop/ShootingDevelopedThumbnailCache.hpp"
#include "Mac/Folders/SecurityScopedFolderAccess.hpp"
#include "Mac/ImagePipeline/ShootingPreviewDiskCache.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailDiskCache.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssemblyState.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"
#include "Mac/Workspace/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Workspace/ShootingWorkspaceViewer.hpp"
#include "Mac/Workspace/ShootingWorkspaceViewerCorrection.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Observation/PublishedWrite.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Shared/Filmstrip/FilmstripViewportWindow.hpp"
#include "Shared/Viewer/ShootingPreviewPolicy.hpp"
#include "Shared/Viewer/ShootingViewerInteractiveDemand.hpp"

namespace kelmora {

using Model = ImageCaptureBackgroundShootingService;
using State = ShootingWorkspaceAssemblyState;

namespace {

std::set<std::string> keySet(const std::vector<std::string>& keys) {
  return {keys.begin(), keys.end()};
}

}  // namespace

ShootingWorkspaceAssembly::ShootingWorkspaceAssembly(Options options) : state_(std::make_shared<State>()) {
  connectStores(options);
  model_ = Model::make(std::move(options.environment));
  state_->model = model_;
  state_->noteGeneration();
  thumbnails_ = makeAssemblyThumbnails(state_);
  viewer_ = makeAssemblyViewer(state_);
  edits_ = makeAssemblyEdits(state_);
  makeExternalEdits();
  removal_ = makeAssemblyRemoval(state_, model_->store());
  connectHooks();
  mirrorModel();
}

ShootingWorkspaceAssembly::~ShootingWorkspaceAssembly() {
  subscriptions_.clear();
  if (externalEdits_) {
    externalEdits_->onChange = nullptr;
    externalEdits_->stop();
  }
  state_->receipt = Subscription();
}

void ShootingWorkspaceAssembly::connectStores(Options& options) {
  state_->flags = options.flags;
  state_->ledger = options.ledger;
  state_->sessionIndex = options.environment.sessionIndex;
  state_->acquireDestination = std::move(options.acquireDestination);
  if (ShootingPhotoFlags* flags = options.flags) {
    // The store takes a photo's keys as a set; it applies the change to the first stored record
    // among them and writes it under every key.
    ShootingReviewFlagsAccess& access = options.environment.reviewFlags;
    access.record = [flags](const std::string& key) { return flags->record(key); };
    access.setPick = [flags](const std::vector<std::string>& keys, bool v) {
      flags->setPick(keySet(keys), v);
    };
    access.setReject = [flags](const std::vector<std::string>& keys, bool v) {
      flags->setReject(keySet(keys), v);
    };
    access.setRating = [flags](const std::vector<std::string>& keys, std::int64_t v) {
      flags->setRating(keySet(keys), v);
    };
    access.setColor = [flags](const std::vector<std::string>& keys, std::optional<ShootingColorTag> v) {
      flags->setColor(keySet(keys), v);
    };
    access.isUserDeleted = [flags](const std::string& key) { return flags->isUserDeleted(key); };
  }
  if (ShootingTransferLedger* ledger = options.ledger) {
    ShootingTransferLedgerAccess& access = options.environment.ledger;
    access.records = [ledger](const UUID& sessionID) { return ledger->records(sessionID); };
    access.sourceIdentity = [ledger](const std::string& path) { return ledger->sourceIdentity(path); };
    access.setOnReceiptPersisted =
        [ledger, weak = std::weak_ptr<State>(state_)](ShootingTransferLedgerAccess::ReceiptHandler handler) {
          if (auto state = weak.lock()) state->receipt = ledger->onReceiptPersisted(std::move(handler));
        };
  }
}

void ShootingWorkspaceAssembly::makeExternalEdits() {
  const std::shared_ptr<State> s = state_;
  externalEdits_ = ShootingExternalEditMonitor::make();
  externalEdits_->onChange = [s](const ShootingExternalChange& change, Date eventAt) {
    if (auto e = s->edits.lock()) e->applyExternalEdit({change.photoID, change.path, eventAt});
  };
  s->externalEdits = externalEdits_;
}

void ShootingWorkspaceAssembly::connectHooks() {
  const std::shared_ptr<State> s = state_;
  auto& c = model_->components();
  // A completed review holds its destination folder open while it is shown and labels it (the home
  // folder written as "~"); an unreachable folder keeps the label the session index recorded.
  c.refreshDestinationLabel = [s] {
    auto m = s->model.lock();
    if (!m) return;
    auto held = s->prepareDestination();
    if (!held) {
      m->setReviewFolderRelease(nullptr);
      if (!m->isCompletedReview()) PublishedWrite::setIfChanged(m->destinationLabel, std::string());
      return;
    }
    std::string label = held->url().string();
    const std::string home = Paths::home().string();
    if (!home.empty() && label.starts_with(home) &&
        (label.size() == home.size() || label[home.size()] == '/'))
      label.replace(0, home.size(), "~");
    m->setReviewFolderRelease(std::move(held->release));
    PublishedWrite::setIfChanged(m->destinationLabel, label);
  };
  c.beginViewerSelection = [s](const std::string& id, const std::string& path) {
    if (auto v = s->viewer.lock()) v->beginViewerSelection(id, path);
  };
  c.clearViewerSelection = [s] {
    if (auto v = s->viewer.lock()) {
      v->inspectedURL = std::nullopt;
      v->largePreview = std::nullopt;
      v->clearInspectionPreview("clearViewerSelection");
    }
  };
  c.releaseViewerResources = [s](const std::string& reason) {
    if (auto v = s->viewer.lock()) v->releaseShootingViewerResources(reason);
  };
  c.resetViewerForShootingOpen = [s] {
    if (auto v = s->viewer.lock()) {
      v->clearViewerBitmapCaches("shootingOpen");
      v->resetCameraMetadataHydration();
    }
  };
  // One generation for the workspace: the model tags its requests with the component's.
  c.thumbGeneration = [s]() -> std::int64_t {
    auto t = s->thumbnails.lock();
    return t ? t->thumbGeneration() : 0;
  };
  c.requestThumbnail = [s](const std::string& id, const std::filesystem::path& original, bool urgent,
                           std::int64_t generation) {
    if (auto t = s->thumbnails.lock()) t->requestThumbnail(id, original, urgent, generation, false);
  };
  c.resetThumbnails = [s] {
    if (auto t = s->thumbnails.lock()) t->resetForPresentation();
  };
  c.scheduleThumbReconcile = [s](double delaySeconds) {
    if (auto t = s->thumbnails.lock())
      t->scheduleThumbReconcile(std::chrono::duration_cast<DispatchQueue::Clock::duration>(
          std::chrono::duration<double>(delaySeconds)));
  };
  c.pumpFitPrefetch = [s] {
    if (auto v = s->viewer.lock()) v->pumpFitPrefetch();
  };
  c.scheduleColdFilmstripThumbWarmup = [s](int limit) {
    if (auto t = s->thumbnails.lock()) t->scheduleColdFilmstripThumbWarmup(limit);
  };
  c.scheduleFilmstripPixelMetaHydration =
      [s](const std::vector<std::pair<std::string, std::filesystem::path>>& files) {
        if (auto t = s->thumbnails.lock()) t->scheduleFilmstripPixelMetaHydration(files);
      };
  c.scheduleCroppedFilmstripThumb = [s](const std::string& id) {
    if (auto t = s->thumbnails.lock()) t->scheduleCroppedFilmstripThumb(id);
  };
  c.stopExternalEdits = [weak = std::weak_ptr<ShootingExternalEditMonitor>(externalEdits_)] {
    if (auto monitor = weak.lock()) monitor->stop();
  };
  c.reprioritizeWhiteBalanceQueue = [s](const std::vector<std::string>& onScreen,
                                        const std::vector<std::string>& ordered) {
    if (auto e = s->edits.lock()) e->reprioritizeWhiteBalanceQueue(onScreen, ordered);
  };
}

void ShootingWorkspaceAssembly::mirrorModel() {
  const std::shared_ptr<State> s = state_;
  // Which shooting is shown moves the workspace generation; the viewer's loads read the copy.
  subscriptions_.push_back(
      model_->reviewingLiveSessionID.subscribe([s](const std::optional<UUID>& reviewing) {
        s->noteGeneration();
        const bool had = std::exchange(s->hadReview, reviewing.has_value());
        if (had && !reviewing) {
          if (auto e = s->edits.lock()) e->dismissShootingEdits();
        }
      }));
  subscriptions_.push_back(model_->session.subscribe([s](const std::optional<ShootingSessionWire>& session) {
    s->noteGeneration();
    std::lock_guard lock(s->shownSessionLock);
    s->shownSession = session;
  }));
  // The model reads a shooting's crops when it opens it; the edits component keeps them from then on,
  // and its changes are shown back on the model.
  subscriptions_.push_back(
      model_->photoCrops.subscribe([s](const std::map<std::string, PhotoCropGeometry>& crops) {
        auto e = s->edits.lock();
        auto m = s->model.lock();
        if (!e || !m || e->photoCrops.value() == crops) return;
        e->adoptShootingEdits(crops, m->depthEdits);
      }));
  subscriptions_.push_back(edits_->photoCrops.subscribe(
      [s](const std::map<std::string, PhotoCropGeometry>& crops) {
        auto m = s->model.lock();
        if (m) PublishedWrite::setIfChanged(m->photoCrops, crops);
      },
      {.skipFirst = true}));
  // The white-balance drain works from a copy of the selection and the large preview.
  subscriptions_.push_back(model_->selectedPhotoID.subscribe(
      [s](const std::optional<std::string>&) {
        if (auto e = s->edits.lock()) e->noteViewerStateChanged();
      },
      {.skipFirst = true}));
  subscriptions_.push_back(viewer_->largePreview.subscribe(
      [s](const std::optional<ShootingDisplayImage>&) {
        if (auto e = s->edits.lock()) e->noteViewerStateChanged();
      },
      {.skipFirst = true}));
}

std::expected<ShootingHeldDestination, std::string> ShootingWorkspaceAssembly::prepareDestination() const {
  return state_->prepareDestination();
}

void ShootingWorkspaceAssembly::setApplicationChooser(ApplicationChooser chooser) {
  state_->applicationChooser = std::move(chooser);
}

}  // namespace kelmora
