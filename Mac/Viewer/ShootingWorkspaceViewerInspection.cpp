// Native detail: the viewer's RAW work state, zoom demand, the inspection bitmap, and compare panes.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <utility>

#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Develop/ShootingRawDevelopmentCache.hpp"
#include "Mac/Develop/ShootingRawRenderThread.hpp"
#include "Mac/Develop/ShootingViewerInteractiveDemand.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/ImagePipeline/ShootingImageFileProbes.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceLedger.hpp"
#include "Mac/ImagePipeline/ShootingUptime.hpp"
#include "Mac/Library/KelmoraLibraryVolume.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerCorrection.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerRules.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"
#include "Shared/Develop/ShootingRawViewerPolicies.hpp"
#include "Shared/Develop/ShootingWhiteBalanceResolution.hpp"
#include "Shared/Text/UnicodeText.hpp"
#include "Shared/Viewer/ShootingViewerPresentationPolicy.hpp"

namespace kelmora {

using namespace ShootingWorkspaceViewerRules;

namespace {

// These tiers stand for work still under way. clearStickyIdleBusyFlagsIfNeeded replaces one of
// them when nothing runs any more, and leaves the other tiers as they are.
bool busyTier(ShootingPreviewTier tier) {
  return tier == ShootingPreviewTier::loadingLargePreview ||
         tier == ShootingPreviewTier::developingNativeRaw || tier == ShootingPreviewTier::loadingInspection;
}

// The viewer's RAW renders block in the scheduler, so they run on threads of their own: one for the
// fitted picture, one for the native inspection, so a zoom never waits behind a fit render's queue.
ShootingRawRenderThread& fitRenderThread() {
  // A function-local static is built on the first call and then shared by the viewers of the
  // process, so their fit renders queue on the same thread.
  static ShootingRawRenderThread thread("kelmora.rawFit");
  return thread;
}

ShootingRawRenderThread& nativeRenderThread() {
  static ShootingRawRenderThread thread("kelmora.rawNative");
  return thread;
}

// Compare panes render apart from the single viewer, so a pane never queues behind its fit renders.
ShootingRawRenderThread& compareRenderThread() {
  static ShootingRawRenderThread thread("kelmora.rawCompare");
  return thread;
}

// Two probes that differ only in the third argument: the second runs when the first gives no
// thumbnail, so the result is null only when both fail. It reads no viewer state, which lets it
// run on the inspection queue.
ImageBitmapRef decodeInspection(const std::filesystem::path& url, bool bypassCache) {
  const int maxPixel = int(ShootingPreviewPolicy::inspectionMaxPixel);
  auto probe = ShootingImageFileProbes::probedThumbnail(url, maxPixel, true, bypassCache);
  if (probe.thumbnail) return probe.thumbnail;
  return ShootingImageFileProbes::probedThumbnail(url, maxPixel, false, bypassCache).thumbnail;
}

}  // namespace

// Turns a photo's current edits into a render recipe. The cache lookups, in-flight checks and
// staleness test here compare keys built from these requests, so an edit that changes the picture
// has to reach the request. Callers must handle nullopt: it means a still, or a RAW file recorded
// as refused.
std::optional<ShootingRawRenderRequest> ShootingWorkspaceViewer::rawViewerRequest(
    const std::filesystem::path& url, const std::string& photoID, ShootingViewerIntent intent) {
  // A file the decoder cannot read keeps its embedded preview: no request, so it takes the stills' road.
  if (!isRawPath(url) || rawUndevelopable_.contains(url.string())) return std::nullopt;
  const bool whiteBalance = whiteBalanceDraft();
  // Size, draft quality and native resolution depend on the intent and on whether an edit is being
  // dragged, so the same photo can give different recipes during and after an edit.
  const auto resolution = ShootingViewerFitDevelopPolicy::resolution(
      intent,
      ShootingViewerWhiteBalanceLivePreview::isInteractiveDraft(shootingPreviewActive(), whiteBalance),
      whiteBalance, hasDevelopDraft(photoID));
  // Normalised before the identity test, so settings that amount to no change leave the develop
  // part of the request empty.
  const auto develop = developSettings(photoID).normalized();
  // Only the file name goes into the request. The file itself enters the cache key later, through
  // the fileIdentity that callers pass to cacheKey.
  return ShootingRawRenderRequest::make(url.filename().string(), rawWhiteBalance(photoID),
                                        resolution.maxPixel, resolution.draft, resolution.nativeResolution,
                                        develop.isIdentity() ? std::nullopt : std::optional(develop));
}

std::optional<ShootingRawRenderRequest> ShootingWorkspaceViewer::rawCompareRequest(
    const std::filesystem::path& url, const std::string& photoID) {
  // The fit intent is the one cachedDevelopedFullFrame looks up, so a compare pane and the fitted
  // viewer ask for the same recipe while the edits are the same.
  return rawViewerRequest(url, photoID, ShootingViewerIntent::fitDisplay);
}

// Ends a RAW develop that the decoder refuses. Recording the path comes first: from then on
// rawViewerRequest returns nullopt for it, so the preview queued below is not preceded by another
// develop attempt.
void ShootingWorkspaceViewer::showEmbeddedPreviewOnly(const std::string& photoID,
                                                      const std::filesystem::path& url) {
  rawUndevelopable_.insert(url.string());
  log("RAW DEVELOP unreadable id=" + photoID + " embedded preview shown");
  // The refusal belongs to the file and is kept whatever is selected. The notice and the reload
  // belong to the screen, so they stop here once the user has moved to another photo.
  if (selected() != photoID) return;
  viewerWork_ = ShootingViewerWork::idle();
  rawPreviewNotice.set(L::text("shooting.raw.embeddedPreviewOnly"));
  queueLargePreview(photoID, url, false, true);
}

void ShootingWorkspaceViewer::beginNativeViewerWork(const std::string& photoID, std::int64_t ticket) {
  // A second call for the ticket already being developed changes nothing, so a tier set since the
  // first call is not pushed back to developing.
  if (viewerWork_.state == ShootingViewerWork::Case::developing && viewerWork_.ticket == ticket) return;
  viewerWork_ = ShootingViewerWork::make(ShootingViewerWork::Case::developing, ticket);
  // During a live edit with a picture on screen the tier stays ready. Each change of a slider
  // would otherwise put the viewer back into its developing state.
  const bool liveEdit = whiteBalanceDraft() || shootingPreviewActive() || hasDevelopDraft(photoID);
  setViewerPreviewTier(liveEdit && largePreview->has_value() ? ShootingPreviewTier::largePreviewReady
                                                             : ShootingPreviewTier::developingNativeRaw);
}

// Shows the failure only for the ticket that is both being developed and the latest one issued.
// For example, if ticket 7 fails after ticket 8 was issued, it goes to noteViewerLoadAbandoned and
// the newer load keeps the screen.
void ShootingWorkspaceViewer::failNativeViewer(const std::string& photoID, const std::filesystem::path& url,
                                               std::int64_t ticket) {
  // With an error_code, exists reports trouble by returning false instead of throwing, so a path
  // that cannot be queried is shown as a missing original.
  std::error_code error;
  const bool exists = std::filesystem::exists(url, error);
  if (!(viewerWork_.state == ShootingViewerWork::Case::developing && viewerWork_.ticket == ticket &&
        viewerRawTicketBox_.value() == ticket)) {
    noteViewerLoadAbandoned(photoID, ticket, "failNativeViewer");
    return;
  }
  viewerWork_ = ShootingViewerWork::make(
      exists ? ShootingViewerWork::Case::failed : ShootingViewerWork::Case::missingOriginal, ticket);
  // Without this reset, a later inspection request with the same key could be taken for a join to
  // a render that has already ended.
  viewerNativeInFlightKey_.reset();
  setViewerPreviewTier(ShootingPreviewTier::failed);
  edits_->clearShootingPreviewCommitShowsBusy();
  loadingOriginalResolution.set(false);
  rawPreviewNotice.set(L::text(exists ? "shooting.wb.rawFailed" : "shooting.storage.originalMissing"));
}

// Counts the RAW jobs of scheduleViewerRawUpgrade, from the main queue and the render thread. A
// job passes (1, 0) when queued, (-1, 1) when it starts and (0, -1) when it ends, or (-1, 0) when
// it is dropped before starting.
std::pair<int, int> ShootingWorkspaceViewer::noteViewerRaw(int queuedDelta, int runningDelta) {
  std::pair<int, int> counts;
  {
    // Both deltas are applied under one lock. Splitting the step from queued to running in two
    // could show 0 and 0 for a moment and set off the idle cleanup while a job is starting.
    const std::lock_guard lock(viewerRawActivity_);
    viewerRawQueued_ = std::max(0, viewerRawQueued_ + queuedDelta);
    viewerRawRunning_ = std::max(0, viewerRawRunning_ + runningDelta);
    counts = {viewerRawQueued_, viewerRawRunning_};
  }
  // Runs after the lock is released, because the cleanup takes the same mutex when it reads the
  // counts.
  if (counts.first < 1 && counts.second < 1) clearStickyIdleBusyFlagsIfNeeded();
  return counts;
}

// Posts to the main queue, where the viewer's flags are changed, and decides there from the state
// at that moment, not from the counts that led to the call.
void ShootingWorkspaceViewer::clearStickyIdleBusyFlagsIfNeeded() {
  weakAsync(DispatchQueue::main(), weak_from_this(), [](ShootingWorkspaceViewer& self) {
    int running, queued;
    {
      // The counts are read again because another job may have been queued between the call and
      // this block.
      const std::lock_guard lock(self.viewerRawActivity_);
      running = self.viewerRawRunning_;
      queued = self.viewerRawQueued_;
    }
    const bool commitBusy = self.edits_->shootingPreviewCommitShowsBusy();
    // Inspection renders are not in the two counts, so the in-flight key is tested as well.
    // Without it a running native develop would lose its busy state as soon as a fit render ended.
    if (self.inspectionInFlightKey_ || running != 0 || queued != 0) return;
    // With no flag stuck there is nothing to write, and the observed values are left untouched.
    if (!*self.loadingOriginalResolution && !commitBusy && !busyTier(*self.viewerPreviewTier)) return;
    if (*self.loadingOriginalResolution) self.loadingOriginalResolution.set(false);
    if (commitBusy) self.edits_->clearShootingPreviewCommitShowsBusy();
    if (busyTier(*self.viewerPreviewTier)) {
      self.setViewerPreviewTier(self.largePreview->has_value() ? ShootingPreviewTier::largePreviewReady
                                                               : ShootingPreviewTier::thumbnailOnly);
    }
  });
}

// Decides whether a zoom needs more pixels than the shown picture has, and asks
// ensureInspectionPreview for them if so. The forced form, used for 100%, skips the magnification
// and demand tests but still stops when the picture already has the original's size.
void ShootingWorkspaceViewer::ensureNativeDetailForZoomDemand(double magnification, double backingScale,
                                                              double documentLongEdgePoints,
                                                              bool forceHundredPercent) {
  // Ends the loading state when no native picture is needed, except while the flag is set and an
  // inspection render is in flight: that render clears it when it finishes.
  const auto noDetail = [this] {
    if (!(*loadingOriginalResolution && inspectionInFlightKey_)) loadingOriginalResolution.set(false);
  };
  // Written as a negated comparison so that NaN is turned away along with zero, negative and tiny
  // magnifications.
  if (!forceHundredPercent && !(magnification >= 0.001)) return;
  const auto selectedID = selected();
  if (!selectedID || !inspectedURL->has_value() || !isRawPath(**inspectedURL)) return;
  // The native picture of the current edit is already held, so only the loading flag has to be put
  // right.
  if (inspectionPreviewMatchesSelection()) {
    loadingOriginalResolution.set(false);
    return;
  }
  // The screen edge is the assumed size until a fitted picture exists. After that the long edge of
  // its screen proxy counts, or of its source image when there is no proxy.
  std::int64_t shown = screenMaxEdge;
  if (largePreview->has_value()) {
    const auto& image = **largePreview;
    if (const auto edge = longEdge(image.screenProxy ? image.screenProxy : image.sourceImage); edge > 0)
      shown = edge;
  }
  const auto meta = ShootingImageFileProbes::imageMeta(**inspectedURL);
  // The floor of 1 covers metadata without a size: 0 by 0 gives an original of 1, and any shown
  // edge of at least 1 then ends the request below.
  const std::int64_t original = std::max<std::int64_t>({meta.width, meta.height, 1});
  if (!forceHundredPercent) {
    // A document edge of 1 or less counts as unknown and is replaced by the shown edge, which
    // keeps zero out of the demand calculation.
    const double points =
        documentLongEdgePoints > 1 ? documentLongEdgePoints : (shown > 1 ? double(shown) : 1.0);
    if (!ShootingViewerNativeDemand::shouldRequestNative(static_cast<int>(shown), points, magnification,
                                                         backingScale, false)) {
      return noDetail();
    }
  }
  // A shown edge of 6000 against an original of 6000 has nothing to gain from a native develop,
  // even at a forced 100%.
  if (shown >= original) return noDetail();
  const auto request = rawViewerRequest(**inspectedURL, *selectedID, ShootingViewerIntent::inspectionNative);
  const std::string key = *selectedID;  // the photo ID stands in when no request can be built
  if (nativeZoomDemandActive_ && nativeZoomDemandRenderKey_ == key) {
    if (inspectionInFlightKey_) loadingOriginalResolution.set(true);
    return;
  }
  nativeZoomDemandActive_ = true;
  ShootingViewerInteractiveDemand::shared().setNativeActive(true);
  nativeZoomDemandRenderKey_ = key;
  loadingOriginalResolution.set(true);
  // The zoom trigger gives the develop interactive priority. The call may also clear the loading
  // flag set above, for example while an edit draft is open.
  ensureInspectionPreview(false, ShootingNativeRawTrigger::zoom);
}

void ShootingWorkspaceViewer::ensureNativeDetailForCurrentZoom(ShootingZoomKind kind, double backingScale) {
  switch (kind.kind) {
    case ShootingZoomKind::Case::hundred:
      // With the force flag set, the magnification and document size of 1 take no part in the
      // decision; they only fill the parameters.
      ensureNativeDetailForZoomDemand(1, backingScale, 1, true);
      break;
    case ShootingZoomKind::Case::none:
    case ShootingZoomKind::Case::fit:
      // Going back to fit does not stop a native render that is running, so its loading flag stays
      // until the render reports.
      if (*loadingOriginalResolution && !inspectionInFlightKey_) loadingOriginalResolution.set(false);
      break;
    case ShootingZoomKind::Case::scale: {
      // Uses the same order as the zoom demand: the proxy's long edge, then the source's, then the
      // screen edge.
      std::int64_t edge = screenMaxEdge;
      if (largePreview->has_value()) {
        const auto& image = **largePreview;
        if (auto e = longEdge(image.screenProxy ? image.screenProxy : image.sourceImage); e > 0) edge = e;
      }
      ensureNativeDetailForZoomDemand(1 / backingScale, backingScale, double(edge), false);
      break;
    }
  }
}

// A lookup only: it starts no develop. Null means a still, a refused RAW file, or a recipe the
// cache does not hold.
ImageBitmapRef ShootingWorkspaceViewer::cachedDevelopedFullFrame(const std::string& photoID,
                                                                 const std::filesystem::path& url) {
  const auto request = rawViewerRequest(url, photoID, ShootingViewerIntent::fitDisplay);
  if (!request) return nullptr;
  return ShootingRawDevelopment::cachedImage(request->cacheKey(fileIdentity(photoID, url.string())));
}

// Queues a RAW render and publishes it as the fitted preview. The generation and reason arguments
// are unnamed and unused; the ticket, generation and revision that go with the job are read here,
// at the moment it is queued.
void ShootingWorkspaceViewer::scheduleViewerRawUpgrade(const std::string& photoID,
                                                       const std::filesystem::path& url, std::int64_t,
                                                       const std::string&, ShootingViewerIntent intent) {
  // A native render would be out of date with the next change of an open develop draft, so the
  // viewer keeps the fitted picture and drops the loading state.
  if (hasDevelopDraft(photoID) && intent == ShootingViewerIntent::inspectionNative) {
    loadingOriginalResolution.set(false);
    if (largePreview->has_value()) setViewerPreviewTier(ShootingPreviewTier::largePreviewReady);
    return;
  }
  const bool missing = !thumbnails_->photoFileExists(photoID, url.string());
  if (missing) {
    failNativeViewer(photoID, url, viewerRawTicketBox_.value());
    return;
  }
  const auto request = rawViewerRequest(url, photoID, intent);
  if (!request) return;
  // The ticket ties the job to this load. Once the viewer's ticket moves on, the job's cancel test
  // turns true and its result counts as abandoned.
  const std::int64_t ticket = viewerRawTicketBox_.value();
  const std::string identity = fileIdentity(photoID, url.string());
  const std::int64_t generation = viewerSelectionGeneration_.load();
  const std::int64_t revision = whiteBalanceRevision();
  const bool usable = largePreview->has_value();
  const auto priority = intent == ShootingViewerIntent::inspectionNative
                            ? ShootingRawDevelopPriority::interactiveNative
                            : ShootingRawDevelopPriority::interactiveFit;
  // The job holds only a weak reference, so a queued render does not keep a closed viewer alive. A
  // viewer that has gone counts as cancelled.
  const std::weak_ptr<ShootingWorkspaceViewer> weak = weak_from_this();
  // The counts let the last job to end clear busy flags that a dropped or superseded job left set.
  noteViewerRaw(1, 0);
  fitRenderThread().submit([=] {
    const auto cancelled = [weak, ticket] {
      const auto self = weak.lock();
      return !self || self->viewerRawTicket() != ticket;
    };
    const auto note = [weak](int queued, int running) {
      if (const auto self = weak.lock()) self->noteViewerRaw(queued, running);
    };
    // A job overtaken while it waited gives back its queued count and ends without a develop.
    // Leaving the count in place would keep the idle cleanup from running.
    if (cancelled()) {
      note(-1, 0);
      return;
    }
    note(-1, 1);
    const auto image = ShootingRawDevelopment::image(url, *request, identity, priority, photoID, generation,
                                                     revision, usable, cancelled);
    // The running count is given back before the result is posted, whether or not there is an
    // image, so a failed develop does not hold the viewer in its busy state.
    note(0, -1);
    // The decoder is asked only after a failure that was not a cancellation. A render stopped
    // halfway also gives no image, and would otherwise be mistaken for a file the decoder refuses.
    const bool undevelopable =
        !image && !cancelled() && !ShootingRawDevelopment::isDevelopable(url, identity);
    // The metadata is read on the render thread, so the block on the main queue does not do it.
    const auto meta = ShootingImageFileProbes::imageMeta(url);
    weakAsync(DispatchQueue::main(), weak, [=](ShootingWorkspaceViewer& self) {
      if (image) {
        auto [width, height] = orientedSize(meta.width, meta.height, meta.orientation);
        // Metadata without a usable size, such as 0 by 0, gives way to the size of the rendered
        // bitmap.
        if (width < 2 || height < 2) std::tie(width, height) = std::pair{image->width(), image->height()};
        self.publishWorkingFitPreview(photoID, url, image, width, height, meta.bytes, 1, ticket);
      } else if (undevelopable) {
        self.showEmbeddedPreviewOnly(photoID, url);
      } else {
        self.noteViewerLoadAbandoned(photoID, ticket, "rawUpgrade");
      }
    });
  });
}

// Settles the viewer after a load that delivered nothing. It first closes the work state of that
// ticket, then, only if the ticket is still the latest and its photo still selected, keeps a final
// preview, retries once, or gives up with a ready or failed tier.
void ShootingWorkspaceViewer::noteViewerLoadAbandoned(const std::string& photoID, std::int64_t ticket,
                                                      const std::string&) {
  const std::int64_t current = viewerRawTicketBox_.value();
  if (viewerWork_.state == ShootingViewerWork::Case::developing && viewerWork_.ticket == ticket) {
    // If ticket 4 ends while the latest is 5, its work is superseded; if 4 is still the latest, it
    // was cancelled.
    viewerWork_ = ShootingViewerWork::make(
        ticket != current ? ShootingViewerWork::Case::superseded : ShootingViewerWork::Case::cancelled,
        ticket);
  }
  if (largePreview->has_value()) loadingOriginalResolution.set(false);
  // An older ticket, or one of a photo no longer shown, must not change the tier, which now
  // belongs to another load.
  if (largePreviewTokenLocked() != photoID || selected() != photoID || ticket != current) return;
  if (largePreviewIsFinal_) {
    setViewerPreviewTier(ShootingPreviewTier::largePreviewReady);
    if (viewerWork_.state == ShootingViewerWork::Case::developing ||
        viewerWork_.state == ShootingViewerWork::Case::idle) {
      viewerWork_ = ShootingViewerWork::make(ShootingViewerWork::Case::ready, ticket);
    }
    return;
  }
  // The insert succeeds once per ticket, so a ticket gets at most one recovery render. The
  // recovery runs under the same ticket, and if it fails too, the insert returns false and control
  // falls through to the final tier. Without this record a render that keeps failing would be
  // queued again without end.
  if (viewerLoadRecoveryTickets_.insert(ticket).second && inspectedURL->has_value() &&
      isRawPath(**inspectedURL) && !hasDevelopDraft(photoID)) {
    scheduleViewerRawUpgrade(photoID, **inspectedURL, viewerSelectionGeneration_.load(), "recovery",
                             ShootingViewerIntent::fitDisplay);
    return;
  }
  setViewerPreviewTier(largePreview->has_value() ? ShootingPreviewTier::largePreviewReady
                                                 : ShootingPreviewTier::failed);
}

// The one gate through which a native picture reaches the screen, whether it comes from the cache,
// from the large preview or from a render. It checks that the result still fits the selection and
// the edits, then publishes it with its identity and edit token and closes the in-flight state.
void ShootingWorkspaceViewer::adoptInspectionNative(const ImageBitmapRef& rendered,
                                                    const std::string& identity, std::int64_t generation,
                                                    std::int64_t revision, const std::string& key,
                                                    const std::filesystem::path& url, const std::string&) {
  // The recipe is built again from the edits as they are now. A render started under revision 4
  // that arrives under revision 5 is turned away, even though the photo is still selected.
  const auto request = rawViewerRequest(url, identity, ShootingViewerIntent::inspectionNative);
  const std::string expected =
      request ? request->cacheKey(fileIdentity(identity, url.string())) : std::string();
  if (!ShootingRawDelivery::accepts(generation, viewerSelectionGeneration_.load(), revision,
                                    whiteBalanceRevision(), key, expected) ||
      selected() != identity) {
    // Only a result of the photo still tracked can be overtaken; others are ignored by the reducer.
    if (rendered)
      noteNativeRaw(ShootingNativeRawDebugStatusReducer::Events::Superseded{}, identity, generation,
                    revision);
    // A refused result still ends its busy state, and whatever picture is on screen stays.
    clearInspectionBusyKeepingFitIfPossible("adoptStale");
    return;
  }
  // By now the result is known to be the wanted one, so an empty image is a real failure and earns
  // the notice. Cancelled renders are sorted out before they get here.
  if (!rendered) {
    rawPreviewNotice.set(L::text("shooting.wb.rawFailed"));
    log("RAW DEVELOP failed id=" + identity + " mode=inspection");
    clearInspectionBusyKeepingFitIfPossible("adoptEmpty");
    return;
  }
  rawPreviewNotice.set(std::nullopt);
  // The token is stored beside the picture so that inspectionPreviewMatchesSelection can tell
  // later whether the edits have changed since.
  const std::string token = currentViewerEditToken(identity);
  inspectionIdentity_ = identity;
  inspectionEditToken_ = token;
  ImageBitmapRef proxy = ShootingDisplayGeometry::screenProxyCGImage(*largePreview);
  if (!proxy) proxy = ShootingDisplayGeometry::screenProxyCGImage(*inspectionPreview);
  // The layout uses the original's oriented size when the file reports one, then the fitted
  // picture's size, and the rendered bitmap's own size only when neither is known.
  ShootingDisplaySize layout{double(rendered->width()), double(rendered->height())};
  const auto meta = ShootingImageFileProbes::imageMeta(url);
  if (meta.width >= 2 && meta.height >= 2) {
    const auto [w, h] = orientedSize(meta.width, meta.height, meta.orientation);
    layout = {double(w), double(h)};
  } else if (const auto shown = ShootingDisplayGeometry::sourcePixelSize(*largePreview);
             shown.width > 1 && shown.height > 1) {
    layout = shown;
  }
  auto display = ShootingDisplayGeometry::displayImage(rendered, proxy, layout);
  // The display carries the same token as inspectionEditToken_, so both give the same answer about
  // which edit the picture shows.
  display.editRevision = token;
  inspectionPreview.set(display);
  const double now = ShootingUptime::now();
  // The cost is counted as four bytes a pixel: 6000 by 4000 makes 96,000,000 bytes. Width is
  // widened to 64 bits before the multiplication, since a large frame can exceed what an int
  // holds.
  ShootingImageResourceLedger::shared().registerResource(
      ShootingImageResourceRecord::make(
          "native:" + identity, identity, ShootingImageResourceKind::nativeInspection,
          ShootingImageResourceRetention::pinned, rendered->width(), rendered->height(),
          std::int64_t(rendered->width()) * rendered->height() * 4, token,
          "ImageCaptureBackgroundShootingService", now, now, true, rendered->id()),
      true);
  loadingOriginalResolution.set(false);
  // Releasing the key lets the next inspection request start a render; left set, the same recipe
  // would be taken as still running.
  inspectionInFlightKey_.reset();
  nativeRawActiveTrigger_.reset();
  nativeRawDevelopStartedAt_.reset();
  setViewerPreviewTier(ShootingPreviewTier::largePreviewReady);
  noteNativeRaw(ShootingNativeRawDebugStatusReducer::Events::ViewerApplied{}, identity, generation, revision);
}

// Ends an inspection without a new picture. With a fitted preview the viewer returns to ready.
// Without one, only the loadingInspection tier turns to failed, so a fit develop still in progress
// keeps its own tier.
void ShootingWorkspaceViewer::clearInspectionBusyKeepingFitIfPossible(const std::string&) {
  loadingOriginalResolution.set(false);
  inspectionInFlightKey_.reset();
  nativeRawActiveTrigger_.reset();
  nativeRawDevelopStartedAt_.reset();
  if (largePreview->has_value()) {
    setViewerPreviewTier(ShootingPreviewTier::largePreviewReady);
  } else if (*viewerPreviewTier == ShootingPreviewTier::loadingInspection) {
    setViewerPreviewTier(ShootingPreviewTier::failed);
  }
}

void ShootingWorkspaceViewer::cancelNativeRawBackgroundPrepare(const std::string&) {
  nativeRawBackgroundWork_.cancel();
  // A new, empty item takes the cancelled one's place, so that a later cancel does not act on the
  // old work.
  nativeRawBackgroundWork_ = DispatchWorkItem();
}

// True when the final preview of this photo already has the detail of the original. Only long
// edges are compared, so a portrait and a landscape reading of the same frame give the same
// answer.
bool ShootingWorkspaceViewer::largePreviewIsNative(const std::string& photoID,
                                                   const std::filesystem::path& url) const {
  // A preview that is not final, or that belongs to another photo, says nothing about this one.
  if (!largePreviewIsFinal_ || largePreviewTokenLocked() != photoID || !largePreview->has_value())
    return false;
  const auto source = ShootingDisplayGeometry::sourceCGImage(*largePreview);
  if (!source || source->width() < 1 || source->height() < 1) return false;
  const auto meta = ShootingImageFileProbes::imageMeta(url);
  const auto [width, height] = orientedSize(meta.width, meta.height, meta.orientation);
  return isNativeResolution(longEdge(source), std::max(width, height));
}

// Both the photo and its edit token have to match. An edit made after the picture was published
// changes the token, and the picture no longer counts for the selection.
bool ShootingWorkspaceViewer::inspectionPreviewMatchesSelection() const {
  const auto selectedID = selected();
  if (!inspectionPreview->has_value() || inspectionIdentity_ != selectedID || !selectedID) return false;
  const std::string token = currentViewerEditToken(*selectedID);
  // Empty tokens are refused on either side; otherwise two unknown edits would compare as equal.
  return inspectionEditToken_ && !inspectionEditToken_->empty() && !token.empty() &&
         *inspectionEditToken_ == token;
}

// Publishes the decoded still. It leaves inspectionInFlightKey_ alone because only the RAW road
// sets that key.
void ShootingWorkspaceViewer::publishInspection(const std::string& id, ShootingDisplayImage image) {
  const std::string token = currentViewerEditToken(id);
  image.editRevision = token;
  inspectionIdentity_ = id;
  inspectionEditToken_ = token;
  inspectionPreview.set(std::move(image));
  loadingOriginalResolution.set(false);
  setViewerPreviewTier(ShootingPreviewTier::largePreviewReady);
}

void ShootingWorkspaceViewer::noteNativeRaw(const ShootingNativeRawDebugStatusReducer::Event& event,
                                            const std::string& photoID, std::int64_t generation,
                                            std::int64_t revision) {
  auto next = ShootingNativeRawDebugStatusReducer::reduce(
      *nativeRawStatus, event, ShootingNativeRawClock::now(), photoID, generation, revision);
  // An event that changes nothing does not write the observed status.
  if (next != *nativeRawStatus) nativeRawStatus.set(std::move(next));
}

// Starts the native RAW status afresh for a photo. If the status then says waiting, it arms a
// delayed decision about a background develop; a photo that is not RAW, or whose native picture is
// cached, is reported as such in the event.
void ShootingWorkspaceViewer::trackNativeRaw(const std::string& photoID, const std::filesystem::path& url) {
  const bool raw = isRawPath(url);
  bool cached = false;
  if (raw) {
    if (const auto request = rawViewerRequest(url, photoID, ShootingViewerIntent::inspectionNative)) {
      cached = ShootingRawDevelopment::cachedImage(request->cacheKey(fileIdentity(photoID, url.string()))) !=
               nullptr;
    }
  }
  nativeRawMetrics.set(std::nullopt);
  const std::int64_t generation = viewerSelectionGeneration_.load();
  const std::int64_t revision = whiteBalanceRevision();
  // The event itself carries the photo, generation and revision to track from now on, so the
  // arguments that normally name the sender stay empty.
  noteNativeRaw(ShootingNativeRawDebugStatusReducer::Events::SelectionChanged{photoID, generation, revision,
                                                                              raw, cached},
                "", 0, 0);
  // The timer of the previous photo is cancelled before the test below, so it goes even when the
  // new photo needs no timer of its own.
  cancelNativeRawBackgroundPrepare("selection");
  if (!std::holds_alternative<ShootingNativeRawDebugPhase::Waiting>(nativeRawStatus->phase)) return;
  // Without this decision a photo shown at fit would read "waiting" for as long as it is shown: nothing
  // else starts a native develop until the user zooms in.
  nativeRawBackgroundWork_ = DispatchWorkItem(
      bindWeak(weak_from_this(), [photoID, generation, revision](ShootingWorkspaceViewer& self) {
        self.decideNativeRawBackground(photoID, generation, revision);
      }));
  DispatchQueue::main().asyncAfter(ShootingNativeRawBackgroundPolicy::nativeRawBackgroundDelay,
                                   nativeRawBackgroundWork_);
}

// Runs when the delay is over. It puts the values stored at scheduling beside the current ones and
// lets the policy judge; the outcome is either an automatic develop or the end of the waiting
// state.
void ShootingWorkspaceViewer::decideNativeRawBackground(const std::string& photoID, std::int64_t generation,
                                                        std::int64_t revision) {
  const auto& status = *nativeRawStatus;
  ShootingNativeRawBackgroundPolicy::Facts facts;
  // The timer fires after exactly this delay, so the policy is given the delay itself and no clock
  // is read.
  facts.elapsed = ShootingNativeRawBackgroundPolicy::nativeRawBackgroundDelay;
  facts.selectedPhotoID = selected().value_or("");
  facts.scheduledPhotoID = photoID;
  facts.selectedGeneration = viewerSelectionGeneration_.load();
  facts.scheduledGeneration = generation;
  facts.selectedRevision = whiteBalanceRevision();
  facts.scheduledRevision = revision;
  facts.isRaw = inspectedURL->has_value() && isRawPath(**inspectedURL);
  facts.nativeAlreadyAvailable = inspectionPreviewMatchesSelection();
  // Any inspection render in flight counts here; the key is not compared with the recipe this
  // photo would need.
  facts.identicalFlightInProgress = inspectionInFlightKey_.has_value();
  if (status.photoID == photoID && ShootingNativeRawBackgroundPolicy::shouldStartBackground(facts)) {
    ensureInspectionPreview(false, ShootingNativeRawTrigger::automatic);
    return;
  }
  // Nothing is due any more; a zoom that asks for the native image starts its develop then.
  noteNativeRaw(ShootingNativeRawDebugStatusReducer::Events::WaitCancelled{}, photoID, generation, revision);
}

// Obtains the full-detail picture of the selected photo. After the early exits, a RAW file tries
// the large preview, a render already running, the cache and then a new render, from cheapest to
// dearest. Other files are decoded on the inspection queue and corrected there if needed.
void ShootingWorkspaceViewer::ensureInspectionPreview(bool bypassCache, ShootingNativeRawTrigger trigger) {
  const auto idOpt = selected();
  if (!idOpt || !inspectedURL->has_value()) return;
  const std::string id = *idOpt;
  const std::filesystem::path url = **inspectedURL;
  if (playbackOccupies(id)) return;
  if (!bypassCache && inspectionPreviewMatchesSelection()) {
    loadingOriginalResolution.set(false);
    return;
  }
  const std::int64_t gen = viewerSelectionGeneration_.load();
  LiveShootingStore* store = model_->store();
  // Without a store there is no stored correction, and the still is shown as decoded unless
  // develop settings apply.
  const auto rendered =
      store ? store->edits().renderedCorrection(id, url.filename().string(), sessionForLoads())
            : std::nullopt;
  const bool raw = isRawPath(url);
  // A rendered photo developed away from the identity is decoded corrected as well, so that zooming in
  // shows what the fitted preview shows.
  const auto develop = developSettings(id);
  const bool developed =
      !raw && !develop.normalized().isIdentity() &&
      ShootingWhiteBalanceSurfaces::surface(url.filename().string()) == ShootingWhiteBalanceSurface::rendered;
  if ((whiteBalanceDraft() || shootingPreviewActive() || hasDevelopDraft(id)) &&
      (raw || rendered || developed)) {
    // While an edit is open, a picture that depends on it would soon be outdated, so none is made.
    // A still that no correction touches goes on, because its pixels do not depend on the draft.
    loadingOriginalResolution.set(false);
    return;
  }
  // With nothing on screen the tier itself shows the loading. Once a fitted picture is there the
  // tier stays ready, and only the loading flag tells of RAW work behind it.
  if (!largePreview->has_value()) {
    if (viewerWork_.state != ShootingViewerWork::Case::developing) {
      setViewerPreviewTier(ShootingPreviewTier::loadingInspection);
    }
  } else {
    if (*viewerPreviewTier != ShootingPreviewTier::largePreviewReady &&
        viewerWork_.state != ShootingViewerWork::Case::developing) {
      setViewerPreviewTier(ShootingPreviewTier::largePreviewReady);
    }
    if (raw) loadingOriginalResolution.set(true);
  }
  if (raw) {
    const auto request = rawViewerRequest(url, id, ShootingViewerIntent::inspectionNative);
    // A refused RAW file has no native picture to wait for, so the busy state ends here.
    if (!request) {
      clearInspectionBusyKeepingFitIfPossible("noRequest");
      return;
    }
    const std::string identity = fileIdentity(id, url.string());
    const std::string key = request->cacheKey(identity);
    const std::int64_t rev = whiteBalanceRevision();
    namespace Events = ShootingNativeRawDebugStatusReducer::Events;
    if (!trimmingWhitespaceAndNewlines(key).empty()) {
      // A final large preview of the current edit that already shows the original's detail is the
      // native picture: no render is needed.
      const auto& shown = *largePreview;
      if (largePreviewIsNative(id, url) && shown->editRevision &&
          *shown->editRevision == currentViewerEditToken(id)) {
        // The preview's source goes through the same gate as a render, which publishes it and
        // clears the busy state without a develop.
        if (const auto source = ShootingDisplayGeometry::sourceCGImage(shown))
          adoptInspectionNative(source, id, gen, rev, key, url, "");
        return;
      }
      // A render of the same recipe already runs (the viewer's own or an earlier inspection): it is
      // joined and moved up to the zoom's priority instead of started twice.
      if (ShootingFullNativeDevelopDedupe::inspectionCIRAWSkipReason(key, viewerNativeInFlightKey_,
                                                                     inspectionInFlightKey_, false, false)) {
        loadingOriginalResolution.set(true);
        // Raising the priority matters when the running render was started in the background: the
        // user may now be waiting for it.
        ShootingRawDevelopment::raisePriority(key, ShootingRawDevelopPriority::interactiveNative,
                                              largePreview->has_value());
        noteNativeRaw(Events::FlightReuse{trigger}, id, gen, rev);
        return;
      }
    }
    if (!bypassCache) {
      // The cache is skipped when the caller bypasses it. The two shortcuts above, the native
      // preview and the shared render, still apply.
      if (const auto cached = ShootingRawDevelopment::cachedImage(key)) {
        noteNativeRaw(Events::CacheHit{}, id, gen, rev);
        adoptInspectionNative(cached, id, gen, rev, key, url, "");
        return;
      }
    }
    if (!ShootingViewerRenderFlightPolicy::shouldEnqueue(inspectionInFlightKey_, key)) return;
    // Set before the job is submitted, so a second request that comes while this one waits in the
    // queue finds the key.
    inspectionInFlightKey_ = key;
    // A new edit revision of the same photo is tracked afresh, so its develop is not taken for stale.
    const auto& status = *nativeRawStatus;
    if (status.photoID != id || status.generation != gen || status.revision != rev) {
      nativeRawMetrics.set(std::nullopt);
      noteNativeRaw(Events::SelectionChanged{id, gen, rev, true, false}, "", 0, 0);
    }
    noteNativeRaw(Events::DevelopStarted{trigger}, id, gen, rev);
    // A develop the user waits for runs above one started ahead of a zoom that may never come.
    const auto priority = trigger == ShootingNativeRawTrigger::zoom
                              ? ShootingRawDevelopPriority::interactiveNative
                              : ShootingRawDevelopPriority::speculativeNative;
    const bool usable = largePreview->has_value();
    const std::weak_ptr<ShootingWorkspaceViewer> weak = weak_from_this();
    nativeRenderThread().submit([=] {
      // Only a change of selection stops this render. A change of edits lets it run to its end,
      // and adoptInspectionNative then refuses the result because the revision or key no longer
      // fits.
      const auto cancelled = [weak, gen] {
        const auto self = weak.lock();
        return !self || self->viewerSelectionGeneration() != gen;
      };
      const auto started = ShootingNativeRawClock::now();
      std::optional<ShootingRawDevelopWorkMetrics> metrics;
      // The selection may have changed while the job sat in the queue, in which case no develop is
      // started.
      const auto image = cancelled() ? nullptr
                                     : ShootingRawDevelopment::image(url, *request, identity, priority, id,
                                                                     gen, rev, usable, cancelled, &metrics);
      // The time covers the whole call, including any wait inside it, and not the wait in the
      // thread's queue before it.
      const double seconds = std::chrono::duration<double>(ShootingNativeRawClock::now() - started).count();
      // Tested on the render thread, right after the call. Testing it later on the main queue
      // could turn a real failure into a cancellation if the selection changed in between.
      const bool gaveUp = !image && cancelled();
      weakAsync(DispatchQueue::main(), weak, [=](ShootingWorkspaceViewer& viewer) {
        // A picture that came from the cache is reported as a hit and not as ready, so the few
        // milliseconds of a lookup do not appear as a develop time.
        if (image && metrics && metrics->cacheHit) {
          viewer.noteNativeRaw(Events::CacheHit{}, id, gen, rev);
        } else if (image) {
          viewer.noteNativeRaw(Events::Ready{seconds}, id, gen, rev);
          if (metrics) viewer.nativeRawMetrics.set(metrics);
        } else if (gaveUp || (metrics && metrics->cancelReason)) {
          viewer.noteNativeRaw(Events::Cancelled{}, id, gen, rev);
          // A develop that was called off (a speculative one cleared away by an interactive request)
          // did not fail: the busy state ends without the failure notice, and a zoom asks again.
          if (!viewer.inspectionInFlightKey_ || *viewer.inspectionInFlightKey_ == key)
            viewer.clearInspectionBusyKeepingFitIfPossible("cancelled");
          // Leaving here keeps the empty image away from adoptInspectionNative, which would show
          // the failure notice for it.
          return;
        } else {
          viewer.noteNativeRaw(Events::Failed{}, id, gen, rev);
        }
        // A failed render comes this way too, with a null image: the gate shows the notice if the
        // photo is still current and ends the busy state either way.
        viewer.adoptInspectionNative(image, id, gen, rev, key, url, "");
      });
    });
    return;
  }
  // For stills the revision is needed only when a correction is applied; it tells whether that
  // correction is still the current one.
  const std::int64_t rev = whiteBalanceRevision();
  const bool corrects = rendered || developed;
  weakAsync(inspectionQueue_, weak_from_this(), [=](ShootingWorkspaceViewer& self) {
    // Playback may have taken over the photo while the block waited, and the decode would then be
    // wasted.
    if (self.playbackOccupies(id)) return;
    auto image = decodeInspection(url, bypassCache);
    if (image && corrects) {
      // The correction works on the inspection queue with copies taken on the main queue, so edits
      // made meanwhile do not reach it halfway.
      image = ShootingWorkspaceViewerCorrection::corrected(image, rendered,
                                                           developed ? std::optional(develop) : std::nullopt);
    }
    weakAsync(DispatchQueue::main(), self.weak_from_this(), [=](ShootingWorkspaceViewer& viewer) {
      // A decode that yields nothing ends the busy state, corrected or not, so the viewer never spins.
      const bool stale = viewer.viewerSelectionGeneration_.load() != gen || viewer.selected() != id ||
                         viewer.playbackOccupies(id) || (corrects && viewer.whiteBalanceRevision() != rev);
      if (!image || stale) {
        // A new revision makes only a corrected picture stale; an uncorrected decode looks the
        // same under any white balance.
        viewer.clearInspectionBusyKeepingFitIfPossible(image ? "stale" : "decodeFailed");
        return;
      }
      // No proxy and no layout size are given here, unlike on the RAW road, so the display is
      // built from the decoded bitmap alone.
      auto display = ShootingDisplayGeometry::displayImage(image, nullptr, std::nullopt);
      viewer.publishInspection(id, std::move(display));
    });
  });
}

// ---- Compare ----

void ShootingWorkspaceViewer::setCompareRetainPhotoIDs(const std::set<std::string>& ids) {
  // Empty IDs are dropped before the comparison, so a set that differs only by an empty ID counts
  // as no change.
  std::set<std::string> kept;
  for (const auto& id : ids) {
    if (!id.empty()) kept.insert(id);
  }
  if (kept == compareRetainPhotoIDs_) return;
  compareRetainPhotoIDs_ = kept;
  // Without its ticket a photo's late results find no match in the table and are dropped, so a
  // pane that was closed receives nothing.
  std::erase_if(compareDisplayTickets_, [&](const auto& entry) { return !kept.contains(entry.first); });
  std::erase_if(compareRawTickets_, [&](const auto& entry) {
    if (kept.contains(entry.first)) return false;
    // The render thread shares ownership of this atomic, so it can still read the value after the
    // table entry is gone.
    entry.second->store(-1);  // its render stops at the next band
    return true;
  });
  // An empty set means that comparing has ended. The native pictures taken out of the preview
  // cache are handed over for a later release.
  if (kept.empty()) ShootingDisplayGeometry::releaseLater(demotePreviewCacheNatives(selected()));
}

// Returns the remembered preview if it fits the photo's current edits. An entry that carries no
// revision is accepted as well; one with a different token is treated as absent.
std::optional<std::pair<ShootingDisplayImage, std::string>> ShootingWorkspaceViewer::compareCachedDisplay(
    const std::string& photoID) {
  const auto entry = previewCache_.find(photoID);
  if (entry == previewCache_.end()) return std::nullopt;
  const std::string token = viewerEditToken(photoID);
  if (entry->second.large.editRevision && *entry->second.large.editRevision != token) return std::nullopt;
  return std::make_pair(entry->second.large, token);
}

std::optional<ShootingDisplayImage> ShootingWorkspaceViewer::comparePlaceholderDisplay(
    const std::string& photoID) {
  const auto* it = item(photoID);
  if (!it) return std::nullopt;
  return immediateViewerBitmap(photoID, it->path);
}

// Fills one compare pane. A cached picture is delivered alone. Otherwise a placeholder may come
// first, and a developed picture or an empty result follows under the same ticket, so the
// completion must expect more than one call.
void ShootingWorkspaceViewer::requestCompareDisplay(const std::string& photoID, const std::string& path,
                                                    std::int64_t ticket, CompareCompletion completion) {
  // The newest ticket replaces the older one at once, which makes results still under way for this
  // photo undeliverable.
  compareDisplayTickets_[photoID] = ticket;
  // A render still running for this photo reads the new number, finds that it is not its own, and
  // gives up. This happens even if the cache answers the request below.
  if (const auto raw = compareRawTickets_.find(photoID); raw != compareRawTickets_.end())
    raw->second->store(ticket);
  const std::filesystem::path url = path;
  const std::string token = viewerEditToken(photoID);
  auto deliver = [this, ticket, photoID, completion](std::optional<ShootingDisplayImage> image,
                                                     std::string revision, ShootingCompareDisplayTier tier) {
    // Delivery goes through the main queue even for a cached picture, so the completion does not
    // run inside the request itself.
    weakAsync(DispatchQueue::main(), weak_from_this(),
              [=, image = std::move(image), revision = std::move(revision)](ShootingWorkspaceViewer& self) {
                const auto current = self.compareDisplayTickets_.find(photoID);
                // If ticket 3 was queued and ticket 4 has been requested since, the block of
                // ticket 3 ends here.
                if (current == self.compareDisplayTickets_.end() || current->second != ticket) return;
                if (completion) completion(ticket, photoID, image, revision, tier);
              });
  };
  if (auto cached = compareCachedDisplay(photoID)) {
    deliver(cached->first, cached->second, ShootingCompareDisplayTier::developed);
    return;
  }
  if (auto placeholder = comparePlaceholderDisplay(photoID)) {
    // There is no return after the placeholder: it bridges the wait while the real picture is
    // made.
    deliver(placeholder, token, ShootingCompareDisplayTier::placeholder);
  }
  const std::int64_t workspace = workspaceGeneration();
  if (!isRawPath(url)) {
    requestCompareStill(photoID, url, ticket, workspace, std::move(completion));
    return;
  }
  // A RAW photo with nothing to develop (the decoder refused it) ends the pane's load at once: the pane
  // keeps its placeholder, and is never handed the camera's preview as a developed picture.
  if (auto request = rawCompareRequest(url, photoID)) {
    requestCompareRaw(photoID, url, *request, ticket, workspace, std::move(completion));
    return;
  }
  // An empty result is still an answer: it tells the pane that nothing more will come for this
  // ticket.
  weakAsync(DispatchQueue::main(), weak_from_this(), [=](ShootingWorkspaceViewer&) {
    if (completion) completion(ticket, photoID, std::nullopt, token, ShootingCompareDisplayTier::placeholder);
  });
}

// Loads a still for a pane on the preview queue and remembers it in the preview cache, where the
// next compareCachedDisplay can find it.
void ShootingWorkspaceViewer::requestCompareStill(const std::string& photoID,
                                                  const std::filesystem::path& url, std::int64_t ticket,
                                                  std::int64_t workspace, CompareCompletion completion) {
  // The session, root, correction and settings are read before the hop, because the block runs on
  // another queue and works from these copies.
  const auto session = sessionForLoads();
  LiveShootingStore* store = model_->store();
  const std::optional<std::filesystem::path> root = store ? std::optional(store->root()) : std::nullopt;
  const auto correction =
      store ? store->edits().renderedCorrection(photoID, url.filename().string(), session) : std::nullopt;
  const auto develop = developSettings(photoID);
  weakAsync(previewQueue_, weak_from_this(), [=](ShootingWorkspaceViewer& self) {
    // Only the workspace is tested here. The ticket table belongs to the main queue, so the ticket
    // is checked after the load, back on that queue.
    if (self.workspaceGeneration() != workspace) return;
    const auto kind = root ? KelmoraLibraryVolume::cachedKind(*root) : KelmoraLibraryVolumeKind::unknown;
    auto loaded = self.loadLargePreview(url, photoID, session, kind, false, correction, develop);
    weakAsync(
        DispatchQueue::main(), self.weak_from_this(),
        [=, loaded = std::move(loaded)](ShootingWorkspaceViewer& viewer) {
          if (!viewer.compareTicketCurrent(photoID, ticket, workspace)) return;
          const std::string revision = viewer.viewerEditToken(photoID);
          if (!loaded || !loaded->image) {
            if (completion)
              completion(ticket, photoID, std::nullopt, revision, ShootingCompareDisplayTier::placeholder);
            return;
          }
          viewer.rememberLargePreview(photoID, displayFromLoaded(*loaded), loaded->width, loaded->height,
                                      loaded->bytes, loaded->orientation, loaded->identity);
          // The entry is looked up again after it was stored, and the pane gets what the cache
          // holds. If the cache has no entry, the completion is not called.
          const auto remembered = viewer.previewCache_.find(photoID);
          if (completion && remembered != viewer.previewCache_.end()) {
            completion(ticket, photoID, remembered->second.large, revision,
                       ShootingCompareDisplayTier::developed);
          }
        });
  });
}

// Develops a RAW photo for a pane on the compare thread. It has its own cancel test, built on the
// pane's ticket and the workspace, so a new selection in the single viewer does not stop it.
void ShootingWorkspaceViewer::requestCompareRaw(const std::string& photoID, const std::filesystem::path& url,
                                                const ShootingRawRenderRequest& request, std::int64_t ticket,
                                                std::int64_t workspace, CompareCompletion completion) {
  const std::string identity = fileIdentity(photoID, url.string());
  // The ticket table is the main queue's: the render thread reads a copy of the pane's latest ticket.
  auto latest = std::make_shared<std::atomic<std::int64_t>>(ticket);
  // Replaces the atomic of an earlier request. That older one already holds the new ticket from
  // requestCompareDisplay, so the render that reads it stops although the table no longer points
  // to it.
  compareRawTickets_[photoID] = latest;
  const std::weak_ptr<ShootingWorkspaceViewer> weak = weak_from_this();
  compareRenderThread().submit([=] {
    // Three things stop the render: the viewer is gone, the pane has a newer ticket or was
    // dropped, or the workspace has changed.
    const auto cancelled = [weak, latest, ticket, workspace] {
      const auto self = weak.lock();
      return !self || latest->load() != ticket || self->workspaceGeneration() != workspace;
    };
    if (cancelled()) return;
    // The ticket stands in the generation's place and the revision is 0, since a pane is followed
    // by its ticket and not by the viewer's selection.
    const auto image =
        ShootingRawDevelopment::image(url, request, identity, ShootingRawDevelopPriority::interactiveFit,
                                      photoID.empty() ? identity : photoID, ticket, 0, true, cancelled);
    // As in the fitted road, a cancelled render must not mark its file as refused, or the photo
    // would lose its develop for later requests.
    const bool undevelopable =
        !image && !cancelled() && !ShootingRawDevelopment::isDevelopable(url, identity);
    // The reduced copy is made here on the render thread, so the main queue only has to put the
    // finished pieces together.
    const auto proxy =
        image ? ShootingRawDevelopment::makeScreenProxyCGImageUninstrumented(image, screenMaxEdge) : nullptr;
    const auto meta = ShootingImageFileProbes::imageMeta(url);
    weakAsync(DispatchQueue::main(), weak, [=](ShootingWorkspaceViewer& self) {
      if (!self.compareTicketCurrent(photoID, ticket, workspace)) return;
      // Later requests for the file skip the develop the decoder refuses.
      if (undevelopable) self.rawUndevelopable_.insert(url.string());
      const std::string revision = self.viewerEditToken(photoID);
      if (!image) {
        if (completion)
          completion(ticket, photoID, std::nullopt, revision, ShootingCompareDisplayTier::placeholder);
        return;
      }
      auto [width, height] = orientedSize(meta.width, meta.height, meta.orientation);
      // Metadata without a size still gives at least 1 by 1, so the remembered entry does not hold
      // a zero width or height.
      width = std::max<std::int64_t>(width, 1);
      height = std::max<std::int64_t>(height, 1);
      // If no proxy could be made, the full picture serves as its own proxy and the pane still has
      // something to draw.
      auto display = ShootingDisplayGeometry::displayImage(image, proxy ? proxy : image, std::nullopt);
      display.editRevision = revision;
      self.rememberLargePreview(photoID, display, width, height, meta.bytes, meta.orientation, identity);
      if (completion) completion(ticket, photoID, display, revision, ShootingCompareDisplayTier::developed);
    });
  });
}

// Decides on the main queue whether a finished pane load still counts: the photo is still
// compared, no newer request has replaced the ticket, and the workspace is the one the load began
// in.
bool ShootingWorkspaceViewer::compareTicketCurrent(const std::string& photoID, std::int64_t ticket,
                                                   std::int64_t workspace) const {
  const auto current = compareDisplayTickets_.find(photoID);
  return current != compareDisplayTickets_.end() && current->second == ticket &&
         workspaceGeneration() == workspace;
}

}  // namespace kelmora
