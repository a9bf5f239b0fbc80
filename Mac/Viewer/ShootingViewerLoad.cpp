/*
 * Chooses the picture the viewer shows for an opened photo and brings it to the screen.
 * queueLargePreview is the way in: it reuses a warm fit, develops a RAW file on a render thread
 * behind an interim picture, or reads any other file on the preview queue. A still comes back
 * through deliverLargePreview and applyLargePreview; a develop ends in publishWorkingFitPreview,
 * failNativeViewer, showEmbeddedPreviewOnly or noteViewerLoadAbandoned. Work done off the main
 * queue is handed back to it before anything is shown, and is checked there against the state it
 * started from. That state lives in screen_.shown: the photo token, the final mark, the tier, and
 * the ticket that each new RAW load moves on so older develops give up.
 */
#include "Mac/Viewer/ShootingViewerLoad.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "Mac/Develop/ShootingDevelopedThumbnailCache.hpp"
#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Develop/ShootingRawRenderThread.hpp"
#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/ImagePipeline/ShootingFitDisplayCache.hpp"
#include "Mac/ImagePipeline/ShootingImageFileProbes.hpp"
#include "Mac/ImagePipeline/ShootingScreenProxyCache.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Library/KelmoraLibraryVolume.hpp"
#include "Mac/Viewer/ShootingViewerEditsHost.hpp"
#include "Mac/Viewer/ShootingViewerModelHost.hpp"
#include "Mac/Viewer/ShootingViewerPhotoFacts.hpp"
#include "Mac/Viewer/ShootingViewerPrefetch.hpp"
#include "Mac/Viewer/ShootingViewerPreviewReader.hpp"
#include "Mac/Viewer/ShootingViewerScreen.hpp"
#include "Mac/Viewer/ShootingViewerThumbnailsHost.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerRules.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"
#include "Platform/Observation/PublishedWrite.hpp"
#include "Shared/Viewer/ShootingViewerPresentationPolicy.hpp"

namespace kelmora {

using namespace ShootingWorkspaceViewerRules;

namespace {

// The tiers that claim work is under way. clearStickyIdleBusyFlagsIfNeeded replaces them once no
// RAW job is queued or running.
bool busyTier(ShootingPreviewTier tier) {
  return tier == ShootingPreviewTier::loadingLargePreview ||
         tier == ShootingPreviewTier::developingNativeRaw || tier == ShootingPreviewTier::loadingInspection;
}

// The viewer's RAW renders block in the scheduler, so they run on threads of their own: this one for
// the fitted picture, the inspection's for the native one, so a zoom never waits behind a fit render's
// queue.
ShootingRawRenderThread& fitRenderThread() {
  // Built on first use and shared by all loaders in the process. A job can therefore still be
  // waiting here after its loader is gone, which is why jobs hold the loader weakly.
  static ShootingRawRenderThread thread("kelmora.rawFit");
  return thread;
}

ImageBitmapRef screenProxyFor(const ImageBitmapRef& image) {
  if (longEdge(image) <= screenMaxEdge) return image;
  if (auto cached = ShootingScreenProxyCache::cached(*image, screenMaxEdge)) return *cached;
  auto proxy = ShootingScreenProxyMaker::makeScreenProxyCGImage(image, screenMaxEdge);
  // The maker may hand back the very image it was given; storing that would file the full picture
  // as its own proxy.
  if (proxy && proxy != image) ShootingScreenProxyCache::store(proxy, *image, screenMaxEdge);
  return proxy;
}

}  // namespace

ShootingViewerLoad::ShootingViewerLoad(ShootingViewerScreen& screen, ShootingViewerPhotoFacts& facts,
                                       ShootingViewerPreviewReader& reader, ShootingViewerPrefetch& prefetch,
                                       ShootingViewerModelHost& model, ShootingViewerEditsHost& edits,
                                       ShootingViewerThumbnailsHost& thumbnails, DispatchQueue previewQueue,
                                       DispatchQueue viewerPreviewQueue)
    : screen_(screen),
      facts_(facts),
      reader_(reader),
      prefetch_(prefetch),
      model_(model),
      edits_(edits),
      thumbnails_(thumbnails),
      previewQueue_(std::move(previewQueue)),
      viewerPreviewQueue_(std::move(viewerPreviewQueue)) {}

// Starts the load of one photo and leaves by one of three ways: a warm fit shown at once, a RAW
// develop, or a still read in the background. The token set here is what later deliveries compare
// their photo id with, so it is set before any work is queued.
void ShootingViewerLoad::queueLargePreview(const std::string& id, const std::filesystem::path& url,
                                           bool bypassCache, bool forceReload) {
  if (screen_.playbackOccupies(id)) return;
  // Read before the token is replaced: further down it tells a reload of the same photo from a
  // change of photo.
  const std::string previous = screen_.shown.largePreviewTokenLocked();
  screen_.shown.setLargePreviewToken(id);
  // A RAW file is developed where a RAW request can be built; one the decoder refused is loaded like
  // any other still and shows its embedded preview, saying so.
  const bool raw =
      isRawPath(url) && facts_.rawViewerRequest(url, id, ShootingViewerIntent::fitDisplay).has_value();
  if (isRawPath(url) && !raw && facts_.isUndevelopable(url))
    screen_.shown.rawPreviewNotice_.set(L::text("shooting.raw.embeddedPreviewOnly"));
  // With the mark left set, noteViewerLoadAbandoned would take the old picture for the result of
  // the forced reload and settle for it.
  if (forceReload && previous == id) screen_.shown.largePreviewIsFinal_ = false;
  std::int64_t ticket = screen_.shown.viewerRawTicketBox_.value();
  if (raw) {
    // The running develop is marked superseded under its own ticket before the ticket moves on.
    // With ticket 7 developing, the work becomes superseded 7 and the box then goes to 8.
    if (screen_.shown.viewerWork_.state == ShootingViewerWork::Case::developing) {
      screen_.shown.viewerWork_ =
          ShootingViewerWork::make(ShootingViewerWork::Case::superseded, screen_.shown.viewerWork_.ticket);
    }
    // From here on, each earlier develop finds that its ticket differs from the box and counts as
    // cancelled. A still leaves the ticket alone; a RAW develop of another photo that ends after
    // it is turned away by the token instead.
    ticket = screen_.shown.viewerRawTicketBox_.increment();
  }
  const std::string token = facts_.currentViewerEditToken(id);
  // warmFitDisplay answers only a fit of usable size whose edit token matches; it is not looked up when
  // the rule would refuse it anyway.
  const auto warm = forceReload || screen_.inspection.nativeZoomDemandActive()
                        ? std::nullopt
                        : prefetch_.warmFitDisplay(id, token);
  if (ShootingWarmFitReusePolicy::shouldReuseFitWithoutNativeDevelop(
          warm.has_value(), warm.has_value(), forceReload, screen_.inspection.nativeZoomDemandActive())) {
    screen_.shown.publishLargePreview(warm);
    // A warm RAW fit is shown without a develop, yet not marked final, so a later picture may
    // still take its place. A develop begun earlier cannot, as the ticket has already moved.
    screen_.shown.largePreviewIsFinal_ = !raw;
    screen_.shown.loadingOriginalResolution_.set(false);
    screen_.shown.setViewerPreviewTier(ShootingPreviewTier::largePreviewReady);
    screen_.shown.viewerWork_ = ShootingViewerWork::idle();
    prefetch_.pumpPreviewPrefetch();
    prefetch_.pumpFitPrefetch();
    return;
  }
  if (raw) {
    // Has to come before scheduleViewerRawUpgrade: failNativeViewer reports a failure only for
    // work that is developing under the current ticket.
    beginNativeViewerWork(id, ticket);
    // Developed already (by an earlier visit or a compare pane): the kept develop is shown in this turn,
    // with no interim picture before it.
    if (cachedDevelopedFullFrame(id, url)) {
      // The upgrade looks in the same cache again and publishes the kept develop itself, so this
      // call does not reach the render thread unless the entry has gone in between.
      scheduleViewerRawUpgrade(id, url, screen_.selectionGeneration(), "queueLargePreview",
                               ShootingViewerIntent::fitDisplay);
      return;
    }
    // Only a change of photo needs an interim picture; on a reload the photo's present picture
    // stays up until the develop replaces it.
    if (previous != id) {
      if (auto interim = immediateViewerBitmap(id, url); interim && !forceReload) {
        screen_.shown.publishLargePreview(interim);
        screen_.shown.largePreviewIsFinal_ = false;
      } else {
        // Nothing usable in memory, or a forced reload: the interim is read from the thumbnail
        // files on another queue. The generation, the ticket and the developed key are captured as
        // they are now, so loadSelectionJPEG can tell whether the viewer has moved on.
        const auto gen = screen_.selectionGeneration();
        const auto developedKey = thumbnails_.developedThumbnailKey(id, url);
        weakAsync(viewerPreviewQueue_, screen_.lifetimeOf(this), [=](ShootingViewerLoad& self) {
          self.loadSelectionJPEG(id, url, developedKey, gen, ticket);
        });
      }
    }
    // The interim picture never stands in for the develop; the upgrade is asked for whether or not
    // one was found.
    scheduleViewerRawUpgrade(id, url, screen_.selectionGeneration(), "queueLargePreview",
                             ShootingViewerIntent::fitDisplay);
    prefetch_.pumpFitPrefetch();
    return;
  }

  // The session, correction and develop settings are captured by value here, so the read uses the
  // edits as they were when the load was queued. applyLargePreview compares the edit revision
  // again before showing the result.
  const std::int64_t gen = screen_.selectionGeneration();
  const auto session = facts_.sessionForLoads();
  const std::int64_t workspace = model_.workspaceGeneration();
  const std::optional<std::filesystem::path> root = model_.libraryRoot();
  const auto correction = model_.renderedCorrection(id, url.filename().string(), session);
  const auto develop = facts_.developSettings(id);
  // Each load queued here is counted once and taken off once: in the early exit below or at the
  // top of deliverLargePreview. A new way out of the job must do the same, or the count stays too
  // high.
  screen_.shown.usbPreviewPending_.set(*screen_.shown.usbPreviewPending_ + 1);
  model_.refreshQueueCounts();
  weakAsync(previewQueue_, screen_.lifetimeOf(this), [=](ShootingViewerLoad& self) {
    // Spares the file read when the library or the photo changed while the job waited. The check
    // is repeated on delivery, since either can also change during the read.
    if (self.model_.workspaceGeneration() != workspace ||
        self.screen_.shown.largePreviewTokenLocked() != id) {
      weakAsync(DispatchQueue::main(), self.screen_.lifetimeOf(&self), [](ShootingViewerLoad& load) {
        PublishedWrite::setIfChanged(load.screen_.shown.usbPreviewPending_,
                                     std::max(0, *load.screen_.shown.usbPreviewPending_ - 1));
        load.model_.refreshQueueCounts();
      });
      return;
    }
    const auto kind = root ? KelmoraLibraryVolume::cachedKind(*root) : KelmoraLibraryVolumeKind::unknown;
    auto loaded = self.reader_.loadLargePreview(url, id, session, kind, bypassCache, correction, develop);
    // The lambda is mutable so that the loaded picture can be moved on; in a const capture
    // std::move would fall back to a copy.
    weakAsync(DispatchQueue::main(), self.screen_.lifetimeOf(&self),
              [=, loaded = std::move(loaded)](ShootingViewerLoad& load) mutable {
                load.deliverLargePreview(id, url, gen, workspace, std::move(loaded));
              });
  });
}

// Ends a still load on the main queue. The pending count goes down first, even for a result that
// is then dropped as out of date.
void ShootingViewerLoad::deliverLargePreview(const std::string& id, const std::filesystem::path& url,
                                             std::int64_t generation, std::int64_t workspace,
                                             std::optional<LoadedLargePreview> loaded) {
  PublishedWrite::setIfChanged(screen_.shown.usbPreviewPending_,
                               std::max(0, *screen_.shown.usbPreviewPending_ - 1));
  // The token alone cannot tell two loads of the same photo apart, so the selection generation has
  // to match as well.
  if (model_.workspaceGeneration() == workspace && screen_.shown.largePreviewTokenLocked() == id &&
      screen_.selectionGeneration() == generation) {
    if (!loaded || !loaded->image) {
      // A failed read still lets a queued depth load go ahead; on success applyLargePreview pumps
      // it.
      screen_.shown.setViewerPreviewTier(ShootingPreviewTier::failed);
      model_.log("SHOOT preview failed id=" + id);
      edits_.pumpDepthLoadIfQueued();
    } else {
      // Remembered before it is applied, because applyLargePreview takes the picture from the
      // prefetch cache and returns without showing anything when it finds no entry there.
      prefetch_.rememberLargePreview(id, ShootingViewerPreviewReader::displayFromLoaded(*loaded),
                                     loaded->width, loaded->height, loaded->bytes, loaded->orientation,
                                     loaded->identity);
      applyLargePreview(id, url);
    }
  }
  model_.refreshQueueCounts();
}

// Finds an interim picture for a RAW photo while its develop is on the way. The developed
// thumbnail is tried first, then the persistent one, and with neither the method ends quietly,
// since the develop is scheduled separately.
void ShootingViewerLoad::loadSelectionJPEG(const std::string& photoID, const std::filesystem::path& url,
                                           const std::optional<std::string>& developedKey,
                                           std::int64_t generation, std::int64_t ticket) {
  // Checked before any file is touched: quick steps through the filmstrip leave outdated jobs in
  // the queue, and these should cost nothing.
  if (screen_.shown.viewerRawTicketBox_.value() != ticket || screen_.selectionGeneration() != generation)
    return;
  // The developed thumbnail shows the photo's edits; the persistent one is its as-shot look.
  ImageBitmapRef image;
  // Names the as-shot look. immediateViewerBitmap accepts an entry under this key whatever the
  // photo's settings are, but one under a render key only while the settings still give that key.
  std::string key = "portable";
  if (developedKey) {
    image = ShootingDevelopedThumbnailCache::load(url, photoID, *developedKey);
    if (image) key = *developedKey;
  }
  // probedThumbnail already shrinks the thumbnail file's own pixels, upright, and keeps no source cache:
  // a second attempt from the file's image would decode the same pixels the same way.
  if (const auto file = ShootingThumbnailStore::persistentFile(url, photoID); !image && file) {
    image =
        ShootingImageFileProbes::probedThumbnail(*file, int(selectionJPEGMaxPixel), true, false).thumbnail;
  }
  if (!image) return;
  weakAsync(DispatchQueue::main(), screen_.lifetimeOf(this), [=](ShootingViewerLoad& self) {
    // Checked again on the main queue, as the selection or the ticket may have moved while the
    // thumbnail was decoded.
    if (self.model_.selectedPhotoID() != photoID || self.screen_.selectionGeneration() != generation ||
        self.screen_.shown.viewerRawTicketBox_.value() != ticket) {
      return;
    }
    // The develop may have finished before this thumbnail; a smaller interim must not cover it.
    if (self.screen_.shown.largePreviewIsFinal_ && self.screen_.shown.largePreviewTokenLocked() == photoID)
      return;
    auto display = ShootingDisplayGeometry::displayImage(image, nullptr, std::nullopt);
    self.rememberViewerJPEG(photoID, key, display);
    self.screen_.shown.publishLargePreview(display);
    self.screen_.shown.largePreviewIsFinal_ = false;
  });
}

// Keeps the last few interim pictures, dropping the one remembered longest ago. An id remembered
// again moves to the back: with a limit of 2, remembering A, B, A, C drops B and keeps A and C.
// The order list and the map must hold the same ids, or the eviction would miss entries.
void ShootingViewerLoad::rememberViewerJPEG(const std::string& id, const std::string& key,
                                            const ShootingDisplayImage& image) {
  std::erase(viewerJPEGOrder_, id);
  viewerJPEGOrder_.push_back(id);
  viewerJPEGRAM_[id] = ViewerJPEGEntry{key, image};
  while (viewerJPEGOrder_.size() > viewerJPEGLimit) {
    viewerJPEGRAM_.erase(viewerJPEGOrder_.front());
    viewerJPEGOrder_.erase(viewerJPEGOrder_.begin());
  }
}

// Shows the still that was last remembered for the photo, provided it is still selected. The edit
// revision stored with the picture is weighed against the current token, and the answer is one of
// three: reject it as stale, show it, or show it as final.
void ShootingViewerLoad::applyLargePreview(const std::string& id, const std::filesystem::path& url) {
  const auto entry = prefetch_.previewCache().find(id);
  if (entry == prefetch_.previewCache().end() || model_.selectedPhotoID() != id) return;
  const std::string token = facts_.currentViewerEditToken(id);
  // True while an edit is being tried out, when the picture's revision may differ from the current
  // token for good reason.
  const bool interactive = edits_.shootingPreviewApplies(id) || edits_.whiteBalanceDraft();
  const auto decision =
      ShootingViewerWhiteBalanceLivePreview::publish(entry->second.large.editRevision, token, interactive);
  if (decision == ShootingViewerWhiteBalanceLivePreview::Publish::rejectStale) {
    // The cache entry is dropped here, so the iterator found above must not be used past this
    // block. The pictures are collected in release and handed to releaseLater instead of being
    // freed on the spot.
    std::vector<ShootingDisplayImage> release;
    prefetch_.dropPreviewCacheEntry(id, release);
    ShootingDisplayGeometry::releaseLater(std::move(release));
    screen_.shown.largePreviewIsFinal_ = false;
    // Both flags are true, so neither a cached read nor the warm fit can bring the stale picture
    // straight back.
    if (ShootingViewerWhiteBalanceLivePreview::shouldRequeueAfterStalePublish(
            screen_.shown.viewerWork_.state == ShootingViewerWork::Case::developing))
      queueLargePreview(id, url, true, true);
    return;
  }
  // A copy, not a reference: the calls below reach the prefetch code, which may change the cache
  // while the entry is still needed.
  const PreviewCacheEntry shown = entry->second;
  if (shown.bytes >= 1) {
    // Fills in the file size only where the filmstrip has none yet; a known size is left as it is.
    if (const auto* it = facts_.item(id); it && it->byteCount <= 0) {
      model_.updateFilmstripItem(id,
                                 [bytes = shown.bytes](ShootingFilmstripItem& e) { e.byteCount = bytes; });
    }
  }
  screen_.shown.publishLargePreview(shown.large);
  screen_.shown.largePreviewIsFinal_ =
      decision == ShootingViewerWhiteBalanceLivePreview::Publish::showAsFinal;
  screen_.shown.setViewerPreviewTier(ShootingPreviewTier::largePreviewReady);
  thumbnails_.stageOpenViewerFilmstripThumb(id);
  // A RAW develop stores its own fit in publishWorkingFitPreview. A RAW file that arrives here
  // shows its embedded preview, which must not be kept as the photo's developed fit.
  if (!isRawPath(url)) {
    const auto fit = shown.large.screenProxy ? shown.large.screenProxy : shown.large.sourceImage;
    const auto edge = longEdge(fit);
    if (edge >= 1 && edge <= screenMaxEdge) {
      // The size stored beside the fit is that of the source, not of the reduced picture, so a
      // later warm display still knows the photo's real dimensions.
      const auto size = ShootingDisplayGeometry::sourcePixelSize(shown.large);
      const auto window = prefetch_.fitWindow(id);
      ShootingFitDisplayCache::store(fit, id, token, std::llround(size.width), std::llround(size.height),
                                     std::set<std::string>(window.begin(), window.end()));
      armInteractiveFitDevelopBase(id, url, fit);
    }
  }
  if (model_.selectedPhotoID() == id) edits_.clearShootingPreviewCommitShowsBusy();
  screen_.shown.inspectedURL_.set(url);
  model_.log("SHOOT preview ready id=" + id);
  edits_.pumpDepthLoadIfQueued();
  edits_.scheduleDepthRenderIfAvailable();
  prefetch_.pumpPreviewPrefetch();
  prefetch_.pumpFitPrefetch();
}

// Publishes a develop, fresh or from the cache: it is reduced to screen size, kept for later
// visits and then shown. The keeping happens even if the photo is no longer selected; the showing
// does not.
void ShootingViewerLoad::publishWorkingFitPreview(const std::string& photoID,
                                                  const std::filesystem::path& url,
                                                  const ImageBitmapRef& image, std::int64_t metaWidth,
                                                  std::int64_t metaHeight, std::int64_t bytes,
                                                  int orientation, std::int64_t ticket, bool final) {
  const std::int64_t current = screen_.shown.viewerRawTicketBox_.value();
  // A picture with an outdated ticket is let through only when the viewer's work is already ready;
  // otherwise the load counts as abandoned and nothing is stored.
  if (ticket == current) {
    screen_.shown.viewerWork_ = ShootingViewerWork::make(ShootingViewerWork::Case::ready, ticket);
  } else if (screen_.shown.viewerWork_.state != ShootingViewerWork::Case::ready) {
    noteViewerLoadAbandoned(photoID, ticket, "publishWorkingFitPreview");
    return;
  }
  const auto proxy = screenProxyFor(image);
  const std::string token = facts_.currentViewerEditToken(photoID);
  // At least 1, so that a size that could not be read does not give the display a zero or negative
  // dimension.
  const std::int64_t width = std::max<std::int64_t>(metaWidth, 1);
  const std::int64_t height = std::max<std::int64_t>(metaHeight, 1);
  auto window = prefetch_.fitWindow(photoID);
  // The photos in the fit window, and this one even if the window leaves it out, are passed as the
  // entries to protect when the cache makes room.
  std::set<std::string> protect(window.begin(), window.end());
  protect.insert(photoID);
  ShootingFitDisplayCache::store(proxy, photoID, token, width, height, protect);
  armInteractiveFitDevelopBase(photoID, url, proxy);
  auto display = ShootingDisplayGeometry::proxyOnlyDisplayImage(
      proxy, ShootingDisplaySize{double(width), double(height)});
  // Stamps the picture with the edits it shows. applyLargePreview and viewerFullFrameCGImage
  // compare this stamp with the current edit token.
  display.editRevision = token;
  prefetch_.rememberLargePreview(photoID, display, width, height, bytes, orientation,
                                 reader_.fileIdentity(photoID, url.string()));
  screen_.shown.viewerNativeInFlightKey_.reset();
  screen_.shown.rawPreviewNotice_.set(std::nullopt);
  if (model_.selectedPhotoID() != photoID) return;
  screen_.shown.publishLargePreview(display);
  // A final develop of the current load leaves nothing better on its way: a late interim picture must
  // not replace it, and the inspection may take it as the native picture when it is that large.
  screen_.shown.largePreviewIsFinal_ = final && ticket == current;
  screen_.shown.loadingOriginalResolution_.set(false);
  screen_.shown.setViewerPreviewTier(ShootingPreviewTier::largePreviewReady);
  thumbnails_.stageOpenViewerFilmstripThumb(photoID);
  edits_.clearShootingPreviewCommitShowsBusy();
  screen_.shown.inspectedURL_.set(url);
  prefetch_.pumpPreviewPrefetch();
  prefetch_.pumpFitPrefetch();
}

// Looks for an interim picture already in memory: the bitmap cache, then the filmstrip item, then
// the remembered selection JPEGs. Filmstrip placeholders are passed over. An empty answer sends
// queueLargePreview to the thumbnail files.
std::optional<ShootingDisplayImage> ShootingViewerLoad::immediateViewerBitmap(
    const std::string& id, const std::filesystem::path& url) {
  if (auto cached = thumbnails_.bitmapCache(id); cached && !cached->filmstripPlaceholder) return cached;
  if (const auto* it = facts_.item(id);
      it && it->thumbReady && !it->thumb.filmstripPlaceholder && it->thumb.bitmap) {
    return it->thumb;
  }
  // A developed selection JPEG stays valid while the photo's settings give its render key.
  if (const auto jpeg = viewerJPEGRAM_.find(id); jpeg != viewerJPEGRAM_.end()) {
    if (jpeg->second.key == "portable" || jpeg->second.key == thumbnails_.developedThumbnailKey(id, url))
      return jpeg->second.image;
  }
  return std::nullopt;
}

// Keeps the fitted picture that live edits start from. The first base taken for a photo stays
// until another photo takes its place or forgetDevelopPreviewBase clears it, so later renders of
// the same photo do not replace it.
void ShootingViewerLoad::armInteractiveFitDevelopBase(const std::string& photoID,
                                                      const std::filesystem::path& url,
                                                      const ImageBitmapRef& fitImage) {
  if (screen_.shown.developPreviewBase_ && screen_.shown.developPreviewBase_->first == photoID) return;
  // A RAW file would be looked up in the RAW develop cache first; nothing is ever developed into it yet.
  (void)url;
  std::optional<ShootingDevelopSettings> stored;
  // With no session under review there are no stored settings, and the photo counts as unedited.
  if (auto reviewing = model_.reviewingLiveSessionID())
    stored = model_.storedDevelopSettings(*reviewing, photoID);
  const auto settings = stored.value_or(ShootingDevelopSettings::identity());
  const auto edge = longEdge(fitImage);
  // Only a picture without edits will do as a base: one with the stored edits already in it would
  // have them applied twice. Pictures larger than the screen limit are refused too.
  if (settings.isIdentity() && fitImage && edge >= 1 && edge <= screenMaxEdge) {
    screen_.shown.developPreviewBase_ = std::make_pair(photoID, fitImage);
  }
}

// Falls back to the embedded preview after the decoder refused the file. The mark is set first,
// because queueLargePreview is called again at the end and must now take the still path; it is
// also set when the selection has moved on, which spares a later visit the failed develop.
void ShootingViewerLoad::showEmbeddedPreviewOnly(const std::string& photoID,
                                                 const std::filesystem::path& url) {
  facts_.markUndevelopable(url);
  model_.log("RAW DEVELOP unreadable id=" + photoID + " embedded preview shown");
  if (model_.selectedPhotoID() != photoID) return;
  // The still path does not touch the work state, so a develop left standing here would look as if
  // it were still running.
  screen_.shown.viewerWork_ = ShootingViewerWork::idle();
  screen_.shown.rawPreviewNotice_.set(L::text("shooting.raw.embeddedPreviewOnly"));
  queueLargePreview(photoID, url, false, true);
}

// Marks the develop as begun; a second call for the same ticket changes nothing.
void ShootingViewerLoad::beginNativeViewerWork(const std::string& photoID, std::int64_t ticket) {
  if (screen_.shown.viewerWork_.state == ShootingViewerWork::Case::developing &&
      screen_.shown.viewerWork_.ticket == ticket)
    return;
  screen_.shown.viewerWork_ = ShootingViewerWork::make(ShootingViewerWork::Case::developing, ticket);
  // During a live edit the picture on screen keeps its ready tier, so the viewer does not turn
  // busy at each step of the edit. With no picture up, the developing tier is shown in any case.
  const bool liveEdit =
      edits_.whiteBalanceDraft() || edits_.shootingPreviewActive() || facts_.hasDevelopDraft(photoID);
  screen_.shown.setViewerPreviewTier(liveEdit && screen_.shown.largePreview_->has_value()
                                         ? ShootingPreviewTier::largePreviewReady
                                         : ShootingPreviewTier::developingNativeRaw);
}

// Reports a develop that cannot be had, telling a missing original from a file that failed.
void ShootingViewerLoad::failNativeViewer(const std::string& photoID, const std::filesystem::path& url,
                                          std::int64_t ticket) {
  std::error_code error;
  // The overload with an error code does not throw. A query that fails, for instance on a disk
  // that has gone away, gives false and is reported as a missing original.
  const bool exists = std::filesystem::exists(url, error);
  // Only the develop in progress under the current ticket may put up an error; a late failure of
  // an older one goes to noteViewerLoadAbandoned.
  if (!(screen_.shown.viewerWork_.state == ShootingViewerWork::Case::developing &&
        screen_.shown.viewerWork_.ticket == ticket && screen_.shown.viewerRawTicketBox_.value() == ticket)) {
    noteViewerLoadAbandoned(photoID, ticket, "failNativeViewer");
    return;
  }
  screen_.shown.viewerWork_ = ShootingViewerWork::make(
      exists ? ShootingViewerWork::Case::failed : ShootingViewerWork::Case::missingOriginal, ticket);
  screen_.shown.viewerNativeInFlightKey_.reset();
  screen_.shown.setViewerPreviewTier(ShootingPreviewTier::failed);
  edits_.clearShootingPreviewCommitShowsBusy();
  screen_.shown.loadingOriginalResolution_.set(false);
  screen_.shown.rawPreviewNotice_.set(
      L::text(exists ? "shooting.wb.rawFailed" : "shooting.storage.originalMissing"));
}

// Counts the RAW jobs waiting and running. A job goes from (1, 0) when submitted to (0, 1) when it
// starts and (0, 0) when it ends. It is called from both the submitting side and the render
// thread, hence the lock.
std::pair<int, int> ShootingViewerLoad::noteViewerRaw(int queuedDelta, int runningDelta) {
  std::pair<int, int> counts;
  {
    const std::lock_guard lock(viewerRawActivity_);
    viewerRawQueued_ = std::max(0, viewerRawQueued_ + queuedDelta);
    viewerRawRunning_ = std::max(0, viewerRawRunning_ + runningDelta);
    counts = {viewerRawQueued_, viewerRawRunning_};
  }
  // Asked for after the lock is released. The clearing runs later on the main queue and reads the
  // counts anew, as another job may have been queued by then.
  if (counts.first < 1 && counts.second < 1) clearStickyIdleBusyFlagsIfNeeded();
  return counts;
}

// Takes down busy marks that no job is left to take down. It does nothing while an inspection is
// in flight or a RAW job is counted, and it writes only the values that are actually set.
void ShootingViewerLoad::clearStickyIdleBusyFlagsIfNeeded() {
  weakAsync(DispatchQueue::main(), screen_.lifetimeOf(this), [](ShootingViewerLoad& self) {
    int running, queued;
    {
      const std::lock_guard lock(self.viewerRawActivity_);
      running = self.viewerRawRunning_;
      queued = self.viewerRawQueued_;
    }
    const bool commitBusy = self.edits_.shootingPreviewCommitShowsBusy();
    if (self.screen_.inspection.inspectionInFlightKey() || running != 0 || queued != 0) return;
    if (!*self.screen_.shown.loadingOriginalResolution_ && !commitBusy &&
        !busyTier(*self.screen_.shown.viewerPreviewTier_))
      return;
    if (*self.screen_.shown.loadingOriginalResolution_)
      self.screen_.shown.loadingOriginalResolution_.set(false);
    if (commitBusy) self.edits_.clearShootingPreviewCommitShowsBusy();
    if (busyTier(*self.screen_.shown.viewerPreviewTier_)) {
      // The tier falls back to what is really on screen: ready with a large preview, thumbnail
      // only without one.
      self.screen_.shown.setViewerPreviewTier(self.screen_.shown.largePreview_->has_value()
                                                  ? ShootingPreviewTier::largePreviewReady
                                                  : ShootingPreviewTier::thumbnailOnly);
    }
  });
}

// Only looks in the develop cache and never starts a develop. The key covers the request and the
// file's identity, so a picture developed with other settings is not found.
ImageBitmapRef ShootingViewerLoad::cachedDevelopedFullFrame(const std::string& photoID,
                                                            const std::filesystem::path& url) {
  const auto request = facts_.rawViewerRequest(url, photoID, ShootingViewerIntent::fitDisplay);
  if (!request) return nullptr;
  return ShootingRawDevelopment::cachedImage(request->cacheKey(reader_.fileIdentity(photoID, url.string())));
}

// Gets a RAW photo developed for the given intent. A kept fit is published at once; otherwise the
// job goes to the render thread and its result is checked on the main queue before it is used.
void ShootingViewerLoad::scheduleViewerRawUpgrade(const std::string& photoID,
                                                  const std::filesystem::path& url, std::int64_t,
                                                  const std::string&, ShootingViewerIntent intent) {
  // While a draft edit is open no native develop is started; the picture on screen stays and the
  // loading mark is taken down.
  if (facts_.hasDevelopDraft(photoID) && intent == ShootingViewerIntent::inspectionNative) {
    screen_.shown.loadingOriginalResolution_.set(false);
    if (screen_.shown.largePreview_->has_value())
      screen_.shown.setViewerPreviewTier(ShootingPreviewTier::largePreviewReady);
    return;
  }
  const bool missing = !thumbnails_.photoFileExists(photoID, url.string());
  if (missing) {
    failNativeViewer(photoID, url, screen_.shown.viewerRawTicketBox_.value());
    return;
  }
  const auto request = facts_.rawViewerRequest(url, photoID, intent);
  if (!request) return;
  const std::int64_t ticket = screen_.shown.viewerRawTicketBox_.value();
  const std::string identity = reader_.fileIdentity(photoID, url.string());
  // Kept for the delivery, which builds the request again and compares the keys: a difference
  // means the edits changed during the develop.
  const std::string key = request->cacheKey(identity);
  // A fitted develop kept in the cache is published in this turn: through the render thread it would
  // wait behind any develop still running there while the interim picture, or nothing, is shown.
  if (const auto kept = request->nativeResolution ? nullptr : ShootingRawDevelopment::cachedImage(key)) {
    if (screen_.shown.largePreviewTokenLocked() != photoID) {
      noteViewerLoadAbandoned(photoID, ticket, "cachedDevelop");
      return;
    }
    const auto meta = ShootingImageFileProbes::imageMeta(url);
    auto [width, height] = orientedSize(meta.width, meta.height, meta.orientation);
    // When the probe gives no usable size, the developed picture's own is taken: a probed 0 by 0
    // with a 2400 by 1600 develop gives 2400 by 1600.
    if (width < 2 || height < 2) std::tie(width, height) = std::pair{kept->width(), kept->height()};
    // A develop of a draft is shown but not marked final, since the draft can still change.
    publishWorkingFitPreview(photoID, url, kept, width, height, meta.bytes, 1, ticket, !request->draft);
    return;
  }
  const std::int64_t generation = screen_.selectionGeneration();
  const std::int64_t revision = edits_.whiteBalanceRevision();
  const bool usable = screen_.shown.largePreview_->has_value();
  const auto priority = intent == ShootingViewerIntent::inspectionNative
                            ? ShootingRawDevelopPriority::interactiveNative
                            : ShootingRawDevelopPriority::interactiveFit;
  const std::weak_ptr<ShootingViewerLoad> weak = screen_.lifetimeOf(this);
  // The counts let the last job to end clear busy flags that a dropped or superseded job left set.
  noteViewerRaw(1, 0);
  fitRenderThread().submit([=] {
    // Read on the render thread, before the develop, during it as it sees fit, and after it. A
    // loader that is gone counts as cancelled too.
    const auto cancelled = [weak, ticket] {
      const auto self = weak.lock();
      return !self || self->screen_.shown.viewerRawTicketBox_.value() != ticket;
    };
    const auto note = [weak](int queued, int running) {
      if (const auto self = weak.lock()) self->noteViewerRaw(queued, running);
    };
    // A job overtaken while it waited ends without developing, but it still has to leave the
    // queued count.
    if (cancelled()) {
      note(-1, 0);
      return;
    }
    note(-1, 1);
    const auto image = ShootingRawDevelopment::image(url, *request, identity, priority, photoID, generation,
                                                     revision, usable, cancelled);
    note(0, -1);
    // A file gone meanwhile (a disk unplugged, the file deleted) is missing, not one the decoder refuses:
    // that mark would keep it on its embedded preview once it is back.
    std::error_code error;
    const bool gone = !image && !cancelled() && !std::filesystem::exists(url, error);
    // A cancelled develop also gives no image and says nothing about the file, so the decoder is
    // asked only when the job is still wanted and the file is there.
    const bool undevelopable =
        !image && !gone && !cancelled() && !ShootingRawDevelopment::isDevelopable(url, identity);
    // Probed here so that the file access stays off the main queue.
    const auto meta = ShootingImageFileProbes::imageMeta(url);
    weakAsync(DispatchQueue::main(), weak, [=](ShootingViewerLoad& self) {
      // The edits may have moved on while it developed (an edit undone, another white balance, another
      // photo): such a picture is not the photo's look now and must be neither shown nor kept under
      // the current edit. The load is given up, which may develop the current recipe once more.
      const auto now = self.facts_.rawViewerRequest(url, photoID, intent);
      if (self.screen_.selectionGeneration() != generation ||
          self.edits_.whiteBalanceRevision() != revision || !now || now->cacheKey(identity) != key ||
          self.screen_.shown.largePreviewTokenLocked() != photoID ||
          self.screen_.shown.viewerRawTicketBox_.value() != ticket) {
        self.noteViewerLoadAbandoned(photoID, ticket, "rawUpgrade");
        return;
      }
      if (image) {
        auto [width, height] = orientedSize(meta.width, meta.height, meta.orientation);
        if (width < 2 || height < 2) std::tie(width, height) = std::pair{image->width(), image->height()};
        self.publishWorkingFitPreview(photoID, url, image, width, height, meta.bytes, 1, ticket,
                                      !request->draft);
      } else if (undevelopable) {
        self.showEmbeddedPreviewOnly(photoID, url);
      } else if (gone) {
        self.failNativeViewer(photoID, url, ticket);
      } else {
        // No picture, yet the file is there and can be developed: the load is given up, which may
        // bring one more attempt.
        self.noteViewerLoadAbandoned(photoID, ticket, "rawUpgrade");
      }
    });
  });
}

// Settles the viewer after a load that brought no picture, so that it is not left busy. It keeps a
// final picture, tries once more, or shows what there is.
void ShootingViewerLoad::noteViewerLoadAbandoned(const std::string& photoID, std::int64_t ticket,
                                                 const std::string&) {
  const std::int64_t current = screen_.shown.viewerRawTicketBox_.value();
  if (screen_.shown.viewerWork_.state == ShootingViewerWork::Case::developing &&
      screen_.shown.viewerWork_.ticket == ticket) {
    // With the box at 5, a load of ticket 4 was superseded; a load of ticket 5 itself was
    // cancelled.
    screen_.shown.viewerWork_ = ShootingViewerWork::make(
        ticket != current ? ShootingViewerWork::Case::superseded : ShootingViewerWork::Case::cancelled,
        ticket);
  }
  if (screen_.shown.largePreview_->has_value()) screen_.shown.loadingOriginalResolution_.set(false);
  // Past this point the shown tier changes, which only the current load of the selected photo may
  // do.
  if (screen_.shown.largePreviewTokenLocked() != photoID || model_.selectedPhotoID() != photoID ||
      ticket != current)
    return;
  if (screen_.shown.largePreviewIsFinal_) {
    screen_.shown.setViewerPreviewTier(ShootingPreviewTier::largePreviewReady);
    if (screen_.shown.viewerWork_.state == ShootingViewerWork::Case::developing ||
        screen_.shown.viewerWork_.state == ShootingViewerWork::Case::idle) {
      screen_.shown.viewerWork_ = ShootingViewerWork::make(ShootingViewerWork::Case::ready, ticket);
    }
    return;
  }
  // One recovery per ticket: the first insert succeeds and schedules a develop, and if that is
  // abandoned too, the second insert fails and the loop ends. The insert comes first, so the
  // ticket is spent even when the other conditions refuse the retry.
  if (screen_.shown.viewerLoadRecoveryTickets_.insert(ticket).second &&
      screen_.shown.inspectedURL_->has_value() && isRawPath(**screen_.shown.inspectedURL_) &&
      !facts_.hasDevelopDraft(photoID)) {
    scheduleViewerRawUpgrade(photoID, **screen_.shown.inspectedURL_, screen_.selectionGeneration(),
                             "recovery", ShootingViewerIntent::fitDisplay);
    return;
  }
  // No retry left: an interim picture on screen is accepted as ready, and only an empty viewer
  // shows the failure.
  screen_.shown.setViewerPreviewTier(screen_.shown.largePreview_->has_value()
                                         ? ShootingPreviewTier::largePreviewReady
                                         : ShootingPreviewTier::failed);
}

// Removes the photo from the map and the order list together, so the eviction in
// rememberViewerJPEG keeps counting right.
void ShootingViewerLoad::forgetViewerJPEG(const std::string& photoID) {
  viewerJPEGRAM_.erase(photoID);
  std::erase(viewerJPEGOrder_, photoID);
}

void ShootingViewerLoad::forgetViewerJPEGs() {
  viewerJPEGRAM_.clear();
  viewerJPEGOrder_.clear();
}

// Gives the shown picture to a caller that wants to use it as the photo's full frame, or null when
// it does not qualify. It must belong to this photo and, by its edit revision, still match the
// given edit token.
ImageBitmapRef ShootingViewerLoad::viewerFullFrameCGImage(const std::string& photoID,
                                                          const std::string& editToken) const {
  if (screen_.shown.largePreviewToken_ != photoID || !screen_.shown.largePreview_->has_value())
    return nullptr;
  const auto& shown = **screen_.shown.largePreview_;
  const auto proxy = shown.screenProxy;
  const auto source = shown.sourceImage;
  // The proxy is preferred from 512 pixels up. A 300 pixel proxy beside a 4000 pixel source gives
  // the source; when both are below 512 the next check returns null.
  const auto chosen = longEdge(proxy) >= 512 ? proxy : source;
  if (std::max(longEdge(proxy), longEdge(source)) < 512 || shown.cropBakedRevision ||
      shown.filmstripPlaceholder ||
      !ShootingViewerDisplayedBitmapPolicy::mayRestoreAsFinal(shown.editRevision, editToken)) {
    return nullptr;
  }
  return chosen;
}

// The picture as it is shown, preferring the source image to the bitmap. Unlike
// viewerFullFrameCGImage it checks neither photo, size nor edits.
ImageBitmapRef ShootingViewerLoad::previewCGImage() const {
  if (!screen_.shown.largePreview_->has_value()) return nullptr;
  const auto& shown = **screen_.shown.largePreview_;
  return shown.sourceImage ? shown.sourceImage : shown.bitmap;
}

// ---- What the others change of the shown preview ----

void ShootingViewerLoad::setLargePreview(std::optional<ShootingDisplayImage> image) {
  // Changes the picture alone; the final mark, the tier and the token stay as they are, so the
  // caller has to set those that no longer fit.
  screen_.shown.largePreview_.set(std::move(image));
}

// A true value makes loadSelectionJPEG drop its late thumbnail and lets noteViewerLoadAbandoned
// settle without a retry.
void ShootingViewerLoad::setLargePreviewIsFinal(bool isFinal) {
  screen_.shown.largePreviewIsFinal_ = isFinal;
}

void ShootingViewerLoad::setViewerPreviewTier(ShootingPreviewTier tier) {
  screen_.shown.setViewerPreviewTier(tier);
}

void ShootingViewerLoad::setLoadingOriginalResolution(bool loading) {
  screen_.shown.loadingOriginalResolution_.set(loading);
}

void ShootingViewerLoad::setInspectedURL(std::optional<std::filesystem::path> url) {
  // This is also the file noteViewerLoadAbandoned develops again when it retries, and with no
  // value here there is no retry.
  screen_.shown.inspectedURL_.set(std::move(url));
}

void ShootingViewerLoad::setRawPreviewNotice(std::optional<std::string> notice) {
  screen_.shown.rawPreviewNotice_.set(std::move(notice));
}

void ShootingViewerLoad::forgetViewerNativeInFlightKey() {
  screen_.shown.viewerNativeInFlightKey_.reset();
}

void ShootingViewerLoad::forgetLargePreviewToken() {
  // Loads under way compare the token with their photo's id on delivery; once the id is gone from
  // it, their results are dropped.
  screen_.shown.setLargePreviewToken({});
}

void ShootingViewerLoad::forgetDevelopPreviewBase() {
  // Needed before armInteractiveFitDevelopBase will take a new base for the same photo.
  screen_.shown.developPreviewBase_.reset();
}

// Clearing the spent tickets as well gives a ticket that has had its retry another one.
void ShootingViewerLoad::endViewerWork() {
  screen_.shown.viewerWork_ = ShootingViewerWork::idle();
  screen_.shown.viewerLoadRecoveryTickets_.clear();
}

void ShootingViewerLoad::afterFitDevelops(std::function<void()> done) {
  // The callback runs on the fit render thread, not on the main queue, and holds up the fit
  // develops behind it until it returns.
  fitRenderThread().submit(std::move(done));
}

// Cancels RAW develops under way without starting another: they see a ticket that is no longer
// theirs, and their results are treated as abandoned.
void ShootingViewerLoad::invalidateRawTicket() {
  screen_.shown.viewerRawTicketBox_.increment();
}

}  // namespace kelmora
