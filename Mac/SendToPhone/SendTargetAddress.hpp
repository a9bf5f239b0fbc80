#pragma once

#include <functional>
#include <mutex>

#include "Shared/SendWire/NWEndpointBox.hpp"

namespace kelmora {

// Where the phone of one running send can be reached now. A phone that restarts its app comes back on
// another port (or address) under the same installation id; discovery then lists it there, and the send
// model moves this record. A send whose connection is not ready yet follows the move instead of waiting
// out its time limit at an address nobody answers; once connected it no longer looks.
//
// Threads: `moveTo` on the main queue, `current`, `watch` and `unwatch` on the send's own thread. The
// watcher runs on the thread that moved the record (or in `watch` itself), outside the lock.
class SendTargetAddress {
 public:
  explicit SendTargetAddress(NWEndpointBox endpoint) : endpoint_(std::move(endpoint)) {}

  NWEndpointBox current() const {
    std::lock_guard guard(lock_);
    return endpoint_;
  }
  // Records where the phone is now; the watcher runs when that is another endpoint.
  void moveTo(const NWEndpointBox& endpoint) {
    std::function<void()> watcher;
    {
      std::lock_guard guard(lock_);
      if (endpoint == endpoint_) return;
      endpoint_ = endpoint;
      watcher = watcher_;
    }
    if (watcher) watcher();
  }
  // Runs `onMove` at each later move, and at once when the phone is no longer at `connectingTo`.
  void watch(const NWEndpointBox& connectingTo, std::function<void()> onMove) {
    bool movedAlready = false;
    {
      std::lock_guard guard(lock_);
      watcher_ = onMove;
      movedAlready = !(endpoint_ == connectingTo);
    }
    if (movedAlready && onMove) onMove();
  }
  void unwatch() {
    std::lock_guard guard(lock_);
    watcher_ = nullptr;
  }

 private:
  mutable std::mutex lock_;
  NWEndpointBox endpoint_;         // guarded by lock_
  std::function<void()> watcher_;  // guarded by lock_
};

}  // namespace kelmora
