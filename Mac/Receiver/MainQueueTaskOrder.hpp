#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace kelmora {

// Main-queue tasks of one kind, queued from any thread and numbered in the order they are queued, so that
// a task can tell whether a later one of its kind waits behind it and leave to that one what both need.
class MainQueueTaskOrder {
 public:
  // Calls `post` with the next number. Numbering and posting are one step, so the main queue runs the
  // tasks in the order of their numbers.
  template <class Post>
  void queue(Post&& post) {
    std::lock_guard lock(lock_);
    // Raised first: a task that runs before its post returns still finds itself the latest.
    post(latest_.fetch_add(1) + 1);
  }
  // Whether no task of this kind was queued after the one numbered `number`.
  bool isLatest(std::uint64_t number) const { return number == latest_.load(); }

 private:
  std::mutex lock_;
  std::atomic<std::uint64_t> latest_ = 0;
};

}  // namespace kelmora
