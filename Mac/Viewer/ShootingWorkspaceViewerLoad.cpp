// The large preview: its request, the loads on the preview queues, and what is remembered and shown.
#include <algorithm>
#include <cmath>
#include <utility>

#include "Mac/Develop/ShootingDevelopedThumbnailCache.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/ImagePipeline/ShootingFileStampReader.hpp"
#include "Mac/ImagePipeline/ShootingFitDisplayCache.hpp"
#include "Mac/ImagePipeline/ShootingImageFileProbes.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceLedger.hpp"
#include "Mac/ImagePipeline/ShootingPreviewDiskCache.hpp"
#include "Mac/ImagePipeline/ShootingScreenProxyCache.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/ImagePipeline/ShootingUptime.hpp"
#include "Mac/Library/KelmoraLibraryVolume.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerCorrection.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerRules.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Platform/Observation/PublishedWrite.hpp"
#include "Shared/Develop/ShootingWhiteBalanceResolution.hpp"
#include "Shared/Viewer/ShootingViewerPresentationPolicy.hpp"

namespace kelmora {

using namespace ShootingWorkspaceViewerRules;

namespace {

// Runs the probe twice at the same size cap, with only the third argument differing. The second
// run happens only when the first gave no bitmap, and its result may itself be null, which
// loadLargePreview turns into a failed load.
ImageBitmapRef decodePreview(const std::filesystem::path& url, bool bypassCache) {
  auto probe = ShootingImageFileProbes::probedThumbnail(url, int(ShootingPreviewPolicy::largePreviewMaxPixel),
                                                        true, bypassCache);
  if (probe.thumbnail) return probe.thumbnail;
  return ShootingImageFileProbes::probedThumbnail(url, int(ShootingPreviewPolicy::largePreviewMaxPixel),
                                                  false, bypassCache)
      .thumbnail;
}

// An image whose long edge already fits screenMaxEdge is its own proxy. A larger one is looked up
// by source bitmap and edge before being scaled. Only a real, new bitmap is stored, so a failed
// scaling, or a maker that hands back its input, leaves the cache untouched.
ImageBitmapRef screenProxyFor(const ImageBitmapRef& image) {
  if (longEdge(image) <= screenMaxEdge) return image;
  if (auto cached = ShootingScreenProxyCache::cached(*image, screenMaxEdge)) return *cached;
  auto proxy = ShootingScreenProxyMaker::makeScreenProxyCGImage(image, screenMaxEdge);
  if (proxy && proxy != image) ShootingScreenProxyCache::store(proxy, *image, screenMaxEdge);
  return proxy;
}

}  // namespace

// The display size comes from the loaded width and height, not from the bitmap, which may have
// been decoded smaller. A 6000 by 4000 file decoded at a lower size is still laid out as 6000 by
// 4000.
ShootingDisplayImage ShootingWorkspaceViewer::displayFromLoaded(const LoadedLargePreview& loaded) {
  return ShootingDisplayGeometry::displayImage(
      loaded.image, nullptr, ShootingDisplaySize{double(loaded.width), double(loaded.height)});
}

// Falls back to the bare photo ID when the file can't be stamped, so callers get a usable identity
// even then.
std::string ShootingWorkspaceViewer::fileIdentity(const std::string& photoID, const std::string& path) {
  const auto stamp = currentOriginalStamp(path, false);
  return stamp ? ShootingPreviewPolicy::cacheIdentity(photoID, *stamp) : photoID;
}

// Answers from memory only and never touches the file. An empty result means that no stamp is
// remembered for this path at this time, not that the file is gone. The lock is needed because
// loadLargePreview stores stamps from the preview queue.
std::optional<ShootingFileStamp> ShootingWorkspaceViewer::cachedStamp(const std::string& path) const {
  const auto now = DispatchQueue::main().now();
  const std::lock_guard lock(stampLock_);
  return stampMemory_.cached(path, now);
}

// Looks in memory first, then reads the file. The lock is dropped during the read so that a slow
// disk doesn't hold up other threads; two callers may therefore both miss and both read, and the
// later store wins. With bypass the old stamp is removed first, so a failed read leaves nothing
// outdated behind. Failures aren't remembered, and the next call tries again.
std::optional<ShootingFileStamp> ShootingWorkspaceViewer::currentOriginalStamp(const std::string& path,
                                                                               bool bypass) {
  const auto now = DispatchQueue::main().now();
  {
    const std::lock_guard lock(stampLock_);
    if (bypass) {
      stampMemory_.invalidate(path);
    } else if (const auto found = stampMemory_.cached(path, now)) {
      return found;
    }
  }
  const auto stamp = ShootingFileStampReader::read(path);
  if (!stamp) return std::nullopt;
  const std::lock_guard lock(stampLock_);
  stampMemory_.store(path, *stamp, now);
  return stamp;
}

// Entry point for showing a photo large, tried in three steps: a warm fit ends the request at
// once, a RAW file goes to the native develop with an interim picture meanwhile, and the rest is
// decoded on previewQueue_ and comes back through deliverLargePreview.
void ShootingWorkspaceViewer::queueLargePreview(const std::string& id, const std::filesystem::path& url,
                                                bool bypassCache, bool forceReload) {
  if (playbackOccupies(id)) return;
  // Must be read before the token is overwritten below: it later tells a newly opened photo from a
  // repeated request for the same one.
  const std::string previous = largePreviewTokenLocked();
  setLargePreviewToken(id);
  // A RAW file is developed where a RAW request can be built; one the decoder refused is loaded like
  // any other still and shows its embedded preview, saying so.
  const bool raw = isRawPath(url) && rawViewerRequest(url, id, ShootingViewerIntent::fitDisplay).has_value();
  if (isRawPath(url) && !raw && rawUndevelopable_.contains(url.string()))
    rawPreviewNotice.set(L::text("shooting.raw.embeddedPreviewOnly"));
  if (forceReload && previous == id) largePreviewIsFinal_ = false;
  // A RAW request takes a new ticket, which makes work still holding an older one fail its check.
  // If the box stood at 7, this request gets 8, and a loadSelectionJPEG job queued with 7 gives up
  // at its first line. Other files leave the ticket alone.
  std::int64_t ticket = viewerRawTicketBox_.value();
  if (raw) {
    // The running develop is marked superseded under its own old ticket, so this has to come
    // before the increment.
    if (viewerWork_.state == ShootingViewerWork::Case::developing) {
      viewerWork_ = ShootingViewerWork::make(ShootingViewerWork::Case::superseded, viewerWork_.ticket);
    }
    ticket = viewerRawTicketBox_.increment();
  }
  const std::string token = currentViewerEditToken(id);
  // warmFitDisplay answers only a fit of usable size whose edit token matches; it is not looked up when
  // the rule would refuse it anyway.
  const auto warm = forceReload || nativeZoomDemandActive_ ? std::nullopt : warmFitDisplay(id, token);
  // A reused fit needs neither a develop nor a decode, so the request ends here with the work
  // state idle. For a still the fit is the final picture; for a RAW file it is shown but not
  // marked final.
  if (ShootingWarmFitReusePolicy::shouldReuseFitWithoutNativeDevelop(warm.has_value(), warm.has_value(),
                                                                     forceReload, nativeZoomDemandActive_)) {
    publishLargePreview(warm);
    largePreviewIsFinal_ = !raw;
    loadingOriginalResolution.set(false);
    setViewerPreviewTier(ShootingPreviewTier::largePreviewReady);
    viewerWork_ = ShootingViewerWork::idle();
    pumpPreviewPrefetch();
    pumpFitPrefetch();
    return;
  }
  if (raw) {
    beginNativeViewerWork(id, ticket);
    // An interim picture is only sought when the photo changed. On a repeated request the picture
    // already on screen stays until the develop replaces it.
    if (previous != id) {
      if (auto interim = immediateViewerBitmap(id, url); interim && !forceReload) {
        publishLargePreview(interim);
        largePreviewIsFinal_ = false;
      } else {
        // Generation, ticket and thumbnail key are taken now, not inside the job, so the job can
        // tell whether the selection or the RAW request has moved on since it was queued.
        const auto gen = viewerSelectionGeneration_.load();
        const auto developedKey = thumbnails_->developedThumbnailKey(id, url);
        weakAsync(viewerPreviewQueue_, weak_from_this(), [=](ShootingWorkspaceViewer& self) {
          self.loadSelectionJPEG(id, url, developedKey, gen, ticket);
        });
      }
    }
    scheduleViewerRawUpgrade(id, url, viewerSelectionGeneration_.load(), "queueLargePreview",
                             ShootingViewerIntent::fitDisplay);
    pumpFitPrefetch();
    return;
  }

  // From here on the file is loaded as a still. What the load needs from the store and the edits
  // is copied into locals before the hop, and loadLargePreview receives it as arguments, so the
  // background queue never reads the store itself.
  const std::int64_t gen = viewerSelectionGeneration_.load();
  const auto session = sessionForLoads();
  const std::int64_t workspace = workspaceGeneration();
  LiveShootingStore* store = model_->store();
  const std::optional<std::filesystem::path> root = store ? std::optional(store->root()) : std::nullopt;
  const auto correction =
      store ? store->edits().renderedCorrection(id, url.filename().string(), session) : std::nullopt;
  const auto develop = developSettings(id);
  // Each queued load must be counted down once, back on the main queue: by the early exit below
  // when it is outdated, otherwise by deliverLargePreview. A path that skipped both would leave
  // the queue count too high.
  usbPreviewPending.set(*usbPreviewPending + 1);
  model_->refreshQueueCounts();
  weakAsync(previewQueue_, weak_from_this(), [=](ShootingWorkspaceViewer& self) {
    // Checked before the costly decode. When someone steps quickly through five photos, the loads
    // still waiting for the first four find a different token here and only give back their count.
    if (self.workspaceGeneration() != workspace || self.largePreviewTokenLocked() != id) {
      weakAsync(DispatchQueue::main(), self.weak_from_this(), [](ShootingWorkspaceViewer& viewer) {
        PublishedWrite::setIfChanged(viewer.usbPreviewPending, std::max(0, *viewer.usbPreviewPending - 1));
        viewer.model_->refreshQueueCounts();
      });
      return;
    }
    const auto kind = root ? KelmoraLibraryVolume::cachedKind(*root) : KelmoraLibraryVolumeKind::unknown;
    auto loaded = self.loadLargePreview(url, id, session, kind, bypassCache, correction, develop);
    weakAsync(DispatchQueue::main(), self.weak_from_this(),
              [=, loaded = std::move(loaded)](ShootingWorkspaceViewer& viewer) mutable {
                viewer.deliverLargePreview(id, url, gen, workspace, std::move(loaded));
              });
  });
}

// Takes a load's result on the main queue. The pending count goes down first, whatever the
// outcome. The result is then used only if workspace, photo and selection generation are all
// unchanged; an outdated one is dropped without entering the preview cache. A missing image sets
// the failed tier.
void ShootingWorkspaceViewer::deliverLargePreview(const std::string& id, const std::filesystem::path& url,
                                                  std::int64_t generation, std::int64_t workspace,
                                                  std::optional<LoadedLargePreview> loaded) {
  PublishedWrite::setIfChanged(usbPreviewPending, std::max(0, *usbPreviewPending - 1));
  if (workspaceGeneration() == workspace && largePreviewTokenLocked() == id &&
      viewerSelectionGeneration_.load() == generation) {
    if (!loaded || !loaded->image) {
      setViewerPreviewTier(ShootingPreviewTier::failed);
      log("SHOOT preview failed id=" + id);
      edits_->pumpDepthLoadIfQueued();
    } else {
      // The order matters: applyLargePreview takes its picture from the cache entry made here and
      // does nothing without one.
      rememberLargePreview(id, displayFromLoaded(*loaded), loaded->width, loaded->height, loaded->bytes,
                           loaded->orientation, loaded->identity);
      applyLargePreview(id, url);
    }
  }
  model_->refreshQueueCounts();
}

// Does the slow work off the main queue. A video yields its poster. A file whose white-balance
// surface isn't rendered goes through the disk cache and falls back to decoding the original. A
// rendered one is decoded and corrected. An empty result means nothing could be shown, and
// deliverLargePreview reports it as a failure.
std::optional<LoadedLargePreview> ShootingWorkspaceViewer::loadLargePreview(
    const std::filesystem::path& url, const std::string& photoID, const std::optional<UUID>& sessionID,
    KelmoraLibraryVolumeKind kind, bool bypassCache,
    const std::optional<ShootingRenderedWhiteBalance>& renderedCorrection,
    const std::optional<ShootingDevelopSettings>& develop) {
  if (playbackOccupies(photoID)) return std::nullopt;
  if (isVideoPath(url)) return loadVideoPosterPreview(url, photoID);
  const bool raw = isRawPath(url);
  const auto surface = ShootingWhiteBalanceSurfaces::surface(url.filename().string());
  if (surface != ShootingWhiteBalanceSurface::rendered) {
    // A fresh stamp: the identity must name the file as it is now, and later selections reuse it.
    const auto stamp = ShootingFileStampReader::read(url);
    if (stamp) {
      const std::lock_guard lock(stampLock_);
      stampMemory_.store(url.string(), *stamp, DispatchQueue::main().now());
    }
    const std::string identity = stamp ? ShootingPreviewPolicy::cacheIdentity(photoID, *stamp) : photoID;
    // Disk entries are filed under the session, so without a session ID there is nowhere to put
    // them. bypassCache skips only the lookup; the fresh decode is still written further down.
    const bool diskCache = storesPreviewDiskCache(kind) && sessionID.has_value();
    if (!bypassCache && diskCache) {
      // A hit needs the metadata, the image file and a successful decode; if one is lacking, the
      // original is decoded instead. Width and height come from the metadata because the cached
      // picture may be smaller than the original, and are raised to at least 1.
      if (const auto meta = ShootingPreviewDiskCache::readMeta(*sessionID, identity)) {
        if (const auto file = ShootingPreviewDiskCache::lookup(*sessionID, identity)) {
          auto image = ShootingImageFileProbes::probedThumbnail(
                           *file, int(ShootingPreviewPolicy::largePreviewMaxPixel), true, false)
                           .thumbnail;
          if (image) {
            return LoadedLargePreview{image,
                                      std::max<std::int64_t>(meta->width, 1),
                                      std::max<std::int64_t>(meta->height, 1),
                                      meta->bytes,
                                      int(meta->orientation),
                                      identity,
                                      true,
                                      raw};
          }
        }
      }
    }
    const auto meta = ShootingImageFileProbes::imageMeta(url);
    auto image = decodePreview(url, bypassCache);
    if (!image) return std::nullopt;
    const auto [width, height] = orientedSize(meta.width, meta.height, meta.orientation);
    // Metadata is written only after the image was, so a failed write doesn't leave a new
    // description without its picture. The size stored is already oriented, which is why the
    // lookup above uses it as it stands.
    if (diskCache && ShootingPreviewDiskCache::write(*sessionID, identity, *image)) {
      ShootingPreviewDiskCache::writeMeta(
          *sessionID, identity, ShootingPreviewDiskCache::Meta{width, height, meta.orientation, meta.bytes});
    }
    return LoadedLargePreview{image, width, height, meta.bytes, meta.orientation, identity, false, raw};
  }
  // The correction and develop settings are baked into these pixels, so this path neither reads
  // nor writes the disk cache, whose identity covers just the photo and its file stamp.
  const auto meta = ShootingImageFileProbes::imageMeta(url);
  auto image = decodePreview(url, bypassCache);
  if (!image) return std::nullopt;
  // Shown as stored: its white-balance shift and its develop settings.
  image = ShootingWorkspaceViewerCorrection::corrected(image, renderedCorrection, develop);
  const auto [width, height] = orientedSize(meta.width, meta.height, meta.orientation);
  return LoadedLargePreview{image, width, height, meta.bytes, meta.orientation, photoID, false, false};
}

// Finds a quick picture to show while the RAW develop runs. Ticket and generation are checked
// twice: here, to spare the decode, and again on the main queue, because either may change while
// the file is read.
void ShootingWorkspaceViewer::loadSelectionJPEG(const std::string& photoID, const std::filesystem::path& url,
                                                const std::optional<std::string>& developedKey,
                                                std::int64_t generation, std::int64_t ticket) {
  if (viewerRawTicketBox_.value() != ticket || viewerSelectionGeneration_.load() != generation) return;
  // The developed thumbnail shows the photo's edits; the persistent one is its as-shot look.
  ImageBitmapRef image;
  // The key records which look was loaded. It becomes the developed key only when that thumbnail
  // really loaded; after a miss the fallback picture is remembered as portable.
  std::string key = "portable";
  if (developedKey) {
    image = ShootingDevelopedThumbnailCache::load(url, photoID, *developedKey);
    if (image) key = *developedKey;
  }
  if (const auto file = ShootingThumbnailStore::persistentFile(url, photoID); !image && file) {
    image =
        ShootingImageFileProbes::probedThumbnail(*file, int(selectionJPEGMaxPixel), true, false).thumbnail;
  }
  if (!image) return;
  weakAsync(DispatchQueue::main(), weak_from_this(), [=](ShootingWorkspaceViewer& self) {
    if (self.selected() != photoID || self.viewerSelectionGeneration_.load() != generation ||
        self.viewerRawTicketBox_.value() != ticket) {
      return;
    }
    // This small picture must not replace a final large preview of the same photo that got there
    // first.
    if (self.largePreviewIsFinal_ && self.largePreviewTokenLocked() == photoID) return;
    auto display = ShootingDisplayGeometry::displayImage(image, nullptr, std::nullopt);
    self.rememberViewerJPEG(photoID, key, display);
    self.publishLargePreview(display);
    self.largePreviewIsFinal_ = false;
  });
}

// Keeps the most recently remembered pictures, with order list and map holding the same IDs.
// Erasing before appending moves a repeated ID to the newest end. With a limit of 3 and the order
// A, B, C, remembering A gives B, C, A; remembering D then makes four, and B leaves both.
void ShootingWorkspaceViewer::rememberViewerJPEG(const std::string& id, const std::string& key,
                                                 const ShootingDisplayImage& image) {
  std::erase(viewerJPEGOrder_, id);
  viewerJPEGOrder_.push_back(id);
  viewerJPEGRAM_[id] = ViewerJPEGEntry{key, image};
  while (viewerJPEGOrder_.size() > viewerJPEGLimit) {
    viewerJPEGRAM_.erase(viewerJPEGOrder_.front());
    viewerJPEGOrder_.erase(viewerJPEGOrder_.begin());
  }
}

// Replaces the photo's cache entry and brings its lease, its ledger record and the cache size into
// line. Bitmaps that fall out on the way are gathered in one list and handed to releaseLater at
// the end, once the bookkeeping is done.
void ShootingWorkspaceViewer::rememberLargePreview(const std::string& id, ShootingDisplayImage image,
                                                   std::int64_t width, std::int64_t height,
                                                   std::int64_t bytes, int orientation,
                                                   const std::string& identity) {
  // The entry carries the edit token of this moment. applyLargePreview compares it with the token
  // current when it runs to see whether the picture still matches the edits.
  image.editRevision = currentViewerEditToken(id);
  std::vector<ShootingDisplayImage> release;
  // When the same bitmap is remembered again it must not be put on the release list, since the new
  // entry still uses it.
  if (const auto old = previewCache_.find(id);
      old != previewCache_.end() && old->second.large.bitmap != image.bitmap) {
    release.push_back(old->second.large);
  }
  // The old lease belongs to the entry being replaced, so it ends before a new one is filed under
  // the same ID. Only a bitmap the resource manager knows gets a lease.
  endLease(id);
  previewCache_[id] = PreviewCacheEntry{image, width, height, bytes, orientation, identity};
  auto& manager = ShootingImageResourceManager::shared();
  if (image.sourceImage && manager.resourceIDForBitmap(*image.sourceImage)) {
    previewCacheLeases_[id] = manager.acquireLease(
        *image.sourceImage, ShootingImageResourceLeaseCategory::previewCache, "previewCache:" + id);
  }
  const auto selectedID = selected();
  const std::int64_t recordWidth =
      image.sourceImage ? image.sourceImage->width() : std::llround(image.pointSize.width);
  const std::int64_t recordHeight =
      image.sourceImage ? image.sourceImage->height() : std::llround(image.pointSize.height);
  const double now = ShootingUptime::now();
  // The cost is counted at four bytes per pixel, so a 3000 by 2000 source counts as 24,000,000
  // bytes. Without a source image the passed byte count stands in. The selected photo is recorded
  // as pinned, others as reusable.
  ShootingImageResourceLedger::shared().registerResource(
      ShootingImageResourceRecord::make(
          "fit:" + id, id, ShootingImageResourceKind::fitPreview,
          selectedID == id ? ShootingImageResourceRetention::pinned
                           : ShootingImageResourceRetention::reusable,
          recordWidth, recordHeight, image.sourceImage ? recordWidth * recordHeight * 4 : bytes, identity,
          "ImageCaptureBackgroundShootingService.previewCache", now, now, true, std::nullopt),
      false);

  // Compared photos, the focused one and its prefetch neighbours are protected, as is the photo
  // just stored. With a previewCacheKeep of 5 and two compared photos, the eighth entry starts a
  // trim. The trim drops all unprotected entries, not just the surplus, and the cache stays over
  // the limit if too few are unprotected.
  std::set<std::string> keep = compareRetainPhotoIDs_;
  if (previewFocus_.selectedID) keep.insert(*previewFocus_.selectedID);
  keep.insert(previewFocus_.prefetch.begin(), previewFocus_.prefetch.end());
  if (previewCache_.size() > previewCacheKeep + compareRetainPhotoIDs_.size()) {
    // The IDs are collected first because dropping an entry inside the loop would change the map
    // being walked.
    std::vector<std::string> evict;
    for (const auto& [photo, entry] : previewCache_) {
      if (photo != id && !keep.contains(photo)) evict.push_back(photo);
    }
    auto& ledger = ShootingImageResourceLedger::shared();
    for (const auto& photo : evict) {
      dropPreviewCacheEntry(photo, release);
      ledger.release("fit:" + photo, "previewCacheTrim", true);
      ledger.release("fullNative:" + photo, "previewCacheTrim", true);
    }
  }
  auto demoted = demotePreviewCacheNatives(selectedID);
  release.insert(release.end(), demoted.begin(), demoted.end());
  applySoftResourceBudgetIfNeeded(selectedID);
  ShootingDisplayGeometry::releaseLater(std::move(release));
}

// Shows the remembered entry if its photo is still selected. The entry's edit token, the current
// token and whether an adjustment is in progress decide between three outcomes: reject it, show it
// as final, or show it as provisional.
void ShootingWorkspaceViewer::applyLargePreview(const std::string& id, const std::filesystem::path& url) {
  const auto entry = previewCache_.find(id);
  if (entry == previewCache_.end() || selected() != id) return;
  const std::string token = currentViewerEditToken(id);
  const bool interactive = shootingPreviewApplies(id) || whiteBalanceDraft();
  const auto decision =
      ShootingViewerWhiteBalanceLivePreview::publish(entry->second.large.editRevision, token, interactive);
  // A stale entry is removed and the photo requested again, bypassing the cache and forcing a
  // reload so that a warm fit can't answer. While a develop is running no new request is made.
  if (decision == ShootingViewerWhiteBalanceLivePreview::Publish::rejectStale) {
    std::vector<ShootingDisplayImage> release;
    dropPreviewCacheEntry(id, release);
    ShootingDisplayGeometry::releaseLater(std::move(release));
    largePreviewIsFinal_ = false;
    if (viewerWork_.state != ShootingViewerWork::Case::developing) queueLargePreview(id, url, true, true);
    return;
  }
  // A copy, because the calls below may change the cache and leave the iterator dangling.
  const PreviewCacheEntry shown = entry->second;
  // The film strip's size is only filled in where it is still unknown. A video poster reports 0
  // bytes and so never sets it.
  if (shown.bytes >= 1) {
    if (const auto* it = item(id); it && it->byteCount <= 0) {
      model_->updateFilmstripItem(id,
                                  [bytes = shown.bytes](ShootingFilmstripItem& e) { e.byteCount = bytes; });
    }
  }
  publishLargePreview(shown.large);
  largePreviewIsFinal_ = decision == ShootingViewerWhiteBalanceLivePreview::Publish::showAsFinal;
  setViewerPreviewTier(ShootingPreviewTier::largePreviewReady);
  thumbnails_->stageOpenViewerFilmstripThumb(id);
  // RAW fits are stored by publishWorkingFitPreview; this branch does the same for other files. It
  // prefers the screen proxy and stores nothing larger than screenMaxEdge, so a picture without a
  // small enough version is shown but not kept as a fit.
  if (!isRawPath(url)) {
    const auto fit = shown.large.screenProxy ? shown.large.screenProxy : shown.large.sourceImage;
    const auto edge = longEdge(fit);
    if (edge >= 1 && edge <= screenMaxEdge) {
      const auto size = ShootingDisplayGeometry::sourcePixelSize(shown.large);
      const auto window = fitWindow(id);
      ShootingFitDisplayCache::store(fit, id, token, std::llround(size.width), std::llround(size.height),
                                     std::set<std::string>(window.begin(), window.end()));
      armInteractiveFitDevelopBase(id, url, fit);
    }
  }
  if (selected() == id) edits_->clearShootingPreviewCommitShowsBusy();
  inspectedURL.set(url);
  log("SHOOT preview ready id=" + id);
  edits_->pumpDepthLoadIfQueued();
  edits_->scheduleDepthRenderIfAvailable();
  pumpPreviewPrefetch();
  pumpFitPrefetch();
}

// Takes a finished fit, stores it for reuse and shows it if the photo is still selected. Under the
// current ticket it marks the work ready. Under an older ticket it goes on only if the work is
// already ready: ticket 4 arriving while ticket 5 is developing is noted as abandoned and leaves
// the caches alone.
void ShootingWorkspaceViewer::publishWorkingFitPreview(const std::string& photoID,
                                                       const std::filesystem::path& url,
                                                       const ImageBitmapRef& image, std::int64_t metaWidth,
                                                       std::int64_t metaHeight, std::int64_t bytes,
                                                       int orientation, std::int64_t ticket) {
  const std::int64_t current = viewerRawTicketBox_.value();
  if (ticket == current) {
    viewerWork_ = ShootingViewerWork::make(ShootingViewerWork::Case::ready, ticket);
  } else if (viewerWork_.state != ShootingViewerWork::Case::ready) {
    noteViewerLoadAbandoned(photoID, ticket, "publishWorkingFitPreview");
    return;
  }
  const auto proxy = screenProxyFor(image);
  const std::string token = currentViewerEditToken(photoID);
  const std::int64_t width = std::max<std::int64_t>(metaWidth, 1);
  const std::int64_t height = std::max<std::int64_t>(metaHeight, 1);
  auto window = fitWindow(photoID);
  std::set<std::string> protect(window.begin(), window.end());
  protect.insert(photoID);
  ShootingFitDisplayCache::store(proxy, photoID, token, width, height, protect);
  armInteractiveFitDevelopBase(photoID, url, proxy);
  // Only the proxy is kept as pixels, while the display size stays that of the full picture.
  auto display = ShootingDisplayGeometry::proxyOnlyDisplayImage(
      proxy, ShootingDisplaySize{double(width), double(height)});
  display.editRevision = token;
  // Remembered before the selection check, so a develop that finishes after the user has moved on
  // is still there when they come back.
  rememberLargePreview(photoID, display, width, height, bytes, orientation,
                       fileIdentity(photoID, url.string()));
  viewerNativeInFlightKey_.reset();
  rawPreviewNotice.set(std::nullopt);
  if (selected() != photoID) return;
  publishLargePreview(display);
  largePreviewIsFinal_ = false;
  loadingOriginalResolution.set(false);
  setViewerPreviewTier(ShootingPreviewTier::largePreviewReady);
  thumbnails_->stageOpenViewerFilmstripThumb(photoID);
  edits_->clearShootingPreviewCommitShowsBusy();
  inspectedURL.set(url);
  pumpPreviewPrefetch();
  pumpFitPrefetch();
}

// Returns the shown picture only if it can stand for the whole, current photo: no baked-in crop,
// no film strip placeholder, and an edit token the policy accepts. The proxy is preferred from 512
// pixels up. A proxy of 400 with a source of 3000 gives the source; if both are below 512 the
// result is null.
ImageBitmapRef ShootingWorkspaceViewer::viewerFullFrameCGImage(const std::string& photoID,
                                                               const std::string& editToken) const {
  if (largePreviewToken_ != photoID || !largePreview->has_value()) return nullptr;
  const auto& shown = **largePreview;
  const auto proxy = shown.screenProxy;
  const auto source = shown.sourceImage;
  const auto chosen = longEdge(proxy) >= 512 ? proxy : source;
  if (std::max(longEdge(proxy), longEdge(source)) < 512 || shown.cropBakedRevision ||
      shown.filmstripPlaceholder ||
      !ShootingViewerDisplayedBitmapPolicy::mayRestoreAsFinal(shown.editRevision, editToken)) {
    return nullptr;
  }
  return chosen;
}

ImageBitmapRef ShootingWorkspaceViewer::previewCGImage() const {
  if (!largePreview->has_value()) return nullptr;
  const auto& shown = **largePreview;
  return shown.sourceImage ? shown.sourceImage : shown.bitmap;
}

// Uses the stored poster, or writes one if there is none. An error while checking for the file
// counts as missing.
std::optional<LoadedLargePreview> ShootingWorkspaceViewer::loadVideoPosterPreview(
    const std::filesystem::path& url, const std::string& photoID) {
  const auto poster = ShootingThumbnailStore::persistentFile(url, photoID);
  if (!poster) return std::nullopt;
  std::error_code error;
  bool exists = std::filesystem::exists(*poster, error);
  if (!exists) {
    // The flag is copied under the lock and the lock released before the slow write. While a video
    // occupies playback no poster is made, though an existing one is still shown.
    bool occupied;
    {
      const std::lock_guard lock(playbackLock_);
      occupied = playbackOccupiesVideo_;
    }
    if (!occupied) exists = ShootingThumbnailStore::writeJPEG(url, *poster, int(videoPosterMaxPixel));
  }
  if (!exists) return std::nullopt;
  auto image = ShootingImageFileProbes::probedThumbnail(
                   *poster, int(ShootingPreviewPolicy::largePreviewMaxPixel), true, false)
                   .thumbnail;
  if (!image && std::filesystem::exists(*poster, error)) {
    // The probe gave nothing for a poster that is there: decode it once more, straight from its
    // pixels (never an embedded thumbnail), upright and shrunk to the large preview's size.
    ImageDecodeOptions options;
    options.maxPixelSize = static_cast<std::int32_t>(ShootingPreviewPolicy::largePreviewMaxPixel);
    options.allowEmbeddedThumbnail = false;
    if (auto decoded = ImageReader::decode(*poster, options)) image = decoded->bitmap;
  }
  if (!image) return std::nullopt;
  // Size and identity describe the poster, not the video file: its own pixel dimensions, no byte
  // count, upright orientation and the bare photo ID.
  return LoadedLargePreview{image, image->width(), image->height(), 0, 1, photoID, true, false};
}

}  // namespace kelmora
