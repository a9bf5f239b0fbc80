#pragma once

#include <atomic>
#include <functional>
#include <mutex>

namespace kelmora {

// The cancellation of one send task. `cancel` may come from any thread; it runs the installed handler
// once (the session closes its connection there), also when the handler is installed after the cancel.
class SendCancellation {
 public:
  void cancel() {
    std::function<void()> handler;
    {
      std::lock_guard guard(lock_);
      if (cancelled_.exchange(true)) return;
      handler = handler_;
    }
    if (handler) handler();
  }
  bool isCancelled() const { return cancelled_.load(); }

  // Installs the handler for the time of one step; run at once when already cancelled.
  void setHandler(std::function<void()> handler) {
    {
      std::lock_guard guard(lock_);
      handler_ = handler;
      if (!cancelled_.load()) return;
    }
    if (handler) handler();
  }
  void clearHandler() {
    std::lock_guard guard(lock_);
    handler_ = nullptr;
  }

 private:
  std::mutex lock_;
  std::atomic<bool> cancelled_{false};
  std::function<void()> handler_;  // guarded by lock_
};

}  // namespace kelmora
