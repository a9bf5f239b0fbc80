#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"

#include <algorithm>
#include <utility>

#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Develop/ShootingViewerInteractiveDemand.hpp"
#include "Mac/ImagePipeline/ShootingCameraMetadataReader.hpp"
#include "Mac/ImagePipeline/ShootingFitDisplayCache.hpp"
#include "Mac/ImagePipeline/ShootingImageFileProbes.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceLedger.hpp"
#include "Mac/ImagePipeline/ShootingZoomDetailCache.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Store/ShootingPhotoVersions.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerRules.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"
#include "Shared/Camera/ShootingCameraMetadata.hpp"
#include "Shared/Develop/ShootingWhiteBalanceDraftScope.hpp"
#include "Shared/Develop/ShootingWhiteBalanceResolution.hpp"
#include "Shared/Identity/AppBrand.hpp"
#include "Shared/Session/LiveShootingSession.hpp"
#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"
#include "Shared/Viewer/ShootingViewerEditRevision.hpp"
#include "Shared/Viewer/ShootingViewerPresentationPolicy.hpp"

namespace kelmora {

using namespace ShootingWorkspaceViewerRules;

namespace {

DispatchQueue labelled(const char* suffix) {
  return DispatchQueue::serial(std::string(AppBrand::reverseDomainIdentifier) + suffix);
}

template <class T>
const T* photoEntry(const std::optional<std::map<std::string, T>>& map, const std::string& id) {
  if (!map) return nullptr;
  const auto found = map->find(id);
  return found == map->end() ? nullptr : &found->second;
}

// The version the viewer shows for the photo in the reviewed shooting (the temporary view first), or
// none when nothing is reviewed or the photo has no such version.
const ShootingPhotoVersion* displayedVersion(ShootingWorkspaceViewer::Host& host,
                                             const std::string& photoID) {
  const auto reviewing = host.reviewingLiveSessionID();
  const LiveShootingSession* record = reviewing ? host.reviewedShooting() : nullptr;
  if (!record) return nullptr;
  std::optional<UUID> temporary;
  if (host.temporaryViewPhotoID() == photoID) temporary = host.temporaryViewVersionID();
  const auto version = ShootingPhotoVersionEngine::resolvedDisplayVersionID(photoID, temporary, *record);
  if (!version) return nullptr;
  const auto* versions = photoEntry(record->photoVersions, photoID);
  if (!versions) return nullptr;
  const auto found = std::find_if(versions->begin(), versions->end(),
                                  [&](const auto& v) { return v.versionID == *version; });
  return found == versions->end() ? nullptr : &*found;
}

}  // namespace

std::shared_ptr<ShootingWorkspaceViewer> ShootingWorkspaceViewer::make(std::shared_ptr<Host> host) {
  return std::shared_ptr<ShootingWorkspaceViewer>(new ShootingWorkspaceViewer(std::move(host)));
}

ShootingWorkspaceViewer::ShootingWorkspaceViewer(std::shared_ptr<Host> host)
    : host_(std::move(host)),
      previewQueue_(labelled(".usb-preview")),
      viewerPreviewQueue_(labelled(".mac.viewer-preview")),
      inspectionQueue_(labelled(".mac.shooting-inspection")) {}

ShootingWorkspaceViewer::~ShootingWorkspaceViewer() {
  if (memoryPressureSource_) memoryPressureSource_->cancel();
  fitPrefetchPressureResumeWork_.cancel();
  nativeRawBackgroundWork_.cancel();
}

// ---- Host reads ----

const std::vector<ShootingFilmstripItem>& ShootingWorkspaceViewer::items() const {
  return host_->filmstripItems();
}

const ShootingFilmstripItem* ShootingWorkspaceViewer::item(const std::string& id) const {
  const auto& all = items();
  const auto found = std::find_if(all.begin(), all.end(), [&](const auto& it) { return it.id == id; });
  return found == all.end() ? nullptr : &*found;
}

std::vector<std::string> ShootingWorkspaceViewer::visibleIDs() const {
  return host_->visibleFilmstripIDs();
}

std::optional<std::string> ShootingWorkspaceViewer::selected() const {
  return host_->selectedPhotoID();
}

std::optional<UUID> ShootingWorkspaceViewer::sessionForLoads() const {
  if (auto reviewing = host_->reviewingLiveSessionID()) return reviewing;
  return host_->sessionID();
}

std::int64_t ShootingWorkspaceViewer::workspaceGeneration() const {
  return host_->workspaceGeneration();
}

std::int64_t ShootingWorkspaceViewer::whiteBalanceRevision() const {
  return host_->whiteBalanceRevision();
}

bool ShootingWorkspaceViewer::hasDevelopDraft(const std::string& id) const {
  return host_->developDraft(id).has_value();
}

bool ShootingWorkspaceViewer::whiteBalanceDraft() const {
  return host_->whiteBalanceDraft();
}

bool ShootingWorkspaceViewer::shootingPreviewActive() const {
  return host_->shootingPreviewActive();
}

bool ShootingWorkspaceViewer::shootingPreviewApplies(const std::string& id) const {
  return host_->shootingPreviewApplies(id);
}

void ShootingWorkspaceViewer::log(const std::string& line) const {
  host_->log(line);
}

// ---- Published values ----

void ShootingWorkspaceViewer::setViewerPreviewTier(ShootingPreviewTier tier) {
  viewerPreviewTier.set(tier);
  const bool wantsFit = tier == ShootingPreviewTier::thumbnailOnly ||
                        tier == ShootingPreviewTier::loadingLargePreview ||
                        tier == ShootingPreviewTier::loadingInspection;
  ShootingViewerInteractiveDemand::shared().setFitActive(wantsFit);
}

void ShootingWorkspaceViewer::publishLargePreview(std::optional<ShootingDisplayImage> image) {
  std::optional<ShootingDisplayImage> old = *largePreview;
  const bool same = old && image && old->bitmap == image->bitmap;
  largePreview.set(std::move(image));
  if (old && !same) ShootingDisplayGeometry::releaseLater(std::vector<ShootingDisplayImage>{*old});
}

std::string ShootingWorkspaceViewer::largePreviewTokenLocked() const {
  const std::lock_guard lock(largePreviewTokenLock_);
  return largePreviewToken_;
}

void ShootingWorkspaceViewer::setLargePreviewToken(const std::string& token) {
  const std::lock_guard lock(largePreviewTokenLock_);
  largePreviewToken_ = token;
}

std::set<std::string> ShootingWorkspaceViewer::protectedPhotoIDs() const {
  std::set<std::string> ids = compareRetainPhotoIDs_;
  if (auto id = selected()) ids.insert(*id);
  return ids;
}

std::vector<std::string> ShootingWorkspaceViewer::fitWindow(const std::string& selectedID) const {
  auto window = ShootingFitPrefetchWindow::priorityIDs(
      visibleIDs(), selectedID, ShootingFitPrefetchWindow::preferredCount,
      ShootingFitPrefetchWindow::neighborRadius, fitPrefetchStride_);
  if (window.size() > static_cast<std::size_t>(ShootingFitPrefetchWindow::preferredCount)) {
    window.resize(ShootingFitPrefetchWindow::preferredCount);
  }
  return window;
}

void ShootingWorkspaceViewer::endLease(const std::string& id) {
  const auto lease = previewCacheLeases_.find(id);
  if (lease == previewCacheLeases_.end()) return;
  if (lease->second) lease->second->end();
  previewCacheLeases_.erase(lease);
}

void ShootingWorkspaceViewer::dropPreviewCacheEntry(const std::string& id,
                                                    std::vector<ShootingDisplayImage>& release) {
  const auto entry = previewCache_.find(id);
  if (entry == previewCache_.end()) return;
  release.push_back(entry->second.large);
  endLease(id);
  previewCache_.erase(entry);
}

// ---- Selection ----

void ShootingWorkspaceViewer::beginViewerSelection(const std::string& id, const std::string& path) {
  const std::int64_t gen = ++viewerSelectionGeneration_;
  // RAW renders of the photo shown before stop through their cancel tests (generation and ticket).

  nativeZoomDemandActive_ = false;
  ShootingViewerInteractiveDemand::shared().setNativeActive(false);
  nativeZoomDemandRenderKey_.clear();

  const std::optional<std::string> current = selected();
  if (current != id) {
    const auto visible = visibleIDs();
    const auto at = std::find(visible.begin(), visible.end(), id);
    if (at == visible.end()) {
      fitPrefetchStride_.reset();
    } else {
      std::optional<std::int64_t> previous;
      if (current) {
        const auto was = std::find(visible.begin(), visible.end(), *current);
        if (was != visible.end()) previous = was - visible.begin();
      }
      fitPrefetchStride_ = ShootingFitPrefetchStride::infer(previous, at - visible.begin(),
                                                            ShootingFitPrefetchStride::maxStep);
    }
  }

  host_->setSelectedPhotoID(id);
  ShootingImageResourceManager::shared().notePhotoSelected(id);
  scheduleCameraMetadataHydration(id, path);

  host_->clearDevelopDraft();
  developPreviewBase_.reset();
  const auto temporaryPhoto = host_->temporaryViewPhotoID();
  if (temporaryPhoto != id) host_->clearTemporaryView();

  viewerWork_ = ShootingViewerWork::idle();
  viewerLoadRecoveryTickets_.clear();
  std::vector<ShootingDisplayImage> release = demotePreviewCacheNatives(id);

  const std::optional<std::string> previous = std::exchange(previousSelectedPhotoIDForResourceRelease_, id);
  if (previous && *previous != id) {
    weakAsync(DispatchQueue::main(), weak_from_this(), [p = *previous](ShootingWorkspaceViewer&) {
      ShootingZoomDetailCache::removeEntries(p);
      ShootingImageResourceLedger::shared().releaseMatching(
          p,
          std::set<ShootingImageResourceKind>{ShootingImageResourceKind::zoomDetailLocal,
                                              ShootingImageResourceKind::nativeInspection,
                                              ShootingImageResourceKind::fullNativeDisplay},
          "selectionChanged", false);
    });
  }
  DispatchQueue::main().async([extra = "photo=" + lastCharacters(id, 24)] {
    ShootingImageResourceLedger::shared().logSnapshot("selectionChanged", false, extra);
  });

  const bool original = isDisplayingOriginalVersion(id);
  const std::optional<std::string> displayPath =
      original ? std::optional<std::string>(path) : resolvedVersionDisplayPath(id, path);
  if (host_->takeMissingOriginal(path)) {
    host_->photoFileExists(id, path);
  }
  const bool hasDisplayPath = displayPath && !displayPath->empty();
  if (hasDisplayPath) host_->refreshFileNeutral(id, *displayPath);
  inspectedURL.set(hasDisplayPath ? std::optional<std::filesystem::path>(*displayPath) : std::nullopt);

  clearInspectionPreview("reset");
  inspectionInFlightKey_.reset();
  viewerNativeInFlightKey_.reset();
  loadingOriginalResolution.set(false);
  rawPreviewNotice.set(std::nullopt);
  nativeRawActiveTrigger_.reset();
  nativeRawDevelopStartedAt_.reset();
  trackNativeRaw(id, hasDisplayPath ? std::filesystem::path(*displayPath) : std::filesystem::path(path));
  largePreviewIsFinal_ = false;

  std::vector<std::string> ordered;
  ordered.reserve(items().size());
  for (const auto& it : items()) ordered.push_back(it.id);
  previewFocus_.focus(ordered, id);
  previewPrefetchAttempted_ =
      ShootingPreviewPrefetchProgress::trimAttempted(previewPrefetchAttempted_, previewFocus_.focusIDs());

  ++fitPrefetchGeneration_;
  fitPrefetchInflightIDs_.clear();
  fitPrefetchInflightPriority_.clear();
  ShootingViewerInteractiveDemand::shared().setFitActive(true);
  const auto window = fitWindow(id);
  std::erase_if(fitPrefetchAttempted_, [&](const std::string& key) {
    return std::none_of(window.begin(), window.end(),
                        [&](const std::string& w) { return key.starts_with(w + "|"); });
  });
  reevaluateFitPrefetchPressure("selection");

  std::optional<ShootingDisplayImage> immediate = host_->bitmapCache(id);
  if (!immediate) {
    if (const auto* it = item(id); it && it->thumbReady) immediate = it->thumb;
  }
  const bool raw = isRawPath(hasDisplayPath ? *displayPath : path);
  const std::string token = original ? currentViewerEditToken(id) : std::string(versionExternalToken);
  const bool restorable = original && hasDisplayPath;

  const std::optional<ShootingDisplayImage> old = *largePreview;
  std::optional<ShootingDisplayImage> chosen;
  if (!hasDisplayPath) {
    chosen = std::nullopt;
    largePreview.set(std::nullopt);
    setViewerPreviewTier(ShootingPreviewTier::loadingLargePreview);
  } else if (const auto entry = previewCache_.find(id);
             restorable && !raw && entry != previewCache_.end() && cachedLargeMatches(id, path) &&
             ShootingViewerDisplayedBitmapPolicy::mayRestoreAsFinal(entry->second.large.editRevision,
                                                                    token)) {
    chosen = entry->second.large;
    largePreview.set(chosen);
    largePreviewIsFinal_ = true;
    setViewerPreviewTier(ShootingPreviewTier::largePreviewReady);
  } else if (auto warm = restorable ? restoreWarmFitDisplay(id, token) : std::nullopt) {
    chosen = warm;
    largePreview.set(chosen);
    largePreviewIsFinal_ = !raw;
    setViewerPreviewTier(ShootingPreviewTier::largePreviewReady);
    loadingOriginalResolution.set(false);
    armInteractiveFitDevelopBase(id, *displayPath, warm->screenProxy ? warm->screenProxy : warm->sourceImage);
    pumpPreviewPrefetch();
    pumpFitPrefetch();
  } else {
    if (!raw && restorable) dropPreviewCacheEntry(id, release);
    if (immediate && original) {
      chosen = immediate;
      largePreview.set(chosen);
      setViewerPreviewTier(ShootingPreviewTier::thumbnailOnly);
    } else {
      largePreview.set(std::nullopt);
      setViewerPreviewTier(ShootingPreviewTier::loadingLargePreview);
    }
  }
  if (old && !(chosen && chosen->bitmap == old->bitmap)) release.push_back(*old);
  ShootingDisplayGeometry::releaseLater(std::move(release));

  if (playbackOccupies(id)) return;
  if (hasDisplayPath) queueLargePreview(id, *displayPath, false, false);
  if (!original) {
    host_->resetDepthState();
  } else {
    host_->startDepthLoad(id, path, gen, largePreviewIsFinal_);
  }
}

void ShootingWorkspaceViewer::releaseShootingViewerResources(const std::string& reason) {
  host_->releaseDevelopPreview();
  developPreviewBase_.reset();
  host_->cancelShootingPreviewWork();
  ++viewerSelectionGeneration_;
  viewerRawTicketBox_.increment();
  viewerWork_ = ShootingViewerWork::idle();
  viewerLoadRecoveryTickets_.clear();
  noteNativeRaw(ShootingNativeRawDebugStatusReducer::Events::Cleared{}, "", 0, 0);
  nativeRawMetrics.set(std::nullopt);
  clearInspectionPreview("reset");
  inspectedURL.set(std::nullopt);
  viewerJPEGRAM_.clear();
  viewerJPEGOrder_.clear();
  clearViewerBitmapCaches("releaseShootingViewerResources");
  previousSelectedPhotoIDForResourceRelease_.reset();
  auto& ledger = ShootingImageResourceLedger::shared();
  ledger.releaseMatching(std::nullopt, std::nullopt, "shootingExit", false);
  ledger.logSnapshot("shootingExit", true, "reason=" + reason);
}

void ShootingWorkspaceViewer::clearInspectionPreview(const std::string& reason) {
  if (inspectionIdentity_)
    ShootingImageResourceLedger::shared().release("native:" + *inspectionIdentity_, reason, true);
  inspectionPreview.set(std::nullopt);
  inspectionIdentity_.reset();
  inspectionEditToken_.reset();
}

std::optional<ShootingDisplayImage> ShootingWorkspaceViewer::immediateViewerBitmap(
    const std::string& id, const std::filesystem::path& url) {
  if (auto cached = host_->bitmapCache(id); cached && !cached->filmstripPlaceholder) return cached;
  if (const auto* it = item(id);
      it && it->thumbReady && !it->thumb.filmstripPlaceholder && it->thumb.bitmap) {
    return it->thumb;
  }
  // A developed selection JPEG stays valid while the photo's settings give its render key.
  if (const auto jpeg = viewerJPEGRAM_.find(id); jpeg != viewerJPEGRAM_.end()) {
    if (jpeg->second.key == "portable" || jpeg->second.key == host_->developedThumbnailKey(id, url))
      return jpeg->second.image;
  }
  return std::nullopt;
}

bool ShootingWorkspaceViewer::cachedLargeMatches(const std::string& id, const std::string& path) const {
  const auto entry = previewCache_.find(id);
  if (entry == previewCache_.end()) return false;
  const std::lock_guard lock(stampLock_);
  const auto stamp = stampMemory_.cached(path, DispatchQueue::main().now());
  return stamp && ShootingPreviewPolicy::cacheIdentity(id, *stamp) == entry->second.identity;
}

std::optional<ShootingDisplayImage> ShootingWorkspaceViewer::restoreWarmFitDisplay(
    const std::string& photoID, const std::string& editToken) const {
  if (const auto entry = previewCache_.find(photoID); entry != previewCache_.end()) {
    const auto& large = entry->second.large;
    const auto shown = large.screenProxy ? large.screenProxy : large.sourceImage;
    if (ShootingWarmFitReusePolicy::editTokenAllowsReuse(large.editRevision, editToken) &&
        ShootingWarmFitReusePolicy::isUsableFitLongEdge(longEdge(shown), screenMaxEdge)) {
      return large;
    }
  }
  if (auto hit = ShootingFitDisplayCache::cached(photoID, editToken)) {
    auto image = ShootingDisplayGeometry::proxyOnlyDisplayImage(
        hit->image, ShootingDisplaySize{double(hit->layoutWidth), double(hit->layoutHeight)});
    image.editRevision = editToken;
    return image;
  }
  return std::nullopt;
}

std::optional<ShootingDisplayImage> ShootingWorkspaceViewer::warmFitDisplay(
    const std::string& photoID, const std::string& editToken) const {
  if (const auto entry = previewCache_.find(photoID); entry != previewCache_.end()) {
    const auto& large = entry->second.large;
    const auto shown = large.screenProxy ? large.screenProxy : large.sourceImage;
    if (ShootingWarmFitReusePolicy::editTokenAllowsReuse(large.editRevision, editToken) &&
        ShootingWarmFitReusePolicy::isUsableFitLongEdge(longEdge(shown), screenMaxEdge)) {
      if (longEdge(large.sourceImage) > screenMaxEdge && large.screenProxy) {
        auto image = ShootingDisplayGeometry::proxyOnlyDisplayImage(
            large.screenProxy, ShootingDisplayGeometry::sourcePixelSize(large));
        image.editRevision = editToken;
        return image;
      }
      return large;
    }
  }
  return restoreWarmFitDisplay(photoID, editToken);
}

void ShootingWorkspaceViewer::armInteractiveFitDevelopBase(const std::string& photoID,
                                                           const std::filesystem::path& url,
                                                           const ImageBitmapRef& fitImage) {
  if (developPreviewBase_ && developPreviewBase_->first == photoID) return;
  // A RAW file would be looked up in the RAW develop cache first; nothing is ever developed into it yet.
  (void)url;
  std::optional<ShootingDevelopSettings> stored;
  if (auto reviewing = host_->reviewingLiveSessionID(); reviewing && host_->store()) {
    stored = host_->store()->edits().developSettings(*reviewing, photoID);
  }
  const auto settings = stored.value_or(ShootingDevelopSettings::identity());
  const auto edge = longEdge(fitImage);
  if (settings.isIdentity() && fitImage && edge >= 1 && edge <= screenMaxEdge) {
    developPreviewBase_ = std::make_pair(photoID, fitImage);
  }
}

// ---- Cache reset ----

void ShootingWorkspaceViewer::clearViewerBitmapCaches(const std::string&) {
  std::vector<ShootingDisplayImage> release;
  for (auto& [id, entry] : previewCache_) release.push_back(entry.large);
  for (auto& [id, lease] : previewCacheLeases_) {
    if (lease && !lease->ended()) lease->end();
  }
  previewCacheLeases_.clear();
  previewCache_.clear();
  previewPrefetchAttempted_.clear();
  previewPrefetchInflight_ = false;
  fitPrefetchInflightIDs_.clear();
  fitPrefetchInflightPriority_.clear();
  ++fitPrefetchGeneration_;
  fitPrefetchAttempted_.clear();
  fitPrefetchPausedForPressure_ = false;
  fitPrefetchPressurePausedAt_.reset();
  fitPrefetchPressureWasCritical_ = false;
  fitPrefetchPressureResumeWork_.cancel();
  fitPrefetchPressureResumeWork_ = DispatchWorkItem();
  host_->resetColdThumbWarm();
  ShootingFitDisplayCache::removeAll();
  std::optional<ShootingDisplayImage> previous = *largePreview;
  largePreview.set(std::nullopt);
  developPreviewBase_.reset();
  ShootingRawDevelopment::removeAll();
  ShootingZoomDetailCache::removeAll();
  viewerWork_ = ShootingViewerWork::idle();
  viewerLoadRecoveryTickets_.clear();
  if (previous) release.push_back(*previous);
  ShootingDisplayGeometry::releaseLater(std::move(release));
}

void ShootingWorkspaceViewer::dropPreviewCache(const std::string& photoID) {
  std::vector<ShootingDisplayImage> release;
  dropPreviewCacheEntry(photoID, release);
  ShootingDisplayGeometry::releaseLater(std::move(release));
}

void ShootingWorkspaceViewer::removeFitAndPreviewEntries(const std::string& photoID) {
  ShootingFitDisplayCache::removeEntries(photoID);
  const std::string prefix = photoID + "|";
  std::erase_if(fitPrefetchAttempted_, [&](const std::string& key) { return key.starts_with(prefix); });
  dropPreviewCache(photoID);
}

void ShootingWorkspaceViewer::removeViewerBitmaps(const std::string& photoID) {
  dropPreviewCache(photoID);
  viewerJPEGRAM_.erase(photoID);
  std::erase(viewerJPEGOrder_, photoID);
}

// ---- Playback, versions and other resources ----

void ShootingWorkspaceViewer::notePlaybackOccupiesVideo(bool occupies,
                                                        const std::optional<std::string>& photoID) {
  bool moved = false;
  {
    const std::lock_guard lock(playbackLock_);
    const std::optional<std::string> occupied = occupies ? photoID : std::nullopt;
    moved = playbackOccupiesVideo_ != occupies || playbackPhotoID_ != occupied;
    playbackOccupiesVideo_ = occupies;
    playbackPhotoID_ = occupied;
  }
  if (moved) playbackOccupancyChanged.send();
  if (!occupies || !photoID || selected() != photoID) return;
  if (largePreviewTokenLocked() == *photoID) setLargePreviewToken("");
  host_->invalidateDepthForPlayback(*photoID);
}

bool ShootingWorkspaceViewer::playbackOccupies(const std::string& photoID) const {
  const std::lock_guard lock(playbackLock_);
  return playbackOccupiesVideo_ && playbackPhotoID_ == photoID;
}

std::optional<std::filesystem::path> ShootingWorkspaceViewer::playbackResource(const std::string& id) {
  const auto* it = item(id);
  if (!it) return std::nullopt;
  switch (it->mediaType) {
    case ShootingMediaType::photo:
      return std::nullopt;
    case ShootingMediaType::video:
      return std::filesystem::path(it->path);
    case ShootingMediaType::livePhoto:
      break;
  }
  const auto sessionID = sessionForLoads();
  LiveShootingStore* store = host_->store();
  if (!sessionID || !store) return std::nullopt;
  const auto session = store->session(*sessionID);
  if (!session) return std::nullopt;
  const auto photo = std::find_if(session->photos.begin(), session->photos.end(),
                                  [&](const auto& p) { return p.photoID == id; });
  if (photo == session->photos.end() || !photo->pairedCommittedName) return std::nullopt;
  return store->places().originalURL(*sessionID, *photo->pairedCommittedName);
}

bool ShootingWorkspaceViewer::isDisplayingOriginalVersion(const std::string& photoID) const {
  const auto* version = displayedVersion(*host_, photoID);
  return !version || version->isOriginal;
}

std::optional<std::string> ShootingWorkspaceViewer::resolvedVersionDisplayPath(
    const std::string& photoID, const std::string& fallbackPath) const {
  LiveShootingStore* store = host_->store();
  if (!store) return fallbackPath;
  const auto* found = displayedVersion(*host_, photoID);
  if (!found || found->isOriginal) return fallbackPath;
  const auto reviewing = host_->reviewingLiveSessionID();  // set: a version was found in its shooting
  const auto source = store->versions().displaySourceForPhotoVersion(*reviewing, *found);
  std::optional<std::string> relative;
  if (const auto* primary = std::get_if<ShootingVersionDisplaySource::PrimaryFile>(&source.value)) {
    relative = primary->relativePath;
  } else if (const auto* preview = std::get_if<ShootingVersionDisplaySource::PreviewFile>(&source.value)) {
    relative = preview->relativePath;
  }
  if (!relative) return std::nullopt;
  const auto url = store->versions().absoluteURLForPhotoVersion(*reviewing, *relative);
  std::error_code error;
  if (!url || !std::filesystem::exists(*url, error)) return std::nullopt;
  return url->string();
}

ShootingDevelopSettings ShootingWorkspaceViewer::developSettings(const std::string& photoID) const {
  if (auto draft = host_->developDraft(photoID)) return *draft;
  LiveShootingStore* store = host_->store();
  if (const auto session = sessionForLoads(); session && store) {
    if (auto stored = store->edits().developSettings(*session, photoID)) return *stored;
  }
  return ShootingDevelopSettings::identity();
}

namespace {

std::string editToken(const LiveShootingSession* record, const std::string& photoID, bool previewApplies,
                      const std::optional<ShootingWhiteBalance>& previewBalance,
                      const std::optional<ShootingDevelopSettings>& settings,
                      const std::optional<PhotoCropGeometry>& crop) {
  std::optional<ShootingWhiteBalance> override;
  std::optional<ShootingRenderedWhiteBalance> renderedOverride;
  if (record) {
    if (const auto* wb = photoEntry(record->whiteBalanceOverrides, photoID)) override = *wb;
    if (const auto* rendered = photoEntry(record->renderedWhiteBalanceOverrides, photoID))
      renderedOverride = *rendered;
  }
  ShootingWhiteBalance balance =
      ShootingWhiteBalanceResolution::effective(record ? record->whiteBalance : std::nullopt, override);
  if (previewApplies) balance = previewBalance.value_or(ShootingWhiteBalance::asShot());
  const auto correction = ShootingRenderedWhiteBalanceResolution::correction(
      record ? record->renderedWhiteBalance : std::nullopt, renderedOverride);
  std::optional<ShootingDevelopSettings> develop;
  if (settings) {
    auto normalized = settings->normalized();
    if (!normalized.isIdentity()) develop = normalized;
  }
  return ShootingViewerEditRevision::token(crop, balance, correction, develop);
}

}  // namespace

ShootingWhiteBalance ShootingWorkspaceViewer::rawWhiteBalance(const std::string& photoID,
                                                              bool viewerDevelop) const {
  if (ShootingWhiteBalanceDraftScope::usesShootingDraft(viewerDevelop) && shootingPreviewApplies(photoID))
    return host_->shootingPreviewBalance().value_or(ShootingWhiteBalance::asShot());
  const LiveShootingSession* record = host_->reviewingLiveSessionID() ? host_->reviewedShooting() : nullptr;
  std::optional<ShootingWhiteBalance> override;
  if (record) {
    if (const auto* wb = photoEntry(record->whiteBalanceOverrides, photoID)) override = *wb;
  }
  return ShootingWhiteBalanceResolution::effective(record ? record->whiteBalance : std::nullopt, override);
}

std::string ShootingWorkspaceViewer::currentViewerEditToken(const std::string& photoID) const {
  if (!isDisplayingOriginalVersion(photoID)) return std::string(versionExternalToken);
  const auto reviewing = host_->reviewingLiveSessionID();
  const LiveShootingSession* record = reviewing ? host_->reviewedShooting() : nullptr;
  return editToken(record, photoID, shootingPreviewApplies(photoID), host_->shootingPreviewBalance(),
                   developSettings(photoID), host_->photoCrops(photoID));
}

std::string ShootingWorkspaceViewer::viewerEditTokenIgnoringDevelopDraft(const std::string& photoID) const {
  if (!isDisplayingOriginalVersion(photoID)) return std::string(versionExternalToken);
  const auto reviewing = host_->reviewingLiveSessionID();
  const LiveShootingSession* record = reviewing ? host_->reviewedShooting() : nullptr;
  std::optional<ShootingDevelopSettings> stored;
  LiveShootingStore* store = host_->store();
  if (record && store) stored = store->edits().developSettings(record->sessionID, photoID);
  return editToken(record, photoID, shootingPreviewApplies(photoID), host_->shootingPreviewBalance(), stored,
                   host_->photoCrops(photoID));
}

void ShootingWorkspaceViewer::scheduleCameraMetadataHydration(const std::string& photoID,
                                                              const std::string& path) {
  const auto* it = item(photoID);
  if (!it) return;
  const bool needsModel = !it->cameraModelDisplay || it->cameraModelDisplay->empty();
  if (!needsModel && it->captureSource) return;
  if (!cameraMetadataHydratedIDs_.insert(photoID).second) return;
  const auto session = host_->reviewingLiveSessionID();
  weakAsync(previewQueue_, weak_from_this(), [=](ShootingWorkspaceViewer& self) {
    std::optional<std::string> display;
    if (needsModel) display = ShootingCameraMetadata::displayModel(ShootingCameraMetadataReader::read(path));
    weakAsync(DispatchQueue::main(), self.weak_from_this(), [=](ShootingWorkspaceViewer& viewer) {
      if (!viewer.item(photoID)) return;
      LiveShootingStore* store = viewer.host_->store();
      if (session && store) {
        if (auto photo = store->intake().ensureCameraMetadata(*session, photoID, path)) {
          auto model = ShootingCameraMetadata::displayModel(photo->cameraMake, photo->cameraModel);
          auto source =
              ShootingCameraMetadata::resolveCaptureSource(photo->receiptIdentity, photo->captureSource);
          viewer.host_->updateFilmstripItem(photoID, [&](ShootingFilmstripItem& entry) {
            entry.cameraModelDisplay = model;
            entry.captureSource = source;
          });
          return;
        }
      }
      if (needsModel && display && !display->empty()) {
        viewer.host_->updateFilmstripItem(
            photoID, [&](ShootingFilmstripItem& entry) { entry.cameraModelDisplay = display; });
      }
    });
  });
}

ImageBitmapRef ShootingWorkspaceViewer::convertExportPreviewThumbnail(const std::string& photoID) {
  if (auto cached = host_->bitmapCache(photoID); cached && !cached->filmstripPlaceholder && cached->bitmap) {
    return ShootingImageFileProbes::snapshotExportThumbnail(cached->bitmap);
  }
  if (const auto* it = item(photoID);
      it && it->thumbReady && !it->thumb.filmstripPlaceholder && it->thumb.bitmap) {
    return ShootingImageFileProbes::snapshotExportThumbnail(it->thumb.bitmap);
  }
  return nullptr;
}

}  // namespace kelmora
