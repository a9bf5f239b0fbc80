#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

namespace kelmora {

// The controls of the main queue (DispatchQueue::main()) for whoever owns the main thread. The main queue
// is a list of ready items plus delayed items; nothing runs it but drain() on the main thread. The
// application drains it from the Qt event loop through the wake handler; tests drain it themselves.
class MainQueue {
 public:
  // Installs the function called, from any thread, when main-queue work becomes ready (a new item, or a
  // delayed item reaching its deadline). Calls are coalesced until the next drain(). Passing an empty
  // function removes it; once this returns no call of the previous handler is in progress. When work is
  // already ready the new handler is called at once.
  static void setWakeHandler(std::function<void()> handler);

  // Runs the items that are ready now (delayed items due now included) on the calling thread, which must
  // be the main thread. Items submitted while draining wait for the next drain, so a drain never starves
  // the event loop. Reentrant: an item may run a nested event loop that drains. Returns how many ran.
  static std::size_t drain();

  // Drains until nothing is ready; delayed items not yet due stay queued. Main thread only.
  static void runUntilIdle();

  // Drains, waiting for work to become ready, until `predicate` holds (true) or `timeout` passes (false).
  // The predicate is checked after every drain. Main thread only.
  static bool runUntil(const std::function<bool()>& predicate, std::chrono::steady_clock::duration timeout);
};

// A clock of the main queue's own for tests: while one exists, the main queue's delayed items and timers
// (asyncAfter, DispatchTimer, Debouncer on DispatchQueue::main()) wait for advance() instead of the time
// passing, so a test of a 0.2 s debounce or an 8 s watchdog runs at once and never sleeps. Other queues
// keep real time. At most one at a time; made, advanced and destroyed on the main thread.
class MainQueueTestClock {
 public:
  using Clock = std::chrono::steady_clock;
  MainQueueTestClock();
  ~MainQueueTestClock();
  MainQueueTestClock(const MainQueueTestClock&) = delete;
  MainQueueTestClock& operator=(const MainQueueTestClock&) = delete;

  Clock::time_point now() const { return now_; }
  // The deadline of the earliest delayed main-queue item (asyncAfter, timers, debouncers), if any.
  std::optional<Clock::time_point> nextDeadline() const;
  // Moves the clock forward by `by`, running each item when its deadline is reached, in order, with
  // the main queue drained after each (so what an item schedules within the span runs too).
  void advance(Clock::duration by);

 private:
  Clock::time_point now_;
};

}  // namespace kelmora
