#pragma once

// Internal to Platform/Dispatch: the queue implementations behind DispatchQueue handles.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <utility>

namespace kelmora::dispatch_detail {

using Task = std::move_only_function<void()>;
using Clock = std::chrono::steady_clock;

class QueueCore;

// The queues the calling thread runs on, innermost first. A sync pushes a frame whose parent is the
// caller's frame, so a sync back onto any queue of the chain is caught before it deadlocks.
struct ExecutionFrame {
  const QueueCore* queue;
  const ExecutionFrame* parent;
};

const ExecutionFrame* currentFrame();
bool onChain(const QueueCore* queue);
bool onMainThread();

class FrameScope {
 public:
  FrameScope(const QueueCore* queue, const ExecutionFrame* parent);
  ~FrameScope();
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;

 private:
  ExecutionFrame frame_;
  const ExecutionFrame* saved_;
};

// Runs `task`; an exception escaping it terminates the process, as no caller is left to handle it.
void runTask(Task& task) noexcept;

// Posts `task` to the shared thread pool.
void postToPool(Task task);

// State shared by all kinds: the delayed items, ordered by (deadline, submission number), and one pool
// timer armed for the earliest of them.
class QueueCore : public std::enable_shared_from_this<QueueCore> {
 public:
  explicit QueueCore(std::string label);
  virtual ~QueueCore();
  QueueCore(const QueueCore&) = delete;
  QueueCore& operator=(const QueueCore&) = delete;

  const std::string& label() const { return label_; }

  void enqueue(Task task);
  // Runs `task` here as this queue's item when nothing of the queue runs or waits; otherwise queues it.
  virtual void enqueueOrRunHere(Task task) { enqueue(std::move(task)); }
  void enqueueAt(Clock::time_point deadline, Task task);
  // The time deadlines of this queue are measured against: the steady clock, or for the main queue
  // the test clock while one is installed.
  virtual Clock::time_point now() const { return Clock::now(); }
  virtual void sync(const std::function<void()>& body) = 0;
  virtual bool isCurrent() const { return onChain(this); }

 protected:
  // Makes `task` ready to run. Called with mutex_ held.
  virtual void submitUnlocked(Task task) = 0;
  // Moves the delayed items due at `now` to ready, in deadline order. Called with mutex_ held.
  void promoteDueUnlocked(Clock::time_point now);
  std::optional<Clock::time_point> nextDeadlineUnlocked() const;
  // Whether delayed items arm the pool timer; false while a test clock drives them.
  virtual bool armsRealTimer() const { return true; }
  void armUnlocked(Clock::time_point deadline);

  std::mutex mutex_;

 private:
  struct DelayTimer;
  void onTimer(std::uint64_t generation);

  const std::string label_;
  std::map<std::pair<Clock::time_point, std::uint64_t>, Task> delayed_;
  std::uint64_t nextSequence_ = 0;
  std::unique_ptr<DelayTimer> timer_;
  std::optional<Clock::time_point> armedFor_;
  std::uint64_t armGeneration_ = 0;
};

// One item at a time, in order, on pool threads; a sync caller runs its body inline once it owns the
// queue, so a sync never needs a second pool thread.
class SerialCore final : public QueueCore {
 public:
  using QueueCore::QueueCore;
  void sync(const std::function<void()>& body) override;
  void enqueueOrRunHere(Task task) override;

 private:
  struct Entry {
    Task task;
    std::binary_semaphore* handOver = nullptr;  // a sync caller waiting for its turn
  };
  void submitUnlocked(Task task) override;
  void postDrainer();
  void drain();
  void release();

  std::deque<Entry> ready_;
  bool owned_ = false;  // a drainer is posted or running, or a sync caller holds the queue
};

// Items go straight to the pool; a sync runs inline.
class ConcurrentCore final : public QueueCore {
 public:
  using QueueCore::QueueCore;
  void sync(const std::function<void()>& body) override;

 private:
  void submitUnlocked(Task task) override;
};

// Ready items wait for the main thread to drain them.
class MainCore final : public QueueCore {
 public:
  using QueueCore::QueueCore;
  static MainCore& shared();

  void sync(const std::function<void()>& body) override;
  bool isCurrent() const override { return onMainThread() || onChain(this); }

  void setWakeHandler(std::function<void()> handler);
  Clock::time_point now() const override;
  // Installs (a start time) or removes (none) the test clock. Main thread only.
  void setTestClock(std::optional<Clock::time_point> start);
  // Moves the test clock to `to` and makes the items due by then ready. Main thread only.
  void setTestClockTime(Clock::time_point to);
  std::optional<Clock::time_point> nextDeadline();
  std::size_t drain();
  void runUntilIdle();
  bool runUntil(const std::function<bool()>& predicate, Clock::duration timeout);

 private:
  void submitUnlocked(Task task) override;
  void wakeUnlocked();
  bool armsRealTimer() const override { return testNow_.load(std::memory_order_acquire) == kNoTestClock; }

  // The test clock's time since the clock's epoch, or kNoTestClock; read from any thread that schedules.
  static constexpr Clock::rep kNoTestClock = std::numeric_limits<Clock::rep>::min();
  std::atomic<Clock::rep> testNow_{kNoTestClock};
  std::deque<Task> ready_;
  std::condition_variable readyChanged_;
  bool wakePending_ = false;
  std::mutex wakeMutex_;  // taken after mutex_ when both are held
  std::function<void()> wakeHandler_;
};

}  // namespace kelmora::dispatch_detail
