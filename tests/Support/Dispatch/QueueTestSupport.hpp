#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

#include "Platform/Dispatch/BackgroundWork.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/MainQueue.hpp"

namespace kelmora::test {

// The bound on any wait for queued work in a test; reaching it means the work never came. Generous:
// the suite runs eight tests at once on as few as two cores, where decoding a 24 MP photo alone can take
// several seconds, and a wait that holds returns as soon as it holds.
inline constexpr std::chrono::seconds kQueueTestTimeout{60};

// How far the clock helpers below move a test clock at most in one step.
inline constexpr std::chrono::milliseconds kClockStep{20};

// Returns once every item submitted to `queue` before the call has run.
inline void flush(const DispatchQueue& queue) {
  queue.sync([] {});
}

// Drives the main queue until `predicate` holds or kQueueTestTimeout passes.
inline bool runMainUntil(const std::function<bool()>& predicate) {
  return MainQueue::runUntil(predicate, kQueueTestTimeout);
}

// True when the real work is done: nothing waits or runs off the main queue (BackgroundWork) and what it
// posted back has run, so the main queue has nothing ready. Drains the main queue. Main thread only.
inline bool backgroundDrained() {
  while (BackgroundWork::inFlight() == 0) {
    if (MainQueue::drain() == 0) return BackgroundWork::inFlight() == 0;
  }
  return false;
}

// Drives the main queue until `predicate` holds (true) or `timeout` passes (false), and moves `clock` on
// between looks, but only while backgroundDrained holds: a decode, a render or a write still running
// keeps the clock where it is until its result has landed. A move goes `step` at most and no further
// than the next delayed item of the main queue, so two timers never share a move in which the first one
// starts work that the second one's outcome depends on. To the test clock, real work takes no time:
// every run sees the same order of results and timers. `predicate` runs at each look (pump Qt events
// there).
inline bool runMainUntil(MainQueueTestClock& clock, const std::function<bool()>& predicate,
                         std::chrono::steady_clock::duration timeout = kQueueTestTimeout,
                         std::chrono::steady_clock::duration step = kClockStep) {
  return MainQueue::runUntil(
      [&] {
        if (predicate()) return true;
        if (!backgroundDrained()) return false;
        if (predicate()) return true;  // the results that just landed may be what it waited for
        auto by = step;
        if (const auto next = clock.nextDeadline())
          by = std::clamp<std::chrono::steady_clock::duration>(*next - clock.now(), {}, step);
        clock.advance(by);
        return predicate();
      },
      timeout);
}

// Moves `clock` on by `by` as runMainUntil(clock, ...) does, then waits for the real work the last step
// started; false when the work did not come back within kQueueTestTimeout. `eachLook` runs at every
// look (pump Qt events there).
inline bool advanceMainClock(MainQueueTestClock& clock, std::chrono::steady_clock::duration by,
                             const std::function<void()>& eachLook = {},
                             std::chrono::steady_clock::duration step = kClockStep) {
  const auto end = clock.now() + by;
  const auto look = [&] {
    if (eachLook) eachLook();
  };
  while (clock.now() < end) {
    const bool drained = runMainUntil([&] {
      look();
      return backgroundDrained();
    });
    if (!drained) return false;
    auto stepBy = std::min<std::chrono::steady_clock::duration>(step, end - clock.now());
    if (const auto next = clock.nextDeadline())
      stepBy = std::clamp<std::chrono::steady_clock::duration>(*next - clock.now(), {}, stepBy);
    clock.advance(stepBy);
  }
  return runMainUntil([&] {
    look();
    return backgroundDrained();
  });
}

}  // namespace kelmora::test
