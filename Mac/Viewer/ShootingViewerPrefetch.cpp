/*
 * Prepares the selected photo's neighbours once its own picture is ready: large previews load one
 * at a time on the preview queue into `previewCache_`, and fitted pictures are developed on other
 * threads into the shared fit cache. A pump gathers a job's inputs on the main thread, the job
 * runs elsewhere, and its completion returns to the main queue, checks that the job still counts
 * and pumps again. `fitPrefetchGeneration_` is what retires fit jobs: a new selection, a reset or
 * memory pressure raises it, and running jobs see that in their cancel test. Remembered previews
 * are held with leases and ledger records, which have to change together with the cache entry.
 * Memory pressure shrinks or empties these caches and pauses the fit jobs until a normal event, a
 * delay or a reset lifts the pause.
 */
#include "Mac/Viewer/ShootingViewerPrefetch.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Develop/ShootingRawRenderThread.hpp"
#include "Mac/Develop/ShootingViewerInteractiveDemand.hpp"
#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Mac/ImagePipeline/ShootingFitDisplayCache.hpp"
#include "Mac/ImagePipeline/ShootingImageFileProbes.hpp"
#include "Mac/ImagePipeline/ShootingImageMemoryPressure.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceLedger.hpp"
#include "Mac/ImagePipeline/ShootingScreenProxyCache.hpp"
#include "Mac/ImagePipeline/ShootingUptime.hpp"
#include "Mac/ImagePipeline/ShootingZoomDetailCache.hpp"
#include "Mac/Library/KelmoraLibraryVolume.hpp"
#include "Mac/Viewer/ShootingViewerEditsHost.hpp"
#include "Mac/Viewer/ShootingViewerInspection.hpp"
#include "Mac/Viewer/ShootingViewerModelHost.hpp"
#include "Mac/Viewer/ShootingViewerPhotoFacts.hpp"
#include "Mac/Viewer/ShootingViewerPreviewReader.hpp"
#include "Mac/Viewer/ShootingViewerScreen.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerCorrection.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerRules.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"
#include "Shared/Develop/ShootingRawViewerPolicies.hpp"
#include "Shared/Develop/ShootingWhiteBalanceResolution.hpp"
#include "Shared/Viewer/ShootingImageResourceBudgetPolicy.hpp"
#include "Shared/Viewer/ShootingViewerPresentationPolicy.hpp"

namespace kelmora {

using namespace ShootingWorkspaceViewerRules;

namespace {

// One thread for the process, made on first use and shared by the RAW fit jobs.
ShootingRawRenderThread& prefetchRenderThread() {
  static ShootingRawRenderThread thread("kelmora.rawPrefetch");
  return thread;
}

}  // namespace

namespace {

bool viewerReady(const std::optional<ShootingDisplayImage>& shown, bool isFinal, ShootingPreviewTier tier) {
  return ShootingFitPrefetchPolicy::viewerReadyForNeighborPrefetch(shown.has_value(), isFinal,
                                                                   rawValue(tier));
}

// The remembered large preview of `photoID` when its edit token and size still serve a fit display.
const ShootingDisplayImage* reusableWarmLarge(const std::map<std::string, PreviewCacheEntry>& previewCache,
                                              const std::string& photoID, const std::string& editToken) {
  const auto entry = previewCache.find(photoID);
  if (entry == previewCache.end()) return nullptr;
  const auto& large = entry->second.large;
  // The proxy is measured when there is one, since that is what a fit display draws; the source
  // stands in otherwise. The returned pointer leads into the cache entry and does not outlast a
  // change to it.
  const auto shown = large.screenProxy ? large.screenProxy : large.sourceImage;
  if (!ShootingWarmFitReusePolicy::editTokenAllowsReuse(large.editRevision, editToken) ||
      !ShootingWarmFitReusePolicy::isUsableFitLongEdge(longEdge(shown), screenMaxEdge)) {
    return nullptr;
  }
  return &large;
}

// The fit display cache's picture of `photoID` at `editToken`, as a display image.
std::optional<ShootingDisplayImage> fitCacheWarmDisplay(const std::string& photoID,
                                                        const std::string& editToken) {
  if (auto hit = ShootingFitDisplayCache::cached(photoID, editToken)) {
    // The layout size is passed as the source size, so a picture reduced to the screen is still
    // laid out with the photo's full dimensions.
    auto image = ShootingDisplayGeometry::proxyOnlyDisplayImage(
        hit->image, ShootingDisplaySize{double(hit->layoutWidth), double(hit->layoutHeight)});
    image.editRevision = editToken;
    return image;
  }
  return std::nullopt;
}

}  // namespace

ShootingViewerPrefetch::ShootingViewerPrefetch(ShootingViewerScreen& screen, ShootingViewerPhotoFacts& facts,
                                               ShootingViewerPreviewReader& reader,
                                               ShootingViewerModelHost& model, ShootingViewerEditsHost& edits,
                                               DispatchQueue previewQueue)
    : screen_(screen),
      facts_(facts),
      reader_(reader),
      model_(model),
      edits_(edits),
      previewQueue_(std::move(previewQueue)) {}

// The pressure watch and the pending resume probe are cancelled here. Jobs under way hold weak
// references and stop at their next cancel test.
ShootingViewerPrefetch::~ShootingViewerPrefetch() {
  if (memoryPressureSource_) memoryPressureSource_->cancel();
  fitPrefetchPressureResumeWork_.cancel();
}

// ---- A new selection ----

void ShootingViewerPrefetch::noteSelectionStep(const std::optional<std::string>& current,
                                               const std::string& id) {
  // Selecting the same photo again keeps the known stride. For visible photos a, b, c, d, a step
  // from b to d passes previous 1 and current 3 to `infer`. If the old photo is hidden, no
  // previous position is passed; if the new one is hidden, the stride is cleared.
  if (current != id) {
    const auto visible = model_.visibleFilmstripIDs();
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
}

// Preview focus is taken over the whole filmstrip, whereas the fit window uses the visible photos.
// Call `noteSelectionStep` first, because `fitWindow` below reads the stride it leaves.
void ShootingViewerPrefetch::refocus(const std::string& id) {
  std::vector<std::string> ordered;
  ordered.reserve(model_.filmstripItems().size());
  for (const auto& it : model_.filmstripItems()) ordered.push_back(it.id);
  previewFocus_.focus(ordered, id);
  // Attempts are kept just for photos still in focus, so a neighbour that failed and left the
  // focus gets another try when it returns.
  previewPrefetchAttempted_ =
      ShootingPreviewPrefetchProgress::trimAttempted(previewPrefetchAttempted_, previewFocus_.focusIDs());

  // Raising the generation retires the running fit jobs, and clearing the books in the same step
  // stops them from filling the `maxConcurrent` slots that the new window needs.
  ++fitPrefetchGeneration_;
  fitPrefetchInflightIDs_.clear();
  fitPrefetchInflightPriority_.clear();
  // Marks the new selection's fit as awaited. `pumpFitPrefetch` starts nothing while this demand
  // stands.
  ShootingViewerInteractiveDemand::shared().setFitActive(true);
  const auto window = fitWindow(id);
  // Attempt keys begin with the photo ID and a bar. The bar matters: without it, a window holding
  // "a1" would also keep the key "a12|token".
  std::erase_if(fitPrefetchAttempted_, [&](const std::string& key) {
    return std::none_of(window.begin(), window.end(),
                        [&](const std::string& w) { return key.starts_with(w + "|"); });
  });
  // A selection is also a chance to lift a warning pause whose delay has run out.
  reevaluateFitPrefetchPressure("selection");
}

// Resets the bookkeeping and lifts a pause, a critical one included. Remembered pictures stay;
// `forgetRememberedPreviews` is what drops those.
void ShootingViewerPrefetch::forgetAll() {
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
}

// Drops the photo's attempts under every edit token, so the next pump may try it again even though
// its token is unchanged.
void ShootingViewerPrefetch::forgetAttempts(const std::string& photoID) {
  const std::string prefix = photoID + "|";
  std::erase_if(fitPrefetchAttempted_, [&](const std::string& key) { return key.starts_with(prefix); });
}

// ---- Prefetch ----

void ShootingViewerPrefetch::pumpPreviewPrefetch() {
  // The loop goes round again just for a neighbour that has left the filmstrip. Marking it as
  // attempted keeps `next` from offering it again, which is what ends the loop.
  while (true) {
    const auto selectedID = model_.selectedPhotoID();
    if (previewPrefetchInflight_ || !selectedID) return;
    // Neighbours wait until the selected photo's picture is ready, so their loads do not delay it
    // on the shared preview queue.
    if (!viewerReady(*screen_.shown.largePreview(), screen_.shown.largePreviewIsFinal(),
                     *screen_.shown.viewerPreviewTier()))
      return;
    if (screen_.playbackOccupies(*selectedID)) return;
    // A neighbour needs no load if it was tried in this focus or is already remembered, whichever
    // way it got into the cache.
    std::set<std::string> satisfied = previewPrefetchAttempted_;
    for (const auto& [id, entry] : previewCache_) satisfied.insert(id);
    const auto next = previewFocus_.next(satisfied, {});
    if (!next || next->id == *selectedID) return;
    const auto* neighbour = facts_.item(next->id);
    if (!neighbour) {
      previewPrefetchAttempted_.insert(next->id);
      continue;
    }
    previewPrefetchInflight_ = true;
    const std::string id = next->id;
    const std::filesystem::path url = neighbour->path;
    const std::string remembered = *selectedID;
    // Everything the load depends on is read here on the main thread. The block gets copies, so it
    // does not go back to the filmstrip item or the edits from the preview queue.
    const std::int64_t workspace = model_.workspaceGeneration();
    const auto session = facts_.sessionForLoads();
    const std::optional<std::filesystem::path> root = model_.libraryRoot();
    const auto correction = model_.renderedCorrection(id, url.filename().string(), session);
    const auto develop = facts_.developSettings(id);
    weakAsync(previewQueue_, screen_.lifetimeOf(this), [=](ShootingViewerPrefetch& self) {
      // The block may have waited behind other loads, so it checks again before the costly read.
      // The flag still has to be cleared on the main queue, or no later pump could start. The
      // neighbour is not marked as attempted, since nothing was tried.
      if (self.model_.workspaceGeneration() != workspace ||
          self.screen_.shown.largePreviewTokenLocked() != remembered) {
        weakAsync(DispatchQueue::main(), self.screen_.lifetimeOf(&self),
                  [](ShootingViewerPrefetch& prefetch) { prefetch.previewPrefetchInflight_ = false; });
        return;
      }
      const auto kind = root ? KelmoraLibraryVolume::cachedKind(*root) : KelmoraLibraryVolumeKind::unknown;
      auto loaded = self.reader_.loadLargePreview(url, id, session, kind, false, correction, develop);
      weakAsync(DispatchQueue::main(), self.screen_.lifetimeOf(&self),
                [=, loaded = std::move(loaded)](ShootingViewerPrefetch& prefetch) {
                  prefetch.previewPrefetchInflight_ = false;
                  // The selection may also have moved during the load. The result is then dropped
                  // without marking an attempt, so the neighbour stays open for the new focus.
                  if (prefetch.model_.workspaceGeneration() != workspace ||
                      prefetch.model_.selectedPhotoID() != remembered ||
                      prefetch.screen_.shown.largePreviewToken() != remembered) {
                    return;
                  }
                  // A RAW placeholder is not remembered, because a cached entry would later be
                  // offered as the photo's large preview.
                  if (loaded && loaded->image && !loaded->rawPlaceholder) {
                    prefetch.rememberLargePreview(id, ShootingViewerPreviewReader::displayFromLoaded(*loaded),
                                                  loaded->width, loaded->height, loaded->bytes,
                                                  loaded->orientation, loaded->identity);
                  }
                  // Marked even when the load failed or gave a placeholder; otherwise `next` would
                  // return the same neighbour and this chain would repeat it without end.
                  prefetch.previewPrefetchAttempted_.insert(id);
                  prefetch.pumpPreviewPrefetch();
                  prefetch.pumpFitPrefetch();
                });
    });
    return;
  }
}

// Starts at most one job per call; `completeFitPrefetch` calls it again for the next neighbour.
// The gates come first because any of them closes the whole window, whatever the candidates are.
void ShootingViewerPrefetch::pumpFitPrefetch() {
  const auto selectedID = model_.selectedPhotoID();
  if (!selectedID || !viewerReady(*screen_.shown.largePreview(), screen_.shown.largePreviewIsFinal(),
                                  *screen_.shown.viewerPreviewTier()))
    return;
  const bool developDraftActive = edits_.developDraft(*selectedID).has_value();
  if (!ShootingFitPrefetchPolicy::allowsBackgroundPrefetch(developDraftActive, edits_.whiteBalanceDraft(),
                                                           screen_.inspection.nativeZoomDemandActive(),
                                                           fitPrefetchPausedForPressure_)) {
    return;
  }
  if (screen_.playbackOccupies(*selectedID)) return;
  // A fit the user is waiting for (a gesture, a slider) keeps every lane for itself.
  if (ShootingViewerInteractiveDemand::shared().isFitActive()) return;
  if (std::ssize(fitPrefetchInflightIDs_) >= ShootingFitPrefetchPolicy::maxConcurrent) return;
  // The shown tier tells whether the fit lane has to stay free for the selected photo. Together
  // with the lanes in use it decides the priority of the next job, and no priority means that
  // nothing may start until a job ends.
  const bool reserved =
      ShootingFitPrefetchPolicy::interactiveFitLaneReserved(rawValue(*screen_.shown.viewerPreviewTier()));
  const auto lanes = fitPrefetchLaneOccupancy();
  const auto priority =
      ShootingFitPrefetchPolicy::nextPrefetchSchedulePriority(reserved, lanes.fit, lanes.background);
  if (!priority) return;
  const auto window = fitWindow(*selectedID);
  // Compared photos and the selected one are named to the fit cache when the result is stored, so
  // a neighbour's picture does not push theirs out.
  std::set<std::string> protect = screen_.compareRetention.photoIDs();
  protect.insert(*selectedID);
  for (const auto& id : window) {
    const auto* candidate = facts_.item(id);
    if (!candidate) continue;
    const std::filesystem::path url = candidate->path;
    // The token is fixed before the work starts and the result is stored under it. If the photo is
    // edited meanwhile, its new token does not match that entry and the outdated picture is not
    // shown.
    const std::string token = facts_.currentViewerEditToken(id);
    if (!ShootingFitPrefetchPolicy::isEligibleNeighborPrefetchID(
            id, selectedID, fitPrefetchInflightIDs_, fitPrefetchAttempted_, token,
            ShootingFitDisplayCache::containsEntryWithoutTouching(id, token),
            ShootingFitPrefetchPolicy::supportsFitPrefetch(url.filename().string()))) {
      continue;
    }
    const std::string attempt = ShootingFitPrefetchPolicy::attemptKey(id, token);

    FitPrefetchJob job;
    job.photoID = id;
    job.url = url;
    job.isRaw = isRawPath(url);
    job.workspaceGeneration = model_.workspaceGeneration();
    job.fitPrefetchGeneration = fitPrefetchGeneration_.load();
    job.priority = *priority;
    job.editToken = token;
    job.protect = protect;
    job.attemptKey = attempt;
    // Correction and settings are read in the same turn as the token, so the pixels match the key
    // they are stored under.
    job.inputs.renderedCorrection =
        model_.renderedCorrection(id, url.filename().string(), facts_.sessionForLoads());
    job.inputs.develop = facts_.developSettings(id);
    if (job.isRaw) {
      // A refused RAW file gets no request here. Its job then ends without a picture and is marked
      // as attempted, so the pump moves on to the next neighbour.
      job.rawRequest = facts_.rawViewerRequest(url, id, ShootingViewerIntent::fitDisplay);
      job.fileIdentity = reader_.fileIdentity(id, url.string());
    }
    // Entered before the job is submitted, so a pump in between already counts it against the
    // limit and sees its lane as taken.
    fitPrefetchInflightIDs_.insert(id);
    fitPrefetchInflightPriority_[id] = job.priority;

    std::weak_ptr<ShootingViewerPrefetch> weak = screen_.lifetimeOf(this);
    // A RAW prefetch blocks in the RAW scheduler: it runs on a thread of its own, never the pool.
    const bool raw = job.isRaw;
    auto run = [weak, job = std::move(job)]() mutable {
      auto self = weak.lock();
      if (!self) return;
      // Called repeatedly from the worker. It takes a fresh strong reference each time, and counts
      // a vanished owner, a changed workspace, a newer generation or a pressure pause as
      // cancellation.
      auto isCancelled = [weak, workspace = job.workspaceGeneration, generation = job.fitPrefetchGeneration] {
        auto prefetch = weak.lock();
        if (!prefetch) return true;
        if (prefetch->model_.workspaceGeneration() != workspace ||
            prefetch->fitPrefetchGeneration_.load() != generation) {
          return true;
        }
        return prefetch->fitPrefetchPausedForPressure_.load();
      };
      auto result = job.isRaw
                        ? self->developRawFitPrefetch(job, isCancelled)
                        : self->developRenderedFitPrefetch(job.url, job.photoID, job.inputs, isCancelled);
      // The strong reference is held for the develop and let go before the hop, so a block waiting
      // on the main queue does not keep the prefetch alive.
      self.reset();
      weakAsync(DispatchQueue::main(), weak,
                [job = std::move(job), result = std::move(result)](ShootingViewerPrefetch& prefetch) mutable {
                  prefetch.completeFitPrefetch(job, std::move(result));
                });
    };
    if (raw) {
      prefetchRenderThread().submit(std::move(run));
    } else {
      DispatchQueue::global().async(std::move(run));
    }
    // One candidate is enough for this call; the rest of the window waits for the next pump.
    return;
  }
}

void ShootingViewerPrefetch::completeFitPrefetch(const FitPrefetchJob& job,
                                                 std::optional<FitPrefetchResult> result) {
  // The slot and lane are freed before anything else, since both the pump and the pressure check
  // below count what is in flight.
  fitPrefetchInflightIDs_.erase(job.photoID);
  fitPrefetchInflightPriority_.erase(job.photoID);
  const bool current = job.workspaceGeneration == model_.workspaceGeneration() &&
                       job.fitPrefetchGeneration == fitPrefetchGeneration_.load();
  // During a pause the picture is dropped and the attempt left unmarked, so the neighbour is tried
  // again later. The check may itself lift the pause if the delay has passed.
  if (fitPrefetchPausedForPressure_) {
    reevaluateFitPrefetchPressure("fitPrefetchCompletion");
    return;
  }
  // A job from an earlier selection or workspace leaves no picture and no attempt, yet it still
  // leads to the pump below.
  if (current) {
    if (result && result->image) {
      ShootingFitDisplayCache::store(result->image, job.photoID, job.editToken, result->layoutWidth,
                                     result->layoutHeight, job.protect);
    }
    // Marked whether or not a picture came, so a file that cannot be developed is not tried over
    // and over. The key includes the edit token, so an edit opens the photo to a new attempt.
    fitPrefetchAttempted_.insert(job.attemptKey);
  }
  pumpFitPrefetch();
}

// Both fit priorities occupy the fit lane; any other priority occupies the background lane. One
// job is enough to mark a lane as taken.
ShootingViewerPrefetch::LaneOccupancy ShootingViewerPrefetch::fitPrefetchLaneOccupancy() const {
  LaneOccupancy lanes;
  for (const auto& [id, priority] : fitPrefetchInflightPriority_) {
    if (priority == ShootingRawDevelopPriority::backgroundFit ||
        priority == ShootingRawDevelopPriority::interactiveFit) {
      lanes.fit = true;
    } else {
      lanes.background = true;
    }
  }
  return lanes;
}

// Runs on the prefetch thread and works from the job alone, without reading main-thread state.
// None means no request, a cancelled job or a failed develop.
std::optional<FitPrefetchResult> ShootingViewerPrefetch::developRawFitPrefetch(
    const FitPrefetchJob& job, const std::function<bool()>& isCancelled) {
  if (!job.rawRequest || isCancelled()) return std::nullopt;
  auto image = ShootingRawDevelopment::image(job.url, *job.rawRequest, job.fileIdentity, job.priority,
                                             job.photoID, job.fitPrefetchGeneration, 0, false, isCancelled);
  if (!image) return std::nullopt;
  const auto meta = ShootingImageFileProbes::imageMeta(job.url);
  auto [width, height] = orientedSize(meta.width, meta.height, meta.orientation);
  // The layout size comes from the file's metadata, turned to its orientation. If that gives less
  // than 2 on a side, the developed bitmap's size is used: 0 by 0 with a 2560 by 1707 develop is
  // laid out as 2560 by 1707.
  if (width < 2 || height < 2) std::tie(width, height) = std::pair{image->width(), image->height()};
  return FitPrefetchResult{image, width, height};
}

// The counterpart for files that are already rendered. It decodes a bounded thumbnail, applies the
// correction and settings captured with the job, then reduces the picture to the screen's size.
std::optional<FitPrefetchResult> ShootingViewerPrefetch::developRenderedFitPrefetch(
    const std::filesystem::path& url, const std::string&, const FitPrefetchJobInputs& inputs,
    const std::function<bool()>& isCancelled) {
  if (ShootingWhiteBalanceSurfaces::surface(url.filename().string()) !=
          ShootingWhiteBalanceSurface::rendered ||
      isCancelled()) {
    return std::nullopt;
  }
  auto image = ShootingImageFileProbes::probedThumbnail(url, int(ShootingPreviewPolicy::largePreviewMaxPixel),
                                                        true, false)
                   .thumbnail;
  // Cancellation is tested again after the decode, so a retired job skips the correction and
  // scaling.
  if (!image || isCancelled()) return std::nullopt;
  image = ShootingWorkspaceViewerCorrection::corrected(image, inputs.renderedCorrection, inputs.develop);
  // Dimensions are those of the file and not of the reduced bitmap, so the layout does not depend
  // on how far the picture was scaled down.
  const auto meta = ShootingImageFileProbes::imageMeta(url);
  const auto [width, height] = orientedSize(meta.width, meta.height, meta.orientation);
  // The fit keeps no more pixels than a screen needs. The proxy is also filed under the corrected
  // image it was made from, for others that hold that image.
  if (longEdge(image) > screenMaxEdge) {
    auto proxy = ShootingScreenProxyMaker::makeScreenProxyCGImage(image, screenMaxEdge);
    ShootingScreenProxyCache::store(proxy, *image, screenMaxEdge);
    image = proxy;
  }
  return FitPrefetchResult{image, width, height};
}

// Shrinks remembered pictures longer than `screenMaxEdge`, except those of compared photos and
// `except`. Each becomes its own proxy, else a fit already in memory, else it is dropped; no new
// bitmap is rendered. The replaced pictures go back to the caller, which decides when they are
// released.
std::vector<ShootingDisplayImage> ShootingViewerPrefetch::demotePreviewCacheNatives(
    const std::optional<std::string>& except) {
  std::set<std::string> protect = screen_.compareRetention.photoIDs();
  if (except) protect.insert(*except);
  std::vector<ShootingDisplayImage> replaced;
  std::vector<std::string> dropped;
  auto& manager = ShootingImageResourceManager::shared();
  for (auto& [id, entry] : previewCache_) {
    const std::int64_t edge = longEdge(entry.large.sourceImage);
    if (protect.contains(id) || edge <= screenMaxEdge) continue;
    // A copy, because the entry is overwritten below while the old proxy, size and edit token are
    // still needed.
    const ShootingDisplayImage old = entry.large;
    if (!ShootingFullNativeDemotionPolicy::shouldDropCacheEntryInsteadOfBuildingProxy(
            int(edge), old.screenProxy != nullptr, int(screenMaxEdge))) {
      // The source's pixel size is carried over, so the photo keeps its full layout dimensions
      // after the large bitmap is gone. The token is carried over too, since the picture shows the
      // same edits.
      entry.large = ShootingDisplayGeometry::proxyOnlyDisplayImage(
          old.screenProxy, ShootingDisplayGeometry::sourcePixelSize(old));
      entry.large.editRevision = old.editRevision;
      // The map holds one lease per photo. The one on the large bitmap ends before the proxy's
      // lease takes its place, or the manager would go on counting the large bitmap as in use.
      endLease(id);
      previewCacheLeases_[id] = manager.acquireLease(
          *old.screenProxy, ShootingImageResourceLeaseCategory::previewCache, "previewCacheProxy:" + id);
      replaced.push_back(old);
    } else if (auto fit =
                   old.editRevision ? ShootingFitDisplayCache::cached(id, *old.editRevision) : std::nullopt) {
      // A fit already in memory stands in for the missing proxy: the entry keeps a picture for free.
      entry.large = ShootingDisplayGeometry::proxyOnlyDisplayImage(
          fit->image, ShootingDisplaySize{double(fit->layoutWidth), double(fit->layoutHeight)});
      entry.large.editRevision = old.editRevision;
      endLease(id);
      previewCacheLeases_[id] = manager.acquireLease(
          *fit->image, ShootingImageResourceLeaseCategory::previewCache, "previewCacheFit:" + id);
      replaced.push_back(old);
    } else {
      replaced.push_back(old);
      // Collected and erased after the loop, because erasing from the map here would invalidate
      // the iterator the loop stands on.
      dropped.push_back(id);
    }
  }
  for (const auto& id : dropped) {
    endLease(id);
    previewCache_.erase(id);
  }
  // A bitmap the manager does not know gets no lease; keep only leases that were granted.
  std::erase_if(previewCacheLeases_, [](const auto& lease) { return lease.second == nullptr; });
  return replaced;
}

// Main thread. Replaces the photo's entry and then brings the cache back within its limits: first
// the count, then the oversized bitmaps, then the total budget. The pictures this displaces are
// gathered in `release` and given up together at the end.
void ShootingViewerPrefetch::rememberLargePreview(const std::string& id, ShootingDisplayImage image,
                                                  std::int64_t width, std::int64_t height, std::int64_t bytes,
                                                  int orientation, const std::string& identity) {
  // Stamped with the token in force now. `reusableWarmLarge` compares it with the token asked for
  // later to decide whether the picture still serves.
  image.editRevision = facts_.currentViewerEditToken(id);
  std::vector<ShootingDisplayImage> release;
  // The old picture goes to release just when its bitmap differs; remembering the same bitmap
  // again must not give up the one that stays in the entry.
  if (const auto old = previewCache_.find(id);
      old != previewCache_.end() && old->second.large.bitmap != image.bitmap) {
    release.push_back(old->second.large);
  }
  endLease(id);
  previewCache_[id] = PreviewCacheEntry{image, width, height, bytes, orientation, identity};
  auto& manager = ShootingImageResourceManager::shared();
  // A lease is taken only for a bitmap the manager knows. An entry without one is still valid, and
  // `endLease` accepts that.
  if (image.sourceImage && manager.resourceIDForBitmap(*image.sourceImage)) {
    previewCacheLeases_[id] = manager.acquireLease(
        *image.sourceImage, ShootingImageResourceLeaseCategory::previewCache, "previewCache:" + id);
  }
  const auto selectedID = model_.selectedPhotoID();
  // With a source image the record uses its pixels at 4 bytes each, so 2560 by 1707 counts as
  // 17,479,680 bytes. Without one it falls back to the rounded point size and the caller's byte
  // count.
  const std::int64_t recordWidth =
      image.sourceImage ? image.sourceImage->width() : std::llround(image.pointSize.width);
  const std::int64_t recordHeight =
      image.sourceImage ? image.sourceImage->height() : std::llround(image.pointSize.height);
  const double now = ShootingUptime::now();
  ShootingImageResourceLedger::shared().registerResource(
      ShootingImageResourceRecord::make(
          "fit:" + id, id, ShootingImageResourceKind::fitPreview,
          selectedID == id ? ShootingImageResourceRetention::pinned
                           : ShootingImageResourceRetention::reusable,
          recordWidth, recordHeight, image.sourceImage ? recordWidth * recordHeight * 4 : bytes, identity,
          "ImageCaptureBackgroundShootingService.previewCache", now, now, true, std::nullopt),
      false);

  // What stays is the compared photos, the focused selection and its prefetch neighbours, plus the
  // photo just remembered.
  std::set<std::string> keep = screen_.compareRetention.photoIDs();
  if (previewFocus_.selectedID) keep.insert(*previewFocus_.selectedID);
  keep.insert(previewFocus_.prefetch.begin(), previewFocus_.prefetch.end());
  // Compared photos raise the limit, so two of them allow `previewCacheKeep` + 2 entries. Once the
  // limit is passed, every entry outside the keep set goes, not just the surplus, so the cache can
  // end well below it.
  if (previewCache_.size() > previewCacheKeep + screen_.compareRetention.photoIDs().size()) {
    std::vector<std::string> evict;
    for (const auto& [photo, entry] : previewCache_) {
      if (photo != id && !keep.contains(photo)) evict.push_back(photo);
    }
    auto& ledger = ShootingImageResourceLedger::shared();
    for (const auto& photo : evict) {
      dropPreviewCacheEntry(photo, release);
      // A photo can have a record for its fit and one for its full-size bitmap. Both are released
      // with the entry, or the ledger would go on counting memory the cache no longer holds.
      ledger.release("fit:" + photo, "previewCacheTrim", true);
      ledger.release("fullNative:" + photo, "previewCacheTrim", true);
    }
  }
  // Follows the trim, so no work goes into entries about to be evicted. The selected photo is
  // exempt, but a neighbour that was just remembered is not: its oversized bitmap is reduced or
  // dropped right here.
  auto demoted = demotePreviewCacheNatives(selectedID);
  release.insert(release.end(), demoted.begin(), demoted.end());
  applySoftResourceBudgetIfNeeded(selectedID);
  ShootingDisplayGeometry::releaseLater(std::move(release));
}

std::set<std::string> ShootingViewerPrefetch::protectedPhotoIDs() const {
  std::set<std::string> ids = screen_.compareRetention.photoIDs();
  if (auto id = model_.selectedPhotoID()) ids.insert(*id);
  return ids;
}

// The order is the priority order that `pumpFitPrefetch` walks, shaped by the last selection
// stride. The cut to `preferredCount` bounds both the jobs and the attempts kept by `refocus`.
std::vector<std::string> ShootingViewerPrefetch::fitWindow(const std::string& selectedID) const {
  auto window = ShootingFitPrefetchWindow::priorityIDs(
      model_.visibleFilmstripIDs(), selectedID, ShootingFitPrefetchWindow::preferredCount,
      ShootingFitPrefetchWindow::neighborRadius, fitPrefetchStride_);
  if (window.size() > static_cast<std::size_t>(ShootingFitPrefetchWindow::preferredCount)) {
    window.resize(ShootingFitPrefetchWindow::preferredCount);
  }
  return window;
}

// Returns the remembered entry as it stands, with a full-size source if it has one.
// `warmFitDisplay` is the variant that gives out the proxy instead.
std::optional<ShootingDisplayImage> ShootingViewerPrefetch::restoreWarmFitDisplay(
    const std::string& photoID, const std::string& editToken) const {
  if (const ShootingDisplayImage* large = reusableWarmLarge(previewCache_, photoID, editToken)) return *large;
  return fitCacheWarmDisplay(photoID, editToken);
}

std::optional<ShootingDisplayImage> ShootingViewerPrefetch::warmFitDisplay(
    const std::string& photoID, const std::string& editToken) const {
  if (const ShootingDisplayImage* large = reusableWarmLarge(previewCache_, photoID, editToken)) {
    // An oversized source is left out when a proxy can stand in, so showing the result does not
    // hold the large bitmap. Without a proxy the entry is returned whole.
    if (longEdge(large->sourceImage) > screenMaxEdge && large->screenProxy) {
      auto image = ShootingDisplayGeometry::proxyOnlyDisplayImage(
          large->screenProxy, ShootingDisplayGeometry::sourcePixelSize(*large));
      // Labelled with the token asked for, which the entry's own token was judged compatible with.
      image.editRevision = editToken;
      return image;
    }
    return *large;
  }
  return fitCacheWarmDisplay(photoID, editToken);
}

// Can be called for a photo that has no lease. The stored pointer may be null when no lease was
// granted, and is then just removed.
void ShootingViewerPrefetch::endLease(const std::string& id) {
  const auto lease = previewCacheLeases_.find(id);
  if (lease == previewCacheLeases_.end()) return;
  if (lease->second) lease->second->end();
  previewCacheLeases_.erase(lease);
}

// Hands the picture to the caller's release list, then removes the lease and the entry. Ledger
// records are left to the callers, which give different reasons for the eviction.
void ShootingViewerPrefetch::dropPreviewCacheEntry(const std::string& id,
                                                   std::vector<ShootingDisplayImage>& release) {
  const auto entry = previewCache_.find(id);
  if (entry == previewCache_.end()) return;
  release.push_back(entry->second.large);
  endLease(id);
  previewCache_.erase(entry);
}

// Empties the cache and its leases together, so no lease outlives its entry. Leases already ended
// are not ended again.
void ShootingViewerPrefetch::forgetRememberedPreviews(std::vector<ShootingDisplayImage>& release) {
  for (auto& [id, entry] : previewCache_) release.push_back(entry.large);
  for (auto& [id, lease] : previewCacheLeases_) {
    if (lease && !lease->ended()) lease->end();
  }
  previewCacheLeases_.clear();
  previewCache_.clear();
}

// ---- Memory pressure ----

void ShootingViewerPrefetch::installMemoryPressureWatch(MemoryPressureSource::Options options) {
  // A second call changes nothing: the first watch and its options stay in force.
  if (memoryPressureSource_) return;
  std::weak_ptr<ShootingViewerPrefetch> weak = screen_.lifetimeOf(this);
  memoryPressureSource_ = MemoryPressureSource::start(
      [weak](MemoryPressureEvent event) {
        if (auto self = weak.lock()) self->handleMemoryPressure(event);
      },
      std::move(options));
}

// Stops fit prefetch by raising the flag and retiring the running jobs. It also cancels a pending
// resume probe, so a warning has to schedule its new probe after this call.
void ShootingViewerPrefetch::pausePrefetchForPressure(bool critical) {
  fitPrefetchPausedForPressure_ = true;
  fitPrefetchPressureWasCritical_ = critical;
  // Read from the main queue's clock, the same one `reevaluateFitPrefetchPressure` measures the
  // delay with.
  fitPrefetchPressurePausedAt_ = DispatchQueue::main().now();
  ++fitPrefetchGeneration_;
  fitPrefetchInflightIDs_.clear();
  fitPrefetchInflightPriority_.clear();
  fitPrefetchPressureResumeWork_.cancel();
  fitPrefetchPressureResumeWork_ = DispatchWorkItem();
}

void ShootingViewerPrefetch::handleMemoryPressure(const MemoryPressureEvent& event) {
  // A normal event lifts any pause at once, including a critical one, without waiting for the
  // delay.
  if (event.normal) {
    fitPrefetchPressureResumeWork_.cancel();
    fitPrefetchPressureResumeWork_ = DispatchWorkItem();
    fitPrefetchPausedForPressure_ = false;
    fitPrefetchPressurePausedAt_.reset();
    fitPrefetchPressureWasCritical_ = false;
    pumpFitPrefetch();
  }
  const std::set<std::string> protect = protectedPhotoIDs();
  const auto selectedID = model_.selectedPhotoID();
  auto& ledger = ShootingImageResourceLedger::shared();
  if (event.warning || event.critical)
    ledger.logPressure(ShootingImageMemoryPressure::levelName(event), protect);
  // Done for each kind of event, a normal one included. The selected and the compared photos keep
  // their large bitmaps.
  ShootingDisplayGeometry::releaseLater(demotePreviewCacheNatives(selectedID));
  if (event.warning) {
    // A warning gives up what is cheapest to lose: zoom details, whatever exceeds the soft budget,
    // and some of the oldest fits outside the protected set.
    ShootingZoomDetailCache::removeAll();
    applySoftResourceBudgetIfNeeded(selectedID);
    ShootingFitDisplayCache::evictOldestEntries(ShootingImageMemoryPressure::warningFitEvictions, protect);
    pausePrefetchForPressure(false);
    fitPrefetchPressureResumeWork_ =
        DispatchWorkItem(bindWeak(screen_.lifetimeOf(this), [](ShootingViewerPrefetch& self) {
          self.reevaluateFitPrefetchPressure("resumeProbe");
        }));
    // The probe fires after the same delay that the check compares with. A later warning replaces
    // both the pause time and the probe, so repeated warnings push the resumption back.
    DispatchQueue::main().asyncAfter(pressureResumeDelay, fitPrefetchPressureResumeWork_);
    ledger.logSnapshot("pressureWarning", true, "");
  }
  if (event.critical) {
    ShootingRawDevelopment::removeAll();
    ShootingZoomDetailCache::removeAll();
    if (inspection_) inspection_->dropForCriticalPressure();
    ShootingFitDisplayCache::removeAll();
    // The fit cache has just been emptied, so the attempts are forgotten too; otherwise neighbours
    // whose pictures are gone would count as done and not be developed again.
    fitPrefetchAttempted_.clear();
    // No probe follows a critical pause. It ends with a normal event or `forgetAll`, or a later
    // warning turns it into a pause that can time out.
    pausePrefetchForPressure(true);
    ledger.logSnapshot("pressureCritical", true, "");
  }
}

// The one way a warning pause times out. It is reached from the probe, a new selection and a fit
// job that ends during the pause; when nothing is paused it simply pumps.
void ShootingViewerPrefetch::reevaluateFitPrefetchPressure(const std::string&) {
  if (!fitPrefetchPausedForPressure_) {
    pumpFitPrefetch();
    return;
  }
  if (fitPrefetchPressureWasCritical_) return;
  // A missing pause time is read as the clock's epoch, so the delay counts as long past.
  const auto pausedAt = fitPrefetchPressurePausedAt_.value_or(DispatchQueue::Clock::time_point{});
  if (DispatchQueue::main().now() - pausedAt < pressureResumeDelay) return;
  // Some old fits are evicted before the pause is lifted, to make room for the pictures the
  // resumed jobs will add.
  ShootingFitDisplayCache::evictOldestEntries(ShootingImageMemoryPressure::resumeFitEvictions,
                                              protectedPhotoIDs());
  fitPrefetchPausedForPressure_ = false;
  fitPrefetchPressurePausedAt_.reset();
  fitPrefetchPressureResumeWork_.cancel();
  fitPrefetchPressureResumeWork_ = DispatchWorkItem();
  pumpFitPrefetch();
}

// Asks the ledger what to give up to get back to the soft total, and removes a bounded number per
// call. It does nothing when the ledger recommends nothing. Compared photos and those the manager
// protects around `protectPhotoID` are spared.
void ShootingViewerPrefetch::applySoftResourceBudgetIfNeeded(
    const std::optional<std::string>& protectPhotoID) {
  std::set<std::string> protect = screen_.compareRetention.photoIDs();
  const auto recent = ShootingImageResourceManager::shared().budgetProtectedPhotoIDs(protectPhotoID);
  protect.insert(recent.begin(), recent.end());
  auto& ledger = ShootingImageResourceLedger::shared();
  const auto candidates =
      ledger.recommendEvictions(ShootingImageResourceBudgetPolicy::softControlledTotalBytes, protect);
  if (candidates.empty()) return;
  std::vector<ShootingDisplayImage> release;
  int handled = 0;
  for (const auto& candidate : candidates) {
    // Counts candidates examined, not pictures freed: with a limit of 3 the fourth stops the loop,
    // even if the first three were skipped.
    if (handled++ >= ShootingImageMemoryPressure::softBudgetMaxEvictions) break;
    switch (candidate.kind) {
      case ShootingImageResourceKind::fitPreview:
        // This `break` leaves the switch, so the loop goes on with the next candidate.
        if (protect.contains(candidate.photoID)) break;
        dropPreviewCacheEntry(candidate.photoID, release);
        ledger.markEvicted(candidate.id, "softBudget");
        break;
      case ShootingImageResourceKind::zoomDetailCache: {
        // The cache key is the record ID without its prefix, so "zoomCache:k7" removes the object
        // "k7". The RAW case below cuts "raw:" the same way.
        const std::string key = candidate.id.substr(std::string_view("zoomCache:").size());
        ShootingZoomDetailCache::removeObject(key);
        ledger.markEvicted(candidate.id, "softEvict");
        break;
      }
      case ShootingImageResourceKind::rawDevelopCache: {
        const std::string key = candidate.id.substr(std::string_view("raw:").size());
        static const std::set<ShootingImageResourceLeaseCategory> viewers{
            ShootingImageResourceLeaseCategory::mainViewer, ShootingImageResourceLeaseCategory::previewCache,
            ShootingImageResourceLeaseCategory::presentationViewer};
        // A develop that a viewer or the preview cache holds a lease on stays. It is in use, and
        // dropping it from the develop cache would mean developing it again.
        if (ShootingImageResourceManager::shared().hasActiveLease(key, viewers)) break;
        ShootingRawDevelopment::removeCachedImage(key);
        break;
      }
      default:
        break;
    }
  }
  // The dropped pictures are given up together, after the loop has finished with the cache and the
  // ledger.
  ShootingDisplayGeometry::releaseLater(std::move(release));
  ledger.logSnapshot("softBudgetEvict", true, "");
}

}  // namespace kelmora
