#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

// A repeating timer that ticks on a queue. The handle owns the timer: destroying or cancelling it stops
// the ticks. Ticks keep a fixed rate; ticks missed while the queue was busy are dropped, not bunched.
// Once cancel returns on the timer's own queue no further tick runs; cancelled from another thread, a
// tick already running finishes and none starts after it.
class DispatchTimer {
 public:
  using Clock = DispatchQueue::Clock;

  DispatchTimer() = default;  // inactive
  DispatchTimer(DispatchTimer&& other) noexcept = default;
  DispatchTimer& operator=(DispatchTimer&& other) noexcept;
  DispatchTimer(const DispatchTimer&) = delete;
  DispatchTimer& operator=(const DispatchTimer&) = delete;
  ~DispatchTimer();

  // Starts ticking `tick` on `queue` every `interval` (which must be positive), the first time after
  // `firstDelay` (or `interval` when absent).
  [[nodiscard]] static DispatchTimer start(const DispatchQueue& queue, Clock::duration interval,
                                           std::function<void()> tick,
                                           std::optional<Clock::duration> firstDelay = std::nullopt);

  void cancel();
  bool isActive() const { return state_ != nullptr; }

 private:
  struct State;
  static void scheduleNext(const std::shared_ptr<State>& state);
  std::shared_ptr<State> state_;
};

}  // namespace kelmora
