#pragma once

#include <condition_variable>
#include <mutex>

#include "tests/Support/Dispatch/QueueTestSupport.hpp"

namespace kelmora::test {

// Holds background work at one step until the test opens it: `pass` (on the worker) counts the
// arrival and blocks while closed; the test waits for arrivals with `waitArrived`, then `open`s.
// Thread-safe; opening before an arrival lets it through at once.
class TestGate {
 public:
  TestGate() = default;
  TestGate(const TestGate&) = delete;
  TestGate& operator=(const TestGate&) = delete;
  // Opens and waits until every worker that arrived has left.
  ~TestGate() {
    std::unique_lock lock(mutex_);
    open_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return departed_ == arrived_; });
  }

  void pass() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
    ++departed_;
    changed_.notify_all();
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits (up to kQueueTestTimeout) until `count` workers arrived; false when they did not.
  bool waitArrived(int count = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kQueueTestTimeout, [&] { return arrived_ >= count; });
  }
  int arrived() const {
    std::lock_guard lock(mutex_);
    return arrived_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  int departed_ = 0;
  bool open_ = false;
};

}  // namespace kelmora::test
