/*
 * Re-renders filmstrip thumbnails after a white-balance change and keeps the progress state and
 * closing notice for that run. startWhiteBalanceThumbJob drops outdated bitmaps, takes a new
 * thumbnail generation and replaces the queue, which gives the run a ticket. A single drain job
 * then pops photos one by one on its own thread, renders each from copies kept behind
 * whiteBalanceThumbLock_, and posts the outcome to the main queue, where finishWhiteBalanceThumb
 * stages the image and advances the progress. Generation and ticket travel with each photo, so
 * work begun for a replaced run can be recognised.
 */
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"

#include <filesystem>

#include "Mac/Develop/ShootingDevelopedThumbnailCache.hpp"
#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Develop/ShootingRawDevelopmentCache.hpp"
#include "Mac/Develop/ShootingRawRenderThread.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/ImagePipeline/ShootingImageFileProbes.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"
#include "Shared/Develop/ShootingViewerWhiteBalanceReload.hpp"
#include "Shared/Develop/ShootingWhiteBalanceProgressUI.hpp"
#include "Shared/Develop/ShootingWhiteBalanceResolution.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"

namespace kelmora {

namespace {

using namespace std::chrono_literals;

// Also part of the disk key for rendered photos ("px360"), so another size leads to other cache
// entries.
constexpr int kThumbnailPixels = 360;
constexpr auto kProgressReveal = 400ms;
constexpr auto kNoticeShown = 4s;
constexpr auto kReconcileDelay = 50ms;

// Uses the overload that reports through an error code, so a path that cannot be checked reads as
// absent instead of throwing on the render thread.
bool fileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// RAW photos of a run wait in the RAW scheduler behind the viewer's renders, so the drain runs on a
// thread of its own, never on the Dispatch pool.
ShootingRawRenderThread& whiteBalanceThumbThread() {
  // Created on the first call and shared by every workspace in the process, so their drains take
  // turns on one thread.
  static ShootingRawRenderThread thread("kelmora.wbThumbs");
  return thread;
}

// A RAW thumbnail's render with the balance in effect for the photo (its own override, else the
// shooting's) and the develop settings that apply; none for a file that is not RAW.
std::optional<ShootingRawRenderRequest> rawThumbRequest(
    LiveShootingStore& store, const UUID& sessionID, const std::string& photoID, const std::string& filename,
    const std::optional<ShootingDevelopSettings>& develop) {
  // Both stay empty when the session is unknown; a photo without an entry in the overrides leaves
  // only the second one empty.
  std::optional<ShootingWhiteBalance> shooting, override;
  if (const auto record = store.session(sessionID)) {
    shooting = record->whiteBalance;
    if (record->whiteBalanceOverrides) {
      if (const auto found = record->whiteBalanceOverrides->find(photoID);
          found != record->whiteBalanceOverrides->end())
        override = found->second;
    }
  }
  // Identity settings are passed as none, so a photo whose sliders are all neutral yields the same
  // request as one that never had settings.
  return ShootingRawRenderRequest::make(
      filename, ShootingWhiteBalanceResolution::effective(shooting, override), kThumbnailPixels, false, false,
      develop && !develop->isIdentity() ? develop : std::nullopt);
}

}  // namespace

// Entry point after a balance change. The affected photos decide the thumbnail run, while the
// viewer is handled apart: with an empty set but a viewer photo, only its bitmaps are dropped and
// its picture refreshed, and no generation is used up.
void ShootingWorkspaceEdits::startWhiteBalanceThumbJob(const std::set<std::string>& affected,
                                                       std::string_view reason, bool forceSelectedViewer) {
  const auto visible = model_->visibleWindowIDs();
  const auto order = model_->sortedFilmstripIDs();
  const auto selected = model_->selectedPhotoID();
  const auto plan = ShootingWhiteBalanceThumbPlan::make(affected, selected, visible, order);
  const auto viewerID =
      ShootingViewerWhiteBalanceReload::viewerPhotoID(plan.viewer, selected, forceSelectedViewer);
  if (!viewerID && affected.empty()) return;

  // No bitmap of the old balance may be shown again.
  std::set<std::string> stale = affected;
  // The viewer's photo may lie outside the affected set, for instance when its reload is forced,
  // and its old bitmaps have to go as well.
  if (viewerID) stale.insert(*viewerID);
  for (const auto& id : stale) {
    viewer_->removeViewerBitmaps(id);
  }
  viewer_->clearRawPreviewNotice();

  if (!affected.empty()) {
    // The generation is advanced before the run is set up, because the drain hands this number
    // back with each image and stageThumbnail receives it.
    const std::int64_t generation = thumbnails_->advanceThumbGeneration();
    beginWhiteBalanceThumbRefresh(plan, generation,
                                  ShootingWhiteBalanceProgressUI::shouldRevealProgressBar(
                                      reason, static_cast<std::int64_t>(affected.size())));
    // Kept until takeWhiteBalanceReloadIDs collects them.
    whiteBalanceReloadIDs_ = affected;
    thumbnails_->scheduleThumbReconcile(kReconcileDelay);
  }
  refreshCommittedViewer(viewerID);
}

// Snapshot of the viewer fields that the render thread needs to tell whether the viewer already
// shows a photo. It reads the model and viewer directly, so it is built before the lock is taken,
// and only the finished copy is moved in.
ShootingWorkspaceEdits::WhiteBalanceViewerMirror ShootingWorkspaceEdits::viewerMirror() const {
  WhiteBalanceViewerMirror mirror;
  mirror.selectedPhotoID = model_->selectedPhotoID();
  mirror.largePreviewToken = viewer_->largePreviewToken();
  mirror.hasLargePreview = viewer_->largePreview().has_value();
  return mirror;
}

// The render thread knows the viewer only as of the last mirror, so a change of selection or large
// preview reaches it through this call, the start of a run or the finish of a photo.
void ShootingWorkspaceEdits::noteViewerStateChanged() {
  auto mirror = viewerMirror();
  std::lock_guard lock(whiteBalanceThumbLock_);
  whiteBalanceViewer_ = std::move(mirror);
}

void ShootingWorkspaceEdits::beginWhiteBalanceThumbRefresh(const ShootingWhiteBalanceThumbPlan& plan,
                                                           std::int64_t generation, bool revealProgress) {
  // Visible photos go first: visible [c, d] and background [a, b] are queued as c, d, a, b.
  std::vector<std::string> order = plan.visible;
  order.insert(order.end(), plan.background.begin(), plan.background.end());
  // As a set it counts each photo once, so the progress total stays right even if an ID were
  // listed twice.
  const std::set<std::string> wanted(order.begin(), order.end());
  std::map<std::string, std::string> paths;
  for (const auto& item : model_->filmstripItems()) paths.emplace(item.id, item.path);
  auto mirror = viewerMirror();
  auto sessionID = model_->reviewingLiveSessionID();
  LiveShootingStore* store = model_->store();
  std::int64_t ticket = 0;
  {
    // Queue, paths, generation, session and store change in one locked step. The drain pops an ID
    // and reads its path and generation under the same lock, so it cannot pair a new photo with
    // the old run's data.
    std::lock_guard lock(whiteBalanceThumbLock_);
    ticket = whiteBalanceThumbState_.replace(order, wanted);
    whiteBalanceThumbPaths_ = std::move(paths);
    whiteBalanceThumbGeneration_ = generation;
    whiteBalanceJobStarted_ = Clock::now();
    whiteBalanceThumbSessionID_ = sessionID;
    whiteBalanceThumbStore_ = store;
    whiteBalanceViewer_ = std::move(mirror);
  }
  // Timers of the previous run must go first: a late hide would otherwise clear a notice that
  // belongs to this run.
  cancelWork(whiteBalanceProgressReveal_);
  cancelWork(whiteBalanceProgressHide_);
  whiteBalanceProgressShown = false;
  whiteBalanceProgressNotice = std::nullopt;
  // An empty run has still replaced the queue above, so the older run's waiting photos are gone;
  // there is nothing to drain or to show.
  if (wanted.empty()) {
    whiteBalanceProgress = std::nullopt;
    return;
  }
  whiteBalanceProgress =
      ShootingWhiteBalanceProgress{ticket, 0, static_cast<std::int64_t>(wanted.size()), 0, 0};
  // The timer compares the ticket again when it fires, so it reveals the bar only for the run that
  // set it and only while photos remain, for example at 3 of 12 but not at 12 of 12.
  if (revealProgress) {
    // Short runs finish before this and never show a bar.
    afterMain(whiteBalanceProgressReveal_, kProgressReveal, [ticket](ShootingWorkspaceEdits& self) {
      const auto& progress = *self.whiteBalanceProgress;
      if (progress && progress->generation == ticket && progress->total > 0 &&
          progress->completed < progress->total) {
        self.whiteBalanceProgressShown = true;
      }
    });
  }
  kickWhiteBalanceThumbDrain();
}

// Starts a drain unless one is running. The flag is set under the lock before the job is
// submitted, so two quick calls cannot queue two drains; a running drain picks up new photos by
// itself.
void ShootingWorkspaceEdits::kickWhiteBalanceThumbDrain() {
  {
    std::lock_guard lock(whiteBalanceThumbLock_);
    if (whiteBalanceThumbDraining_) return;
    whiteBalanceThumbDraining_ = true;
  }
  // The queued job holds only a weak reference, so waiting in the thread's queue does not keep the
  // workspace alive. Once started, it holds a strong one until the drain returns.
  whiteBalanceThumbThread().submit([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->drainWhiteBalanceThumbs();
  });
}

void ShootingWorkspaceEdits::reprioritizeWhiteBalanceQueue() {
  const auto visible = model_->visibleWindowIDs();
  const auto order = model_->sortedFilmstripIDs();
  reprioritizeWhiteBalanceQueue(visible, order);
}

// Reorders what is still waiting, for instance after scrolling. The kick comes after the locked
// block because it takes the same lock itself.
void ShootingWorkspaceEdits::reprioritizeWhiteBalanceQueue(const std::vector<std::string>& visible,
                                                           const std::vector<std::string>& order) {
  bool waiting = false;
  {
    std::lock_guard lock(whiteBalanceThumbLock_);
    whiteBalanceThumbState_.prioritize(visible, order);
    waiting = !whiteBalanceThumbState_.waiting.empty();
  }
  if (waiting) kickWhiteBalanceThumbDrain();
}

// On the white-balance thumbnail thread. A new run replaces `waiting` under the lock, so the loop goes on
// with the newest run's photos; one photo renders at a time, with the lock released.
void ShootingWorkspaceEdits::drainWhiteBalanceThumbs() {
  std::unique_lock lock(whiteBalanceThumbLock_);
  while (auto next = whiteBalanceThumbState_.pop()) {
    const auto [id, ticket] = std::move(*next);
    std::optional<std::string> path;
    if (auto found = whiteBalanceThumbPaths_.find(id); found != whiteBalanceThumbPaths_.end())
      path = found->second;
    const std::int64_t generation = whiteBalanceThumbGeneration_;
    lock.unlock();
    auto outcome = renderWhiteBalanceBackgroundThumb(id, path, generation, ticket);
    // Progress and thumbnails are updated on the main queue. The ID, generation and ticket are
    // captured as they were at the pop, since a newer run may have replaced the members by then.
    weakAsync(DispatchQueue::main(), weak_from_this(),
              [id, outcome, generation, ticket](ShootingWorkspaceEdits& self) {
                std::optional<ShootingDisplayImage> image;
                if (outcome.image) {
                  ShootingDisplayImage made;
                  made.bitmap = outcome.image;
                  made.pointSize =
                      ShootingDisplayGeometry::resolvedLayoutPixels(*outcome.image, std::nullopt);
                  ShootingDisplayGeometry::rememberSource(made, outcome.image, std::nullopt);
                  image = std::move(made);
                }
                // A photo left to the viewer arrives with no image and neither flag set, so it
                // counts as done without being skipped or failed.
                self.finishWhiteBalanceThumb(id, outcome.kind == WhiteBalanceOutcomeKind::missing,
                                             outcome.kind == WhiteBalanceOutcomeKind::failed, image,
                                             generation, ticket);
              });
    lock.lock();
  }
  // Cleared under the same lock hold in which pop found nothing. Were the lock released in
  // between, a new run could see the flag still set, skip its kick and leave its photos waiting.
  whiteBalanceThumbDraining_ = false;
}

// Both numbers must match. Takes the lock itself, so callers must not hold it.
bool ShootingWorkspaceEdits::whiteBalanceRunCurrent(std::int64_t generation, std::int64_t ticket) const {
  std::lock_guard lock(whiteBalanceThumbLock_);
  return whiteBalanceThumbState_.ticket == ticket && whiteBalanceThumbGeneration_ == generation;
}

// On the white-balance thumbnail thread: reads the workspace only through the copies behind the lock.
ShootingWorkspaceEdits::WhiteBalanceBackgroundOutcome
ShootingWorkspaceEdits::renderWhiteBalanceBackgroundThumb(const std::string& photoID,
                                                          const std::optional<std::string>& path,
                                                          std::int64_t generation, std::int64_t ticket) {
  // A missing file is reported before the run is checked, so it is noticed even when a newer run
  // has begun.
  if (!path) return {WhiteBalanceOutcomeKind::failed, nullptr};
  if (!fileExists(*path)) return {WhiteBalanceOutcomeKind::missing, nullptr};
  if (!whiteBalanceRunCurrent(generation, ticket)) return {WhiteBalanceOutcomeKind::failed, nullptr};
  std::optional<UUID> sessionID;
  LiveShootingStore* store = nullptr;
  std::optional<ShootingDevelopSettings> draft;
  {
    std::lock_guard lock(whiteBalanceThumbLock_);
    const auto& viewer = whiteBalanceViewer_;
    // The selected photo with its own large preview on screen is not rendered here. All three
    // conditions are needed: during a change of selection the token can still name the previous
    // photo.
    if (viewer.selectedPhotoID == photoID && viewer.largePreviewToken == photoID && viewer.hasLargePreview) {
      return {WhiteBalanceOutcomeKind::viewerOwned, nullptr};
    }
    sessionID = whiteBalanceThumbSessionID_;
    store = whiteBalanceThumbStore_;
    if (whiteBalanceDevelopDraft_ && whiteBalanceDevelopDraft_->first == photoID)
      draft = whiteBalanceDevelopDraft_->second;
  }

  auto probe = [&] {
    auto thumb = ShootingImageFileProbes::probedThumbnail(*path, kThumbnailPixels, true, true).thumbnail;
    if (!thumb)
      thumb = ShootingImageFileProbes::probedThumbnail(*path, kThumbnailPixels, false, true).thumbnail;
    return thumb;
  };
  ImageBitmapRef image;
  // The developed-thumbnail key claimed here; the image is written under it once the run is still current.
  std::optional<std::string> claimed;
  const std::string filename = std::filesystem::path(*path).filename().string();
  const auto surface = ShootingWhiteBalanceSurfaces::surface(filename);
  // The settings that apply to the photo now: those being dragged, else the stored ones.
  std::optional<ShootingDevelopSettings> develop = draft;
  if (!develop && store != nullptr && sessionID)
    develop = store->edits().developSettings(*sessionID, photoID);
  // Normalized before any key or request is built from them, so the cache lookup and the render
  // work with the same values.
  if (develop) develop = develop->normalized();
  // Keys as the filmstrip writes them, so a refreshed cell and a reopened shooting share one thumbnail.
  const auto versioned = [&](const std::string& identity) {
    return identity + "|" + std::string(ShootingDevelopedThumbnailCache::chainVersion);
  };
  // A hit returns at once. A miss claims the key for this photo and remembers it, so that the
  // image made below can be stored under it, provided the claim still stands.
  const auto fromDisk = [&](const std::string& key) {
    if (auto found = ShootingDevelopedThumbnailCache::load(*path, photoID, key)) return found;
    ShootingDevelopedThumbnailCache::claim(photoID, key);
    claimed = key;
    return ImageBitmapRef();
  };
  std::optional<ShootingRawRenderRequest> rawRequest;
  if (surface == ShootingWhiteBalanceSurface::raw && store != nullptr && sessionID)
    rawRequest = rawThumbRequest(*store, *sessionID, photoID, filename, develop);
  if (rawRequest) {
    const std::string identity = viewer_->fileIdentity(photoID, *path);
    // Memory first, then disk. The memory key uses the plain file identity, the disk key adds the
    // chain version, so thumbnails written by another version of the chain are not found.
    image = ShootingRawDevelopment::cachedImage(rawRequest->cacheKey(identity));
    if (!image) image = fromDisk(rawRequest->cacheKey(versioned(identity)));
    // The closing callback turns true once a newer run has taken over, which tells the renderer
    // that this result is no longer wanted.
    if (!image) {
      // Developed with the new balance. A file the decoder refuses has no picture of it: its embedded
      // preview shows the old balance, so the photo counts as failed rather than refreshed.
      image = ShootingRawDevelopment::image(
          *path, *rawRequest, identity, ShootingRawDevelopPriority::background, photoID, generation, ticket,
          true, [this, generation, ticket] { return !whiteBalanceRunCurrent(generation, ticket); });
    }
  } else if (surface == ShootingWhiteBalanceSurface::rendered) {
    std::optional<ShootingRenderedWhiteBalance> correction;
    if (store != nullptr) correction = store->edits().renderedCorrection(photoID, filename, sessionID);
    const std::string identity = viewer_->fileIdentity(photoID, *path);
    const std::string developToken =
        !develop || develop->isIdentity() ? std::string("dev0") : develop->cacheToken();
    // Correction, develop settings, file identity, chain version and size all enter the key, so a
    // change in one of them misses the old entry. Without develop settings the third part is
    // "dev0".
    image = fromDisk("rendered|" + correction.value_or(ShootingRenderedWhiteBalance{}).cacheToken() + "|" +
                     developToken + "|" + versioned(identity) + "|px" + std::to_string(kThumbnailPixels) +
                     "|none");
    if (!image) {
      image = probe();
      if (!image) return {WhiteBalanceOutcomeKind::failed, nullptr};
      if (hooks_->corrected) {
        if (auto made = hooks_->corrected(image, correction.value_or(ShootingRenderedWhiteBalance{}),
                                          identity, develop)) {
          image = std::move(made);
        }
      }
    }
  } else {
    // Also the path for a RAW file without a request, as when no session is set. No key is claimed
    // here, so the image is not written to disk.
    image = probe();
  }
  // Checked again after the render, which may have outlasted its run; an outdated image is neither
  // returned nor stored.
  if (!image || !whiteBalanceRunCurrent(generation, ticket))
    return {WhiteBalanceOutcomeKind::failed, nullptr};
  if (claimed) ShootingDevelopedThumbnailCache::storeIfClaimed(image, *path, photoID, *claimed);
  return {WhiteBalanceOutcomeKind::image, std::move(image)};
}

// Takes in one photo's result. Without a ticket it counts toward the current run; without a
// generation an image is not staged.
void ShootingWorkspaceEdits::finishWhiteBalanceThumb(const std::string& photoID, bool missing, bool failed,
                                                     const std::optional<ShootingDisplayImage>& image,
                                                     std::optional<std::int64_t> generation,
                                                     std::optional<std::int64_t> ticket) {
  if (image && generation) thumbnails_->stageThumbnail(photoID, *image, *generation);
  auto mirror = viewerMirror();
  bool counts = false;
  std::int64_t runTicket = 0;
  std::string path;
  {
    std::lock_guard lock(whiteBalanceThumbLock_);
    whiteBalanceViewer_ = std::move(mirror);
    runTicket = ticket.value_or(whiteBalanceThumbState_.ticket);
    // Tells whether this photo still counts for the run. The path is fetched in the same lock
    // hold, for the missing-file report below.
    counts = whiteBalanceThumbState_.finish(photoID, runTicket);
    if (auto found = whiteBalanceThumbPaths_.find(photoID); found != whiteBalanceThumbPaths_.end())
      path = found->second;
  }
  // The failure is noted only when insertMissingOriginal accepts the path. This happens before the
  // progress check, so a missing original is recorded even if the result no longer counts.
  if (missing && !path.empty() && thumbnails_->insertMissingOriginal(path)) {
    thumbnails_->noteThumbnailFailed(photoID, generation.value_or(thumbnails_->thumbGeneration()));
  }
  const auto& current = *whiteBalanceProgress;
  if (!counts || !current) return;
  // A photo whose file is missing counts as skipped only, never also as failed.
  const auto progress = current->advanced(runTicket, missing, !missing && failed);
  if (!progress) return;
  whiteBalanceProgress = progress;
  // Only the last photo of a run gets past here. With 5 photos of which 1 is missing, the fifth
  // result removes the progress and shows the notice for 4 seconds; with none skipped or failed,
  // the progress just disappears.
  if (!progress->isFinished()) return;
  whiteBalanceProgressShown = false;
  whiteBalanceProgress = std::nullopt;
  if (progress->skipped == 0 && progress->failed == 0) return;
  whiteBalanceProgressNotice = L::text("shooting.wb.progress.skipped");
  afterMain(whiteBalanceProgressHide_, kNoticeShown,
            [](ShootingWorkspaceEdits& self) { self.whiteBalanceProgressNotice = std::nullopt; });
}

// True only while the photo is outstanding in the current run and has a known path with a RAW file
// name.
bool ShootingWorkspaceEdits::whiteBalanceThumbIsRaw(const std::string& photoID) const {
  std::lock_guard lock(whiteBalanceThumbLock_);
  if (!whiteBalanceThumbState_.outstanding.contains(photoID)) return false;
  auto found = whiteBalanceThumbPaths_.find(photoID);
  return found != whiteBalanceThumbPaths_.end() && ShootingMediaRules::isRawFilename(found->second);
}

bool ShootingWorkspaceEdits::whiteBalanceThumbOutstanding(const std::string& photoID) const {
  std::lock_guard lock(whiteBalanceThumbLock_);
  return whiteBalanceThumbState_.outstanding.contains(photoID);
}

// Copies the path out so that the file check runs without the lock and cannot hold up the render
// thread. A photo the run has no path for is not reported as missing.
bool ShootingWorkspaceEdits::whiteBalanceThumbMissing(const std::string& photoID) const {
  std::string path;
  {
    std::lock_guard lock(whiteBalanceThumbLock_);
    auto found = whiteBalanceThumbPaths_.find(photoID);
    if (found == whiteBalanceThumbPaths_.end()) return false;
    path = found->second;
  }
  return !fileExists(path);
}

std::optional<std::set<std::string>> ShootingWorkspaceEdits::takeWhiteBalanceReloadIDs() {
  auto ids = std::move(whiteBalanceReloadIDs_);
  // A moved-from optional still holds a value, so without the reset the next call would return a
  // leftover set instead of nothing.
  whiteBalanceReloadIDs_.reset();
  return ids;
}

}  // namespace kelmora
