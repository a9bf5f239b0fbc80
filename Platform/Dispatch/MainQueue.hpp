#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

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

}  // namespace kelmora
