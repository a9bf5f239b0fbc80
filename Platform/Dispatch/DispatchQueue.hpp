#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace kelmora {

class DispatchWorkItem;

namespace dispatch_detail {
class QueueCore;
}

// A handle to a queue of work. Copies refer to the same queue; a queue lives while a handle or a pending
// item refers to it, so work submitted to a queue always runs even when the caller drops its handle.
//
// Three kinds exist:
// - the main queue, run by the owner of the process's main thread (the Qt event loop in the application,
//   the test itself in tests; see MainQueue);
// - serial queues, each running one item at a time in submission order on a shared thread pool;
// - the global concurrent queue, running items in parallel on the same pool.
//
// Items must not throw: an exception escaping an item terminates the process.
class DispatchQueue {
 public:
  using Task = std::move_only_function<void()>;
  using Clock = std::chrono::steady_clock;

  // The queue of the main thread. Every observable model changes on it.
  static DispatchQueue& main();
  // The concurrent queue for independent background work.
  static DispatchQueue& global();
  // A new serial queue. `label` names it in logs and crash messages ("app.kelmora.<area>").
  static DispatchQueue serial(std::string label);

  const std::string& label() const;

  // Runs `task` later on this queue, after every item submitted before it (serial and main queues).
  void async(Task task) const;
  // A serial queue with nothing running or waiting runs `task` at once on the calling thread, as its
  // item (later items wait for it); otherwise, and on the other kinds, as `async`. For a producer
  // whose thread should handle what it made while that is still in its core's cache.
  void asyncOrRunHere(Task task) const;
  // Runs `item` later on this queue unless it is cancelled before it starts.
  void async(const DispatchWorkItem& item) const;
  // Runs `task` on this queue once `delay` has passed. Items with the same queue run in order of
  // deadline, and in submission order for equal deadlines.
  void asyncAfter(Clock::duration delay, Task task) const;
  void asyncAfter(Clock::duration delay, const DispatchWorkItem& item) const;
  void asyncAt(Clock::time_point deadline, Task task) const;
  // The time this queue's deadlines are measured against (see MainQueueTestClock for the main queue).
  Clock::time_point now() const;

  // Runs `fn` on this queue and waits for it, returning its result (exceptions propagate to the caller).
  // On a serial queue `fn` runs on the calling thread once every earlier item has run; on the main queue
  // it runs on the main thread. Calling sync onto a queue the caller already runs on (directly or through
  // an enclosing sync) would deadlock and is a programming error: the process aborts with a message.
  // A wait cycle through two threads (the main thread blocked in a sync onto a queue whose item waits
  // in a sync onto the main queue) is not detected.
  template <class F>
  std::invoke_result_t<F&> sync(F&& fn) const;

  // True once the process has begun to exit (exit handlers run): queued and delayed items no longer
  // start, and exit waits a few seconds at most for the running ones. A long item may check it to end
  // early. Any thread.
  static bool processExiting();

  // True when the calling code runs on this queue, including inside a sync issued from it. For the main
  // queue also true for any code on the main thread.
  bool isCurrent() const;

  friend bool operator==(const DispatchQueue& a, const DispatchQueue& b) { return a.core_ == b.core_; }

 private:
  explicit DispatchQueue(std::shared_ptr<dispatch_detail::QueueCore> core);
  // Runs `body` on this queue and returns once it ran; an exception thrown by it is rethrown here.
  void syncRun(const std::function<void()>& body) const;

  std::shared_ptr<dispatch_detail::QueueCore> core_;
};

template <class F>
std::invoke_result_t<F&> DispatchQueue::sync(F&& fn) const {
  using Result = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<Result>) {
    syncRun([&fn] { std::invoke(fn); });
  } else {
    std::optional<Result> result;
    syncRun([&fn, &result] { result.emplace(std::invoke(fn)); });
    return std::move(*result);
  }
}

}  // namespace kelmora
