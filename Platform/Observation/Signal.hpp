#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "Platform/Observation/Subscription.hpp"

namespace kelmora {

// A list of callbacks called by send(). Subscribing and cancelling are thread-safe and safe from inside
// a callback: a callback cancelled during a send is not called after its cancel, and one subscribed
// during a send is first called by the next send. The signal may be destroyed while subscriptions live.
template <class... Args>
class Signal {
 public:
  using Callback = std::function<void(Args...)>;

  Signal() : core_(std::make_shared<Core>()) {}
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  [[nodiscard]] Subscription subscribe(Callback callback) const {
    auto slot = std::make_shared<Slot>(std::move(callback));
    {
      std::lock_guard lock(core_->mutex);
      core_->slots.push_back(slot);
    }
    return Subscription([weakCore = std::weak_ptr<Core>(core_), weakSlot = std::weak_ptr<Slot>(slot)] {
      auto slot = weakSlot.lock();
      if (!slot) {
        return;
      }
      slot->active = false;
      if (auto core = weakCore.lock()) {
        std::lock_guard lock(core->mutex);
        std::erase(core->slots, slot);
      }
    });
  }

  // Calls every active callback on the calling thread, in subscription order.
  void send(Args... args) const {
    std::vector<std::shared_ptr<Slot>> snapshot;
    {
      std::lock_guard lock(core_->mutex);
      snapshot = core_->slots;
    }
    for (const auto& slot : snapshot) {
      if (slot->active) {
        slot->callback(args...);
      }
    }
  }

  bool hasSubscribers() const {
    std::lock_guard lock(core_->mutex);
    return !core_->slots.empty();
  }

 private:
  struct Slot {
    explicit Slot(Callback callback) : callback(std::move(callback)) {}
    Callback callback;
    std::atomic<bool> active{true};
  };
  struct Core {
    std::mutex mutex;
    std::vector<std::shared_ptr<Slot>> slots;
  };
  std::shared_ptr<Core> core_;
};

}  // namespace kelmora
