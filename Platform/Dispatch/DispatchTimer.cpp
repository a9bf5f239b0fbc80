/*
 * Repeats by having each tick queue the next one as a single delayed item, so a timer has at most
 * one tick pending. The handle owns the shared state; queued ticks reach it weakly and stop once
 * it is gone or flagged cancelled.
 */
#include "Platform/Dispatch/DispatchTimer.hpp"

#include <atomic>

#include "Platform/Dispatch/DispatchPrecondition.hpp"

namespace kelmora {

struct DispatchTimer::State {
  State(DispatchQueue queue, Clock::duration interval, std::function<void()> tick, Clock::time_point first)
      : queue(std::move(queue)), interval(interval), tick(std::move(tick)), next(first) {}
  DispatchQueue queue;
  Clock::duration interval;
  std::function<void()> tick;
  Clock::time_point next;
  std::atomic<bool> cancelled{false};
};

DispatchTimer& DispatchTimer::operator=(DispatchTimer&& other) noexcept {
  if (this != &other) {
    cancel();
    state_ = std::move(other.state_);
  }
  return *this;
}

DispatchTimer::~DispatchTimer() {
  cancel();
}

DispatchTimer DispatchTimer::start(const DispatchQueue& queue, Clock::duration interval,
                                   std::function<void()> tick, std::optional<Clock::duration> firstDelay) {
  // A zero interval would divide by zero when missed ticks are counted.
  if (interval <= Clock::duration::zero()) {
    dispatchFatal("a repeating timer needs a positive interval");
  }
  DispatchTimer timer;
  timer.state_ =
      std::make_shared<State>(queue, interval, std::move(tick), queue.now() + firstDelay.value_or(interval));
  scheduleNext(timer.state_);
  return timer;
}

void DispatchTimer::scheduleNext(const std::shared_ptr<State>& state) {
  // The pending tick holds the timer weakly, so dropping the handle frees the closure at once.
  state->queue.asyncAt(state->next, [weak = std::weak_ptr<State>(state)] {
    auto strong = weak.lock();
    if (!strong || strong->cancelled) {
      return;
    }
    strong->tick();
    // The tick may have cancelled its own timer; nothing more is queued then.
    if (strong->cancelled) {
      return;
    }
    const auto now = strong->queue.now();
    strong->next += strong->interval;
    if (strong->next <= now) {
      // Missed ticks are dropped: the next one keeps the phase but lies in the future.
      const auto behind = (now - strong->next) / strong->interval + 1;
      // With interval 10, a deadline of 100 and now at 135, next becomes 110, behind is 25 / 10 +
      // 1 = 3, and next ends at 140.
      strong->next += behind * strong->interval;
    }
    scheduleNext(strong);
  });
}

void DispatchTimer::cancel() {
  if (state_) {
    // A tick in progress holds its own strong pointer, so it learns of the cancel only through
    // this flag.
    state_->cancelled = true;
    state_.reset();
  }
}

}  // namespace kelmora
