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
#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Folders/SecurityScopedFolderAccess.hpp"
#include "Mac/ImagePipeline/ShootingPreviewDiskCache.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailDiskCache.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerCorrection.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Observation/PublishedWrite.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Shared/Filmstrip/FilmstripViewportWindow.hpp"
#include "Shared/Viewer/ShootingPreviewPolicy.hpp"
#include "Shared/Viewer/ShootingViewerInteractiveDemand.hpp"

namespace kelmora {

using Model = ImageCaptureBackgroundShootingService;

struct ShootingWorkspaceAssembly::State {
  std::weak_ptr<Model> model;
  std::weak_ptr<ShootingWorkspaceThumbnails> thumbnails;
  std::weak_ptr<ShootingWorkspaceViewer> viewer;
  std::weak_ptr<ShootingWorkspaceEdits> edits;
  std::weak_ptr<ShootingWorkspaceRemoval> removal;
  // The caller's stores, for the removal component; any may be missing.
  ShootingPhotoFlags* flags = nullptr;
  ShootingTransferLedger* ledger = nullptr;
  ShootingSessionIndex* sessionIndex = nullptr;  // none: the shared index, as the model reads it
  std::function<std::optional<ShootingHeldDestination>(const std::string&, const std::string&)>
      acquireDestination;

  // The window's chooser of another application; main queue.
  ApplicationChooser applicationChooser;

  // The model's save-to-folder `session`, copied on the main queue, so that a deletion run on another
  // thread can tell whether a session may go without waiting for the main queue.
  mutable std::mutex shownSessionLock;
  std::optional<ShootingSessionWire> shownSession;

  // The model's workspace generation, copied on the main queue whenever it may have moved, for the
  // background loads of the viewer.
  std::atomic<std::int64_t> workspaceGeneration{0};
  // The ledger's receipt handler the model installed.
  Subscription receipt;
  // Reviewed shootings handed out this main-queue turn; released on the next one.
  std::deque<std::shared_ptr<const LiveShootingSession>> heldShootings;
  bool releaseHeldPosted = false;
  bool hadReview = false;

  ShootingSessionIndex& index() const {
    return sessionIndex ? *sessionIndex : ShootingSessionIndex::shared();
  }

  void noteGeneration() {
    if (auto m = model.lock()) workspaceGeneration.store(m->workspaceGeneration());
  }

  std::expected<ShootingHeldDestination, std::string> prepareDestination() const {
    auto m = model.lock();
    const auto& session = m ? m->session.value() : std::nullopt;
    if (!session) return std::unexpected(std::string("noSession"));
    const std::string destinationID = trimmed(session->destinationID);
    if (!UUID::parse(destinationID) || !acquireDestination)
      return std::unexpected(std::string("noDestination"));
    auto held = acquireDestination(destinationID, session->sourceDeviceID);
    if (!held) return std::unexpected(std::string("destinationUnavailable"));
    const std::string subfolder = trimmed(session->subfolder.value_or(std::string()));
    // A subfolder that would climb out or nest is ignored: the files go to the destination itself.
    if (subfolder.empty() || subfolder.find("..") != std::string::npos ||
        subfolder.find('/') != std::string::npos)
      return std::move(*held);
    std::error_code error;
    const std::filesystem::path folder = held->rootPath / subfolder;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder)) {
      if (held->release) held->release();
      return std::unexpected(std::string("destinationUnavailable"));
    }
    held->folder = folder;
    return std::move(*held);
  }

  static std::string trimmed(const std::string& text) {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
  }

  static std::optional<UUID> currentSessionID(const Model& m) {
    if (auto reviewing = m.reviewingLiveSessionID.value()) return reviewing;
    if (const auto& session = m.session.value()) return session->sessionID;
    return std::nullopt;
  }

  static void updateItem(Model& m, const std::string& id,
                         const std::function<void(ShootingFilmstripItem&)>& change) {
    const auto& items = m.filmstripItems.value();
    if (std::none_of(items.begin(), items.end(), [&](const auto& item) { return item.id == id; })) return;
    m.filmstripItems.update([&](std::vector<ShootingFilmstripItem>& all) {
      for (auto& item : all) {
        if (item.id == id) change(item);
      }
    });
  }

  // The file exists now; a missing one is remembered so that no decode probes it again, a present one
  // leaves the gate.
  bool photoFileExists(const std::string& path) {
    std::error_code error;
    const bool exists = !path.empty() && std::filesystem::exists(path, error);
    if (auto m = model.lock()) m->fileExistsCache[path] = exists;
    if (auto t = thumbnails.lock()) {
      if (exists) {
        t->forgetMissingOriginal(path);
      } else {
        t->noteMissingOriginal(path);
      }
    }
    return exists;
  }

  const LiveShootingSession* reviewedShooting(const std::shared_ptr<State>& self) {
    auto m = model.lock();
    if (!m) return nullptr;
    const auto id = m->reviewingLiveSessionID.value();
    if (!id) return nullptr;
    auto shooting = m->store().session(*id);
    if (!shooting) return nullptr;
    heldShootings.push_back(std::make_shared<const LiveShootingSession>(std::move(*shooting)));
    if (!releaseHeldPosted) {
      releaseHeldPosted = true;
      DispatchQueue::main().async([weak = std::weak_ptr<State>(self)] {
        if (auto state = weak.lock()) {
          state->heldShootings.clear();
          state->releaseHeldPosted = false;
        }
      });
    }
    return heldShootings.back().get();
  }
};

namespace {

const std::vector<ShootingFilmstripItem>& noItems() {
  static const std::vector<ShootingFilmstripItem> empty;
  return empty;
}

std::set<std::string> keySet(const std::vector<std::string>& keys) {
  return {keys.begin(), keys.end()};
}

}  // namespace

ShootingWorkspaceAssembly::ShootingWorkspaceAssembly(Options options) : state_(std::make_shared<State>()) {
  connectStores(options);
  model_ = Model::make(std::move(options.environment));
  state_->model = model_;
  state_->noteGeneration();
  makeComponents();
  makeRemoval();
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

void ShootingWorkspaceAssembly::makeComponents() {
  const std::shared_ptr<State> s = state_;

  // ---- Thumbnails ----
  ShootingWorkspaceThumbnails::Host th;
  th.filmstripItem = [s](const std::string& id) -> std::optional<ShootingFilmstripItem> {
    auto m = s->model.lock();
    if (!m) return std::nullopt;
    for (const auto& item : m->filmstripItems.value()) {
      if (item.id == id) return item;
    }
    return std::nullopt;
  };
  th.updateFilmstripItem = [s](const std::string& id,
                               const std::function<void(ShootingFilmstripItem&)>& change) {
    if (auto m = s->model.lock()) State::updateItem(*m, id, change);
  };
  th.visibleFilmstripIDs = [s] {
    auto m = s->model.lock();
    return m ? m->visiblePhotoIDs() : std::vector<std::string>{};
  };
  th.selectedPhotoID = [s]() -> std::optional<std::string> {
    auto m = s->model.lock();
    return m ? m->selectedPhotoID.value() : std::nullopt;
  };
  th.viewportFirst = [s] {
    auto m = s->model.lock();
    return m ? static_cast<int>(m->viewportFirst()) : 0;
  };
  th.viewportCount = [s] {
    auto m = s->model.lock();
    return m ? static_cast<int>(m->viewportCount()) : 0;
  };
  th.currentSessionID = [s]() -> std::optional<UUID> {
    auto m = s->model.lock();
    return m ? State::currentSessionID(*m) : std::nullopt;
  };
  th.workspaceGeneration = [s] { return s->workspaceGeneration.load(); };
  th.libraryRoot = [s] {
    auto m = s->model.lock();
    return m ? m->store().root() : std::filesystem::path{};
  };
  th.photoCrop = [s](const std::string& id) -> std::optional<PhotoCropGeometry> {
    auto e = s->edits.lock();
    if (!e) return std::nullopt;
    const auto& crops = e->photoCrops.value();
    const auto found = crops.find(id);
    return found == crops.end() ? std::nullopt : std::optional<PhotoCropGeometry>(found->second);
  };
  th.developDraft = [s]() -> std::optional<std::pair<std::string, ShootingDevelopSettings>> {
    auto e = s->edits.lock();
    return e ? e->developDraft() : std::nullopt;
  };
  th.storedDevelopSettings = [s](const std::string& id) -> std::optional<ShootingDevelopSettings> {
    auto m = s->model.lock();
    if (!m || !m->reviewingLiveSessionID.value()) return std::nullopt;
    return m->store().developSettings(*m->reviewingLiveSessionID.value(), id);
  };
  th.renderedCorrection = [s](const std::string& id,
                              const std::string& filename) -> std::optional<ShootingRenderedWhiteBalance> {
    auto m = s->model.lock();
    if (!m) return std::nullopt;
    return m->store().renderedCorrection(id, filename, State::currentSessionID(*m));
  };
  // Thumbnails show a rendered photo's stored shift as the viewer does, then its develop settings. Any
  // thread (pure).
  th.correctedRendered = [](const ImageBitmapRef& image, const ShootingRenderedWhiteBalance& balance,
                            const std::string&, const std::optional<ShootingDevelopSettings>& develop) {
    return ShootingWorkspaceViewerCorrection::corrected(image, balance, develop,
                                                        ShootingDevelopRender::Quality::interactive);
  };
  th.currentOriginalStamp = [s](const std::filesystem::path& path,
                                bool bypass) -> std::optional<ShootingFileStamp> {
    auto v = s->viewer.lock();
    return v ? v->currentOriginalStamp(path.string(), bypass) : std::nullopt;
  };
  th.cachedStamp = [s](const std::string& path) -> std::optional<ShootingFileStamp> {
    auto v = s->viewer.lock();
    return v ? v->cachedStamp(path) : std::nullopt;
  };
  th.photoFileExists = [s](const std::string&, const std::string& path) { return s->photoFileExists(path); };
  th.playbackOccupancy = [s] {
    auto v = s->viewer.lock();
    return v ? v->playbackOccupancy() : std::pair<bool, std::optional<std::string>>{false, std::nullopt};
  };
  th.largePreviewIsFinal = [s] {
    auto v = s->viewer.lock();
    return v && v->largePreviewIsFinal();
  };
  th.largePreviewToken = [s] {
    auto v = s->viewer.lock();
    return v ? v->largePreviewToken() : std::string{};
  };
  th.hasLargePreview = [s] {
    auto v = s->viewer.lock();
    return v && v->largePreview.value().has_value();
  };
  th.setLargePreview = [s](const ShootingDisplayImage& image) {
    if (auto v = s->viewer.lock()) v->largePreview = image;
  };
  th.viewerPreviewTier = [s] {
    auto v = s->viewer.lock();
    return v ? v->viewerPreviewTier.value() : ShootingPreviewTier::thumbnailOnly;
  };
  th.setViewerPreviewTier = [s](ShootingPreviewTier tier) {
    if (auto v = s->viewer.lock()) v->setViewerPreviewTier(tier);
  };
  th.currentViewerEditToken = [s](const std::string& id) {
    auto v = s->viewer.lock();
    return v ? v->currentViewerEditToken(id) : std::string{};
  };
  th.viewerFullFrameImage = [s](const std::string& id, const std::string& token) {
    auto v = s->viewer.lock();
    return v ? v->viewerFullFrameCGImage(id, token) : ImageBitmapRef{};
  };
  th.previewCacheImage = [s](const std::string& id) -> std::optional<ShootingDisplayImage> {
    auto v = s->viewer.lock();
    if (!v) return std::nullopt;
    const auto found = v->previewCache().find(id);
    return found == v->previewCache().end() ? std::nullopt : std::optional(found->second.large);
  };
  th.previewQueue = [s] {
    auto v = s->viewer.lock();
    return v ? v->previewQueue() : DispatchQueue::main();
  };
  th.whiteBalanceThumbOutstanding = [s](const std::string& id) {
    auto e = s->edits.lock();
    return e && e->whiteBalanceThumbOutstanding(id);
  };
  th.finishWhiteBalanceThumb = [s](const std::string& id, bool missing) {
    if (auto e = s->edits.lock())
      e->finishWhiteBalanceThumb(id, missing, false, std::nullopt, std::nullopt, std::nullopt);
  };
  th.whiteBalanceThumbMissing = [s](const std::string& id) {
    auto e = s->edits.lock();
    return e && e->whiteBalanceThumbMissing(id);
  };
  th.whiteBalanceThumbIsRaw = [s](const std::string& id) {
    auto e = s->edits.lock();
    return e && e->whiteBalanceThumbIsRaw(id);
  };
  th.settleWhiteBalanceThumb = [s](const std::string& id) {
    if (auto e = s->edits.lock())
      e->finishWhiteBalanceThumb(id, false, false, std::nullopt, std::nullopt, std::nullopt);
  };
  th.takeWhiteBalanceReloadIDs = [s]() -> std::optional<std::set<std::string>> {
    auto e = s->edits.lock();
    return e ? e->takeWhiteBalanceReloadIDs() : std::nullopt;
  };
  // The edits component takes no dropped photos back; it re-sorts and drains what it still waits for.
  th.requeueWhiteBalanceThumbs = [s](const std::vector<std::string>&, const std::vector<std::string>&) {
    if (auto e = s->edits.lock()) {
      e->reprioritizeWhiteBalanceQueue();
      e->kickWhiteBalanceThumbDrain();
    }
  };
  // The model takes the on-screen part of the order by its viewport and hands both to the edits.
  th.prioritizeWhiteBalanceThumbs = [s](const std::vector<std::string>& ordered) {
    if (auto m = s->model.lock()) m->reprioritizeWhiteBalanceQueue(ordered);
  };
  th.fitPrefetchInFlightCount = [s] {
    auto v = s->viewer.lock();
    return v ? static_cast<int>(v->fitPrefetchInflightIDs().size()) : 0;
  };
  th.viewerAllowsBackgroundWork = [s] {
    auto v = s->viewer.lock();
    if (!v) return true;
    const ShootingPreviewTier tier = v->viewerPreviewTier.value();
    const bool laneBusy = tier == ShootingPreviewTier::thumbnailOnly ||
                          tier == ShootingPreviewTier::loadingLargePreview ||
                          tier == ShootingPreviewTier::loadingInspection;
    auto e = s->edits.lock();
    return !laneBusy && !(e && e->whiteBalanceDraftActive()) && !v->nativeZoomDemandActive() &&
           !v->fitPrefetchPausedForPressure() && !ShootingViewerInteractiveDemand::fit().isActive();
  };
  // Copied: the viewer and edits hosts reuse members of this one.
  thumbnails_ = ShootingWorkspaceThumbnails::make(th);
  s->thumbnails = thumbnails_;

  // ---- Viewer ----
  ShootingWorkspaceViewer::Host vh;
  vh.filmstripItems = [s]() -> const std::vector<ShootingFilmstripItem>& {
    auto m = s->model.lock();
    return m ? m->filmstripItems.value() : noItems();
  };
  vh.updateFilmstripItem = th.updateFilmstripItem;
  vh.visibleFilmstripIDs = th.visibleFilmstripIDs;
  vh.bitmapCache = [s](const std::string& id) -> std::optional<ShootingDisplayImage> {
    auto t = s->thumbnails.lock();
    return t ? t->bitmapCache().get(id) : std::nullopt;
  };
  vh.selectedPhotoID = th.selectedPhotoID;
  vh.setSelectedPhotoID = [s](const std::string& id) {
    if (auto m = s->model.lock()) m->selectedPhotoID = id;
  };
  vh.reviewingLiveSessionID = [s]() -> std::optional<UUID> {
    auto m = s->model.lock();
    return m ? m->reviewingLiveSessionID.value() : std::nullopt;
  };
  vh.sessionID = [s]() -> std::optional<UUID> {
    auto m = s->model.lock();
    if (!m || !m->session.value()) return std::nullopt;
    return m->session.value()->sessionID;
  };
  vh.reviewedShooting = [s]() { return s->reviewedShooting(s); };
  vh.store = [s]() -> LiveShootingStore* {
    auto m = s->model.lock();
    return m ? &m->store() : nullptr;
  };
  vh.workspaceGeneration = th.workspaceGeneration;
  vh.photoCrops = th.photoCrop;
  vh.developDraft = [s](const std::string& id) -> std::optional<ShootingDevelopSettings> {
    auto e = s->edits.lock();
    return e ? e->developDraftSettings(id) : std::nullopt;
  };
  vh.clearDevelopDraft = [s] {
    if (auto e = s->edits.lock()) e->clearDevelopDraft();
  };
  vh.releaseDevelopPreview = [s] {
    if (auto e = s->edits.lock()) e->releaseDevelopPreview();
  };
  vh.whiteBalanceDraft = [s] {
    auto e = s->edits.lock();
    return e && e->whiteBalanceDraftActive();
  };
  vh.cancelShootingPreviewWork = [s] {
    if (auto e = s->edits.lock()) e->cancelShootingPreviewWork();
  };
  vh.shootingPreviewActive = [s] {
    auto e = s->edits.lock();
    return e && e->shootingPreviewActive.value();
  };
  vh.shootingPreviewBalance = [s]() -> std::optional<ShootingWhiteBalance> {
    auto e = s->edits.lock();
    return e ? e->shootingPreviewBalance.value() : std::nullopt;
  };
  vh.shootingPreviewApplies = [s](const std::string& id) {
    auto e = s->edits.lock();
    return e && e->shootingPreviewApplies(id);
  };
  vh.whiteBalanceRevision = [s]() -> std::int64_t {
    auto e = s->edits.lock();
    return e ? e->whiteBalanceRevision.value() : 0;
  };
  vh.takeMissingOriginal = [s](const std::string& path) {
    auto t = s->thumbnails.lock();
    if (!t || t->missingOriginals().shouldLoad(path)) return false;
    t->forgetMissingOriginal(path);
    return true;
  };
  vh.photoFileExists = th.photoFileExists;
  vh.refreshFileNeutral = [s](const std::string& id, const std::string& path) {
    if (auto e = s->edits.lock()) e->refreshFileNeutral(id, path);
  };
  vh.startDepthLoad = [s](const std::string& id, const std::string& path, std::int64_t generation,
                          bool largePreviewIsFinal) {
    if (auto e = s->edits.lock()) e->startDepthLoad(id, path, generation, largePreviewIsFinal);
  };
  vh.resetDepthState = [s] {
    if (auto e = s->edits.lock()) {
      e->depthAvailability = KelmoraDepthAvailability::noDepth;
      e->depthEdit = std::nullopt;
      e->depthPreview = ImageBitmapRef{};
      e->depthPreviewID = std::nullopt;
    }
  };
  vh.pumpDepthLoadIfQueued = [s] {
    if (auto e = s->edits.lock()) e->pumpDepthLoad();
  };
  vh.scheduleDepthRenderIfAvailable = [s] {
    auto e = s->edits.lock();
    if (e && e->depthAvailability.value() == KelmoraDepthAvailability::available) {
      e->scheduleDepthRender(KelmoraDepthRenderReason::initialLoad, DispatchQueue::main().now(),
                             std::nullopt);
    }
  };
  vh.invalidateDepthForPlayback = [s](const std::string& id) {
    if (auto e = s->edits.lock()) e->invalidateDepthForPlayback(id);
  };
  vh.stageOpenViewerFilmstripThumb = [s](const std::string& id) {
    if (auto t = s->thumbnails.lock()) t->stageOpenViewerFilmstripThumb(id);
  };
  vh.shootingPreviewCommitShowsBusy = [s] {
    auto e = s->edits.lock();
    return e && e->shootingPreviewCommitShowsBusy.value();
  };
  vh.clearShootingPreviewCommitShowsBusy = [s] {
    if (auto e = s->edits.lock()) e->shootingPreviewCommitShowsBusy = false;
  };
  vh.resetColdThumbWarm = [s] {
    if (auto t = s->thumbnails.lock()) t->endColdWarmup();
  };
  vh.log = [s](const std::string& line) {
    if (auto m = s->model.lock()) m->icbg(line);
  };
  // The camera service, once one is joined to the model, counts the previews with its queue.
  vh.refreshQueueCounts = [s] {
    auto m = s->model.lock();
    auto v = s->viewer.lock();
    if (m && v && m->components().refreshQueueCounts) {
      m->components().refreshQueueCounts(v->usbPreviewPending.value());
    }
  };
  // The removal component owns the temporary view of a version.
  vh.temporaryViewPhotoID = [s]() -> std::optional<std::string> {
    auto r = s->removal.lock();
    return r ? r->temporaryViewPhotoID.value() : std::nullopt;
  };
  vh.temporaryViewVersionID = [s]() -> std::optional<UUID> {
    auto r = s->removal.lock();
    return r ? r->temporaryViewVersionID.value() : std::nullopt;
  };
  vh.clearTemporaryView = [s] {
    if (auto r = s->removal.lock()) {
      r->temporaryViewVersionID = std::nullopt;
      r->temporaryViewPhotoID = std::nullopt;
    }
  };
  viewer_ = ShootingWorkspaceViewer::make(std::move(vh));
  s->viewer = viewer_;

  // ---- Edits ----
  ShootingWorkspaceEdits::Host eh;
  eh.filmstripItems = [s]() -> const std::vector<ShootingFilmstripItem>& {
    auto m = s->model.lock();
    return m ? m->filmstripItems.value() : noItems();
  };
  eh.selectedPhotoID = th.selectedPhotoID;
  eh.reviewingLiveSessionID = [s]() -> std::optional<UUID> {
    auto m = s->model.lock();
    return m ? m->reviewingLiveSessionID.value() : std::nullopt;
  };
  eh.store = [s]() -> LiveShootingStore* {
    auto m = s->model.lock();
    return m ? &m->store() : nullptr;
  };
  eh.undoManager = [s]() -> UndoManager* {
    auto m = s->model.lock();
    return m ? m->undoManager().get() : nullptr;
  };
  eh.largePreviewToken = th.largePreviewToken;
  eh.largePreview = [s]() -> std::optional<ShootingDisplayImage> {
    auto v = s->viewer.lock();
    return v ? v->largePreview.value() : std::nullopt;
  };
  eh.currentViewerEditToken = th.currentViewerEditToken;
  eh.playbackOccupiesVideo = [s](const std::string& id) {
    auto v = s->viewer.lock();
    return v && v->playbackOccupies(id);
  };
  eh.viewerSelectionGeneration = [s]() -> std::int64_t {
    auto v = s->viewer.lock();
    return v ? v->viewerSelectionGeneration() : 0;
  };
  eh.thumbGeneration = [s]() -> std::int64_t {
    auto t = s->thumbnails.lock();
    return t ? t->thumbGeneration() : 0;
  };
  eh.nativeZoomDemandActive = [s] {
    auto v = s->viewer.lock();
    return v && v->nativeZoomDemandActive();
  };
  eh.inspectionPreview = [s] {
    auto v = s->viewer.lock();
    return v && v->inspectionPreview.value().has_value();
  };
  eh.inspectionIdentity = [s]() -> std::optional<std::string> {
    auto v = s->viewer.lock();
    return v ? v->inspectionIdentity() : std::nullopt;
  };
  eh.visibleWindowIDs = [s] {
    std::vector<std::string> window;
    auto m = s->model.lock();
    if (!m) return window;
    const auto visible = m->visiblePhotoIDs();
    const auto range = FilmstripViewportWindow::indices(m->viewportFirst(), m->viewportCount(),
                                                        static_cast<long long>(visible.size()));
    if (!range) return window;
    for (long long i = range->first; i <= range->second; ++i)
      window.push_back(visible[static_cast<std::size_t>(i)]);
    return window;
  };
  eh.sortedFilmstripIDs = [s] {
    auto m = s->model.lock();
    return m ? m->sortedFilmstripIDs() : std::vector<std::string>{};
  };
  eh.photoFileExists = th.photoFileExists;
  eh.fileIdentity = [s](const std::string& id, const std::string& path) {
    auto v = s->viewer.lock();
    const auto stamp = v ? v->currentOriginalStamp(path, false) : std::nullopt;
    return stamp ? ShootingPreviewPolicy::cacheIdentity(id, *stamp) : id;
  };
  eh.updateFilmstripItem = th.updateFilmstripItem;
  eh.noteContentModified = [s](const std::set<std::string>& ids, Date at) {
    if (auto m = s->model.lock()) m->noteContentModified(ids, at);
  };
  eh.setLargePreview = [s](std::optional<ShootingDisplayImage> image) {
    if (auto v = s->viewer.lock()) v->largePreview = std::move(image);
  };
  eh.setViewerPreviewTier = th.setViewerPreviewTier;
  eh.setLargePreviewIsFinal = [s](bool isFinal) {
    if (auto v = s->viewer.lock()) v->setLargePreviewIsFinal(isFinal);
  };
  eh.removeFitAndPreviewEntries = [s](const std::string& id, std::string_view) {
    if (auto v = s->viewer.lock()) v->removeFitAndPreviewEntries(id);
  };
  eh.removePreviewCacheEntry = [s](const std::string& id) {
    if (auto v = s->viewer.lock()) v->dropPreviewCache(id);
  };
  eh.removeViewerBitmaps = [s](const std::string& id) {
    if (auto v = s->viewer.lock()) v->removeViewerBitmaps(id);
  };
  eh.setLoadingOriginalResolution = [s](bool loading) {
    if (auto v = s->viewer.lock()) PublishedWrite::setIfChanged(v->loadingOriginalResolution, loading);
  };
  eh.queueLargePreview = [s](const std::string& id, const std::string& path, bool bypass, bool force) {
    if (auto v = s->viewer.lock()) v->queueLargePreview(id, path, bypass, force);
  };
  eh.clearRawPreviewNotice = [s] {
    if (auto v = s->viewer.lock()) v->rawPreviewNotice = std::nullopt;
  };
  eh.scheduleCroppedFilmstripThumb = [s](const std::string& id) {
    if (auto t = s->thumbnails.lock()) t->scheduleCroppedFilmstripThumb(id);
  };
  eh.pumpFitPrefetch = [s] {
    if (auto v = s->viewer.lock()) v->pumpFitPrefetch();
  };
  // Every picture of the photo made from its file before the outside edit, memory and disk: its large
  // preview, file stamp, persistent thumbnail, filmstrip bitmap and wanted mark, and the shooting's
  // preview and thumbnail disk cache entries. A deletion that fails leaves a stale file whose stamp no
  // longer matches, so it is not read again.
  eh.forgetCachedPictures = [s, store = &model_->store()](const std::string& id, const std::string& path) {
    if (auto v = s->viewer.lock()) {
      v->dropPreviewCache(id);
      (void)v->currentOriginalStamp(path, true);
    }
    if (auto thumbnail = ShootingThumbnailStore::persistentFile(path, id))
      (void)FileSystem::remove(*thumbnail);
    if (auto t = s->thumbnails.lock()) {
      t->bitmapCache().remove(id);
      t->forgetDesiredThumb(id);
    }
    auto m = s->model.lock();
    if (!m) return;
    std::optional<UUID> shootingID = m->reviewingLiveSessionID.value();
    if (!shootingID && m->session.value()) shootingID = m->session.value()->sessionID;
    if (!shootingID) return;
    ShootingPreviewDiskCache::removePhoto(*shootingID, id);
    if (auto manifest = LibraryManifestStorage::read(store->root()))
      ShootingThumbnailDiskCache::removePhoto(manifest->libraryID, *shootingID, id);
  };
  eh.placeholderThumb = [] { return ShootingWorkspaceThumbnails::placeholderThumb(); };
  eh.requestThumbnail = [s](const std::string& id, const std::string& path, bool urgent,
                            std::int64_t generation, bool bypass) {
    if (auto t = s->thumbnails.lock()) t->requestThumbnail(id, path, urgent, generation, bypass);
  };
  eh.reloadInspection = [s](const std::string&, std::string_view reason) {
    if (auto v = s->viewer.lock()) {
      v->clearInspectionPreview(std::string(reason));
      v->ensureInspectionPreview(true, ShootingNativeRawTrigger::zoom);
    }
  };
  eh.advanceThumbGeneration = [s]() -> std::int64_t {
    auto t = s->thumbnails.lock();
    return t ? t->advanceThumbGeneration() : 0;
  };
  eh.scheduleThumbReconcile = [s](ShootingWorkspaceEdits::Clock::duration delay) {
    if (auto t = s->thumbnails.lock())
      t->scheduleThumbReconcile(std::chrono::duration_cast<DispatchQueue::Clock::duration>(delay));
  };
  eh.stageThumbnail = [s](const std::string& id, const ShootingDisplayImage& image, std::int64_t generation) {
    if (auto t = s->thumbnails.lock()) t->stageThumbnail(id, image, generation, false);
  };
  eh.insertMissingOriginal = [s](const std::string& path) {
    auto t = s->thumbnails.lock();
    if (!t || !t->missingOriginals().shouldLoad(path)) return false;
    t->noteMissingOriginal(path);
    return true;
  };
  eh.noteThumbnailFailed = [s](const std::string& id, std::int64_t generation) {
    if (auto t = s->thumbnails.lock()) t->noteThumbnailFailed(id, generation);
  };
  eh.corrected = th.correctedRendered;
  eh.isDisplayingOriginalVersion = [s](const std::string& id) {
    auto v = s->viewer.lock();
    return !v || v->isDisplayingOriginalVersion(id);
  };
  eh.viewerEditTokenIgnoringDevelopDraft = [s](const std::string& id) {
    auto v = s->viewer.lock();
    return v ? v->viewerEditTokenIgnoringDevelopDraft(id) : std::string{};
  };
  eh.viewerDevelopBase = [s](const std::string& id) -> ImageBitmapRef {
    auto v = s->viewer.lock();
    if (!v || !v->developPreviewBase() || v->developPreviewBase()->first != id) return nullptr;
    return v->developPreviewBase()->second;
  };
  eh.clearInspectionPreview = [s](const std::string& reason) {
    if (auto v = s->viewer.lock()) v->clearInspectionPreview(reason);
  };
  eh.stageOpenViewerFilmstripThumb = [s](const std::string& id) {
    auto t = s->thumbnails.lock();
    return t && t->stageOpenViewerFilmstripThumb(id);
  };
  eh.removeFilmstripBitmap = [s](const std::string& id) {
    if (auto t = s->thumbnails.lock()) t->bitmapCache().remove(id);
  };
  edits_ = ShootingWorkspaceEdits::make(std::move(eh));
  s->edits = edits_;

  // ---- Outside edits ----
  externalEdits_ = ShootingExternalEditMonitor::make();
  externalEdits_->onChange = [s](const ShootingExternalChange& change, Date eventAt) {
    if (auto e = s->edits.lock()) e->applyExternalEdit({change.photoID, change.path, eventAt});
  };
}

void ShootingWorkspaceAssembly::makeRemoval() {
  const std::shared_ptr<State> s = state_;
  ShootingWorkspaceRemoval::Host rh;
  // The store is the caller's and outlives the assembly; the model only hands it on.
  rh.store = [store = &model_->store()]() -> LiveShootingStore& { return *store; };
  rh.reviewingLiveSessionID = [s]() -> std::optional<UUID> {
    auto m = s->model.lock();
    return m ? m->reviewingLiveSessionID.value() : std::nullopt;
  };
  rh.completedSessionID = [s]() -> std::optional<UUID> {
    auto m = s->model.lock();
    if (!m || !m->session.value()) return std::nullopt;
    return m->session.value()->sessionID;
  };
  rh.selectedPhotoID = [s]() -> std::optional<std::string> {
    auto m = s->model.lock();
    return m ? m->selectedPhotoID.value() : std::nullopt;
  };
  rh.filmstripItems = [s] {
    auto m = s->model.lock();
    return m ? m->filmstripItems.value() : std::vector<ShootingFilmstripItem>{};
  };
  rh.updateFilmstripItem = [s](const std::string& id,
                               const std::function<void(ShootingFilmstripItem&)>& change) {
    auto m = s->model.lock();
    if (!m) return false;
    const auto& items = m->filmstripItems.value();
    if (std::none_of(items.begin(), items.end(), [&](const auto& item) { return item.id == id; }))
      return false;
    m->filmstripItems.update([&](std::vector<ShootingFilmstripItem>& all) {
      const auto found =
          std::find_if(all.begin(), all.end(), [&](const auto& item) { return item.id == id; });
      change(*found);
    });
    return true;
  };
  rh.removeFromFilmstrip = [s](const std::set<std::string>& ids, const std::set<std::string>& paths) {
    auto m = s->model.lock();
    if (!m) return;
    m->filmstripItems.update([&](std::vector<ShootingFilmstripItem>& all) {
      std::erase_if(all, [&](const ShootingFilmstripItem& item) { return ids.contains(item.id); });
    });
    m->filmstrip.update([&](std::vector<std::filesystem::path>& all) {
      std::erase_if(all, [&](const std::filesystem::path& path) { return paths.contains(path.string()); });
    });
  };
  rh.visiblePhotoIDs = [s] {
    auto m = s->model.lock();
    return m ? m->visiblePhotoIDs() : std::vector<std::string>{};
  };
  rh.selectionTargets = [s](const std::set<std::string>& ids) {
    std::vector<ShootingWorkspaceRemoval::Host::PhotoTarget> targets;
    if (auto m = s->model.lock()) {
      for (const auto& item : m->selectionTargets(ids)) targets.emplace_back(item.id, item.path);
    }
    return targets;
  };
  rh.applyRemovalSelection = [s](const std::vector<std::string>& visibleBefore,
                                 const std::set<std::string>& removed) {
    if (auto m = s->model.lock()) m->applyRemovalSelection(visibleBefore, removed);
  };
  rh.latestReceivedPhotoID = [s]() -> std::optional<std::string> {
    auto m = s->model.lock();
    return m ? m->latestReceivedPhotoID.value() : std::nullopt;
  };
  rh.setLatestReceived = [s](const std::optional<std::string>& id, const std::optional<std::string>& path) {
    auto m = s->model.lock();
    if (!m) return;
    m->latestReceivedPhotoID = id;
    m->latestPreviewURL = path ? std::optional<std::filesystem::path>(*path) : std::nullopt;
  };
  rh.inspectionIdentity = [s]() -> std::optional<std::string> {
    auto v = s->viewer.lock();
    return v ? v->inspectionIdentity() : std::nullopt;
  };
  rh.clearInspectionPreview = [s](const std::string& reason) {
    if (auto v = s->viewer.lock()) v->clearInspectionPreview(reason);
  };
  rh.beginViewerSelection = [s](const std::string& id, const std::string& path) {
    if (auto v = s->viewer.lock()) v->beginViewerSelection(id, path);
  };
  rh.onLivePhotoRecordsChanged = [s] {
    auto m = s->model.lock();
    if (m && m->onLivePhotoRecordsChanged) m->onLivePhotoRecordsChanged();
  };
  rh.dismissCompletedReview = [s] {
    if (auto m = s->model.lock()) m->dismissCompletedReview();
  };
  // Any thread: off the main queue the session shown is read from the copy kept below.
  rh.canDeleteSession = [s](const ShootingSessionRecord& record) {
    if (DispatchQueue::main().isCurrent()) {
      auto m = s->model.lock();
      return m && m->canDeleteSession(record);
    }
    std::lock_guard lock(s->shownSessionLock);
    if (s->shownSession && s->shownSession->sessionID == record.sessionID)
      return s->shownSession->state == ShootingSessionState::completed ||
             s->shownSession->state == ShootingSessionState::interrupted;
    return record.completed;
  };
  rh.acquireDestination = s->acquireDestination;
  rh.prepareDestination = [s]() -> std::optional<ShootingHeldDestination> {
    auto held = s->prepareDestination();
    return held ? std::optional(std::move(*held)) : std::nullopt;
  };
  // The shown save-to-folder session's destination root: its photos may be trashed from the workspace.
  rh.removalRoots = [s] {
    std::vector<std::filesystem::path> roots;
    auto m = s->model.lock();
    if (!m || !m->session.value() || !s->acquireDestination) return roots;
    const UUID shown = m->session.value()->sessionID;
    for (const auto& record : s->index().records()) {
      if (record.sessionID != shown) continue;
      if (auto held = s->acquireDestination(record.destinationID, record.sourceDeviceID)) {
        roots.push_back(held->rootPath);
        if (held->release) held->release();
      }
    }
    return roots;
  };
  rh.dropPreviewCache = [s](const std::string& id) {
    if (auto v = s->viewer.lock()) v->dropPreviewCache(id);
  };
  rh.reviewAliases = [s](const std::string& id, const std::string& path) {
    auto m = s->model.lock();
    return m ? m->reviewAliases(id, path) : std::vector<std::string>{};
  };
  // Called before the photo leaves the filmstrip, so its original is still listed there.
  rh.removeDevelopedThumbnails = [s](const std::string& id) {
    auto m = s->model.lock();
    if (!m) return;
    for (const auto& item : m->filmstripItems.value()) {
      if (item.id == id) ShootingDevelopedThumbnailCache::remove(item.path, id);
    }
  };
  // Reading past the viewer's stamp memory drops the entry; a file gone leaves none behind.
  rh.forgetFileStamp = [s](const std::string& path) {
    if (auto v = s->viewer.lock()) (void)v->currentOriginalStamp(path, true);
  };
  rh.storeFilmstripBitmap = [s](const std::string& id, const ShootingDisplayImage& image) {
    if (auto t = s->thumbnails.lock()) t->bitmapCache().set(id, image);
  };
  rh.reloadFilmstripThumbnail = [s](const std::string& id, const std::string& path) {
    if (auto t = s->thumbnails.lock()) {
      t->bitmapCache().remove(id);
      t->requestThumbnail(id, path, true, t->thumbGeneration(), false);
    }
  };
  // A reference must stay good, so this one handler holds the thumbnails strongly (they hold nothing
  // of the removal component).
  rh.missingOriginals = [t = thumbnails_]() -> MissingOriginalGate& { return t->missingOriginals(); };
  rh.movedFolderAccess = [s](const std::string& id) {
    auto m = s->model.lock();
    if (!m) return false;
    const auto& access = m->movedFolderAccess();
    const auto found = access.find(id);
    return found != access.end() && found->second && found->second->urlForWriting().has_value();
  };
  rh.watchExternalEdit = [weak = std::weak_ptr<ShootingExternalEditMonitor>(externalEdits_)](
                             const std::string& id, const std::string& path) {
    if (auto monitor = weak.lock()) monitor->watch(id, path);
  };
  if (ShootingPhotoFlags* flags = s->flags) {
    rh.isUserDeleted = [flags](const std::string& identity) { return flags->isUserDeleted(identity); };
    rh.markUserDeleted = [flags](const std::set<std::string>& identities) {
      flags->markUserDeleted(identities);
    };
    rh.reviewRecord = [flags](const std::string& identity) -> std::optional<ShootingReviewRecord> {
      return flags->record(identity);
    };
  }
  if (ShootingTransferLedger* ledger = s->ledger)
    rh.ledgerRecords = [ledger] { return ledger->allRecords(); };
  // Looked up when used: the shared index is made by its first user, never by the assembly.
  rh.sessionRecords = [s] { return s->index().records(); };
  rh.removeSessionsFromIndex = [s](const std::set<UUID>& sessionIDs) { s->index().remove(sessionIDs); };
  rh.chooseApplication = [s](std::function<void(std::optional<std::filesystem::path>)> answer) {
    if (s->applicationChooser) s->applicationChooser(std::move(answer));
  };
  removal_ = ShootingWorkspaceRemoval::make(std::move(rh));
  s->removal = removal_;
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
