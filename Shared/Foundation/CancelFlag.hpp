#pragma once

#include <mutex>

namespace kelmora {

// A cancel switch shared by a caller and one running job: set once from any thread, read by the job
// between its steps. Made unset for each run and never reset. Thread-safe.
class CancelFlag {
 public:
  void cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  bool isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }

 private:
  mutable std::mutex mutex_;
  bool cancelled_ = false;
};

}  // namespace kelmora
