/*
 * Runs render closures one at a time on their callers' own threads and lets callers with equal
 * render keys share one result. A call to `run` either joins an unfinished item with the same key
 * or queues a new one and becomes its owner. The owner waits in `awaitSlot`, takes the slot,
 * renders with the lock released and publishes the result, while joiners sleep until the item is
 * finished or needs a new owner. One mutex guards the queue, the running map and the items
 * themselves, and one condition variable wakes waiters to look at them again. Methods ending in
 * `Unlocked` must be called with that mutex already held.
 */
#include "Mac/Develop/ShootingRawDevelopScheduler.hpp"

#include <algorithm>

namespace kelmora {

// One render shared by its owner and its joiners. They hold it by shared pointer, so an item taken
// off the queue stays readable until the last of them has left.
struct ShootingRawDevelopScheduler::Work {
  std::uint64_t workID = 0;
  // Unique per item and kept when the item is requeued, so `eligibleUnlocked` can recognise an
  // item by it and a handed-on item does not lose its age.
  std::uint64_t order = 0;
  ShootingRawDevelopPriority priority = ShootingRawDevelopPriority::background;
  bool hasUsablePreview = false;
  std::string photoID;
  std::int64_t generation = 0;
  std::int64_t revision = 0;
  std::string renderKey;
  // Callers that still want the picture, starting with the creator. Above 1, an owner that gives
  // up must hand the item on instead of cancelling it.
  int interestCount = 1;
  bool cancelled = false;
  std::optional<std::string> cancelReason;
  ShootingRawDevelopWorkStatus status = ShootingRawDevelopWorkStatus::queued;
  Clock::time_point enqueueDate;
  // Empty until the slot is taken and again after a requeue; `metricsUnlocked` then counts the
  // wait up to the present moment.
  std::optional<Clock::time_point> startDate;
  ImageBitmapRef result;
  bool failed = false;
  bool cacheHit = false;
  int waiters = 0;
  // The lane the item was started in. It is remembered because the priority can be raised during
  // the render, and a lane worked out again from it might be a different one.
  std::optional<ShootingRawDevelopSchedulerLane> executionLane;
  // The caller that drove the item gave up while others still wanted it: the next joiner to notice
  // takes it over and renders it with its own closure.
  bool needsOwner = false;

  // A finished item stays finished: requeueing happens only from the running state, and
  // `awaitSlot` tests `cancelled` before it sets a status. Joiners rely on this to stop waiting.
  bool finished() const {
    return status == ShootingRawDevelopWorkStatus::completed ||
           status == ShootingRawDevelopWorkStatus::cancelled ||
           status == ShootingRawDevelopWorkStatus::failed;
  }
};

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, with the fraction dropped: 1.9 ms gives 1.
std::int64_t millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// Shortens IDs and keys for trace lines. Text shorter than `length` comes back whole.
std::string cut(const std::string& text, std::size_t length) {
  return text.substr(0, length);
}

// What a request that leaves without a bitmap is told: its own photo and render key beside the work's
// ID, the priority it ran at, how long it waited (queue and slot alike) and why it left.
ShootingRawDevelopWorkMetrics leavingMetrics(std::uint64_t workID,
                                             const ShootingRawDevelopScheduleRequest& request,
                                             ShootingRawDevelopPriority priority, std::int64_t waitedMs,
                                             std::string reason) {
  ShootingRawDevelopWorkMetrics metrics;
  metrics.workID = workID;
  metrics.photoID = request.photoID;
  metrics.renderKey = request.renderKey;
  metrics.priority = priority;
  metrics.queueWaitMs = metrics.slotWaitMs = waitedMs;
  metrics.cancelReason = std::move(reason);
  return metrics;
}

// An empty test means the caller does not give up. The waiting loops call this with the
// scheduler's lock held, so the test must be quick and must not call back into the scheduler.
bool asksCancel(const ShootingRawDevelopScheduleRequest& request) {
  return request.isCancelled && request.isCancelled();
}

// For example "6000x4000"; no value for a null image, which the metrics keep as absent and the
// trace prints as "none".
std::optional<std::string> pixelsOf(const ImageBitmapRef& image) {
  if (!image) return std::nullopt;
  return std::to_string(image->width()) + "x" + std::to_string(image->height());
}

}  // namespace

// The listener turns a change of viewer demand into a wake-up, so held-back work resumes without
// waiting for its time slice to end.
ShootingRawDevelopScheduler::ShootingRawDevelopScheduler(ShootingViewerInteractiveDemand& demand)
    : demand_(demand) {
  demandToken_ = demand_.addListener([this] { nudge(); });
}

// The listener holds a bare `this`, so it must be gone before the members are destroyed.
ShootingRawDevelopScheduler::~ShootingRawDevelopScheduler() {
  demand_.removeListener(demandToken_);
}

ShootingRawDevelopScheduler& ShootingRawDevelopScheduler::shared() {
  // Lives as long as the process: the render threads are statics joined at exit, and a render still
  // running then finishes through this scheduler after other statics have gone.
  static auto* scheduler = new ShootingRawDevelopScheduler;
  return *scheduler;
}

// Taken under the lock because `trace` reads the sink from whichever thread is scheduling. An
// empty sink turns tracing off.
void ShootingRawDevelopScheduler::setTraceSink(TraceSink sink) {
  std::lock_guard lock(lock_);
  traceSink_ = std::move(sink);
}

// Called with the lock held, so lines come out in the order of the state changes. A sink that
// calls back into the scheduler would deadlock on the mutex. Callers test the sink first to avoid
// building strings nobody reads.
void ShootingRawDevelopScheduler::trace(const std::string& line) const {
  if (traceSink_) traceSink_(line);
}

ShootingRawDevelopScheduler::Result ShootingRawDevelopScheduler::run(
    const ShootingRawDevelopScheduleRequest& request, const Execute& execute) {
  const Clock::time_point started = Clock::now();
  std::unique_lock lock(lock_);
  std::shared_ptr<Work> target;
  std::string state;
  // Running items are searched before queued ones, and cancelled items are passed over, so a new
  // request does not attach itself to work that can no longer give a picture.
  for (const auto& [lane, work] : runningByLane_) {
    if (work->renderKey == request.renderKey && !work->cancelled) {
      target = work;
      state = "running";
      break;
    }
  }
  if (!target) {
    for (const auto& work : queued_) {
      if (work->renderKey == request.renderKey && !work->cancelled) {
        target = work;
        state = "queued";
        break;
      }
    }
  }
  if (target) {
    ++target->interestCount;
    // A joiner can raise the shared item but not lower it, so a background request joining an
    // interactive render leaves its priority alone. The preview flag travels with the priority
    // because `pickNext` receives both.
    if (static_cast<int>(request.priority) > static_cast<int>(target->priority)) {
      target->priority = request.priority;
      target->hasUsablePreview = request.hasUsablePreview;
      if (traceSink_) {
        trace("RAW_SCHED_PRIORITY_CHANGE work=" + std::to_string(target->workID) + " key=" +
              cut(target->renderKey, 24) + " priority=" + std::string(debugLabel(target->priority)));
      }
    }
    if (traceSink_) {
      trace("RAW_SCHED_COALESCE work=" + std::to_string(target->workID) +
            " key=" + cut(target->renderKey, 24) + " state=" + state);
    }
    ++target->waiters;
    // A raised priority can change which item is next, and the thread that may now run could be
    // any waiter, so everyone is woken rather than one.
    changed_.notify_all();
    return join(lock, target, request, execute, started);
  }

  // The lock has been held since the search above, so two threads with the same key cannot both
  // get here and create separate items.
  auto work = std::make_shared<Work>();
  work->workID = nextWorkID_++;
  work->order = nextOrder_++;
  work->priority = request.priority;
  work->hasUsablePreview = request.hasUsablePreview;
  work->photoID = request.photoID;
  work->generation = request.generation;
  work->revision = request.revision;
  work->renderKey = request.renderKey;
  work->enqueueDate = Clock::now();
  queued_.push_back(work);
  if (traceSink_) {
    trace("RAW_SCHED_ENQUEUE work=" + std::to_string(work->workID) + " photo=" + cut(work->photoID, 12) +
          " priority=" + std::string(debugLabel(work->priority)) +
          " lane=" + std::string(debugLabel(laneFor(work->priority))) + " key=" + cut(work->renderKey, 24) +
          " gen=" + std::to_string(work->generation));
  }
  // An interactive request clears speculative work that has not started. The cancellation holds
  // for joiners of those items too, and a render already running is left to finish.
  if (isInteractiveDevelopPriority(work->priority)) {
    int removed = 0;
    for (auto it = queued_.begin(); it != queued_.end();) {
      Work& other = **it;
      if (&other != work.get() && !other.cancelled && isSpeculativeDevelopPriority(other.priority)) {
        cancelUnlocked(other, "interactivePreempt");
        if (traceSink_) {
          trace("RAW_SCHED_CANCEL_QUEUED work=" + std::to_string(other.workID) +
                " photo=" + cut(other.photoID, 12) + " reason=interactivePreempt queueWaitMs=" +
                std::to_string(millisecondsBetween(other.enqueueDate, Clock::now())) + " note=noSlotAcquire");
        }
        // The owner of the erased item still holds it and finds `cancelled` set when it wakes;
        // `leaveCancelled` then gives it the reason.
        it = queued_.erase(it);
        ++removed;
      } else {
        ++it;
      }
    }
    if (removed > 0 && traceSink_) {
      trace("RAW_SCHED_PREEMPT_BACKGROUND removed=" + std::to_string(removed) +
            " for work=" + std::to_string(work->workID) + " reason=interactivePreempt");
    }
  }
  changed_.notify_all();
  return own(lock, work, request, execute, started);
}

// Drives an item from the queue to its result. Both the creator and a joiner that takes over an
// abandoned item come through here, each with its own closure and its own start time.
ShootingRawDevelopScheduler::Result ShootingRawDevelopScheduler::own(
    std::unique_lock<std::mutex>& lock, const std::shared_ptr<Work>& work,
    const ShootingRawDevelopScheduleRequest& request, const Execute& execute, Clock::time_point started) {
  // The lock stays held from the moment `awaitSlot` says yes until `takeSlotUnlocked` has filled
  // the map, so no second owner can find the slot free in between.
  if (auto left = awaitSlot(lock, work, request)) return std::move(*left);

  // The lane is chosen after the wait, since a joiner or `raisePriority` may have raised the
  // priority meanwhile.
  const ShootingRawDevelopSchedulerLane lane = laneFor(work->priority);
  takeSlotUnlocked(work, lane);
  lock.unlock();

  // A last question before the costly part, asked without the lock. From here on the item occupies
  // the slot, so each way out has to free it.
  if (asksCancel(request)) {
    lock.lock();
    if (work->interestCount > 1) {
      // Requeue first, then hand off: `eligibleUnlocked` looks only at queued items, so a new
      // owner of an item missing from the queue would wait without end.
      requeueUnlocked(work);
      return handOffUnlocked(work, request, "preRenderCancel");
    }
    finishRunningUnlocked(work, nullptr, "preRenderCancel");
    return Result{nullptr, metricsUnlocked(*work, started, 0, "preRenderCancel")};
  }

  lock.lock();
  if (traceSink_) {
    trace("RAW_SCHED_RENDER_START work=" + std::to_string(work->workID) + " photo=" + cut(work->photoID, 12) +
          " lane=" + std::string(debugLabel(lane)));
  }
  // The render runs without the lock, so others can join, raise or queue meanwhile; the filled
  // lane map is what keeps a second render from starting.
  lock.unlock();
  const Clock::time_point renderStart = Clock::now();
  // A missing closure counts as a render that gave no image, and the item ends as failed.
  ImageBitmapRef image = execute ? execute() : nullptr;
  const std::int64_t cirawMs = millisecondsBetween(renderStart, Clock::now());
  lock.lock();
  if (traceSink_) {
    trace("RAW_SCHED_RENDER_END work=" + std::to_string(work->workID) + " photo=" + cut(work->photoID, 12) +
          " cirawMs=" + std::to_string(cirawMs) + " pixels=" + pixelsOf(image).value_or("none"));
  }
  // A closure that gave up half-way for its own caller: the others still get their render.
  if (!image && work->interestCount > 1 && asksCancel(request)) {
    requeueUnlocked(work);
    return handOffUnlocked(work, request, "isCancelled");
  }
  // Result and status are published in one hold of the lock, so a joiner that sees the item
  // finished also sees its image.
  finishRunningUnlocked(work, image, std::nullopt);
  Result result{image, metricsUnlocked(*work, started, cirawMs, std::nullopt)};
  if (traceSink_) {
    trace("RAW_SCHED_COMPLETE work=" + std::to_string(work->workID) + " photo=" + cut(work->photoID, 12) +
          " queueWaitMs=" + std::to_string(result.metrics.queueWaitMs) +
          " cirawMs=" + std::to_string(cirawMs) + " totalMs=" + std::to_string(result.metrics.totalMs));
  }
  return result;
}

std::optional<ShootingRawDevelopScheduler::Result> ShootingRawDevelopScheduler::awaitSlot(
    std::unique_lock<std::mutex>& lock, const std::shared_ptr<Work>& work,
    const ShootingRawDevelopScheduleRequest& request) {
  // The tests are repeated from the top after each wake-up, because the wait releases the lock and
  // the item may have been cancelled, raised or overtaken meanwhile.
  for (;;) {
    if (work->cancelled) return leaveCancelled(lock, work, request);
    if (asksCancel(request)) {
      // The item stays in the queue during this hand-off, as it has not been started; a joiner
      // picks it up there.
      if (work->interestCount > 1) return handOffUnlocked(work, request, "isCancelled");
      cancelUnlocked(*work, "isCancelled");
      return leaveCancelled(lock, work, request);
    }
    // Speculative work steps aside for the viewer even when the slot is free. With a trace sink
    // set, the line below is repeated at each wake-up while the demand lasts.
    if (heldBackUnlocked(*work)) {
      work->status = ShootingRawDevelopWorkStatus::waiting;
      if (traceSink_) {
        trace("RAW_SCHED_DEFER_BACKGROUND work=" + std::to_string(work->workID) +
              " photo=" + cut(work->photoID, 12) +
              " reason=" + (demand_.isFitActive() ? "interactiveFitDemand" : "interactiveNativeDemand"));
      }
      changed_.wait_for(lock, waitSlice);
      continue;
    }
    // The slot is free only when no lane at all is occupied. Lanes label the running work and do
    // not allow renders side by side.
    if (!runningByLane_.empty() || !eligibleUnlocked(*work)) {
      work->status = ShootingRawDevelopWorkStatus::waiting;
      changed_.wait_for(lock, waitSlice);
      continue;
    }
    return std::nullopt;
  }
}

void ShootingRawDevelopScheduler::takeSlotUnlocked(const std::shared_ptr<Work>& work,
                                                   ShootingRawDevelopSchedulerLane lane) {
  // The item moves from the queue to the running map in one step under the lock, so a search by
  // key finds it in exactly one of the two.
  removeQueuedUnlocked(work);
  work->executionLane = lane;
  runningByLane_[lane] = work;
  work->status = ShootingRawDevelopWorkStatus::running;
  work->startDate = Clock::now();
  if (traceSink_) {
    trace("RAW_SCHED_SLOT_ACQUIRED work=" + std::to_string(work->workID) +
          " photo=" + cut(work->photoID, 12) +
          " queueWaitMs=" + std::to_string(millisecondsBetween(work->enqueueDate, *work->startDate)) +
          " priority=" + std::string(debugLabel(work->priority)) + " lane=" + std::string(debugLabel(lane)) +
          " lanesBusy=" + std::to_string(runningByLane_.size()));
  }
}

ShootingRawDevelopScheduler::Result ShootingRawDevelopScheduler::handOffUnlocked(
    const std::shared_ptr<Work>& work, const ShootingRawDevelopScheduleRequest& request,
    const std::string& reason) {
  // With an owner and two joiners the count goes from 3 to 2. The joiner that takes over was
  // already counted, so nothing is added later.
  --work->interestCount;
  // Joiners look for this flag in `join`, and the first to see it becomes the owner. If they all
  // leave before that, the last one cancels the item.
  work->needsOwner = true;
  changed_.notify_all();
  return Result{nullptr, leavingMetrics(work->workID, request, work->priority,
                                        millisecondsBetween(work->enqueueDate, Clock::now()), reason)};
}

void ShootingRawDevelopScheduler::requeueUnlocked(const std::shared_ptr<Work>& work) {
  // Frees the slot for other work as well. `enqueueDate` and `order` are left alone, so the wait
  // is still counted from the first request.
  if (work->executionLane) runningByLane_.erase(*work->executionLane);
  work->executionLane.reset();
  work->startDate.reset();
  work->status = ShootingRawDevelopWorkStatus::queued;
  queued_.push_back(work);
}

// Waits for someone else's render, and turns into the owner if that caller leaves. A joiner that
// gives up withdraws its own interest, and the render goes on for the rest.
ShootingRawDevelopScheduler::Result ShootingRawDevelopScheduler::join(
    std::unique_lock<std::mutex>& lock, const std::shared_ptr<Work>& work,
    const ShootingRawDevelopScheduleRequest& request, const Execute& execute, Clock::time_point started) {
  // A joiner that leaves early reports its own priority and a wait of 0, not the figures of the
  // shared item.
  auto requestMetrics = [&](const std::string& reason) {
    return leavingMetrics(work->workID, request, request.priority, 0, reason);
  };
  auto giveUp = [&](const std::string& reason) {
    work->interestCount = std::max(work->interestCount - 1, 0);
    --work->waiters;
    // Nobody is left to drive an item its owner handed on: it goes.
    if (work->needsOwner && work->interestCount == 0 && !work->finished()) {
      cancelUnlocked(*work, "isCancelled");
      removeQueuedUnlocked(work);
      changed_.notify_all();
    }
    return Result{nullptr, requestMetrics(reason)};
  };

  while (!work->finished()) {
    if (asksCancel(request)) {
      // The two reasons tell apart leaving during the render and leaving while the item was still
      // queued.
      return giveUp(work->status == ShootingRawDevelopWorkStatus::running ? "joinedCancelWhileRunning"
                                                                          : "joinedCancel");
    }
    if (work->needsOwner) {
      // Cleared under the lock before `own` can wait, so a second joiner does not take the same
      // item and render it twice.
      work->needsOwner = false;
      --work->waiters;
      return own(lock, work, request, execute, started);
    }
    changed_.wait_for(lock, waitSlice);
  }
  --work->waiters;
  // A caller that gave up just as the render ended gets no image, though one may exist; the other
  // joiners still receive it.
  if (asksCancel(request)) {
    work->interestCount = std::max(work->interestCount - 1, 0);
    return Result{nullptr, requestMetrics("joinedCancelAfterComplete")};
  }
  if (work->cancelled) return Result{nullptr, metricsUnlocked(*work, started, 0, work->cancelReason)};
  // The joiner gets the same bitmap as the owner, with a render time of 0, so the cost is reported
  // once. A failed render arrives here as a null image without a reason.
  return Result{work->result, metricsUnlocked(*work, started, 0, std::nullopt)};
}

ShootingRawDevelopScheduler::Result ShootingRawDevelopScheduler::leaveCancelled(
    std::unique_lock<std::mutex>&, const std::shared_ptr<Work>& work,
    const ShootingRawDevelopScheduleRequest& request) {
  // Does nothing when whoever cancelled the item has already taken it off the queue.
  removeQueuedUnlocked(work);
  const std::string reason = work->cancelReason.value_or("isCancelled");
  const std::int64_t waited = millisecondsBetween(work->enqueueDate, Clock::now());
  if (traceSink_) {
    trace("RAW_SCHED_CANCEL_QUEUED work=" + std::to_string(work->workID) +
          " photo=" + cut(work->photoID, 12) + " reason=" + reason +
          " queueWaitMs=" + std::to_string(waited) + " note=noSlotAcquire");
  }
  // Joiners learn here that the item is finished, and the next eligible owner gets its chance.
  changed_.notify_all();
  return Result{nullptr, leavingMetrics(work->workID, request, work->priority, waited, reason)};
}

// Ends a started item and frees its lane. With a reason it counts as cancelled; without one, the
// presence of an image decides between completed and failed.
void ShootingRawDevelopScheduler::finishRunningUnlocked(const std::shared_ptr<Work>& work,
                                                        const ImageBitmapRef& image,
                                                        const std::optional<std::string>& cancelReason) {
  work->result = image;
  work->failed = !image;
  work->cacheHit = false;
  if (cancelReason) {
    cancelUnlocked(*work, *cancelReason);
    if (traceSink_)
      trace("RAW_SCHED_STALE_RESULT work=" + std::to_string(work->workID) + " reason=" + *cancelReason);
  } else {
    work->status = image ? ShootingRawDevelopWorkStatus::completed : ShootingRawDevelopWorkStatus::failed;
  }
  if (work->executionLane) {
    const auto it = runningByLane_.find(*work->executionLane);
    if (it != runningByLane_.end() && it->second == work) {
      runningByLane_.erase(it);
    } else {
      std::erase_if(runningByLane_, [&](const auto& entry) { return entry.second->workID == work->workID; });
    }
  }
  work->executionLane.reset();
  changed_.notify_all();
}

// Background work waits while native demand is active, speculative work while fit demand is
// active. Work that is neither is not held back.
bool ShootingRawDevelopScheduler::heldBackUnlocked(const Work& work) const {
  if (work.priority == ShootingRawDevelopPriority::background && demand_.isNativeActive()) return true;
  return isSpeculativeDevelopPriority(work.priority) && demand_.isFitActive();
}

bool ShootingRawDevelopScheduler::eligibleUnlocked(const Work& work) const {
  std::vector<ShootingRawDevelopPriorityPolicy::Candidate> candidates;
  for (const auto& item : queued_) {
    // Held-back items are left out of the choice. Otherwise one of them could be picked as best
    // and block items that are free to run, while it waits for the viewer itself.
    if (item->cancelled || heldBackUnlocked(*item)) continue;
    candidates.push_back({item->priority, item->hasUsablePreview, item->order});
  }
  const auto best = ShootingRawDevelopPriorityPolicy::pickNext(candidates);
  return best && best->enqueueOrder == work.order;
}

// Only marks the item. The caller must also take it out of the queue or the lane map and wake the
// waiters.
void ShootingRawDevelopScheduler::cancelUnlocked(Work& work, const std::string& reason) {
  work.cancelled = true;
  work.cancelReason = reason;
  work.status = ShootingRawDevelopWorkStatus::cancelled;
}

void ShootingRawDevelopScheduler::removeQueuedUnlocked(const std::shared_ptr<Work>& work) {
  std::erase(queued_, work);
}

ShootingRawDevelopWorkMetrics ShootingRawDevelopScheduler::metricsUnlocked(
    const Work& work, Clock::time_point started, std::int64_t cirawMs,
    const std::optional<std::string>& reason) const {
  const Clock::time_point now = Clock::now();
  ShootingRawDevelopWorkMetrics metrics;
  metrics.workID = work.workID;
  metrics.photoID = work.photoID;
  metrics.renderKey = work.renderKey;
  metrics.priority = work.priority;
  // The wait belongs to the item and the total to the caller. A joiner arriving 300 ms after the
  // enqueue can therefore report a queue wait longer than its own total.
  metrics.queueWaitMs = metrics.slotWaitMs =
      millisecondsBetween(work.enqueueDate, work.startDate.value_or(now));
  metrics.cirawMs = cirawMs;
  metrics.totalMs = millisecondsBetween(started, now);
  metrics.cacheHit = work.cacheHit;
  metrics.cancelReason = reason ? reason : work.cancelReason;
  metrics.resultPixels = pixelsOf(work.result);
  return metrics;
}

// False also when no live item has the key or the priority is equal. Raising a running item
// changes what it reports, not the lane it occupies.
bool ShootingRawDevelopScheduler::raisePriority(const std::string& renderKey,
                                                ShootingRawDevelopPriority priority, bool hasUsablePreview) {
  std::lock_guard lock(lock_);
  std::shared_ptr<Work> target;
  for (const auto& [lane, work] : runningByLane_) {
    if (work->renderKey == renderKey && !work->cancelled) target = work;
  }
  if (!target) {
    const auto it = std::find_if(queued_.begin(), queued_.end(),
                                 [&](const auto& w) { return w->renderKey == renderKey && !w->cancelled; });
    if (it != queued_.end()) target = *it;
  }
  if (!target || static_cast<int>(priority) <= static_cast<int>(target->priority)) return false;
  target->priority = priority;
  target->hasUsablePreview = hasUsablePreview;
  if (traceSink_) {
    trace("RAW_SCHED_PRIORITY_CHANGE work=" + std::to_string(target->workID) + " key=" + cut(renderKey, 24) +
          " priority=" + std::string(debugLabel(priority)));
  }
  changed_.notify_all();
  return true;
}

// The predicate runs with the lock held, so it must not call back into the scheduler. A match is
// cancelled for its owner and its joiners alike.
int ShootingRawDevelopScheduler::cancelQueued(const QueuedPredicate& predicate, const std::string& reason) {
  std::lock_guard lock(lock_);
  int count = 0;
  for (auto it = queued_.begin(); it != queued_.end();) {
    Work& work = **it;
    if (predicate(work.photoID, work.generation, work.revision, work.priority)) {
      cancelUnlocked(work, reason);
      if (traceSink_) {
        trace("RAW_SCHED_CANCEL_QUEUED work=" + std::to_string(work.workID) +
              " photo=" + cut(work.photoID, 12) + " reason=" + reason + " queueWaitMs=" +
              std::to_string(millisecondsBetween(work.enqueueDate, Clock::now())) + " note=noSlotAcquire");
      }
      it = queued_.erase(it);
      ++count;
    } else {
      ++it;
    }
  }
  if (count > 0) changed_.notify_all();
  return count;
}

int ShootingRawDevelopScheduler::cancelQueuedForStaleSelection(const std::string& currentPhotoID,
                                                               std::int64_t currentGeneration,
                                                               const std::string& reason) {
  return cancelQueued(
      [&](const std::string& photoID, std::int64_t generation, std::int64_t, ShootingRawDevelopPriority) {
        // With photo A at generation 5 selected, queued work for A at generation 4 and for B at
        // generation 5 both go, whatever their priority.
        return photoID != currentPhotoID || generation != currentGeneration;
      },
      reason);
}

// Taking the lock keeps the wake-up from falling between a waiter's test and the start of its
// wait.
void ShootingRawDevelopScheduler::nudge() {
  std::lock_guard lock(lock_);
  changed_.notify_all();
}

int ShootingRawDevelopScheduler::debugQueuedCount() const {
  std::lock_guard lock(lock_);
  return static_cast<int>(queued_.size());
}

int ShootingRawDevelopScheduler::debugInteractiveQueuedCount() const {
  std::lock_guard lock(lock_);
  return static_cast<int>(std::count_if(queued_.begin(), queued_.end(), [](const auto& w) {
    return !w->cancelled && isInteractiveDevelopPriority(w->priority);
  }));
}

int ShootingRawDevelopScheduler::debugBackgroundQueuedCount() const {
  std::lock_guard lock(lock_);
  return static_cast<int>(std::count_if(queued_.begin(), queued_.end(), [](const auto& w) {
    return !w->cancelled && isSpeculativeDevelopPriority(w->priority);
  }));
}

bool ShootingRawDevelopScheduler::debugIsSlotHeld() const {
  std::lock_guard lock(lock_);
  return !runningByLane_.empty();
}

// 0 or 1, since `awaitSlot` lets an owner through only while the map is empty.
int ShootingRawDevelopScheduler::debugRunningLaneCount() const {
  std::lock_guard lock(lock_);
  return static_cast<int>(runningByLane_.size());
}

std::set<ShootingRawDevelopSchedulerLane> ShootingRawDevelopScheduler::debugOccupiedLanes() const {
  std::lock_guard lock(lock_);
  std::set<ShootingRawDevelopSchedulerLane> lanes;
  for (const auto& [lane, work] : runningByLane_) lanes.insert(lane);
  return lanes;
}

int ShootingRawDevelopScheduler::debugInterestCount(const std::string& renderKey) const {
  std::lock_guard lock(lock_);
  for (const auto& [lane, work] : runningByLane_) {
    if (work->renderKey == renderKey && !work->cancelled) return work->interestCount;
  }
  for (const auto& work : queued_) {
    if (work->renderKey == renderKey && !work->cancelled) return work->interestCount;
  }
  return 0;
}

// Queued owners and joiners return with the reason "reset". A render in progress is not touched
// and still fills its lane until it ends.
void ShootingRawDevelopScheduler::resetForTests() {
  std::lock_guard lock(lock_);
  for (const auto& work : queued_) cancelUnlocked(*work, "reset");
  queued_.clear();
  changed_.notify_all();
}

}  // namespace kelmora
