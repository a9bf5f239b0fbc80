#pragma once

#include <functional>
#include <memory>
#include <typeindex>
#include <utility>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Observation/Signal.hpp"
#include "Platform/Observation/Subscription.hpp"

namespace kelmora {

// Typed notifications: each notification is a struct of its own, and an observer names the struct it
// wants. Delivery is on the main queue: a post made on the main queue is delivered before post returns;
// a post from another thread is delivered later on the main queue, in the order of posting.
class NotificationCenter {
 public:
  NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;
  ~NotificationCenter();

  // The centre of the application.
  static NotificationCenter& shared();

  // Thread-safe.
  template <class N>
  void post(N notification) const {
    auto signal = channel<N>();
    if (DispatchQueue::main().isCurrent()) {
      signal->send(notification);
    } else {
      DispatchQueue::main().async([signal = std::move(signal), notification = std::move(notification)] {
        signal->send(notification);
      });
    }
  }

  // Thread-safe; the callback runs on the main queue.
  template <class N>
  [[nodiscard]] Subscription observe(std::function<void(const N&)> callback) const {
    return channel<N>()->subscribe(std::move(callback));
  }

 private:
  template <class N>
  std::shared_ptr<Signal<const N&>> channel() const {
    return std::static_pointer_cast<Signal<const N&>>(
        channel(std::type_index(typeid(N)), [] { return std::make_shared<Signal<const N&>>(); }));
  }
  std::shared_ptr<void> channel(std::type_index type,
                                const std::function<std::shared_ptr<void>()>& make) const;

  struct Channels;
  std::unique_ptr<Channels> channels_;
};

}  // namespace kelmora
