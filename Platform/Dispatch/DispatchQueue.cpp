#include "Platform/Dispatch/DispatchQueue.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include "Platform/Dispatch/BackgroundWork.hpp"
#include "Platform/Dispatch/DispatchPrecondition.hpp"
#include "Platform/Dispatch/DispatchWorkItem.hpp"
#include "Platform/Dispatch/QueueCore.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"

namespace kelmora {
namespace dispatch_detail {
namespace {

// Enough threads that a few items blocked on I/O or on a sync to the main thread leave others running.
constexpr unsigned kMinimumPoolThreads = 4;
// A serial queue gives its pool thread back after this many items so busy queues cannot starve others.
constexpr int kSerialBatch = 32;

// How long exit waits for the items already running. One that waits for the main thread (which is
// exiting and never drains again) would otherwise hold the process forever.
constexpr auto kExitWaitForRunningItems = std::chrono::seconds(5);

thread_local bool tOnPoolThread = false;
std::atomic<bool> gExiting{false};

// The pool is never destroyed. At exit it stops before the static objects that existed when it started
// are destroyed (exit handlers run in reverse order of registration): queued and delayed items are
// dropped and the running ones finish, so no item reads a static object that is gone.
class Pool {
 public:
  static Pool& shared() {
    static Pool* pool = [] {
      auto* made = new Pool();
      std::atexit([] { stopForExit(); });
      return made;
    }();
    return *pool;
  }
  asio::io_context& context() { return context_; }

  // Keeps a queue whose items exit dropped for as long as the process lasts, as the pool keeps the
  // handlers it never ran. The items are neither run nor destroyed (what they hold may be gone by
  // now), and an item that holds its own queue would otherwise be left a cycle nothing reaches.
  void keepForExit(std::shared_ptr<QueueCore> queue) {
    std::lock_guard lock(mutex_);
    keptForExit_.push_back(std::move(queue));
  }

  static void stopForExit() {
    Pool& pool = shared();
    gExiting.store(true);
    pool.context_.stop();
    std::unique_lock lock(pool.mutex_);
    // exit() called from an item: that thread cannot wait for itself.
    const unsigned self = tOnPoolThread ? 1 : 0;
    pool.stopped_.wait_for(lock, kExitWaitForRunningItems, [&] { return pool.running_ <= self; });
  }

 private:
  Pool() : guard_(asio::make_work_guard(context_)) {
    const unsigned count = std::max(kMinimumPoolThreads, ProcessInfo::activeProcessorCount());
    running_ = count;
    for (unsigned index = 0; index < count; ++index) {
      std::thread([this, index] {
        const std::string name = fmt::format("kelmora-pool-{}", index);
        pthread_setname_np(pthread_self(), name.c_str());
        tOnPoolThread = true;
        context_.run();
        {
          std::lock_guard lock(mutex_);
          --running_;
          stopped_.notify_all();
        }
        // Only exit stops the pool. A thread that ended now would run its thread-local destructors
        // (OpenSSL's, the codecs') while exit tears down the libraries they belong to, so it stays
        // parked until the process is gone.
        for (;;) ::pause();
      }).detach();
    }
  }

  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  unsigned running_ = 0;  // threads still inside context_.run()
  std::vector<std::shared_ptr<QueueCore>> keptForExit_;
};

thread_local const ExecutionFrame* tCurrentFrame = nullptr;

}  // namespace

const ExecutionFrame* currentFrame() {
  return tCurrentFrame;
}

bool onChain(const QueueCore* queue) {
  for (const ExecutionFrame* frame = tCurrentFrame; frame != nullptr; frame = frame->parent) {
    if (frame->queue == queue) {
      return true;
    }
  }
  return false;
}

bool onMainThread() {
  static const pid_t process = getpid();
  thread_local const bool isMain = gettid() == process;
  return isMain;
}

FrameScope::FrameScope(const QueueCore* queue, const ExecutionFrame* parent)
    : frame_{queue, parent}, saved_(tCurrentFrame) {
  tCurrentFrame = &frame_;
}

FrameScope::~FrameScope() {
  tCurrentFrame = saved_;
}

void runTask(Task& task) noexcept {
  task();
}

void postToPool(Task task) {
  // Counted from here, so that an item is seen before it starts, until it returns.
  asio::post(Pool::shared().context(), [task = std::move(task), counted = BackgroundWork::Job()]() mutable {
    const BackgroundWork::Job running = std::move(counted);
    task();
  });
}

struct QueueCore::DelayTimer {
  asio::steady_timer timer{Pool::shared().context()};
};

QueueCore::QueueCore(std::string label) : label_(std::move(label)), timer_(std::make_unique<DelayTimer>()) {}

QueueCore::~QueueCore() = default;

void QueueCore::enqueue(Task task) {
  std::lock_guard lock(mutex_);
  submitUnlocked(std::move(task));
}

void QueueCore::enqueueAt(Clock::time_point deadline, Task task) {
  std::lock_guard lock(mutex_);
  delayed_.emplace(std::pair{deadline, nextSequence_++}, std::move(task));
  if (!armsRealTimer()) {
    return;
  }
  if (!armedFor_ || deadline < *armedFor_) {
    armUnlocked(deadline);
  }
}

void QueueCore::promoteDueUnlocked(Clock::time_point now) {
  while (!delayed_.empty() && delayed_.begin()->first.first <= now) {
    auto node = delayed_.extract(delayed_.begin());
    submitUnlocked(std::move(node.mapped()));
  }
}

std::optional<Clock::time_point> QueueCore::nextDeadlineUnlocked() const {
  if (delayed_.empty()) {
    return std::nullopt;
  }
  return delayed_.begin()->first.first;
}

void QueueCore::armUnlocked(Clock::time_point deadline) {
  armedFor_ = deadline;
  const std::uint64_t generation = ++armGeneration_;
  // Re-arming cancels the previous wait. The pending wait keeps the queue alive until its items ran.
  timer_->timer.expires_at(deadline);
  timer_->timer.async_wait([self = shared_from_this(), generation](const asio::error_code& error) {
    if (error != asio::error::operation_aborted) {
      self->onTimer(generation);
    }
  });
}

void QueueCore::onTimer(std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  promoteDueUnlocked(now());
  // A wait that completed just as it was re-armed is stale: the newer wait owns the timer.
  if (generation != armGeneration_) {
    return;
  }
  armedFor_.reset();
  if (!armsRealTimer()) {
    return;
  }
  if (auto next = nextDeadlineUnlocked()) {
    armUnlocked(*next);
  }
}

void SerialCore::submitUnlocked(Task task) {
  ready_.push_back(Entry{std::move(task)});
  if (!owned_) {
    owned_ = true;
    postDrainer();
  }
}

void SerialCore::postDrainer() {
  postToPool([self = shared_from_this()] { static_cast<SerialCore&>(*self).drain(); });
}

void SerialCore::drain() {
  FrameScope scope(this, currentFrame());
  for (int count = 0; count < kSerialBatch; ++count) {
    Entry entry;
    {
      std::lock_guard lock(mutex_);
      if (ready_.empty()) {
        owned_ = false;
        return;
      }
      if (gExiting.load()) {
        // The process is exiting: queued items are dropped.
        Pool::shared().keepForExit(shared_from_this());
        return;
      }
      entry = std::move(ready_.front());
      ready_.pop_front();
      if (entry.handOver != nullptr) {
        // The queue now belongs to the waiting sync caller, which resumes draining when it is done.
        entry.handOver->release();
        return;
      }
    }
    runTask(entry.task);
  }
  postDrainer();
}

void SerialCore::release() {
  std::lock_guard lock(mutex_);
  if (ready_.empty()) {
    owned_ = false;
  } else {
    postDrainer();
  }
}

void SerialCore::enqueueOrRunHere(Task task) {
  {
    std::lock_guard lock(mutex_);
    if (owned_ || gExiting.load() || onChain(this)) {
      submitUnlocked(std::move(task));
      return;
    }
    owned_ = true;
  }
  {
    FrameScope scope(this, currentFrame());
    runTask(task);
  }
  release();
}

void SerialCore::sync(const std::function<void()>& body) {
  if (onChain(this)) {
    dispatchFatal(fmt::format("sync onto queue {} from itself would deadlock", label()));
  }
  std::binary_semaphore turn(0);
  bool wait = false;
  {
    std::lock_guard lock(mutex_);
    // Once the process exits no drainer hands the queue over again; the items that were running have
    // finished, so the body runs at once rather than waiting forever.
    if (owned_ && !gExiting.load()) {
      ready_.push_back(Entry{nullptr, &turn});
      wait = true;
    } else {
      owned_ = true;
    }
  }
  if (wait) {
    turn.acquire();
  }
  struct Release {
    SerialCore* core;
    ~Release() { core->release(); }
  } releaseOnExit{this};
  FrameScope scope(this, currentFrame());
  body();
}

void ConcurrentCore::submitUnlocked(Task task) {
  postToPool([self = shared_from_this(), task = std::move(task)]() mutable {
    FrameScope scope(self.get(), currentFrame());
    runTask(task);
  });
}

void ConcurrentCore::sync(const std::function<void()>& body) {
  FrameScope scope(this, currentFrame());
  body();
}

}  // namespace dispatch_detail

using dispatch_detail::ConcurrentCore;
using dispatch_detail::MainCore;
using dispatch_detail::SerialCore;

DispatchQueue::DispatchQueue(std::shared_ptr<dispatch_detail::QueueCore> core) : core_(std::move(core)) {}

DispatchQueue& DispatchQueue::main() {
  static DispatchQueue* queue = new DispatchQueue(MainCore::shared().shared_from_this());
  return *queue;
}

DispatchQueue& DispatchQueue::global() {
  static DispatchQueue* queue = new DispatchQueue(std::make_shared<ConcurrentCore>("global"));
  return *queue;
}

DispatchQueue DispatchQueue::serial(std::string label) {
  return DispatchQueue(std::make_shared<SerialCore>(std::move(label)));
}

const std::string& DispatchQueue::label() const {
  return core_->label();
}

void DispatchQueue::async(Task task) const {
  core_->enqueue(std::move(task));
}

void DispatchQueue::asyncOrRunHere(Task task) const {
  core_->enqueueOrRunHere(std::move(task));
}

void DispatchQueue::async(const DispatchWorkItem& item) const {
  core_->enqueue([item] { item.perform(); });
}

void DispatchQueue::asyncAfter(Clock::duration delay, Task task) const {
  core_->enqueueAt(core_->now() + delay, std::move(task));
}

void DispatchQueue::asyncAfter(Clock::duration delay, const DispatchWorkItem& item) const {
  core_->enqueueAt(core_->now() + delay, [item] { item.perform(); });
}

void DispatchQueue::asyncAt(Clock::time_point deadline, Task task) const {
  core_->enqueueAt(deadline, std::move(task));
}

void DispatchQueue::syncRun(const std::function<void()>& body) const {
  core_->sync(body);
}

bool DispatchQueue::processExiting() {
  return dispatch_detail::gExiting.load();
}

DispatchQueue::Clock::time_point DispatchQueue::now() const {
  return core_->now();
}

bool DispatchQueue::isCurrent() const {
  return core_->isCurrent();
}

}  // namespace kelmora
