#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "Platform/Network/CallbackExecutor.hpp"

namespace kelmora::testing {

// A serial queue that the test thread drains itself, so a test decides exactly when callbacks run
// and can wait for a condition with a bound instead of sleeping. Work posted after the queue is gone
// (a late callback during teardown) is dropped.
class TestQueue {
 public:
  // Posting is thread-safe; work runs only inside `runUntil` / `drain`, on the test thread.
  CallbackExecutor executor();

  // Runs queued work until `done()` holds or `timeout` passed; returns `done()`.
  bool runUntil(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

  // Runs what is queued now and whatever that queues, until the queue is empty.
  void drain();

  // How much work waits.
  std::size_t pending() const;

  // Waits, without running anything, until at least `count` items are queued; returns whether they are.
  bool waitForPending(std::size_t count, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::function<void()>> work;
  };
  std::function<void()> takeNext();

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace kelmora::testing
