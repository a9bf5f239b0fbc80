/*
 * Decides which filmstrip photos need a thumbnail, and develops RAW thumbnails before their cells
 * ask for them. Calls for a reconcile collapse into one timer; the reconcile compares the viewport
 * and the warm-up set with what the scheduler holds, drops the surplus and requests what is
 * missing. The RAW prewarm runs in passes: the pump picks candidates on the main queue, a worker
 * thread confirms or develops them, and the finish step records their keys and arms the next pass.
 * Timers and worker blocks hold weak references, and generation numbers mark results that come too
 * late.
 */
#include <algorithm>
#include <chrono>
#include <string_view>

#include "Mac/Develop/ShootingDevelopedThumbnailCache.hpp"
#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Develop/ShootingRawRenderThread.hpp"
#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Filmstrip/ShootingWorkspaceThumbnailsInternal.hpp"
#include "Mac/ImagePipeline/ShootingScreenProxyCache.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"
#include "Shared/Filmstrip/FilmstripRawPrewarmPolicy.hpp"
#include "Shared/Filmstrip/FilmstripThumbWindow.hpp"
#include "Shared/Filmstrip/FilmstripViewportWindow.hpp"

namespace kelmora {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The last component of a path, read in place: the pump asks for every photo of the strip, and
// building a path object for each cost most of a pass over 10,000 photos that are not RAW.
std::string_view fileNameOf(std::string_view path) {
  // For "a/b.dng" the slash is at 1 and the view starts at 2, giving "b.dng"; a path without a
  // slash is returned whole. The view points into the argument and must not outlive it.
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

constexpr auto kReconcileDelay = 50ms;
constexpr auto kWarmupStep = 25ms;
constexpr auto kWarmupLifetime = 45s;
// The prewarm delays are plain numbers in seconds, the unit scheduleRawThumbPrewarm takes, unlike
// the chrono durations above.
constexpr double kPrewarmAfterReconcile = 0.5;
constexpr double kPrewarmAfterWarmup = 1.0;
constexpr double kPrewarmAfterPass = 0.05;
constexpr double kPrewarmAfterGenerationChange = 0.3;

// Carries copies of the request and keys to the worker thread, which then has no need to ask the
// host.
struct RawPrewarmCandidate {
  std::string photoID;
  fs::path file;
  ShootingRawRenderRequest request;
  std::string identity;
  std::string renderKey;
};

// A prewarm pass waits in the RAW scheduler behind every interactive render: a thread of its own.
ShootingRawRenderThread& rawPrewarmRenderThread() {
  static ShootingRawRenderThread thread("kelmora.rawPrewarm");
  return thread;
}

// The range includes its last index, hence the + 1: a range of 3 to 5 gives three IDs. Without a
// range the list is empty.
std::vector<std::string> onScreenIDs(const std::vector<std::string>& ordered, int first, int count) {
  const auto range = FilmstripViewportWindow::indices(first, count, static_cast<long long>(ordered.size()));
  if (!range) return {};
  return {ordered.begin() + range->first, ordered.begin() + range->second + 1};
}

}  // namespace

void ShootingWorkspaceThumbnails::scheduleThumbReconcile() {
  scheduleThumbReconcile(kReconcileDelay);
}

// Each call replaces the pending one, so a burst ends in a single reconcile. With the default
// delay, calls at 0, 20 and 40 ms run once, at about 90 ms.
void ShootingWorkspaceThumbnails::scheduleThumbReconcile(DispatchQueue::Clock::duration delay) {
  thumbReconcile_.cancel();
  std::weak_ptr<ShootingWorkspaceThumbnails> weak = weak_from_this();
  thumbReconcile_ = DispatchWorkItem([weak] {
    if (auto self = weak.lock()) {
      // The handle is cleared before the work, so a reconcile scheduled from inside it starts from
      // an empty slot.
      self->thumbReconcile_ = {};
      self->reconcileThumbnailWindow();
    }
  });
  // A negative delay is raised to zero and runs as soon as the main queue gets to it.
  DispatchQueue::main().asyncAfter(std::max(delay, DispatchQueue::Clock::duration::zero()), thumbReconcile_);
}

// Works in a fixed order: find the wanted photos, drop scheduler entries no one needs, request the
// missing ones, then set priorities. It reads the host's viewport as it is now, not as it was when
// the reconcile was scheduled.
void ShootingWorkspaceThumbnails::reconcileThumbnailWindow() {
  const std::optional<std::set<std::string>> reloadOnly = host_->takeWhiteBalanceReloadIDs();
  const std::vector<std::string> ordered = host_->visibleFilmstripIDs();
  const int first = host_->viewportFirst(), count = host_->viewportCount();
  std::set<std::string> wanted = FilmstripThumbWindow::desiredPhotoIDs(ordered, first, count);
  // Warm-up photos lie partly outside the viewport; unless they count as wanted, retainOnly below
  // would throw their requests out again.
  wanted.insert(coldThumbWarmIDs_.begin(), coldThumbWarmIDs_.end());
  // Here desiredThumbIDs_ still holds the set of the previous pass, for comparison with the new
  // one. It must not be replaced before this call.
  std::vector<std::string> requests =
      FilmstripThumbWindow::requestIDs(ordered, wanted, {}, {}, desiredThumbIDs_);

  // The scheduler keeps what the window wants and what a cell holding a bitmap handler still shows.
  std::set<std::string> handled;
  for (const auto& [photoID, handler] : bitmapHandlers_) handled.insert(photoID);
  const std::set<std::string> keep = FilmstripThumbWindow::retainedIDs(wanted, handled);
  FilmstripThumbScheduler& scheduler = thumbScheduler();
  // Dropped photos are handed back to the host's white balance queue, so a pending white balance
  // update is not lost with the request.
  const std::vector<std::string> dropped = scheduler.retainOnly(keep);
  if (!dropped.empty()) {
    host_->requeueWhiteBalanceThumbs(dropped, ordered);
    const UUID session = flightSessionID();
    // A dropped photo whose decode is already running keeps its flight; only flights with no
    // decode under way are ended here.
    for (const auto& photoID : dropped)
      if (!scheduler.isInFlight(photoID)) thumbFlights_.finish(session, photoID);
  } else {
    host_->prioritizeWhiteBalanceThumbs(ordered);
  }
  desiredThumbIDs_ = wanted;

  // Looks for cells that would stay blank: on screen and waiting with a handler, but with no
  // bitmap cached, none queued and none in flight. This can catch photos the comparison with the
  // previous window passes over, as they were wanted before too.
  const std::vector<std::string> onScreen = onScreenIDs(ordered, first, count);
  std::set<std::string> handledOnScreen, cached, queued, inFlight;
  for (const auto& photoID : onScreen) {
    if (!bitmapHandlers_.contains(photoID)) continue;
    handledOnScreen.insert(photoID);
    if (bitmapCached(photoID)) cached.insert(photoID);
    if (thumbQueued(photoID)) queued.insert(photoID);
    // A RAW thumbnail under development counts as in flight.
    if (thumbInFlight(photoID) || rawThumbDevelopingIDs_.contains(photoID)) inFlight.insert(photoID);
  }
  const auto orphans = FilmstripThumbWindow::orphanedOnScreenIDs(handledOnScreen, cached, queued, inFlight);
  // Orphans are added in strip order, and only if not requested already, so a photo is not asked
  // for twice.
  for (const auto& photoID : onScreen)
    if (orphans.contains(photoID) && std::find(requests.begin(), requests.end(), photoID) == requests.end())
      requests.push_back(photoID);

  const auto selected = host_->selectedPhotoID();
  // A photo that has left the strip has no item and is skipped.
  for (const auto& photoID : requests) {
    if (const auto item = host_->filmstripItem(photoID))
      requestThumbnail(photoID, item->path, selected == photoID, thumbGeneration(), false, reloadOnly);
  }
  // Comes after the requests, so that entries added just now are ranked as well.
  scheduler.prioritize(onScreen);
  scheduleRawThumbPrewarm(kPrewarmAfterReconcile);
}

// Loads up to limit thumbnails around the selected photo ahead of need. A new call takes the place
// of the previous warm-up.
void ShootingWorkspaceThumbnails::scheduleColdFilmstripThumbWarmup(int limit) {
  // Raising the number turns the delayed blocks of an earlier warm-up into no-ops; each compares
  // its own copy before acting.
  const std::int64_t warmGeneration = ++coldThumbWarmGeneration_;
  const std::vector<std::string> ordered = host_->visibleFilmstripIDs();
  // Without a selected photo in the strip the warm-up centres on the last one: index 199 of 200
  // photos.
  int centre = ordered.empty() ? 0 : static_cast<int>(ordered.size()) - 1;
  if (const auto selected = host_->selectedPhotoID()) {
    if (const auto it = std::find(ordered.begin(), ordered.end(), *selected); it != ordered.end())
      centre = static_cast<int>(it - ordered.begin());
  }
  const std::vector<std::string> ids = FilmstripThumbWindow::warmupIDs(ordered, centre, std::max(limit, 0));
  // Assigned before the early return, so an empty result also clears what an earlier warm-up left
  // behind.
  coldThumbWarmIDs_ = std::set<std::string>(ids.begin(), ids.end());
  if (ids.empty()) return;
  std::weak_ptr<ShootingWorkspaceThumbnails> weak = weak_from_this();
  for (std::size_t k = 0; k < ids.size(); ++k) {
    // Requests are spaced out so that they do not hit the main queue together. With 40 photos the
    // last one is due after 39 x 25 = 975 ms.
    DispatchQueue::main().asyncAfter(kWarmupStep * static_cast<int>(k), [weak, warmGeneration, id = ids[k]] {
      auto self = weak.lock();
      if (!self || self->coldThumbWarmGeneration_ != warmGeneration) return;
      const auto item = self->host_->filmstripItem(id);
      if (!item) return;
      // A photo that already has its bitmap needs no protection from the reconcile any more and
      // leaves the warm-up set.
      if (self->bitmapCache_.contains(id))
        self->coldThumbWarmIDs_.erase(id);
      else
        self->requestThumbnail(id, item->path, false, self->thumbGeneration(), false);
    });
  }
  // Ends the protection of photos that were not loaded by then. The reconcile that follows can
  // drop their requests if the viewport does not want them.
  DispatchQueue::main().asyncAfter(kWarmupLifetime, [weak, warmGeneration] {
    auto self = weak.lock();
    if (!self || self->coldThumbWarmGeneration_ != warmGeneration) return;
    self->coldThumbWarmIDs_.clear();
    self->scheduleThumbReconcile();
  });
  scheduleThumbReconcile();
  scheduleRawThumbPrewarm(kPrewarmAfterWarmup);
}

// Makes the selected photo's cell from the picture the viewer already shows, which spares a
// decode. True means the work has been taken on, not that a thumbnail is staged yet; false means
// nothing was started.
bool ShootingWorkspaceThumbnails::stageOpenViewerFilmstripThumb(const std::string& photoID) {
  if (host_->selectedPhotoID() != photoID || host_->largePreviewToken() != photoID) return false;
  // The viewer's full frame does not show the crop, so a cropped photo goes through the crop path.
  if (host_->photoCrop(photoID)) {
    scheduleCroppedFilmstripThumb(photoID);
    return true;
  }
  const auto item = host_->filmstripItem(photoID);
  if (!item) return false;
  // Taken before the work starts and compared again at the end, so that edits made in between are
  // noticed.
  const std::string editToken = host_->currentViewerEditToken(photoID);
  ImageBitmapRef full = host_->viewerFullFrameImage(photoID, editToken);
  if (!full) return false;
  const fs::path file = item->path;
  const std::string key = filmstripDevelopedRenderKey(photoID, file, "none");
  const std::int64_t generation = thumbGeneration();
  // Claimed before the work leaves the main queue; if another key is claimed for the photo in the
  // meantime, the store below is refused.
  ShootingDevelopedThumbnailCache::claim(photoID, key);
  std::weak_ptr<ShootingWorkspaceThumbnails> weak = weak_from_this();
  DispatchQueue::global().async([weak, full = std::move(full), file, photoID, key, generation, editToken] {
    const ImageBitmapRef proxy =
        ShootingScreenProxyMaker::makeScreenProxyCGImage(full, workspace_thumbnails::kCropThumbMaxEdge);
    if (!proxy) return;
    // Stored before the checks on the main queue, so the file is kept for later even when the
    // viewer has moved on and nothing is staged.
    ShootingDevelopedThumbnailCache::storeIfClaimed(proxy, file, photoID, key);
    DispatchQueue::main().async([weak, image = workspace_thumbnails::wrap(proxy), photoID, generation,
                                 editToken] {
      // The selection, the open preview, the generation and the edits must all be as they were at
      // the start; otherwise the cell would get an outdated look.
      auto self = weak.lock();
      if (!self || self->host_->selectedPhotoID() != photoID || self->host_->largePreviewToken() != photoID ||
          self->thumbGeneration() != generation || self->host_->currentViewerEditToken(photoID) != editToken)
        return;
      self->stageThumbnail(photoID, image, generation, false);
    });
  });
  return true;
}

// There is one timer, and the latest call wins even if it is due later: a pass waiting 0.05 s is
// put off to 0.5 s when a reconcile arms the timer again.
void ShootingWorkspaceThumbnails::scheduleRawThumbPrewarm(double afterSeconds) {
  rawPrewarmWork_.cancel();
  std::weak_ptr<ShootingWorkspaceThumbnails> weak = weak_from_this();
  rawPrewarmWork_ = DispatchWorkItem([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->rawPrewarmWork_ = {};
    self->pumpRawThumbPrewarm();
  });
  DispatchQueue::main().asyncAfter(
      std::chrono::duration_cast<DispatchQueue::Clock::duration>(std::chrono::duration<double>(afterSeconds)),
      rawPrewarmWork_);
}

// Holds the prewarm back while the selected photo has no more than a thumbnail in the viewer, or
// while it is being played. With nothing selected there is nothing to wait for.
bool ShootingWorkspaceThumbnails::rawPrewarmViewerReady() const {
  const auto selected = host_->selectedPhotoID();
  if (!selected) return true;
  const ShootingPreviewTier tier = host_->viewerPreviewTier();
  if (!host_->largePreviewIsFinal() &&
      (tier == ShootingPreviewTier::thumbnailOnly || tier == ShootingPreviewTier::failed) &&
      !host_->hasLargePreview())
    return false;
  const auto [occupies, playing] = host_->playbackOccupancy();
  // Playback of a photo other than the selected one does not block the prewarm.
  return !(occupies && playing == selected);
}

// Picks the next small batch of RAW photos and hands it to the worker. The checks run from cheap
// to costly, because this is called again after each pass.
void ShootingWorkspaceThumbnails::pumpRawThumbPrewarm() {
  // Keys recorded as done count for one generation only; a new one starts with an empty record.
  if (rawPrewarmGeneration_ != thumbGeneration()) {
    rawPrewarmGeneration_ = thumbGeneration();
    rawPrewarmDone_.clear();
  }
  const std::vector<std::string> ordered = host_->visibleFilmstripIDs();
  if (ordered.empty()) return;
  // The gate puts the prewarm behind everything the user is waiting for: cells under development,
  // prefetches, the viewer and an open develop draft.
  const FilmstripRawPrewarmPolicy::Gate gate{
      .passInFlight = rawPrewarmPassInFlight_,
      .visibleThumbDevelops = static_cast<int>(rawThumbDevelopingIDs_.size()),
      .fitPrefetchInFlight = host_->fitPrefetchInFlightCount(),
      .viewerReady = rawPrewarmViewerReady(),
      .backgroundWorkAllowed = !host_->developDraft() && host_->viewerAllowsBackgroundWork()};
  if (!FilmstripRawPrewarmPolicy::mayStart(gate)) {
    if (!rawPrewarmPassInFlight_) scheduleRawThumbPrewarm(FilmstripRawPrewarmPolicy::busyRetrySeconds);
    return;
  }
  // One pass over the items: asking the host for each of 10,000 photos walked the array each time, and
  // the pump stalled the main thread for a third of a second.
  const auto paths = host_->filmstripPaths();
  // A strip without a RAW file has no candidate: the walk of the visible order in prewarm order would
  // find none, and the pump ends there as it would have.
  if (std::none_of(paths.begin(), paths.end(), [](const auto& entry) {
        return ShootingMediaRules::isRawFilename(fileNameOf(entry.second));
      }))
    return;
  std::optional<int> selectedIndex;
  if (const auto selected = host_->selectedPhotoID()) {
    if (const auto it = std::find(ordered.begin(), ordered.end(), *selected); it != ordered.end())
      selectedIndex = static_cast<int>(it - ordered.begin());
  }
  const int centre = FilmstripRawPrewarmPolicy::centerIndex(host_->viewportFirst(), host_->viewportCount(),
                                                            selectedIndex, static_cast<int>(ordered.size()));
  // Returns a pointer into paths, a local that outlives both callbacks below, or null for a photo
  // without a path.
  const auto pathOf = [&](const std::string& id) -> const std::string* {
    const auto it = paths.find(id);
    return it == paths.end() ? nullptr : &it->second;
  };
  // The first callback tells which photos may be developed, the second which need nothing more. A
  // photo without a path counts as done. One whose settings changed has a new key, no longer
  // matches its record and becomes a candidate again.
  const auto candidates = FilmstripRawPrewarmPolicy::candidates(
      ordered, centre,
      [&](const std::string& id) {
        const auto path = pathOf(id);
        return path && ShootingMediaRules::isRawFilename(fileNameOf(*path)) &&
               !rawThumbDevelopingIDs_.contains(id) && !host_->whiteBalanceThumbOutstanding(id) &&
               rawThumbRequest(*path, id).has_value();
      },
      [&](const std::string& id) {
        const auto path = pathOf(id);
        const auto done = rawPrewarmDone_.find(id);
        return !path || (done != rawPrewarmDone_.end() &&
                         done->second == filmstripDevelopedRenderKey(id, *path, "none"));
      },
      FilmstripRawPrewarmPolicy::batchSize);
  // With no candidates the pump ends without re-arming (the reconcile, the warm-up and the upgrade
  // lane arm it again).
  if (candidates.empty()) return;
  std::vector<RawPrewarmCandidate> pass;
  for (const auto& id : candidates) {
    const auto item = host_->filmstripItem(id);
    if (!item) continue;
    auto request = rawThumbRequest(item->path, id);
    if (!request) continue;
    pass.push_back({id, item->path, *request,
                    workspace_thumbnails::fileIdentity(id, host_->currentOriginalStamp(item->path, false)),
                    filmstripDevelopedRenderKey(id, item->path, "none")});
  }
  if (pass.empty()) return;
  // Set before the work is submitted, so a pump arriving meanwhile sees a pass under way.
  rawPrewarmPassInFlight_ = true;
  const std::int64_t generation = thumbGeneration();
  std::weak_ptr<ShootingWorkspaceThumbnails> weak = weak_from_this();
  rawPrewarmRenderThread().submit([weak, generation, pass = std::move(pass)] {
    const auto stale = [weak, generation] {
      const auto self = weak.lock();
      return !self || generation != self->thumbGeneration();
    };
    // Thumbnails already on disk under their key are confirmed by their token alone; the first one
    // that is not is developed, one per pass, so the pass yields to the viewer between photos.
    std::vector<std::pair<std::string, std::string>> checked;
    std::optional<RawPrewarmDeveloped> developed;
    for (const auto& candidate : pass) {
      if (stale()) return;
      // If A and B are current on disk and C is not, A and B go into checked, C is developed and
      // the loop ends; D waits for a later pass.
      if (ShootingDevelopedThumbnailCache::isCurrent(candidate.file, candidate.photoID,
                                                     candidate.renderKey)) {
        checked.emplace_back(candidate.photoID, candidate.renderKey);
        continue;
      }
      ShootingDevelopedThumbnailCache::claim(candidate.photoID, candidate.renderKey);
      auto image = ShootingRawDevelopment::image(candidate.file, candidate.request, candidate.identity,
                                                 ShootingRawDevelopPriority::background, candidate.photoID,
                                                 generation, 0, true, stale);
      // An upgrade of the same photo may have claimed the slot with another key during the
      // develop. The picture is then not written, so it does not replace the newer one.
      if (image && ShootingDevelopedThumbnailCache::claimedKey(candidate.photoID) == candidate.renderKey)
        ShootingDevelopedThumbnailCache::store(image, candidate.file, candidate.photoID, candidate.renderKey);
      developed = RawPrewarmDeveloped{candidate.photoID, candidate.renderKey, std::move(image)};
      break;
    }
    // Captures by value, because checked and developed are locals of the worker block and are gone
    // when this runs.
    weakAsync(DispatchQueue::main(), weak, [=](ShootingWorkspaceThumbnails& thumbnails) {
      thumbnails.finishRawThumbPrewarmPass(generation, checked, developed);
    });
  });
}

void ShootingWorkspaceThumbnails::finishRawThumbPrewarmPass(
    std::int64_t generation, const std::vector<std::pair<std::string, std::string>>& checked,
    const std::optional<RawPrewarmDeveloped>& developed) {
  rawPrewarmPassInFlight_ = false;
  // Results of an earlier generation are not recorded; the prewarm starts over after a short wait.
  if (generation != thumbGeneration()) {
    scheduleRawThumbPrewarm(kPrewarmAfterGenerationChange);
    return;
  }
  for (const auto& [id, key] : checked) rawPrewarmDone_[id] = key;
  if (developed) {
    // Recorded also without an image, so a failed develop is not retried until its key changes.
    rawPrewarmDone_[developed->photoID] = developed->renderKey;
    const auto item = host_->filmstripItem(developed->photoID);
    // The prewarm only fills empty cells: one must be waiting with a handler and have no bitmap
    // yet, and the key must still fit the current settings. Otherwise the result just stays on
    // disk for later.
    if (developed->image && item && bitmapHandlers_.contains(developed->photoID) &&
        !bitmapCache_.contains(developed->photoID) &&
        filmstripDevelopedRenderKey(developed->photoID, item->path, "none") == developed->renderKey) {
      stageThumbnail(developed->photoID, workspace_thumbnails::wrap(developed->image), generation, true);
    }
  }
  // Passes follow each other this way until the pump finds no candidates.
  scheduleRawThumbPrewarm(kPrewarmAfterPass);
}

}  // namespace kelmora
