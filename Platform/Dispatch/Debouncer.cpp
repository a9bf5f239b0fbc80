/*
 * Restarts a delay by cancelling the previous work item and queuing a new one. The debouncer and
 * its queued closures share one State under a mutex, and a generation number tells a closure
 * whether it is still the latest.
 */
#include "Platform/Dispatch/Debouncer.hpp"

#include <cstdint>
#include <mutex>

#include "Platform/Dispatch/DispatchWorkItem.hpp"

namespace kelmora {

struct Debouncer::State {
  mutable std::mutex mutex;
  DispatchWorkItem pending;
  std::uint64_t generation = 0;  // of the latest schedule; a run of an older one is stale
  bool isPending = false;
};

Debouncer::Debouncer(DispatchQueue queue, Clock::duration delay)
    : queue_(std::move(queue)), delay_(delay), state_(std::make_shared<State>()) {}

Debouncer::~Debouncer() {
  cancel();
}

void Debouncer::schedule(std::move_only_function<void()> work) {
  DispatchWorkItem item;
  {
    std::lock_guard lock(state_->mutex);
    state_->pending.cancel();
    const std::uint64_t generation = ++state_->generation;
    // State holds the item and the item holds this closure, so a strong pointer here would form a
    // cycle.
    item = DispatchWorkItem(
        [state = std::weak_ptr<State>(state_), generation, work = std::move(work)]() mutable {
          if (auto strong = state.lock()) {
            std::lock_guard lock(strong->mutex);
            // If run 1 has already started when another schedule() sets generation 2, the mismatch
            // keeps it from clearing the new item's flag.
            if (strong->generation == generation) {
              strong->isPending = false;
            }
          }
          // Runs unlocked, so the work may call schedule() itself.
          work();
        });
    state_->pending = item;
    state_->isPending = true;
  }
  queue_.asyncAfter(delay_, item);
}

void Debouncer::cancel() {
  std::lock_guard lock(state_->mutex);
  state_->pending.cancel();
  state_->pending = DispatchWorkItem();
  state_->isPending = false;
}

bool Debouncer::isPending() const {
  std::lock_guard lock(state_->mutex);
  return state_->isPending;
}

}  // namespace kelmora
