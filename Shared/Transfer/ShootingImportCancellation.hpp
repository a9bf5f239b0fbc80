#pragma once

#include <mutex>

namespace kelmora {

// The cancel switch shared by the caller and one running file import or photo transfer. Made unset for
// each run and never reset; the run looks at it between files and between copied chunks. Thread-safe.
class ShootingImportCancellation {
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
