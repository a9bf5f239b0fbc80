/*
 * Holds posted callbacks until the test thread runs them, one at a time and in posting order. The
 * work list, its mutex and its condition variable live in a shared `State`, which executors and
 * the queue both use.
 */
#include "tests/Support/Network/TestQueue.hpp"

namespace kelmora::testing {

CallbackExecutor TestQueue::executor() {
  // Captures the state rather than `this`, so an executor may outlive the queue.
  return [state = state_](std::function<void()> work) {
    std::lock_guard lock(state->mutex);
    state->work.push_back(std::move(work));
    state->posted.notify_all();
  };
}

std::function<void()> TestQueue::takeNext() {
  std::lock_guard lock(state_->mutex);
  if (state_->work.empty()) {
    return nullptr;
  }
  auto next = std::move(state_->work.front());
  state_->work.pop_front();
  return next;
}

bool TestQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    {
      std::unique_lock lock(state_->mutex);
      if (!state_->posted.wait_until(lock, deadline, [this] { return !state_->work.empty(); })) {
        // The condition may have come true without any work being posted, so it is checked once
        // more.
        return done();
      }
    }
    // Runs with the mutex released, because work may post more work through the executor, which
    // takes the same mutex.
    if (auto next = takeNext()) {
      next();
    }
  }
  return true;
}

void TestQueue::drain() {
  while (auto next = takeNext()) {
    next();
  }
}

std::size_t TestQueue::pending() const {
  std::lock_guard lock(state_->mutex);
  return state_->work.size();
}

bool TestQueue::waitForPending(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  return state_->posted.wait_for(lock, timeout, [&] { return state_->work.size() >= count; });
}

}  // namespace kelmora::testing
