#pragma once

#include <mutex>

#include "Shared/Foundation/ThreadSafety.hpp"

namespace kelmora {

// A std::mutex the compiler's lock check knows as a lock, so fields can say GUARDED_BY it and functions
// REQUIRES it (ThreadSafety.hpp). Taken with MutexLock; a condition_variable_any waits on it directly.
// Not recursive.
class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

}  // namespace kelmora
