#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/Develop/ShootingViewerInteractiveDemand.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Shared/Develop/ShootingRawDevelopPriorityPolicy.hpp"
#include "Shared/Develop/ShootingRawDevelopWorkMetrics.hpp"

namespace kelmora {

enum class ShootingRawDevelopWorkStatus { queued, waiting, running, completed, cancelled, failed };

struct ShootingRawDevelopScheduleRequest {
  std::string photoID;
  std::int64_t generation = 0;
  std::int64_t revision = 0;  // carried, not used for decisions
  std::string renderKey;      // equal keys are the same work
  ShootingRawDevelopPriority priority = ShootingRawDevelopPriority::background;
  bool hasUsablePreview = false;
  // Asked repeatedly, from the caller's thread, whether the caller has given up. Empty = never.
  std::function<bool()> isCancelled;
};

// The one gate of every RAW render in the process: at most one render runs at a time; requests with
// equal render keys share one render; waiting work is ordered by ShootingRawDevelopPriorityPolicy;
// an interactive request clears queued speculative work; speculative work is held back while the
// viewer reports interactive demand.
//
// Blocking: `run` waits on the caller's thread, and the render closure runs there too. Callers are
// threads of their own (never the Dispatch pool, whose few threads would all stall behind one
// render). Every waiter, creator or joiner, waits at most 50 ms at a time, so a caller that gives up
// notices it without anyone's broadcast.
//
// When the caller that created a work item gives up while others still wait for the same key, the
// item is handed to one of them (it renders with its own closure) instead of being cancelled for all.
//
// All state is guarded by one lock; closures and the demand flags' listeners run with it released.
// Thread-safe; the shared instance lives for the process.
class ShootingRawDevelopScheduler {
 public:
  static constexpr int maxConcurrentCiraw = 1;
  static constexpr std::chrono::milliseconds waitSlice{50};

  struct Result {
    ImageBitmapRef image;
    ShootingRawDevelopWorkMetrics metrics;
  };
  using Execute = std::function<ImageBitmapRef()>;
  using QueuedPredicate = std::function<bool(const std::string& photoID, std::int64_t generation,
                                             std::int64_t revision, ShootingRawDevelopPriority priority)>;
  // Receives the scheduler's diagnostic lines ("RAW_SCHED_…"); they go nowhere else.
  using TraceSink = std::function<void(const std::string& line)>;

  explicit ShootingRawDevelopScheduler(
      ShootingViewerInteractiveDemand& demand = ShootingViewerInteractiveDemand::shared());
  ~ShootingRawDevelopScheduler();
  ShootingRawDevelopScheduler(const ShootingRawDevelopScheduler&) = delete;
  ShootingRawDevelopScheduler& operator=(const ShootingRawDevelopScheduler&) = delete;

  static ShootingRawDevelopScheduler& shared();

  // Blocks until the image is ready or the request gave up; no image for a cancelled, pre-empted or
  // failed render, with the reason in the metrics.
  Result run(const ShootingRawDevelopScheduleRequest& request, const Execute& execute);

  // True when a pending or running item with the key got the strictly higher priority.
  bool raisePriority(const std::string& renderKey, ShootingRawDevelopPriority priority,
                     bool hasUsablePreview);
  // Cancels queued (not running) items the predicate holds for; returns how many.
  int cancelQueued(const QueuedPredicate& predicate, const std::string& reason);
  int cancelQueuedForStaleSelection(const std::string& currentPhotoID, std::int64_t currentGeneration,
                                    const std::string& reason);
  // Wakes every waiter to re-examine its state.
  void nudge();

  int debugQueuedCount() const;
  int debugInteractiveQueuedCount() const;
  int debugBackgroundQueuedCount() const;
  bool debugIsSlotHeld() const;
  int debugRunningLaneCount() const;
  std::set<ShootingRawDevelopSchedulerLane> debugOccupiedLanes() const;
  int debugInterestCount(const std::string& renderKey) const;
  void resetForTests();
  void setTraceSink(TraceSink sink);

 private:
  struct Work;
  using Clock = std::chrono::steady_clock;

  Result own(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Work>& work,
             const ShootingRawDevelopScheduleRequest& request, const Execute& execute,
             Clock::time_point started);
  // The owner's wait for a free lane: what the owner returns when the item is cancelled or handed on
  // meanwhile, none once it may run. Waits on `lock`.
  std::optional<Result> awaitSlot(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Work>& work,
                                  const ShootingRawDevelopScheduleRequest& request);
  void takeSlotUnlocked(const std::shared_ptr<Work>& work, ShootingRawDevelopSchedulerLane lane);
  // Gives the item to the callers still waiting for it instead of cancelling it for them all.
  Result handOffUnlocked(const std::shared_ptr<Work>& work, const ShootingRawDevelopScheduleRequest& request,
                         const std::string& reason);
  // Puts a started item back into the queue for a new owner.
  void requeueUnlocked(const std::shared_ptr<Work>& work);
  Result join(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Work>& work,
              const ShootingRawDevelopScheduleRequest& request, const Execute& execute,
              Clock::time_point started);
  Result leaveCancelled(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Work>& work,
                        const ShootingRawDevelopScheduleRequest& request);
  void finishRunningUnlocked(const std::shared_ptr<Work>& work, const ImageBitmapRef& image,
                             const std::optional<std::string>& cancelReason);
  bool heldBackUnlocked(const Work& work) const;
  bool eligibleUnlocked(const Work& work) const;
  void cancelUnlocked(Work& work, const std::string& reason);
  void removeQueuedUnlocked(const std::shared_ptr<Work>& work);
  ShootingRawDevelopWorkMetrics metricsUnlocked(const Work& work, Clock::time_point started,
                                                std::int64_t cirawMs,
                                                const std::optional<std::string>& reason) const;
  void trace(const std::string& line) const;

  ShootingViewerInteractiveDemand& demand_;
  std::uint64_t demandToken_ = 0;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::uint64_t nextWorkID_ = 1;
  std::uint64_t nextOrder_ = 1;
  std::vector<std::shared_ptr<Work>> queued_;
  std::map<ShootingRawDevelopSchedulerLane, std::shared_ptr<Work>> runningByLane_;
  TraceSink traceSink_;
};

}  // namespace kelmora
