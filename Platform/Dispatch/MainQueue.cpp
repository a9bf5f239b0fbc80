#include "Platform/Dispatch/MainQueue.hpp"

#include <algorithm>
#include <exception>
#include <semaphore>

#include <fmt/format.h>

#include "Platform/Dispatch/DispatchPrecondition.hpp"
#include "Platform/Dispatch/QueueCore.hpp"

namespace kelmora {
namespace dispatch_detail {
namespace {

// While a test waits in runUntil, the predicate may depend on work of other queues that never touches the
// main queue; it is looked at again at least this often.
constexpr auto kRunUntilRecheck = std::chrono::milliseconds(2);

void requireMainThread(std::string_view what) {
  if (!onMainThread()) {
    dispatchFatal(fmt::format("{} called off the main thread", what));
  }
}

}  // namespace

MainCore& MainCore::shared() {
  // Never destroyed, like the pool: items may be submitted while the process exits.
  static auto* core = new std::shared_ptr<MainCore>(std::make_shared<MainCore>("main"));
  return **core;
}

void MainCore::submitUnlocked(Task task) {
  ready_.push_back(std::move(task));
  readyChanged_.notify_all();
  wakeUnlocked();
}

void MainCore::wakeUnlocked() {
  if (wakePending_) {
    return;
  }
  std::lock_guard wakeLock(wakeMutex_);
  if (wakeHandler_) {
    wakePending_ = true;
    wakeHandler_();
  }
}

void MainCore::setWakeHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  {
    std::lock_guard wakeLock(wakeMutex_);
    wakeHandler_ = std::move(handler);
  }
  wakePending_ = false;
  promoteDueUnlocked(now());
  if (!ready_.empty()) {
    wakeUnlocked();
  }
}

Clock::time_point MainCore::now() const {
  const auto test = testNow_.load(std::memory_order_acquire);
  return test == kNoTestClock ? Clock::now() : Clock::time_point(Clock::duration(test));
}

void MainCore::setTestClock(std::optional<Clock::time_point> start) {
  requireMainThread("MainQueueTestClock");
  std::lock_guard lock(mutex_);
  testNow_.store(start ? start->time_since_epoch().count() : kNoTestClock, std::memory_order_release);
  if (!start) {
    // Back on real time: what is due runs at the next drain, the rest arms the pool timer again.
    promoteDueUnlocked(Clock::now());
    if (auto next = nextDeadlineUnlocked()) {
      armUnlocked(*next);
    }
  }
}

void MainCore::setTestClockTime(Clock::time_point to) {
  requireMainThread("MainQueueTestClock::advance");
  std::lock_guard lock(mutex_);
  if (testNow_.load(std::memory_order_acquire) == kNoTestClock) {
    dispatchFatal("MainQueueTestClock::advance without an installed test clock");
  }
  testNow_.store(to.time_since_epoch().count(), std::memory_order_release);
  promoteDueUnlocked(to);
}

std::optional<Clock::time_point> MainCore::nextDeadline() {
  std::lock_guard lock(mutex_);
  return nextDeadlineUnlocked();
}

std::size_t MainCore::drain() {
  requireMainThread("MainQueue::drain");
  std::size_t available = 0;
  {
    std::lock_guard lock(mutex_);
    wakePending_ = false;
    promoteDueUnlocked(now());
    available = ready_.size();
  }
  std::size_t ran = 0;
  FrameScope scope(this, currentFrame());
  while (ran < available) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (ready_.empty()) {
        break;  // a nested drain ran the rest
      }
      task = std::move(ready_.front());
      ready_.pop_front();
    }
    runTask(task);
    ++ran;
  }
  return ran;
}

void MainCore::runUntilIdle() {
  while (drain() > 0) {
  }
}

bool MainCore::runUntil(const std::function<bool()>& predicate, Clock::duration timeout) {
  requireMainThread("MainQueue::runUntil");
  const auto end = Clock::now() + timeout;
  while (true) {
    drain();
    if (predicate()) {
      return true;
    }
    const auto now = Clock::now();
    if (now >= end) {
      return false;
    }
    std::unique_lock lock(mutex_);
    if (ready_.empty()) {
      auto wakeAt = std::min(end, now + kRunUntilRecheck);
      if (auto next = nextDeadlineUnlocked()) {
        wakeAt = std::min(wakeAt, *next);
      }
      readyChanged_.wait_until(lock, wakeAt);
    }
  }
}

void MainCore::sync(const std::function<void()>& body) {
  if (isCurrent()) {
    dispatchFatal("sync onto the main queue from the main thread would deadlock");
  }
  std::binary_semaphore done(0);
  std::exception_ptr failure;
  const ExecutionFrame* caller = currentFrame();
  enqueue([this, &body, &done, &failure, caller] {
    {
      // The caller's queues stay on the chain: a sync back onto one of them is caught, not a deadlock.
      FrameScope scope(this, caller);
      try {
        body();
      } catch (...) {
        failure = std::current_exception();
      }
    }
    done.release();
  });
  done.acquire();
  if (failure) {
    std::rethrow_exception(failure);
  }
}

}  // namespace dispatch_detail

using dispatch_detail::MainCore;

void MainQueue::setWakeHandler(std::function<void()> handler) {
  MainCore::shared().setWakeHandler(std::move(handler));
}

std::size_t MainQueue::drain() {
  return MainCore::shared().drain();
}

void MainQueue::runUntilIdle() {
  MainCore::shared().runUntilIdle();
}

bool MainQueue::runUntil(const std::function<bool()>& predicate,
                         std::chrono::steady_clock::duration timeout) {
  return MainCore::shared().runUntil(predicate, timeout);
}

}  // namespace kelmora

namespace kelmora {

using dispatch_detail::MainCore;

MainQueueTestClock::MainQueueTestClock() : now_(Clock::now()) {
  MainCore::shared().setTestClock(now_);
}

MainQueueTestClock::~MainQueueTestClock() {
  MainCore::shared().setTestClock(std::nullopt);
}

std::optional<MainQueueTestClock::Clock::time_point> MainQueueTestClock::nextDeadline() const {
  return MainCore::shared().nextDeadline();
}

void MainQueueTestClock::advance(Clock::duration by) {
  const auto target = now_ + by;
  auto& core = MainCore::shared();
  core.runUntilIdle();
  // Step from deadline to deadline, so work a timer schedules inside the span also runs in it.
  while (true) {
    auto next = core.nextDeadline();
    if (!next || *next > target) {
      break;
    }
    now_ = std::max(now_, *next);
    core.setTestClockTime(now_);
    core.runUntilIdle();
  }
  now_ = target;
  core.setTestClockTime(now_);
  core.runUntilIdle();
}

}  // namespace kelmora
