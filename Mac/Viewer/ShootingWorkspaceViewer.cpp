/*
 * Coordinates the viewer's parts: requests are passed to the part that owns the state, and this
 * class fixes the order in which the parts act. A selection ends the work of the photo shown
 * before, adopts the new one, settles which file is displayed, shows the best picture at hand and
 * only then starts loads. The parts share `screen_`, whose selection generation and playback
 * occupancy are written here. Bitmaps that leave the screen or the remembered previews are
 * collected in a `release` list and let go on a later turn.
 */
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"

#include <algorithm>
#include <utility>

#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/ImagePipeline/ShootingCameraMetadataReader.hpp"
#include "Mac/ImagePipeline/ShootingFitDisplayCache.hpp"
#include "Mac/ImagePipeline/ShootingImageFileProbes.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceLedger.hpp"
#include "Mac/ImagePipeline/ShootingZoomDetailCache.hpp"
#include "Mac/Viewer/ShootingViewerCompare.hpp"
#include "Mac/Viewer/ShootingViewerInspection.hpp"
#include "Mac/Viewer/ShootingViewerLoad.hpp"
#include "Mac/Viewer/ShootingViewerPhotoFacts.hpp"
#include "Mac/Viewer/ShootingViewerPrefetch.hpp"
#include "Mac/Viewer/ShootingViewerPreviewReader.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerRules.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"
#include "Shared/Camera/ShootingCameraMetadata.hpp"
#include "Shared/Identity/AppBrand.hpp"
#include "Shared/Session/LiveShootingSession.hpp"
#include "Shared/Viewer/ShootingViewerPresentationPolicy.hpp"

namespace kelmora {

using namespace ShootingWorkspaceViewerRules;

namespace {

// The suffix is joined on as it is, so it has to bring its own leading dot.
DispatchQueue labelled(const char* suffix) {
  return DispatchQueue::serial(std::string(AppBrand::reverseDomainIdentifier) + suffix);
}

}  // namespace

std::shared_ptr<ShootingWorkspaceViewer> ShootingWorkspaceViewer::make(Providers providers) {
  auto viewer = std::shared_ptr<ShootingWorkspaceViewer>(new ShootingWorkspaceViewer(std::move(providers)));
  // Possible only once a shared pointer exists. Until then `lifetimeOf` gives a weak pointer that
  // never locks, so the parts must not start asynchronous work while they are being constructed.
  viewer->screen_.owner_ = viewer;
  return viewer;
}

// Members are initialised in the order the class declares them, whatever the order here. Each part
// takes references to earlier ones, so the declarations must keep this sequence: facts, reader,
// prefetch, load, inspection, compare.
ShootingWorkspaceViewer::ShootingWorkspaceViewer(Providers providers)
    : model_(std::move(providers.model)),
      edits_(std::move(providers.edits)),
      thumbnails_(std::move(providers.thumbnails)),
      removal_(std::move(providers.removal)),
      previewQueue_(labelled(".usb-preview")),
      viewerPreviewQueue_(labelled(".mac.viewer-preview")),
      inspectionQueue_(labelled(".mac.shooting-inspection")),
      facts_(std::make_unique<ShootingViewerPhotoFacts>(*model_, *edits_, *removal_)),
      reader_(std::make_unique<ShootingViewerPreviewReader>(screen_)),
      prefetch_(std::make_unique<ShootingViewerPrefetch>(screen_, *facts_, *reader_, *model_, *edits_,
                                                         previewQueue_)),
      load_(std::make_unique<ShootingViewerLoad>(screen_, *facts_, *reader_, *prefetch_, *model_, *edits_,
                                                 *thumbnails_, previewQueue_, viewerPreviewQueue_)),
      inspection_(std::make_unique<ShootingViewerInspection>(screen_, *facts_, *reader_, *load_, *model_,
                                                             *edits_, inspectionQueue_)),
      compare_(std::make_unique<ShootingViewerCompare>(screen_, *facts_, *reader_, *prefetch_, *load_,
                                                       *model_, previewQueue_)) {
  // The inspection needs the load and the load needs the prefetch, so the prefetch is built first
  // and learns of the inspection afterwards.
  prefetch_->attachInspection(*inspection_);
}

// Defined here, where the parts' headers are included, because deleting through a `unique_ptr`
// needs the complete type.
ShootingWorkspaceViewer::~ShootingWorkspaceViewer() = default;

void ShootingWorkspaceViewer::setViewerPreviewTier(ShootingPreviewTier tier) {
  load_->setViewerPreviewTier(tier);
}

// The key paths name only the values below; each is the load's but the inspection bitmap.
void ShootingWorkspaceViewer::assign(const Published<std::optional<ShootingDisplayImage>>& value,
                                     std::optional<ShootingDisplayImage> image) {
  // Values are told apart by address, not content: two published images may be equal and still be
  // different targets. A value that matches neither address is left unchanged.
  if (&value == &inspectionPreview) {
    inspection_->setInspectionPreview(std::move(image));
  } else if (&value == &largePreview) {
    load_->setLargePreview(std::move(image));
  }
}

void ShootingWorkspaceViewer::assign(const Published<ShootingPreviewTier>& value, ShootingPreviewTier tier) {
  if (&value == &viewerPreviewTier) load_->setViewerPreviewTier(tier);
}

void ShootingWorkspaceViewer::assign(const Published<bool>& value, bool flag) {
  if (&value == &loadingOriginalResolution) load_->setLoadingOriginalResolution(flag);
}

void ShootingWorkspaceViewer::assign(const Published<std::optional<std::string>>& value,
                                     std::optional<std::string> text) {
  if (&value == &rawPreviewNotice) load_->setRawPreviewNotice(std::move(text));
}

// ---- Selection ----

void ShootingWorkspaceViewer::beginViewerSelection(const std::string& id, const std::string& path) {
  // Moves on before anything else, so work that remembers an earlier generation can tell that it
  // is stale. The new number goes to the depth load at the end.
  const std::int64_t gen = ++screen_.viewerSelectionGeneration_;
  edits_->advanceFileNeutralGeneration();
  // The viewer's RAW renders of the photo shown before stop through their cancel tests, which watch the
  // ticket: it moves on here whatever the new photo is, or a develop left queued would land later and
  // speak for a photo that is no RAW, or one the decoder refused.
  load_->invalidateRawTicket();

  inspection_->endZoomDemand();
  // Must precede `adoptSelection`, which overwrites the model's selected photo; afterwards both
  // arguments would be the new photo.
  prefetch_->noteSelectionStep(model_->selectedPhotoID(), id);
  adoptSelection(id, path);
  std::vector<ShootingDisplayImage> release = releasePreviousSelection(id);
  const DisplayedFile shown = resolveDisplayedFile(id, path);

  inspection_->clearInspectionPreview("reset");
  const bool hasDisplayPath = shown.path && !shown.path->empty();
  // With no displayable file the inspection is reset to the original's path, while `inspectedURL`
  // stays empty.
  inspection_->resetForSelection(
      id, hasDisplayPath ? std::filesystem::path(*shown.path) : std::filesystem::path(path));
  // Cleared before the first picture is chosen, because `showFirstPicture` may set it again for a
  // remembered preview. `startSelectionLoads` then passes the outcome to the depth load, so these
  // steps cannot trade places.
  load_->setLargePreviewIsFinal(false);
  prefetch_->refocus(id);

  showFirstPicture(id, path, shown, release);
  startSelectionLoads(id, path, shown, gen);
}

// The model's selection, the resource manager's, the camera facts' read, and the drafts and temporary
// version view of the photo shown before.
void ShootingWorkspaceViewer::adoptSelection(const std::string& id, const std::string& path) {
  model_->setSelectedPhotoID(id);
  ShootingImageResourceManager::shared().notePhotoSelected(id);
  scheduleCameraMetadataHydration(id, path);

  edits_->clearDevelopDraft();
  load_->forgetDevelopPreviewBase();
  const auto temporaryPhoto = removal_->temporaryViewPhotoID();
  // A temporary version of this very photo is kept. With no temporary photo the empty optional
  // also differs from `id`, and the clear then finds nothing to remove.
  if (temporaryPhoto != id) removal_->clearTemporaryView();
}

// The viewer's work ends, native previews of other photos are demoted (their bitmaps returned for
// release), and the photo shown before gives up its zoom and native resources on a later turn.
std::vector<ShootingDisplayImage> ShootingWorkspaceViewer::releasePreviousSelection(const std::string& id) {
  load_->endViewerWork();
  std::vector<ShootingDisplayImage> release = prefetch_->demotePreviewCacheNatives(id);

  // Reads the old ID and stores the new one in a single step. Going from A to B gives A and
  // releases its resources; selecting B again gives B, and the test below leaves them alone. The
  // first selection has no previous photo.
  const std::optional<std::string> previous = std::exchange(previousSelectedPhotoIDForResourceRelease_, id);
  if (previous && *previous != id) {
    weakAsync(DispatchQueue::main(), weak_from_this(), [p = *previous](ShootingWorkspaceViewer&) {
      ShootingZoomDetailCache::removeEntries(p);
      // Limited to the zoom and native kinds, so the photo's other entries in the ledger are not
      // part of this release.
      ShootingImageResourceLedger::shared().releaseMatching(
          p,
          std::set<ShootingImageResourceKind>{ShootingImageResourceKind::zoomDetailLocal,
                                              ShootingImageResourceKind::nativeInspection,
                                              ShootingImageResourceKind::fullNativeDisplay},
          "selectionChanged", false);
    });
  }
  // Queued after the release above on the same main queue, so the snapshot shows the ledger once
  // the old photo's resources are gone.
  DispatchQueue::main().async([extra = "photo=" + lastCharacters(id, 24)] {
    ShootingImageResourceLedger::shared().logSnapshot("selectionChanged", false, extra);
  });
  return release;
}

// The file the viewer shows for the photo (its stored version's when one is on screen), which becomes
// `inspectedURL`; a missing original is looked at again, and the file's neutral refreshed.
ShootingWorkspaceViewer::DisplayedFile ShootingWorkspaceViewer::resolveDisplayedFile(
    const std::string& id, const std::string& path) {
  const bool original = facts_->isDisplayingOriginalVersion(id);
  const std::optional<std::string> displayPath =
      original ? std::optional<std::string>(path) : facts_->resolvedVersionDisplayPath(id, path);
  // Taking the path out forgets that it was missing, and the check then records it again if the
  // file is still not there. The answer is not needed here. Both calls use the original's path,
  // even when a stored version is displayed.
  if (thumbnails_->takeMissingOriginal(path)) {
    thumbnails_->photoFileExists(id, path);
  }
  const bool hasDisplayPath = displayPath && !displayPath->empty();
  if (hasDisplayPath) edits_->refreshFileNeutral(id, *displayPath);
  // A missing path and an empty one are treated alike: both leave `inspectedURL` without a value.
  load_->setInspectedURL(hasDisplayPath ? std::optional<std::filesystem::path>(*displayPath) : std::nullopt);
  return DisplayedFile{original, displayPath};
}

// What the viewer shows at once: the remembered final large preview when it still matches the file and
// the edits, else a warm fit, else the filmstrip's bitmap or thumbnail, else nothing while it loads. The
// picture it replaces joins `release`, which is released on a later turn.
void ShootingWorkspaceViewer::showFirstPicture(const std::string& id, const std::string& path,
                                               const DisplayedFile& shown,
                                               std::vector<ShootingDisplayImage>& release) {
  const bool original = shown.original;
  const std::optional<std::string>& displayPath = shown.path;
  const bool hasDisplayPath = displayPath && !displayPath->empty();
  // The cached bitmap comes first, then the filmstrip item's own thumbnail if it is ready. Either
  // is used only when no remembered preview or warm fit can be shown.
  std::optional<ShootingDisplayImage> immediate = thumbnails_->bitmapCache(id);
  if (!immediate) {
    if (const auto* it = facts_->item(id); it && it->thumbReady) immediate = it->thumb;
  }
  const bool raw = isRawPath(hasDisplayPath ? *displayPath : path);
  const std::string token = original ? facts_->currentViewerEditToken(id) : std::string(versionExternalToken);
  // Only the original may come back from the remembered previews or the fit cache. A stored
  // version fails this test and starts without a picture while its load runs.
  const bool restorable = original && hasDisplayPath;

  // Copied before the branches replace the large preview, since the end of the method compares it
  // with what was chosen.
  const std::optional<ShootingDisplayImage> old = *screen_.shown.largePreview();
  std::optional<ShootingDisplayImage> chosen;
  if (!hasDisplayPath) {
    chosen = std::nullopt;
    load_->setLargePreview(std::nullopt);
    load_->setViewerPreviewTier(ShootingPreviewTier::loadingLargePreview);
  } else if (const auto entry = prefetch_->previewCache().find(id);
             restorable && !raw && entry != prefetch_->previewCache().end() && cachedLargeMatches(id, path) &&
             ShootingViewerDisplayedBitmapPolicy::mayRestoreAsFinal(entry->second.large.editRevision,
                                                                    token)) {
    // Reached only by a non-RAW original whose remembered stamp still gives the entry's identity
    // and whose edit revision is accepted for the current token. If the file changed, or its stamp
    // is no longer remembered, the entry is passed over.
    chosen = entry->second.large;
    load_->setLargePreview(chosen);
    load_->setLargePreviewIsFinal(true);
    load_->setViewerPreviewTier(ShootingPreviewTier::largePreviewReady);
  } else if (auto warm = restorable ? prefetch_->restoreWarmFitDisplay(id, token) : std::nullopt) {
    chosen = warm;
    load_->setLargePreview(chosen);
    // For a RAW file the warm fit counts as ready but not final; for other files it is both.
    load_->setLargePreviewIsFinal(!raw);
    load_->setViewerPreviewTier(ShootingPreviewTier::largePreviewReady);
    load_->setLoadingOriginalResolution(false);
    // Interactive develop previews start from the screen proxy when there is one, otherwise from
    // the fit's source image.
    load_->armInteractiveFitDevelopBase(id, *displayPath,
                                        warm->screenProxy ? warm->screenProxy : warm->sourceImage);
    prefetch_->pumpPreviewPrefetch();
    prefetch_->pumpFitPrefetch();
  } else {
    // A remembered entry that got this far failed the checks above, so it is dropped and its
    // bitmap joins the release list.
    if (!raw && restorable) prefetch_->dropPreviewCacheEntry(id, release);
    if (immediate && original) {
      chosen = immediate;
      load_->setLargePreview(chosen);
      load_->setViewerPreviewTier(ShootingPreviewTier::thumbnailOnly);
    } else {
      load_->setLargePreview(std::nullopt);
      load_->setViewerPreviewTier(ShootingPreviewTier::loadingLargePreview);
    }
  }
  // If the chosen picture wraps the old bitmap, as can happen when the same photo is selected
  // again, that bitmap is still in use and stays off the list.
  if (old && !(chosen && chosen->bitmap == old->bitmap)) release.push_back(*old);
  ShootingDisplayGeometry::releaseLater(std::move(release));
}

// Unless playback occupies the photo: its large preview is asked for and its depth loaded (a stored
// version has none).
void ShootingWorkspaceViewer::startSelectionLoads(const std::string& id, const std::string& path,
                                                  const DisplayedFile& shown, std::int64_t generation) {
  if (playbackOccupies(id)) return;
  // The large preview loads from the displayed file, which may be a stored version's, whereas the
  // depth below is read for the original's path.
  if (shown.path && !shown.path->empty()) load_->queueLargePreview(id, *shown.path, false, false);
  if (!shown.original) {
    edits_->resetDepthState();
  } else {
    edits_->startDepthLoad(id, path, generation, screen_.shown.largePreviewIsFinal());
  }
}

void ShootingWorkspaceViewer::releaseShootingViewerResources(const std::string& reason) {
  edits_->releaseDevelopPreview();
  load_->forgetDevelopPreviewBase();
  edits_->cancelShootingPreviewWork();
  // The generation and the RAW ticket move on, and the viewer's work ends, before the caches are
  // emptied below. In the opposite order, a render still under way could put bitmaps back after
  // the clearing.
  ++screen_.viewerSelectionGeneration_;
  load_->invalidateRawTicket();
  load_->endViewerWork();
  inspection_->noteNativeRaw(ShootingNativeRawDebugStatusReducer::Events::Cleared{}, "", 0, 0);
  inspection_->forgetNativeRawMetrics();
  inspection_->clearInspectionPreview("reset");
  load_->setInspectedURL(std::nullopt);
  load_->forgetViewerJPEGs();
  clearViewerBitmapCaches("releaseShootingViewerResources");
  // The next selection then counts as a first one and does not release again for a photo whose
  // resources are already gone.
  previousSelectedPhotoIDForResourceRelease_.reset();
  auto& ledger = ShootingImageResourceLedger::shared();
  ledger.releaseMatching(std::nullopt, std::nullopt, "shootingExit", false);
  ledger.logSnapshot("shootingExit", true, "reason=" + reason);
}

void ShootingWorkspaceViewer::clearInspectionPreview(const std::string& reason) {
  inspection_->clearInspectionPreview(reason);
}

// Works from the remembered stamp alone and does not touch the disk. False therefore means "not
// known to match": without a recent stamp even an unchanged file gives false, and the caller loads
// it anew.
bool ShootingWorkspaceViewer::cachedLargeMatches(const std::string& id, const std::string& path) const {
  const auto entry = prefetch_->previewCache().find(id);
  if (entry == prefetch_->previewCache().end()) return false;
  const auto stamp = reader_->cachedStamp(path);
  return stamp && ShootingPreviewPolicy::cacheIdentity(id, *stamp) == entry->second.identity;
}

// ---- Cache reset ----

void ShootingWorkspaceViewer::clearViewerBitmapCaches(const std::string&) {
  // Collects the remembered previews and the picture on screen, so that they are released together
  // once the caches no longer hold them. The reason passed in is not used.
  std::vector<ShootingDisplayImage> release;
  prefetch_->forgetRememberedPreviews(release);
  prefetch_->forgetAll();
  thumbnails_->resetColdThumbWarm();
  ShootingFitDisplayCache::removeAll();
  // Has to be copied before the next line clears the published value, or there would be nothing
  // left to add to the release list.
  std::optional<ShootingDisplayImage> previous = *screen_.shown.largePreview();
  load_->setLargePreview(std::nullopt);
  load_->forgetDevelopPreviewBase();
  ShootingRawDevelopment::removeAll();
  ShootingZoomDetailCache::removeAll();
  load_->endViewerWork();
  if (previous) release.push_back(*previous);
  ShootingDisplayGeometry::releaseLater(std::move(release));
}

void ShootingWorkspaceViewer::setLargePreviewIsFinal(bool isFinal) {
  load_->setLargePreviewIsFinal(isFinal);
}

void ShootingWorkspaceViewer::forgetLargePreviewToken() {
  load_->forgetLargePreviewToken();
}

const std::map<std::string, PreviewCacheEntry>& ShootingWorkspaceViewer::previewCache() const {
  return prefetch_->previewCache();
}

const std::map<std::string, std::shared_ptr<ShootingImageResourceLeaseToken>>&
ShootingWorkspaceViewer::previewCacheLeases() const {
  return prefetch_->previewCacheLeases();
}

void ShootingWorkspaceViewer::dropPreviewCache(const std::string& photoID) {
  std::vector<ShootingDisplayImage> release;
  // The entry's bitmap is handed back through `release`, so removing it from the cache does not
  // free it in the middle of this turn.
  prefetch_->dropPreviewCacheEntry(photoID, release);
  ShootingDisplayGeometry::releaseLater(std::move(release));
}

void ShootingWorkspaceViewer::removeFitAndPreviewEntries(const std::string& photoID) {
  ShootingFitDisplayCache::removeEntries(photoID);
  prefetch_->forgetAttempts(photoID);
  dropPreviewCache(photoID);
}

// Unlike `removeFitAndPreviewEntries`, this leaves the fit cache and the prefetch's attempts
// alone, but it also forgets the photo's JPEG.
void ShootingWorkspaceViewer::removeViewerBitmaps(const std::string& photoID) {
  dropPreviewCache(photoID);
  load_->forgetViewerJPEG(photoID);
}

// ---- Playback and other resources ----

void ShootingWorkspaceViewer::notePlaybackOccupiesVideo(bool occupies,
                                                        const std::optional<std::string>& photoID) {
  bool moved = false;
  {
    const std::lock_guard lock(screen_.playbackLock_);
    // An ID that comes with `occupies` false is dropped. Two calls with false, one naming A and
    // one naming B, thus store the same state, and the second is no change.
    const std::optional<std::string> occupied = occupies ? photoID : std::nullopt;
    moved = screen_.playbackOccupiesVideo_ != occupies || screen_.playbackPhotoID_ != occupied;
    screen_.playbackOccupiesVideo_ = occupies;
    screen_.playbackPhotoID_ = occupied;
  }
  // Sent after the lock is released: a listener that asks for the playback occupancy takes the
  // same mutex and would otherwise deadlock.
  if (moved) playbackOccupancyChanged.send();
  // The rest concerns only the selected photo. It runs even when the occupancy did not change.
  if (!occupies || !photoID || model_->selectedPhotoID() != photoID) return;
  // Only a token equal to the bare photo ID is forgotten; one with other contents stays.
  if (screen_.shown.largePreviewTokenLocked() == *photoID) load_->forgetLargePreviewToken();
  edits_->invalidateDepthForPlayback(*photoID);
}

// A video plays from its own path and a still photo has nothing to play. For a live photo the
// paired file is looked up by name in the stored shooting, and the result is nullopt as soon as
// the session, the shooting, the photo or the paired name is missing.
std::optional<std::filesystem::path> ShootingWorkspaceViewer::playbackResource(const std::string& id) {
  const auto* it = facts_->item(id);
  if (!it) return std::nullopt;
  switch (it->mediaType) {
    case ShootingMediaType::photo:
      return std::nullopt;
    case ShootingMediaType::video:
      return std::filesystem::path(it->path);
    case ShootingMediaType::livePhoto:
      break;
  }
  const auto sessionID = facts_->sessionForLoads();
  if (!sessionID) return std::nullopt;
  const auto session = model_->storedShooting(*sessionID);
  if (!session) return std::nullopt;
  const auto photo = std::find_if(session->photos.begin(), session->photos.end(),
                                  [&](const auto& p) { return p.photoID == id; });
  if (photo == session->photos.end() || !photo->pairedCommittedName) return std::nullopt;
  return model_->originalURL(*sessionID, *photo->pairedCommittedName);
}

void ShootingWorkspaceViewer::scheduleCameraMetadataHydration(const std::string& photoID,
                                                              const std::string& path) {
  const auto* it = facts_->item(photoID);
  if (!it) return;
  const bool needsModel = !it->cameraModelDisplay || it->cameraModelDisplay->empty();
  // Work is needed when either the model name or the capture source is missing; an empty model
  // name counts as missing.
  if (!needsModel && it->captureSource) return;
  // The ID goes in before the read starts, so selecting the photo again while the read is running,
  // or after it found nothing, does not start another.
  if (!cameraMetadataHydratedIDs_.insert(photoID).second) return;
  // Read now and captured by value, so the result goes to the session under review at selection
  // time, even if another is open when the read ends.
  const auto session = model_->reviewingLiveSessionID();
  weakAsync(previewQueue_, weak_from_this(), [=](ShootingWorkspaceViewer& self) {
    std::optional<std::string> display;
    // The file is read on the preview queue, and only for a missing model name. When just the
    // capture source is missing, the session's record below has to supply it.
    if (needsModel) display = ShootingCameraMetadata::displayModel(ShootingCameraMetadataReader::read(path));
    weakAsync(DispatchQueue::main(), self.weak_from_this(), [=](ShootingWorkspaceViewer& viewer) {
      // The photo may have left the filmstrip while the file was being read.
      if (!viewer.facts_->item(photoID)) return;
      if (session) {
        // The session's record takes precedence and sets both fields. The name read from the file
        // serves only when there is no session or it gives no photo.
        if (auto photo = viewer.model_->ensureCameraMetadata(*session, photoID, path)) {
          auto model = ShootingCameraMetadata::displayModel(photo->cameraMake, photo->cameraModel);
          auto source =
              ShootingCameraMetadata::resolveCaptureSource(photo->receiptIdentity, photo->captureSource);
          viewer.model_->updateFilmstripItem(photoID, [&](ShootingFilmstripItem& entry) {
            entry.cameraModelDisplay = model;
            entry.captureSource = source;
          });
          return;
        }
      }
      // This fallback fills in the model name alone and leaves the capture source as it was. An
      // empty name is not written.
      if (needsModel && display && !display->empty()) {
        viewer.model_->updateFilmstripItem(
            photoID, [&](ShootingFilmstripItem& entry) { entry.cameraModelDisplay = display; });
      }
    });
  });
}

// Tries the cached bitmap, then the filmstrip item's thumbnail. Placeholders are refused in both
// places, so an export preview gets a real picture or null, and the caller must expect null.
ImageBitmapRef ShootingWorkspaceViewer::convertExportPreviewThumbnail(const std::string& photoID) {
  if (auto cached = thumbnails_->bitmapCache(photoID);
      cached && !cached->filmstripPlaceholder && cached->bitmap) {
    return ShootingImageFileProbes::snapshotExportThumbnail(cached->bitmap);
  }
  if (const auto* it = facts_->item(photoID);
      it && it->thumbReady && !it->thumb.filmstripPlaceholder && it->thumb.bitmap) {
    return ShootingImageFileProbes::snapshotExportThumbnail(it->thumb.bitmap);
  }
  return nullptr;
}

// ---- What the workspace reads of the photo on screen ----

std::string ShootingWorkspaceViewer::currentViewerEditToken(const std::string& photoID) const {
  return facts_->currentViewerEditToken(photoID);
}

ShootingDevelopSettings ShootingWorkspaceViewer::developSettings(const std::string& photoID) const {
  return facts_->developSettings(photoID);
}

ShootingWhiteBalance ShootingWorkspaceViewer::rawWhiteBalance(const std::string& photoID,
                                                              bool viewerDevelop) const {
  return facts_->rawWhiteBalance(photoID, viewerDevelop);
}

bool ShootingWorkspaceViewer::isDisplayingOriginalVersion(const std::string& photoID) const {
  return facts_->isDisplayingOriginalVersion(photoID);
}

std::optional<ShootingFileStamp> ShootingWorkspaceViewer::currentOriginalStamp(const std::string& path,
                                                                               bool bypass) {
  // With `bypass` false this can still block on the disk, because a path that is not remembered is
  // read from the file.
  return reader_->currentOriginalStamp(path, bypass);
}

std::optional<ShootingFileStamp> ShootingWorkspaceViewer::cachedStamp(const std::string& path) const {
  return reader_->cachedStamp(path);
}

}  // namespace kelmora
