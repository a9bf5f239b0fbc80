#pragma once

#include <functional>
#include <memory>

#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

// Delayed work kept as one stored work item that is cancelled before it is replaced: each schedule()
// restarts the delay, and only the work of the latest call runs, on `queue`, once `delay` has passed
// without another call. Destroying the debouncer cancels what is pending. Thread-safe.
class Debouncer {
 public:
  using Clock = DispatchQueue::Clock;

  Debouncer(DispatchQueue queue, Clock::duration delay);
  ~Debouncer();
  Debouncer(const Debouncer&) = delete;
  Debouncer& operator=(const Debouncer&) = delete;

  void schedule(std::move_only_function<void()> work);
  // Drops the pending work, if any; work already started finishes.
  void cancel();
  // True from a schedule() until its work starts or is cancelled.
  bool isPending() const;

 private:
  struct State;
  DispatchQueue queue_;
  Clock::duration delay_;
  std::shared_ptr<State> state_;
};

}  // namespace kelmora
