#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace kelmora {

// A value one thread replaces while others read it; each reader keeps the one it read alive for as long
// as it uses it. std::atomic<std::shared_ptr> promises the same, but this standard library's load lets
// go of its inner lock with a relaxed store, so a store that follows is not ordered after that load's
// read of the pointer. Holding a mutex for a pointer's copy costs next to nothing beside that.
template <typename T>
class SharedSlot {
 public:
  std::shared_ptr<const T> load() const {
    const std::lock_guard lock(mutex_);
    return value_;
  }
  void store(std::shared_ptr<const T> value) {
    {
      const std::lock_guard lock(mutex_);
      value_.swap(value);
    }
    // The value replaced is let go here, outside the lock: its destructor may take time of its own.
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const T> value_;
};

}  // namespace kelmora
