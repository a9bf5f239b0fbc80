#include "tests/Support/Network/TestQueue.hpp"

namespace kelmora::testing {

CallbackExecutor TestQueue::executor() {
  return [this](std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      work_.push_back(std::move(work));
    }
    posted_.notify_all();
  };
}

bool TestQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    std::function<void()> next;
    {
      std::unique_lock lock(mutex_);
      if (!posted_.wait_until(lock, deadline, [this] { return !work_.empty(); })) {
        return done();
      }
      next = std::move(work_.front());
      work_.pop_front();
    }
    next();
  }
  return true;
}

void TestQueue::drain() {
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard lock(mutex_);
      if (work_.empty()) {
        return;
      }
      next = std::move(work_.front());
      work_.pop_front();
    }
    next();
  }
}

std::size_t TestQueue::pending() const {
  std::lock_guard lock(mutex_);
  return work_.size();
}

bool TestQueue::waitForPending(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return posted_.wait_for(lock, timeout, [&] { return work_.size() >= count; });
}

}  // namespace kelmora::testing
