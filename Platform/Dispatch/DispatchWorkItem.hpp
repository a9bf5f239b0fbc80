#pragma once

#include <functional>
#include <memory>

namespace kelmora {

// A unit of work that can be cancelled before it starts. Copies share one state, so the owner can keep
// a copy to cancel the one it submitted (delayed work is stored as an item and cancelled before it is
// replaced). A cancelled item never starts; cancelling releases its closure as soon as no run of it is in
// progress. Cancel does not interrupt a run already started on another thread.
class DispatchWorkItem {
 public:
  // An empty item: performing and cancelling it do nothing.
  DispatchWorkItem() = default;
  explicit DispatchWorkItem(std::move_only_function<void()> work);

  // Runs the work on the calling thread unless the item is cancelled. Thread-safe.
  void perform() const;
  // Marks the item cancelled. Thread-safe; cancelling twice is harmless.
  void cancel() const;
  bool isCancelled() const;
  explicit operator bool() const { return state_ != nullptr; }

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace kelmora
