#pragma once

#include <functional>

namespace kelmora {

// Keeps one change subscription of Defaults alive; destroying or cancelling it ends the subscription.
// Move-only. A subscription cancelled on one thread while another thread is delivering a change may
// see that one last call.
class DefaultsObservation {
 public:
  DefaultsObservation() = default;
  explicit DefaultsObservation(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  ~DefaultsObservation() { cancel(); }
  DefaultsObservation(DefaultsObservation&& other) noexcept : cancel_(std::move(other.cancel_)) {
    other.cancel_ = nullptr;
  }
  DefaultsObservation& operator=(DefaultsObservation&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::move(other.cancel_);
      other.cancel_ = nullptr;
    }
    return *this;
  }
  DefaultsObservation(const DefaultsObservation&) = delete;
  DefaultsObservation& operator=(const DefaultsObservation&) = delete;

  void cancel() {
    if (auto cancel = std::move(cancel_)) {
      cancel_ = nullptr;
      cancel();
    }
  }

 private:
  std::function<void()> cancel_;
};

}  // namespace kelmora
