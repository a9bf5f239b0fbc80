/*
 * Shares one state between copies so that any copy can cancel the work; a run count kept under the
 * mutex delays freeing a cancelled closure until its last run ends.
 */
#include "Platform/Dispatch/DispatchWorkItem.hpp"

#include <atomic>
#include <mutex>

namespace kelmora {

struct DispatchWorkItem::State {
  std::mutex mutex;
  std::move_only_function<void()> work;
  std::atomic<bool> cancelled{false};
  int running = 0;  // runs in progress; the closure is released only when none is
};

DispatchWorkItem::DispatchWorkItem(std::move_only_function<void()> work) : state_(std::make_shared<State>()) {
  state_->work = std::move(work);
}

void DispatchWorkItem::perform() const {
  if (!state_) {
    return;
  }
  {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled || !state_->work) {
      return;
    }
    ++state_->running;
  }
  // Ends the run even if the work throws, and frees the closure when cancel() had to leave it in
  // place.
  struct Finish {
    State& state;
    ~Finish() {
      // Declared before the lock, so the closure is destroyed after the mutex is unlocked and its
      // destructor may use this item.
      std::move_only_function<void()> released;
      std::lock_guard lock(state.mutex);
      if (--state.running == 0 && state.cancelled) {
        released = std::move(state.work);
      }
    }
  } finish{*state_};
  // Called unlocked, so the work may cancel its own item.
  state_->work();
}

void DispatchWorkItem::cancel() const {
  if (!state_) {
    return;
  }
  std::move_only_function<void()> released;
  {
    std::lock_guard lock(state_->mutex);
    state_->cancelled = true;
    if (state_->running == 0) {
      released = std::move(state_->work);
    }
  }
}

bool DispatchWorkItem::isCancelled() const {
  return state_ && state_->cancelled;
}

}  // namespace kelmora
