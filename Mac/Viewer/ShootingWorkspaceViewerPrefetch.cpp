// The preview and fit prefetch around the selection, and what memory pressure sheds.
#include <algorithm>
#include <tuple>
#include <utility>

#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Develop/ShootingRawRenderThread.hpp"
#include "Mac/Develop/ShootingViewerInteractiveDemand.hpp"
#include "Mac/ImagePipeline/ShootingFitDisplayCache.hpp"
#include "Mac/ImagePipeline/ShootingImageFileProbes.hpp"
#include "Mac/ImagePipeline/ShootingImageMemoryPressure.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceLedger.hpp"
#include "Mac/ImagePipeline/ShootingScreenProxyCache.hpp"
#include "Mac/ImagePipeline/ShootingZoomDetailCache.hpp"
#include "Mac/Library/KelmoraLibraryVolume.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerCorrection.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerRules.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"
#include "Shared/Develop/ShootingRawViewerPolicies.hpp"
#include "Shared/Develop/ShootingWhiteBalanceResolution.hpp"
#include "Shared/Viewer/ShootingImageResourceBudgetPolicy.hpp"

namespace kelmora {

using namespace ShootingWorkspaceViewerRules;

namespace {

// Shared by the viewers of the process and created on first use. RAW jobs from pumpFitPrefetch()
// queue here, because a develop blocks its thread until it has finished.
ShootingRawRenderThread& prefetchRenderThread() {
  static ShootingRawRenderThread thread("kelmora.rawPrefetch");
  return thread;
}

}  // namespace

namespace {

// Both pumps ask this first, so neighbours wait until the selected photo's own preview satisfies
// the policy for its tier.
bool viewerReady(const std::optional<ShootingDisplayImage>& shown, bool isFinal, ShootingPreviewTier tier) {
  return ShootingFitPrefetchPolicy::viewerReadyForNeighborPrefetch(shown.has_value(), isFinal,
                                                                   rawValue(tier));
}

}  // namespace

// Loads large previews around the selection one at a time. A pass starts at most one load and
// returns; the completion on the main queue calls the pump again, so the walk continues until the
// focus has no unsatisfied neighbour left or a gate closes. The loop repeats only to step over ids
// that have no item.
void ShootingWorkspaceViewer::pumpPreviewPrefetch() {
  while (true) {
    const auto selectedID = selected();
    if (previewPrefetchInflight_ || !selectedID) return;
    if (!viewerReady(*largePreview, largePreviewIsFinal_, *viewerPreviewTier)) return;
    if (playbackOccupies(*selectedID)) return;
    // Cached and already attempted ids both count as satisfied, so a photo whose load failed is
    // passed over just like one that is in memory.
    std::set<std::string> satisfied = previewPrefetchAttempted_;
    for (const auto& [id, entry] : previewCache_) satisfied.insert(id);
    const auto next = previewFocus_.next(satisfied, {});
    // Reaching the selected photo ends the walk, since this pump loads neighbours and leaves the
    // selection's own preview alone.
    if (!next || next->id == *selectedID) return;
    const auto* neighbour = item(next->id);
    if (!neighbour) {
      // Marking the id puts it into the satisfied set of the next round. Without this the focus
      // could offer the same id again and the loop would not end.
      previewPrefetchAttempted_.insert(next->id);
      continue;
    }
    previewPrefetchInflight_ = true;
    // From here on the job works from copies made before it leaves for the preview queue: path,
    // session, edits and the two values that tell whether it is stale. The worker therefore does
    // not read the store or the selection for them.
    const std::string id = next->id;
    const std::filesystem::path url = neighbour->path;
    const std::string remembered = *selectedID;
    const std::int64_t workspace = workspaceGeneration();
    const auto session = sessionForLoads();
    LiveShootingStore* store = model_->store();
    const std::optional<std::filesystem::path> root = store ? std::optional(store->root()) : std::nullopt;
    const auto correction =
        store ? store->edits().renderedCorrection(id, url.filename().string(), session) : std::nullopt;
    const auto develop = developSettings(id);
    weakAsync(previewQueue_, weak_from_this(), [=](ShootingWorkspaceViewer& self) {
      // Checked before the load, so a job that waited in the queue while the user moved on costs
      // no decode. The in-flight flag still has to be cleared, and that happens on the main queue,
      // where the pump reads it.
      if (self.workspaceGeneration() != workspace || self.largePreviewTokenLocked() != remembered) {
        weakAsync(DispatchQueue::main(), self.weak_from_this(),
                  [](ShootingWorkspaceViewer& viewer) { viewer.previewPrefetchInflight_ = false; });
        return;
      }
      // Without a store there is no root to look up, so the volume kind is passed on as unknown.
      const auto kind = root ? KelmoraLibraryVolume::cachedKind(*root) : KelmoraLibraryVolumeKind::unknown;
      auto loaded = self.loadLargePreview(url, id, session, kind, false, correction, develop);
      weakAsync(DispatchQueue::main(), self.weak_from_this(),
                [=, loaded = std::move(loaded)](ShootingWorkspaceViewer& viewer) {
                  // Cleared before the staleness check. If a stale result returned first, the flag
                  // would stay set and block later preview prefetches.
                  viewer.previewPrefetchInflight_ = false;
                  // The load itself takes time, so workspace, selection and shown preview are
                  // compared once more. A stale result is dropped without marking the photo as
                  // attempted.
                  if (viewer.workspaceGeneration() != workspace || viewer.selected() != remembered ||
                      viewer.largePreviewToken_ != remembered) {
                    return;
                  }
                  // A RAW placeholder is not remembered, because the cache would then count it as
                  // the photo's real preview.
                  if (loaded && loaded->image && !loaded->rawPlaceholder) {
                    viewer.rememberLargePreview(id, displayFromLoaded(*loaded), loaded->width, loaded->height,
                                                loaded->bytes, loaded->orientation, loaded->identity);
                  }
                  // Set for failures and placeholders too. Otherwise the pump called on the next
                  // line could pick the same photo again at once.
                  viewer.previewPrefetchAttempted_.insert(id);
                  viewer.pumpPreviewPrefetch();
                  viewer.pumpFitPrefetch();
                });
    });
    return;
  }
}

// Starts at most one fit render for a neighbour of the selection. The gates run first, then the
// window is searched in order for the first eligible photo. More jobs can run side by side up to
// maxConcurrent, but each needs its own call of the pump; completeFitPrefetch() makes such a call
// after a job.
void ShootingWorkspaceViewer::pumpFitPrefetch() {
  const auto selectedID = selected();
  if (!selectedID || !viewerReady(*largePreview, largePreviewIsFinal_, *viewerPreviewTier)) return;
  const bool developDraftActive = edits_->developDraft(*selectedID).has_value();
  // An open develop draft, a white balance draft, a native zoom demand and a pressure pause are
  // all weighed here, so background work gives way to them.
  if (!ShootingFitPrefetchPolicy::allowsBackgroundPrefetch(
          developDraftActive, whiteBalanceDraft(), nativeZoomDemandActive_, fitPrefetchPausedForPressure_)) {
    return;
  }
  if (playbackOccupies(*selectedID)) return;
  // A fit the user is waiting for (a gesture, a slider) keeps every lane for itself.
  if (ShootingViewerInteractiveDemand::shared().isFitActive()) return;
  if (std::ssize(fitPrefetchInflightIDs_) >= ShootingFitPrefetchPolicy::maxConcurrent) return;
  // The tier of the shown preview decides whether the fit lane is kept free for the selected
  // photo. Together with the lanes in use this yields the priority for the next job, or none, in
  // which case nothing starts.
  const bool reserved = ShootingFitPrefetchPolicy::interactiveFitLaneReserved(rawValue(*viewerPreviewTier));
  const auto lanes = fitPrefetchLaneOccupancy();
  const auto priority =
      ShootingFitPrefetchPolicy::nextPrefetchSchedulePriority(reserved, lanes.fit, lanes.background);
  if (!priority) return;
  const auto window = fitWindow(*selectedID);
  // Travels with the job and is handed to the fit cache along with the result, so that storing a
  // neighbour takes the selected and compared photos into account.
  std::set<std::string> protect = compareRetainPhotoIDs_;
  protect.insert(*selectedID);
  for (const auto& id : window) {
    const auto* candidate = item(id);
    if (!candidate) continue;
    const std::filesystem::path url = candidate->path;
    // The token ties the job to the photo's edits. Cache lookup, attempt key and the final store
    // use this same value, so a render is filed under the edits it was started for.
    const std::string token = viewerEditToken(id);
    if (!ShootingFitPrefetchPolicy::isEligibleNeighborPrefetchID(
            id, selectedID, fitPrefetchInflightIDs_, fitPrefetchAttempted_, token,
            ShootingFitDisplayCache::containsEntryWithoutTouching(id, token),
            ShootingFitPrefetchPolicy::supportsFitPrefetch(url.filename().string()))) {
      continue;
    }
    // Built from id and token together: a failed attempt blocks this photo only until its edits
    // give it another token.
    const std::string attempt = ShootingFitPrefetchPolicy::attemptKey(id, token);

    FitPrefetchJob job;
    job.photoID = id;
    job.url = url;
    job.isRaw = isRawPath(url);
    job.workspaceGeneration = workspaceGeneration();
    job.fitPrefetchGeneration = fitPrefetchGeneration_.load();
    job.priority = *priority;
    job.editToken = token;
    job.protect = protect;
    job.attemptKey = attempt;
    LiveShootingStore* store = model_->store();
    if (store)
      job.inputs.renderedCorrection =
          store->edits().renderedCorrection(id, url.filename().string(), sessionForLoads());
    job.inputs.develop = developSettings(id);
    if (job.isRaw) {
      job.rawRequest = rawViewerRequest(url, id, ShootingViewerIntent::fitDisplay);
      job.fileIdentity = fileIdentity(id, url.string());
    }
    // Recorded before the job is submitted, so a further pump call already sees the photo as taken
    // and its lane as occupied.
    fitPrefetchInflightIDs_.insert(id);
    fitPrefetchInflightPriority_[id] = job.priority;

    std::weak_ptr<ShootingWorkspaceViewer> weak = weak_from_this();
    // A RAW prefetch blocks in the RAW scheduler: it runs on a thread of its own, never the pool.
    const bool raw = job.isRaw;
    // The closure holds the viewer weakly while it waits in a queue. If the viewer is gone by the
    // time it runs, there is nobody to deliver to and the job ends without a completion.
    auto run = [weak, job = std::move(job)]() mutable {
      auto self = weak.lock();
      if (!self) return;
      // Polled from the worker while it renders. A vanished viewer, another workspace, a raised
      // prefetch generation or a pressure pause each cancel the job. It locks the viewer anew on
      // each call and so does not extend its life.
      auto isCancelled = [weak, workspace = job.workspaceGeneration, generation = job.fitPrefetchGeneration] {
        auto viewer = weak.lock();
        if (!viewer) return true;
        if (viewer->workspaceGeneration() != workspace ||
            viewer->fitPrefetchGeneration_.load() != generation) {
          return true;
        }
        return viewer->fitPrefetchPausedForPressure_.load();
      };
      auto result = job.isRaw
                        ? self->developRawFitPrefetch(job, isCancelled)
                        : self->developRenderedFitPrefetch(job.url, job.photoID, job.inputs, isCancelled);
      // The strong reference is needed only for the develop calls above. Dropping it here leaves
      // the queued completion with a weak one.
      self.reset();
      weakAsync(DispatchQueue::main(), weak,
                [job = std::move(job), result = std::move(result)](ShootingWorkspaceViewer& viewer) mutable {
                  viewer.completeFitPrefetch(job, std::move(result));
                });
    };
    // The flag was copied beforehand because the job has been moved into the closure and can no
    // longer be read here.
    if (raw) {
      prefetchRenderThread().submit(std::move(run));
    } else {
      DispatchQueue::global().async(std::move(run));
    }
    return;
  }
}

// Runs on the main queue for finished, failed and cancelled jobs alike. The in-flight marks go
// first, so the lane is free again before the pump is called at the end.
void ShootingWorkspaceViewer::completeFitPrefetch(const FitPrefetchJob& job,
                                                  std::optional<FitPrefetchResult> result) {
  fitPrefetchInflightIDs_.erase(job.photoID);
  fitPrefetchInflightPriority_.erase(job.photoID);
  const bool current = job.workspaceGeneration == workspaceGeneration() &&
                       job.fitPrefetchGeneration == fitPrefetchGeneration_.load();
  // During a pressure pause the result is dropped, even a good one, since storing it would add
  // memory. The completion is used instead to see whether the pause may end.
  if (fitPrefetchPausedForPressure_) {
    reevaluateFitPrefetchPressure("fitPrefetchCompletion");
    return;
  }
  // A job of an older generation neither stores its picture nor counts as an attempt, so the photo
  // stays eligible. For a current job the attempt is recorded even without an image, which keeps a
  // broken file from being rendered over and over.
  if (current) {
    if (result && result->image) {
      ShootingFitDisplayCache::store(result->image, job.photoID, job.editToken, result->layoutWidth,
                                     result->layoutHeight, job.protect);
    }
    fitPrefetchAttempted_.insert(job.attemptKey);
  }
  pumpFitPrefetch();
}

// Sorts the running jobs into two lanes by priority. A single job at backgroundFit, for example,
// gives fit true and background false.
ShootingWorkspaceViewer::LaneOccupancy ShootingWorkspaceViewer::fitPrefetchLaneOccupancy() const {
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

// Renders on the prefetch thread and blocks it until the image is there. Without a request, after
// cancellation or on failure it returns nothing, and completeFitPrefetch() handles these cases the
// same way.
std::optional<FitPrefetchResult> ShootingWorkspaceViewer::developRawFitPrefetch(
    const FitPrefetchJob& job, const std::function<bool()>& isCancelled) {
  if (!job.rawRequest || isCancelled()) return std::nullopt;
  auto image = ShootingRawDevelopment::image(job.url, *job.rawRequest, job.fileIdentity, job.priority,
                                             job.photoID, job.fitPrefetchGeneration, 0, false, isCancelled);
  if (!image) return std::nullopt;
  const auto meta = ShootingImageFileProbes::imageMeta(job.url);
  auto [width, height] = orientedSize(meta.width, meta.height, meta.orientation);
  // orientedSize() raises each side to at least 1, so a stored size of 0 by 0 arrives as 1 by 1.
  // Anything below 2 is therefore read as unknown, and the bitmap's own size serves as layout
  // size.
  if (width < 2 || height < 2) std::tie(width, height) = std::pair{image->width(), image->height()};
  return FitPrefetchResult{image, width, height};
}

// Makes the fit picture of a non-RAW photo: decode, apply the edits, then shrink to the screen
// limit. Files whose surface is not the rendered one are turned away.
std::optional<FitPrefetchResult> ShootingWorkspaceViewer::developRenderedFitPrefetch(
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
  // Asked again after the decode, so a job cancelled in the meantime skips the correction and the
  // scaling.
  if (!image || isCancelled()) return std::nullopt;
  image = ShootingWorkspaceViewerCorrection::corrected(image, inputs.renderedCorrection, inputs.develop);
  const auto meta = ShootingImageFileProbes::imageMeta(url);
  // The layout size comes from the file and not from the bitmap, which may have been scaled down.
  const auto [width, height] = orientedSize(meta.width, meta.height, meta.orientation);
  // With the limit of 3200, a bitmap of 4000 by 3000 is replaced by a proxy, while one of 3000 by
  // 2000 is kept as it is. The proxy is stored before the variable is reassigned, because the
  // store call also needs the larger source bitmap.
  if (longEdge(image) > screenMaxEdge) {
    auto proxy = ShootingScreenProxyMaker::makeScreenProxyCGImage(image, screenMaxEdge);
    ShootingScreenProxyCache::store(proxy, *image, screenMaxEdge);
    image = proxy;
  }
  return FitPrefetchResult{image, width, height};
}

// Swaps cached previews above the screen limit for smaller ones: the entry's own proxy first, else
// a fit already in memory, else the entry is dropped. The compared photos and the excepted one are
// left alone. The replaced images are returned so that the caller decides when their memory is let
// go.
std::vector<ShootingDisplayImage> ShootingWorkspaceViewer::demotePreviewCacheNatives(
    const std::optional<std::string>& except) {
  std::set<std::string> protect = compareRetainPhotoIDs_;
  if (except) protect.insert(*except);
  std::vector<ShootingDisplayImage> replaced;
  std::vector<std::string> dropped;
  auto& manager = ShootingImageResourceManager::shared();
  for (auto& [id, entry] : previewCache_) {
    const std::int64_t edge = longEdge(entry.large.sourceImage);
    if (protect.contains(id) || edge <= screenMaxEdge) continue;
    const ShootingDisplayImage old = entry.large;
    if (!ShootingFullNativeDemotionPolicy::shouldDropCacheEntryInsteadOfBuildingProxy(
            int(edge), old.screenProxy != nullptr, int(screenMaxEdge))) {
      // The new image carries the source pixel size of the old one, so the layout does not change
      // with the smaller bitmap. The edit revision is copied over separately.
      entry.large = ShootingDisplayGeometry::proxyOnlyDisplayImage(
          old.screenProxy, ShootingDisplayGeometry::sourcePixelSize(old));
      entry.large.editRevision = old.editRevision;
      // The old lease belongs to the native bitmap and is ended before the slot takes the lease
      // for the proxy.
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
      // Only noted here and erased after the loop, because erasing from the map would invalidate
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

// ---- Memory pressure ----

void ShootingWorkspaceViewer::installMemoryPressureWatch(MemoryPressureSource::Options options) {
  // A second call keeps the running source and ignores its options. The handler holds the viewer
  // weakly, since the viewer owns the source and a strong reference would keep both alive.
  if (memoryPressureSource_) return;
  std::weak_ptr<ShootingWorkspaceViewer> weak = weak_from_this();
  memoryPressureSource_ = MemoryPressureSource::start(
      [weak](MemoryPressureEvent event) {
        if (auto self = weak.lock()) self->handleMemoryPressure(event);
      },
      std::move(options));
}

// Stops the running fit jobs as well as new ones: the raised generation makes their cancellation
// check answer true and marks late results as outdated. The in-flight marks are cleared at once,
// without waiting for the workers to notice.
void ShootingWorkspaceViewer::pausePrefetchForPressure(bool critical) {
  fitPrefetchPausedForPressure_ = true;
  fitPrefetchPressureWasCritical_ = critical;
  fitPrefetchPressurePausedAt_ = DispatchQueue::main().now();
  ++fitPrefetchGeneration_;
  fitPrefetchInflightIDs_.clear();
  fitPrefetchInflightPriority_.clear();
  fitPrefetchPressureResumeWork_.cancel();
  fitPrefetchPressureResumeWork_ = DispatchWorkItem();
}

// The three levels are separate flags tested in turn. Normal lifts the pause, warning trims the
// caches and pauses for a while, critical empties them and pauses without a timer. The demotion of
// native previews in between runs whatever the level.
void ShootingWorkspaceViewer::handleMemoryPressure(const MemoryPressureEvent& event) {
  if (event.normal) {
    fitPrefetchPressureResumeWork_.cancel();
    fitPrefetchPressureResumeWork_ = DispatchWorkItem();
    fitPrefetchPausedForPressure_ = false;
    fitPrefetchPressurePausedAt_.reset();
    fitPrefetchPressureWasCritical_ = false;
    pumpFitPrefetch();
  }
  const std::set<std::string> protect = protectedPhotoIDs();
  const auto selectedID = selected();
  auto& ledger = ShootingImageResourceLedger::shared();
  if (event.warning || event.critical)
    ledger.logPressure(ShootingImageMemoryPressure::levelName(event), protect);
  ShootingDisplayGeometry::releaseLater(demotePreviewCacheNatives(selectedID));
  if (event.warning) {
    ShootingZoomDetailCache::removeAll();
    applySoftResourceBudgetIfNeeded(selectedID);
    ShootingFitDisplayCache::evictOldestEntries(ShootingImageMemoryPressure::warningFitEvictions, protect);
    // Has to come before the resume work is set up, because pausing cancels whatever resume work
    // is stored.
    pausePrefetchForPressure(false);
    fitPrefetchPressureResumeWork_ =
        DispatchWorkItem(bindWeak(weak_from_this(), [](ShootingWorkspaceViewer& self) {
          self.reevaluateFitPrefetchPressure("resumeProbe");
        }));
    DispatchQueue::main().asyncAfter(pressureResumeDelay, fitPrefetchPressureResumeWork_);
    ledger.logSnapshot("pressureWarning", true, "");
  }
  if (event.critical) {
    ShootingRawDevelopment::removeAll();
    ShootingZoomDetailCache::removeAll();
    clearInspectionPreview("pressureCritical");
    loadingOriginalResolution.set(false);
    inspectionInFlightKey_.reset();
    ShootingFitDisplayCache::removeAll();
    // The fit cache has just been emptied, so the attempts recorded for it no longer mean that a
    // picture exists. Keeping them would bar those neighbours after the pause.
    fitPrefetchAttempted_.clear();
    pausePrefetchForPressure(true);
    ledger.logSnapshot("pressureCritical", true, "");
  }
}

// Reached from the timer and from each completion that arrives during a pause. The pause ends only
// after the full delay: a completion 1000 ms into it returns early, and the probe armed for 2500
// ms tries again.
void ShootingWorkspaceViewer::reevaluateFitPrefetchPressure(const std::string&) {
  if (!fitPrefetchPausedForPressure_) {
    pumpFitPrefetch();
    return;
  }
  // A critical pause does not end by time; the normal event in handleMemoryPressure() clears it.
  if (fitPrefetchPressureWasCritical_) return;
  const auto pausedAt = fitPrefetchPressurePausedAt_.value_or(DispatchQueue::Clock::time_point{});
  if (DispatchQueue::main().now() - pausedAt < pressureResumeDelay) return;
  // Some older fits are given up before the pump starts producing new ones.
  ShootingFitDisplayCache::evictOldestEntries(ShootingImageMemoryPressure::resumeFitEvictions,
                                              protectedPhotoIDs());
  fitPrefetchPausedForPressure_ = false;
  fitPrefetchPressurePausedAt_.reset();
  fitPrefetchPressureResumeWork_.cancel();
  fitPrefetchPressureResumeWork_ = DispatchWorkItem();
  pumpFitPrefetch();
}

// Asks the ledger what to evict to get back to the soft budget and carries that out by kind. An
// empty answer means there is nothing to do.
void ShootingWorkspaceViewer::applySoftResourceBudgetIfNeeded(
    const std::optional<std::string>& protectPhotoID) {
  std::set<std::string> protect = compareRetainPhotoIDs_;
  const auto recent = ShootingImageResourceManager::shared().budgetProtectedPhotoIDs(protectPhotoID);
  protect.insert(recent.begin(), recent.end());
  auto& ledger = ShootingImageResourceLedger::shared();
  const auto candidates =
      ledger.recommendEvictions(ShootingImageResourceBudgetPolicy::softControlledTotalBytes, protect);
  if (candidates.empty()) return;
  std::vector<ShootingDisplayImage> release;
  int handled = 0;
  for (const auto& candidate : candidates) {
    // Counts the candidates looked at, including those skipped below, so one call does a bounded
    // amount of work.
    if (handled++ >= ShootingImageMemoryPressure::softBudgetMaxEvictions) break;
    switch (candidate.kind) {
      case ShootingImageResourceKind::fitPreview:
        // Leaves the switch, not the loop: the next candidate is still considered.
        if (protect.contains(candidate.photoID)) break;
        dropPreviewCacheEntry(candidate.photoID, release);
        ledger.markEvicted(candidate.id, "softBudget");
        break;
      case ShootingImageResourceKind::zoomDetailCache: {
        // The ledger id is the cache key behind a prefix, so "zoomCache:abc" yields "abc". An id
        // shorter than the prefix would make substr throw.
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
        // A develop that a viewer or the preview cache still holds a lease on stays cached.
        if (ShootingImageResourceManager::shared().hasActiveLease(key, viewers)) break;
        ShootingRawDevelopment::removeCachedImage(key);
        break;
      }
      default:
        break;
    }
  }
  ShootingDisplayGeometry::releaseLater(std::move(release));
  ledger.logSnapshot("softBudgetEvict", true, "");
}

}  // namespace kelmora
