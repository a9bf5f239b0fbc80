/*
 * Gets the selected photo's full-detail picture and puts it on screen. A zoom or the delayed
 * background decision leads into ensureInspectionPreview, which sends a RAW photo to the native
 * develop steps and a still to a decode on the inspection queue. Results come back on the main
 * queue through adoptInspectionNative or publishInspection, which store the bitmap with the photo
 * ID and edit token that inspectionPreviewMatchesSelection later compares. The selection
 * generation, the white-balance revision and the render key are captured when RAW work starts and
 * checked again on delivery, so every path that starts work must capture them first. The in-flight
 * key marks a running RAW develop and has to be cleared on each way out, or the loading state
 * would stay on.
 */
#include "Mac/Viewer/ShootingViewerInspection.hpp"

#include <algorithm>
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
#include "Mac/Viewer/ShootingViewerEditsHost.hpp"
#include "Mac/Viewer/ShootingViewerLoad.hpp"
#include "Mac/Viewer/ShootingViewerModelHost.hpp"
#include "Mac/Viewer/ShootingViewerPhotoFacts.hpp"
#include "Mac/Viewer/ShootingViewerPreviewReader.hpp"
#include "Mac/Viewer/ShootingViewerScreen.hpp"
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

// The inspection's RAW renders block in the scheduler, so they run on a thread of their own, apart
// from the viewer's fit renders, so a zoom never waits behind a fit render's queue.
ShootingRawRenderThread& nativeRenderThread() {
  // Built on first use and shared by all inspections in the process.
  static ShootingRawRenderThread thread("kelmora.rawNative");
  return thread;
}

// Two attempts at the same size limit that differ in the third argument of the probe. Null comes
// back when both yield nothing, and the delivery step of decodeInspectionStill then ends the busy
// state.
ImageBitmapRef decodeInspection(const std::filesystem::path& url, bool bypassCache) {
  const int maxPixel = int(ShootingPreviewPolicy::inspectionMaxPixel);
  auto probe = ShootingImageFileProbes::probedThumbnail(url, maxPixel, true, bypassCache);
  if (probe.thumbnail) return probe.thumbnail;
  return ShootingImageFileProbes::probedThumbnail(url, maxPixel, false, bypassCache).thumbnail;
}

}  // namespace

ShootingViewerInspection::ShootingViewerInspection(ShootingViewerScreen& screen,
                                                   ShootingViewerPhotoFacts& facts,
                                                   ShootingViewerPreviewReader& reader,
                                                   ShootingViewerLoad& load, ShootingViewerModelHost& model,
                                                   ShootingViewerEditsHost& edits,
                                                   DispatchQueue inspectionQueue)
    : screen_(screen),
      facts_(facts),
      reader_(reader),
      load_(load),
      model_(model),
      edits_(edits),
      inspectionQueue_(std::move(inspectionQueue)) {}

ShootingViewerInspection::~ShootingViewerInspection() {
  // A background decision may still be waiting for its delay; it has nothing left to decide once
  // the inspection goes.
  nativeRawBackgroundWork_.cancel();
}

void ShootingViewerInspection::endZoomDemand() {
  // The flag and the key go together: ensureNativeDetailForZoomDemand ignores a request while the
  // flag is on and the key is unchanged, so after this the same recipe can be asked for again.
  screen_.inspection.nativeZoomDemandActive_ = false;
  ShootingViewerInteractiveDemand::shared().setNativeActive(false);
  nativeZoomDemandRenderKey_.clear();
}

// trackNativeRaw stamps the status and the delayed decision with the selection generation current
// at this moment, so the selection has to be advanced before this is called.
void ShootingViewerInspection::resetForSelection(const std::string& photoID,
                                                 const std::filesystem::path& url) {
  screen_.inspection.inspectionInFlightKey_.reset();
  load_.forgetViewerNativeInFlightKey();
  load_.setLoadingOriginalResolution(false);
  load_.setRawPreviewNotice(std::nullopt);
  nativeRawActiveTrigger_.reset();
  nativeRawDevelopStartedAt_.reset();
  trackNativeRaw(photoID, url);
}

void ShootingViewerInspection::ensureNativeDetailForZoomDemand(double magnification, double backingScale,
                                                               double documentLongEdgePoints,
                                                               bool forceHundredPercent) {
  // Ends the loading state when no more detail is needed, but leaves it on while a develop is
  // still in flight, since that develop's delivery will end it.
  const auto noDetail = [this] {
    if (!(*screen_.shown.loadingOriginalResolution() && screen_.inspection.inspectionInFlightKey_))
      load_.setLoadingOriginalResolution(false);
  };
  // Written as a negated comparison so that NaN is turned away together with zero, negative and
  // tiny magnifications. A forced request skips the test.
  if (!forceHundredPercent && !(magnification >= 0.001)) return;
  const auto selectedID = model_.selectedPhotoID();
  if (!selectedID || !screen_.shown.inspectedURL()->has_value() || !isRawPath(**screen_.shown.inspectedURL()))
    return;
  if (inspectionPreviewMatchesSelection()) {
    load_.setLoadingOriginalResolution(false);
    return;
  }
  // The long edge of what is on screen now: the screen proxy when there is one, otherwise the
  // source bitmap, and screenMaxEdge when there is no preview or its edge reads 0.
  std::int64_t shown = screenMaxEdge;
  if (screen_.shown.largePreview()->has_value()) {
    const auto& image = **screen_.shown.largePreview();
    if (const auto edge = longEdge(image.screenProxy ? image.screenProxy : image.sourceImage); edge > 0)
      shown = edge;
  }
  const auto meta = ShootingImageFileProbes::imageMeta(**screen_.shown.inspectedURL());
  // The floor of 1 covers a file whose size cannot be read: 0 by 0 gives 1, which any positive
  // shown edge reaches, so the check further down requests nothing for it.
  const std::int64_t original = std::max<std::int64_t>({meta.width, meta.height, 1});
  if (!forceHundredPercent) {
    // A document edge of 1 or less counts as unknown and the shown pixel edge stands in for it, so
    // the rule does not work with a zero size.
    const double points =
        documentLongEdgePoints > 1 ? documentLongEdgePoints : (shown > 1 ? double(shown) : 1.0);
    if (!ShootingViewerNativeDemand::shouldRequestNative(static_cast<int>(shown), points, magnification,
                                                         backingScale, false)) {
      return noDetail();
    }
  }
  // Applies to forced requests too. With 2048 shown of 6000 the request goes on; with 6000 shown
  // of 6000 there is nothing to gain. As the proxy's edge is counted first, a native preview with
  // a smaller proxy also goes on, and ensureNativeInspection then adopts it without a render.
  if (shown >= original) return noDetail();
  const auto& url = **screen_.shown.inspectedURL();
  const auto request = facts_.rawViewerRequest(url, *selectedID, ShootingViewerIntent::inspectionNative);
  // The demand stands for a recipe: a new white balance or develop makes it a new one, which the next
  // zoom asks for. The photo ID stands in when no request can be built.
  const std::string key =
      request ? request->cacheKey(reader_.fileIdentity(*selectedID, url.string())) : *selectedID;
  // Zooming calls this repeatedly. For a recipe already demanded, the loading state is restored if
  // its develop is still running, and nothing new is started.
  if (screen_.inspection.nativeZoomDemandActive_ && nativeZoomDemandRenderKey_ == key) {
    if (screen_.inspection.inspectionInFlightKey_) load_.setLoadingOriginalResolution(true);
    return;
  }
  screen_.inspection.nativeZoomDemandActive_ = true;
  ShootingViewerInteractiveDemand::shared().setNativeActive(true);
  nativeZoomDemandRenderKey_ = key;
  // Set before the request because ensureInspectionPreview can finish within the call, from the
  // cache or because a draft is open, and clear the flag again. Set afterwards, it would stay on
  // with nothing running.
  load_.setLoadingOriginalResolution(true);
  ensureInspectionPreview(false, ShootingNativeRawTrigger::zoom);
}

void ShootingViewerInspection::ensureNativeDetailForCurrentZoom(ShootingZoomKind kind, double backingScale) {
  switch (kind.kind) {
    case ShootingZoomKind::Case::hundred:
      // Forced, so the magnification and document edge of 1 are placeholders that the checks skip.
      ensureNativeDetailForZoomDemand(1, backingScale, 1, true);
      break;
    case ShootingZoomKind::Case::none:
    case ShootingZoomKind::Case::fit:
      // Neither case asks for native detail. A develop still in flight keeps its loading state
      // until it delivers; without one the flag is a leftover and is cleared.
      if (*screen_.shown.loadingOriginalResolution() && !screen_.inspection.inspectionInFlightKey_)
        load_.setLoadingOriginalResolution(false);
      break;
    case ShootingZoomKind::Case::scale: {
      std::int64_t edge = screenMaxEdge;
      if (screen_.shown.largePreview()->has_value()) {
        const auto& image = **screen_.shown.largePreview();
        if (auto e = longEdge(image.screenProxy ? image.screenProxy : image.sourceImage); e > 0) edge = e;
      }
      // With a backing scale of 2 and a shown edge of 2048 this passes magnification 0.5 and 2048
      // points, and 0.5 times 2 makes one screen pixel for each shown pixel.
      ensureNativeDetailForZoomDemand(1 / backingScale, backingScale, double(edge), false);
      break;
    }
  }
}

void ShootingViewerInspection::adoptInspectionNative(const ImageBitmapRef& rendered,
                                                     const std::string& identity, std::int64_t generation,
                                                     std::int64_t revision, const std::string& key,
                                                     const std::filesystem::path& url, const std::string&) {
  // The recipe is built anew from the photo's present edits, not taken from the start of the
  // render. An edit made meanwhile gives a different expected key, and a photo for which no
  // request can be built gives an empty one.
  const auto request = facts_.rawViewerRequest(url, identity, ShootingViewerIntent::inspectionNative);
  const std::string expected =
      request ? request->cacheKey(reader_.fileIdentity(identity, url.string())) : std::string();
  // The selected photo is compared as well as the generation, revision and key.
  // ensureNativeInspection also comes through here with pictures already at hand, so cached and
  // fresh results pass the same test.
  if (!ShootingRawDelivery::accepts(generation, screen_.selectionGeneration(), revision,
                                    edits_.whiteBalanceRevision(), key, expected) ||
      model_.selectedPhotoID() != identity) {
    // Only a result of the photo still tracked can be overtaken; others are ignored by the reducer.
    if (rendered)
      noteNativeRaw(ShootingNativeRawDebugStatusReducer::Events::Superseded{}, identity, generation,
                    revision);
    clearInspectionBusyKeepingFitIfPossible("adoptStale");
    return;
  }
  if (!rendered) {
    // The notice is shown for a failure of the current recipe alone, because overtaken results
    // have already left above. An inspection bitmap shown earlier stays in place.
    load_.setRawPreviewNotice(L::text("shooting.wb.rawFailed"));
    model_.log("RAW DEVELOP failed id=" + identity + " mode=inspection");
    clearInspectionBusyKeepingFitIfPossible("adoptEmpty");
    return;
  }
  load_.setRawPreviewNotice(std::nullopt);
  // Read at adoption, so the identity and token stored here describe the edit state that the
  // checks above have just confirmed.
  const std::string token = facts_.currentViewerEditToken(identity);
  screen_.inspection.inspectionIdentity_ = identity;
  screen_.inspection.inspectionEditToken_ = token;
  // The proxy of the fitted preview comes first, then that of the inspection bitmap being
  // replaced, which is why this is read before the new bitmap is set.
  ImageBitmapRef proxy = ShootingDisplayGeometry::screenProxyCGImage(*screen_.shown.largePreview());
  if (!proxy) proxy = ShootingDisplayGeometry::screenProxyCGImage(*screen_.inspection.inspectionPreview_);
  // The layout size is taken from the file's upright size, then from the source size of the shown
  // preview. The render's own pixel size counts when neither is known.
  ShootingDisplaySize layout{double(rendered->width()), double(rendered->height())};
  const auto meta = ShootingImageFileProbes::imageMeta(url);
  // A side of 0 or 1 is treated as an unreadable size. The sides are put upright first, so a file
  // stored 6000 by 4000 with a quarter turn is laid out as 4000 by 6000.
  if (meta.width >= 2 && meta.height >= 2) {
    const auto [w, h] = orientedSize(meta.width, meta.height, meta.orientation);
    layout = {double(w), double(h)};
  } else if (const auto shown = ShootingDisplayGeometry::sourcePixelSize(*screen_.shown.largePreview());
             shown.width > 1 && shown.height > 1) {
    layout = shown;
  }
  auto display = ShootingDisplayGeometry::displayImage(rendered, proxy, layout);
  display.editRevision = token;
  screen_.inspection.inspectionPreview_.set(display);
  const double now = ShootingUptime::now();
  // The "native:" key with the photo ID is the one clearInspectionPreview releases, so the two
  // must be changed together. The size counts four bytes a pixel, 96,000,000 for 6000 by 4000, and
  // the cast comes first so that the product is computed in 64 bits.
  ShootingImageResourceLedger::shared().registerResource(
      ShootingImageResourceRecord::make(
          "native:" + identity, identity, ShootingImageResourceKind::nativeInspection,
          ShootingImageResourceRetention::pinned, rendered->width(), rendered->height(),
          std::int64_t(rendered->width()) * rendered->height() * 4, token,
          "ImageCaptureBackgroundShootingService", now, now, true, rendered->id()),
      true);
  load_.setLoadingOriginalResolution(false);
  // Clearing the key marks the develop as finished, so a later recipe can be enqueued.
  screen_.inspection.inspectionInFlightKey_.reset();
  nativeRawActiveTrigger_.reset();
  nativeRawDevelopStartedAt_.reset();
  load_.setViewerPreviewTier(ShootingPreviewTier::largePreviewReady);
  noteNativeRaw(ShootingNativeRawDebugStatusReducer::Events::ViewerApplied{}, identity, generation, revision);
}

void ShootingViewerInspection::clearInspectionBusyKeepingFitIfPossible(const std::string&) {
  load_.setLoadingOriginalResolution(false);
  screen_.inspection.inspectionInFlightKey_.reset();
  nativeRawActiveTrigger_.reset();
  nativeRawDevelopStartedAt_.reset();
  // With a fitted preview on screen the viewer still has something to show, so a lost native
  // picture does not count as a failed load.
  if (screen_.shown.largePreview()->has_value()) {
    load_.setViewerPreviewTier(ShootingPreviewTier::largePreviewReady);
  } else if (*screen_.shown.viewerPreviewTier() == ShootingPreviewTier::loadingInspection) {
    // Without a preview, the tier that ensureInspectionPreview set itself turns into failed. Other
    // tiers belong to the fitted load and are left alone.
    load_.setViewerPreviewTier(ShootingPreviewTier::failed);
  }
}

void ShootingViewerInspection::clearInspectionPreview(const std::string& reason) {
  auto& state = screen_.inspection;
  // The identity names the ledger record, so the release has to come before the identity is reset
  // below. Without an identity there is no record to name.
  if (state.inspectionIdentity_)
    ShootingImageResourceLedger::shared().release("native:" + *state.inspectionIdentity_, reason, true);
  state.inspectionPreview_.set(std::nullopt);
  state.inspectionIdentity_.reset();
  state.inspectionEditToken_.reset();
}

void ShootingViewerInspection::dropForCriticalPressure() {
  // The fitted preview and its tier are left as they are; the native bitmap, the loading flag and
  // the in-flight key go.
  clearInspectionPreview("pressureCritical");
  load_.setLoadingOriginalResolution(false);
  screen_.inspection.inspectionInFlightKey_.reset();
}

void ShootingViewerInspection::forgetNativeRawMetrics() {
  screen_.inspection.nativeRawMetrics_.set(std::nullopt);
}

void ShootingViewerInspection::cancelNativeRawBackgroundPrepare(const std::string&) {
  nativeRawBackgroundWork_.cancel();
  nativeRawBackgroundWork_ = DispatchWorkItem();
}

bool ShootingViewerInspection::largePreviewIsNative(const std::string& photoID,
                                                    const std::filesystem::path& url) const {
  // A preview that is not final, or that carries another photo's token, says nothing about this
  // photo's detail.
  if (!screen_.shown.largePreviewIsFinal() || screen_.shown.largePreviewTokenLocked() != photoID ||
      !screen_.shown.largePreview()->has_value())
    return false;
  const auto source = ShootingDisplayGeometry::sourceCGImage(*screen_.shown.largePreview());
  if (!source || source->width() < 1 || source->height() < 1) return false;
  const auto meta = ShootingImageFileProbes::imageMeta(url);
  const auto [width, height] = orientedSize(meta.width, meta.height, meta.orientation);
  // Long edges are compared, so a quarter turn makes no difference: 6000 by 4000 and 4000 by 6000
  // both count as 6000.
  return isNativeResolution(longEdge(source), std::max(width, height));
}

bool ShootingViewerInspection::inspectionPreviewMatchesSelection() const {
  const auto selectedID = model_.selectedPhotoID();
  // Two empty optionals compare equal, so the separate test for a missing selection is needed;
  // without it, no identity and no selection would pass as a match.
  if (!screen_.inspection.inspectionPreview_->has_value() ||
      screen_.inspection.inspectionIdentity_ != selectedID || !selectedID)
    return false;
  const std::string token = facts_.currentViewerEditToken(*selectedID);
  // An empty token on either side is no match, so a bitmap whose edit state is unknown is produced
  // again instead of being taken for current.
  return screen_.inspection.inspectionEditToken_ && !screen_.inspection.inspectionEditToken_->empty() &&
         !token.empty() && *screen_.inspection.inspectionEditToken_ == token;
}

void ShootingViewerInspection::setInspectionPreview(std::optional<ShootingDisplayImage> image) {
  screen_.inspection.inspectionPreview_.set(std::move(image));
}

void ShootingViewerInspection::publishInspection(const std::string& id, ShootingDisplayImage image) {
  // The still path's counterpart of adoptInspectionNative. Stills set no in-flight key, so there
  // is none to clear, and the staleness checks have been made by the caller. Identity and token
  // are in place before the bitmap is set.
  const std::string token = facts_.currentViewerEditToken(id);
  image.editRevision = token;
  screen_.inspection.inspectionIdentity_ = id;
  screen_.inspection.inspectionEditToken_ = token;
  screen_.inspection.inspectionPreview_.set(std::move(image));
  load_.setLoadingOriginalResolution(false);
  load_.setViewerPreviewTier(ShootingPreviewTier::largePreviewReady);
}

void ShootingViewerInspection::noteNativeRaw(const ShootingNativeRawDebugStatusReducer::Event& event,
                                             const std::string& photoID, std::int64_t generation,
                                             std::int64_t revision) {
  auto next = ShootingNativeRawDebugStatusReducer::reduce(*screen_.inspection.nativeRawStatus_, event,
                                                          ShootingNativeRawClock::now(), photoID, generation,
                                                          revision);
  // An event that changes nothing leaves the status unwritten, so it does not count as an update.
  if (next != *screen_.inspection.nativeRawStatus_) screen_.inspection.nativeRawStatus_.set(std::move(next));
}

void ShootingViewerInspection::trackNativeRaw(const std::string& photoID, const std::filesystem::path& url) {
  const bool raw = isRawPath(url);
  // Looks for a finished develop of the exact current recipe, edits included; one kept from other
  // settings has another key and does not count.
  bool cached = false;
  if (raw) {
    if (const auto request = facts_.rawViewerRequest(url, photoID, ShootingViewerIntent::inspectionNative)) {
      cached = ShootingRawDevelopment::cachedImage(
                   request->cacheKey(reader_.fileIdentity(photoID, url.string()))) != nullptr;
    }
  }
  screen_.inspection.nativeRawMetrics_.set(std::nullopt);
  const std::int64_t generation = screen_.selectionGeneration();
  const std::int64_t revision = edits_.whiteBalanceRevision();
  // This event carries the photo, generation and revision it starts, so the separate arguments,
  // which name the subject of the other events, stay blank.
  noteNativeRaw(ShootingNativeRawDebugStatusReducer::Events::SelectionChanged{photoID, generation, revision,
                                                                              raw, cached},
                "", 0, 0);
  // Comes before the phase check so that the previous photo's pending decision is dropped even
  // when the new photo needs none, such as a still or a RAW photo already developed.
  cancelNativeRawBackgroundPrepare("selection");
  if (!std::holds_alternative<ShootingNativeRawDebugPhase::Waiting>(
          screen_.inspection.nativeRawStatus_->phase))
    return;
  // Without this decision a photo shown at fit would read "waiting" for as long as it is shown: nothing
  // else starts a native develop until the user zooms in.
  nativeRawBackgroundWork_ = DispatchWorkItem(
      bindWeak(screen_.lifetimeOf(this), [photoID, generation, revision](ShootingViewerInspection& self) {
        // The captured generation and revision are those of the time of scheduling; the decision
        // compares them with the ones current when the delay has passed.
        self.decideNativeRawBackground(photoID, generation, revision);
      }));
  DispatchQueue::main().asyncAfter(ShootingNativeRawBackgroundPolicy::nativeRawBackgroundDelay,
                                   nativeRawBackgroundWork_);
}

void ShootingViewerInspection::decideNativeRawBackground(const std::string& photoID, std::int64_t generation,
                                                         std::int64_t revision) {
  const auto& status = *screen_.inspection.nativeRawStatus_;
  ShootingNativeRawBackgroundPolicy::Facts facts;
  // The decision runs when the timer has fired, so the delay itself is given as the elapsed time
  // and none is measured.
  facts.elapsed = ShootingNativeRawBackgroundPolicy::nativeRawBackgroundDelay;
  // No selection becomes an empty ID, which does not equal the ID of the photo the wait was
  // scheduled for.
  facts.selectedPhotoID = model_.selectedPhotoID().value_or("");
  facts.scheduledPhotoID = photoID;
  facts.selectedGeneration = screen_.selectionGeneration();
  facts.scheduledGeneration = generation;
  facts.selectedRevision = edits_.whiteBalanceRevision();
  facts.scheduledRevision = revision;
  facts.isRaw = screen_.shown.inspectedURL()->has_value() && isRawPath(**screen_.shown.inspectedURL());
  facts.nativeAlreadyAvailable = inspectionPreviewMatchesSelection();
  facts.identicalFlightInProgress = screen_.inspection.inspectionInFlightKey_.has_value();
  // The status has to be about this photo still, in addition to what the rule checks. The
  // automatic trigger gives the develop the speculative priority in startNativeDevelop.
  if (status.photoID == photoID && ShootingNativeRawBackgroundPolicy::shouldStartBackground(facts)) {
    ensureInspectionPreview(false, ShootingNativeRawTrigger::automatic);
    return;
  }
  // Nothing is due any more; a zoom that asks for the native image starts its develop then.
  noteNativeRaw(ShootingNativeRawDebugStatusReducer::Events::WaitCancelled{}, photoID, generation, revision);
}

void ShootingViewerInspection::ensureInspectionPreview(bool bypassCache, ShootingNativeRawTrigger trigger) {
  const auto idOpt = model_.selectedPhotoID();
  if (!idOpt || !screen_.shown.inspectedURL()->has_value()) return;
  const std::string id = *idOpt;
  const std::filesystem::path url = **screen_.shown.inspectedURL();
  // Playback of the photo has the viewer to itself; the still path tests this again before
  // decoding and before delivery.
  if (screen_.playbackOccupies(id)) return;
  // A caller that bypasses the cache gets past this check too, so the picture is produced again
  // although the one shown matches.
  if (!bypassCache && inspectionPreviewMatchesSelection()) {
    load_.setLoadingOriginalResolution(false);
    return;
  }
  // Captured before any work starts, so that a selection made while the picture is being produced
  // is noticed on delivery.
  const std::int64_t gen = screen_.selectionGeneration();
  const auto rendered = model_.renderedCorrection(id, url.filename().string(), facts_.sessionForLoads());
  const bool raw = isRawPath(url);
  // A rendered photo developed away from the identity is decoded corrected as well, so that zooming in
  // shows what the fitted preview shows.
  const auto develop = facts_.developSettings(id);
  // True for a still that has develop settings with an effect and whose file is of the rendered
  // kind. A RAW photo is excluded because its settings are part of the render request.
  const bool developed =
      !raw && !develop.normalized().isIdentity() &&
      ShootingWhiteBalanceSurfaces::surface(url.filename().string()) == ShootingWhiteBalanceSurface::rendered;
  // While a balance or develop draft is open, a picture that depends on corrections is not
  // produced and the fitted preview remains. A still without corrections is decoded as usual,
  // since its pixels do not depend on the draft.
  if ((edits_.whiteBalanceDraft() || edits_.shootingPreviewActive() || facts_.hasDevelopDraft(id)) &&
      (raw || rendered || developed)) {
    load_.setLoadingOriginalResolution(false);
    return;
  }
  if (!screen_.shown.largePreview()->has_value()) {
    // A develop already reported by the viewer keeps its own state and is not overwritten with the
    // inspection's tier.
    if (screen_.shown.viewerWork().state != ShootingViewerWork::Case::developing) {
      load_.setViewerPreviewTier(ShootingPreviewTier::loadingInspection);
    }
  } else {
    if (*screen_.shown.viewerPreviewTier() != ShootingPreviewTier::largePreviewReady &&
        screen_.shown.viewerWork().state != ShootingViewerWork::Case::developing) {
      load_.setViewerPreviewTier(ShootingPreviewTier::largePreviewReady);
    }
    // Marks the shown preview as awaiting more detail. This is done for RAW photos, whose develop
    // takes its time; every way out of the native path has to clear it.
    if (raw) load_.setLoadingOriginalResolution(true);
  }
  if (raw) {
    ensureNativeInspection(id, url, gen, bypassCache, trigger);
    return;
  }
  decodeInspectionStill(id, url, gen, bypassCache, rendered, developed, develop);
}

// A RAW photo's native picture: the final large preview when it already is one, a render of the same
// recipe already running (joined), the develop cache, else a develop on the native render thread.
void ShootingViewerInspection::ensureNativeInspection(const std::string& id, const std::filesystem::path& url,
                                                      std::int64_t gen, bool bypassCache,
                                                      ShootingNativeRawTrigger trigger) {
  const auto request = facts_.rawViewerRequest(url, id, ShootingViewerIntent::inspectionNative);
  // No recipe can be built, so nothing will be delivered, and the loading state set just before
  // has to end here.
  if (!request) {
    clearInspectionBusyKeepingFitIfPossible("noRequest");
    return;
  }
  const std::string identity = reader_.fileIdentity(id, url.string());
  // This key and the revision below travel with the render; adoptInspectionNative compares both
  // with the state at delivery.
  const std::string key = request->cacheKey(identity);
  const std::int64_t rev = edits_.whiteBalanceRevision();
  namespace Events = ShootingNativeRawDebugStatusReducer::Events;
  // A blank key cannot tell two recipes apart, so it is not used to reuse the large preview or to
  // join a running render.
  if (!trimmingWhitespaceAndNewlines(key).empty()) {
    // A final large preview of the current edit that already shows the original's detail is the
    // native picture: no render is needed.
    const auto& shown = *screen_.shown.largePreview();
    if (largePreviewIsNative(id, url) && shown->editRevision &&
        *shown->editRevision == facts_.currentViewerEditToken(id)) {
      if (const auto source = ShootingDisplayGeometry::sourceCGImage(shown)) {
        noteNativeRaw(Events::CacheHit{}, id, gen, rev);  // at hand, like a kept develop
        adoptInspectionNative(source, id, gen, rev, key, url, "");
      }
      return;
    }
    // A render of the same recipe already runs (the viewer's own or an earlier inspection): it is
    // joined and moved up to the zoom's priority instead of started twice.
    if (ShootingFullNativeDevelopDedupe::inspectionCIRAWSkipReason(
            key, screen_.shown.viewerNativeInFlightKey(), screen_.inspection.inspectionInFlightKey_, false,
            false)) {
      load_.setLoadingOriginalResolution(true);
      ShootingRawDevelopment::raisePriority(key, ShootingRawDevelopPriority::interactiveNative,
                                            screen_.shown.largePreview()->has_value());
      noteNativeRaw(Events::FlightReuse{trigger}, id, gen, rev);
      return;
    }
  }
  if (!bypassCache) {
    if (const auto cached = ShootingRawDevelopment::cachedImage(key)) {
      noteNativeRaw(Events::CacheHit{}, id, gen, rev);
      adoptInspectionNative(cached, id, gen, rev, key, url, "");
      return;
    }
  }
  if (!ShootingViewerRenderFlightPolicy::shouldEnqueue(screen_.inspection.inspectionInFlightKey_, key))
    return;
  // Stands until the result is adopted, fails or is called off, or the selection is reset. While
  // it stands, the zoom methods leave the loading flag on.
  screen_.inspection.inspectionInFlightKey_ = key;
  // A new edit revision of the same photo is tracked afresh, so its develop is not taken for stale.
  const auto& status = *screen_.inspection.nativeRawStatus_;
  if (status.photoID != id || status.generation != gen || status.revision != rev) {
    // The event is folded in directly and trackNativeRaw is not called, because that would also
    // schedule a background decision for a develop that starts right here.
    screen_.inspection.nativeRawMetrics_.set(std::nullopt);
    noteNativeRaw(Events::SelectionChanged{id, gen, rev, true, false}, "", 0, 0);
  }
  noteNativeRaw(Events::DevelopStarted{trigger}, id, gen, rev);
  startNativeDevelop(id, url, *request, identity, key, gen, rev, trigger);
}

// The develop on the native render thread; its result is adopted on the main queue unless it was called
// off.
void ShootingViewerInspection::startNativeDevelop(const std::string& id, const std::filesystem::path& url,
                                                  const ShootingRawRenderRequest& request,
                                                  const std::string& identity, const std::string& key,
                                                  std::int64_t gen, std::int64_t rev,
                                                  ShootingNativeRawTrigger trigger) {
  namespace Events = ShootingNativeRawDebugStatusReducer::Events;
  // A develop the user waits for runs above one started ahead of a zoom that may never come.
  const auto priority = trigger == ShootingNativeRawTrigger::zoom
                            ? ShootingRawDevelopPriority::interactiveNative
                            : ShootingRawDevelopPriority::speculativeNative;
  // Read here on the main thread, as it is screen state; the render thread gets the value.
  const bool usable = screen_.shown.largePreview()->has_value();
  // A weak reference, so a render waiting in the queue does not keep the inspection alive.
  const std::weak_ptr<ShootingViewerInspection> weak = screen_.lifetimeOf(this);
  // Capture by value copies the strings, the path and the request behind the reference parameters,
  // so the render does not depend on the caller's objects lasting.
  nativeRenderThread().submit([=] {
    // True once the inspection is gone or another selection was made. An edit of the same photo
    // does not stop the render here; adoptInspectionNative turns its result away by revision and
    // key.
    const auto cancelled = [weak, gen] {
      const auto self = weak.lock();
      return !self || self->screen_.selectionGeneration() != gen;
    };
    const auto started = ShootingNativeRawClock::now();
    std::optional<ShootingRawDevelopWorkMetrics> metrics;
    // Asked before starting as well, so a render that waited in the queue while the user moved on
    // to another photo costs no develop.
    const auto image = cancelled() ? nullptr
                                   : ShootingRawDevelopment::image(url, request, identity, priority, id, gen,
                                                                   rev, usable, cancelled, &metrics);
    // Covers the whole call, including any time it spent blocked in the scheduler, not the develop
    // work alone.
    const double seconds = std::chrono::duration<double>(ShootingNativeRawClock::now() - started).count();
    // Counted as given up only when no image came. An image finished after the selection moved
    // goes on to adoptInspectionNative, which treats it as overtaken.
    const bool gaveUp = !image && cancelled();
    weakAsync(DispatchQueue::main(), weak, [=](ShootingViewerInspection& inspection) {
      if (image && metrics && metrics->cacheHit) {
        // The picture came from the cache after all, so no develop time is reported and the
        // metrics are left as they were.
        inspection.noteNativeRaw(Events::CacheHit{}, id, gen, rev);
      } else if (image) {
        inspection.noteNativeRaw(Events::Ready{seconds}, id, gen, rev);
        if (metrics) inspection.screen_.inspection.nativeRawMetrics_.set(metrics);
      } else if (gaveUp || (metrics && metrics->cancelReason)) {
        // If the in-flight key now names another recipe, its busy state is left alone, because a
        // newer develop is waiting under it.
        inspection.noteNativeRaw(Events::Cancelled{}, id, gen, rev);
        // A develop that was called off (a speculative one cleared away by an interactive request)
        // did not fail: the busy state ends without the failure notice, and a zoom asks again.
        if (!inspection.screen_.inspection.inspectionInFlightKey_ ||
            *inspection.screen_.inspection.inspectionInFlightKey_ == key)
          inspection.clearInspectionBusyKeepingFitIfPossible("cancelled");
        // Returning here matters: adoptInspectionNative takes a missing image of the current
        // recipe for a failure and would show the notice.
        return;
      } else {
        inspection.noteNativeRaw(Events::Failed{}, id, gen, rev);
      }
      // Failed develops come here too, with a null image; the notice appears if the photo and its
      // edits are still the current ones.
      inspection.adoptInspectionNative(image, id, gen, rev, key, url, "");
    });
  });
}

// A still decoded at the inspection size on the inspection queue, corrected as its fitted preview is.
void ShootingViewerInspection::decodeInspectionStill(
    const std::string& id, const std::filesystem::path& url, std::int64_t gen, bool bypassCache,
    const std::optional<ShootingRenderedWhiteBalance>& rendered, bool developed,
    const ShootingDevelopSettings& develop) {
  // Used for corrected stills alone. If the revision goes from 4 to 5 during the decode, a
  // corrected picture is dropped, while an uncorrected one stays valid because its pixels do not
  // depend on the balance.
  const std::int64_t rev = edits_.whiteBalanceRevision();
  const bool corrects = rendered || developed;
  weakAsync(inspectionQueue_, screen_.lifetimeOf(this), [=](ShootingViewerInspection& self) {
    // Playback may have begun while this waited in the queue; the decode is then skipped and
    // nothing is delivered.
    if (self.screen_.playbackOccupies(id)) return;
    auto image = decodeInspection(url, bypassCache);
    if (image && corrects) {
      // Runs on the inspection queue, so the correction does not hold up the main thread. The
      // develop settings are passed only when they apply to this file; otherwise the balance alone
      // is used.
      image = ShootingWorkspaceViewerCorrection::corrected(image, rendered,
                                                           developed ? std::optional(develop) : std::nullopt);
    }
    // The inspection is held weakly again for the way back, as it may go before the main queue
    // gets to the result.
    weakAsync(DispatchQueue::main(), self.screen_.lifetimeOf(&self),
              [=](ShootingViewerInspection& inspection) {
                // A decode that yields nothing ends the busy state, corrected or not, so the viewer never
                // spins.
                const bool stale = inspection.screen_.selectionGeneration() != gen ||
                                   inspection.model_.selectedPhotoID() != id ||
                                   inspection.screen_.playbackOccupies(id) ||
                                   (corrects && inspection.edits_.whiteBalanceRevision() != rev);
                // The previous inspection bitmap is not removed here; it simply fails the identity
                // or token match if it no longer belongs to the selection.
                if (!image || stale) {
                  inspection.clearInspectionBusyKeepingFitIfPossible(image ? "stale" : "decodeFailed");
                  return;
                }
                // No proxy and no layout size are given, unlike for a RAW photo, whose layout is
                // taken from the file.
                auto display = ShootingDisplayGeometry::displayImage(image, nullptr, std::nullopt);
                inspection.publishInspection(id, std::move(display));
              });
  });
}

}  // namespace kelmora
