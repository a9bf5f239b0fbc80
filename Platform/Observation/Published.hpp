#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "Platform/Dispatch/DispatchPrecondition.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Signal.hpp"
#include "Platform/Observation/Subscription.hpp"

namespace kelmora {

struct SubscribeOptions {
  // Do not deliver the current value on subscribing; deliver only later changes.
  bool skipFirst = false;
};

// A value of an observable model, read on the main queue; setting or subscribing anywhere else aborts. Every
// set is delivered synchronously to the subscribers, after the owner's objectWillChange. Each delivered value
// is an immutable snapshot: a subscriber may set the value again from its callback without invalidating the
// reference it was handed.
template <class T>
class Published {
 public:
  Published() : Published(T{}) {}
  explicit Published(T initial) : value_(std::make_shared<T>(std::move(initial))) {}
  // A value of `owner`, whose objectWillChange is sent on every set. The owner outlives the value.
  explicit Published(ObservableObject& owner, T initial = T{})
      : value_(std::make_shared<T>(std::move(initial))), owner_(&owner) {}
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  const T& value() const { return *value_; }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_.get(); }

  void set(T value) {
    dispatchPreconditionOnMain("Published::set");
    std::shared_ptr<const T> snapshot = std::make_shared<T>(std::move(value));
    value_ = snapshot;
    if (owner_ != nullptr) {
      owner_->objectWillChange().send();
    }
    changes_.send(*snapshot);
  }

  Published& operator=(T value) {
    set(std::move(value));
    return *this;
  }

  // Sets a copy of the value changed by `change(T&)`.
  template <class F>
  void update(F&& change) {
    T copy = *value_;
    std::invoke(std::forward<F>(change), copy);
    set(std::move(copy));
  }

  // As update, but the value is changed where it is when no snapshot of it is being delivered: a large
  // value (a strip's items) is not copied for a change to a few of its elements. `change` must not read
  // the value through an earlier reference to it, which is the value it changes.
  template <class F>
  void updateInPlace(F&& change) {
    dispatchPreconditionOnMain("Published::updateInPlace");
    if (value_.use_count() != 1) {
      update(std::forward<F>(change));
      return;
    }
    // Every value is made non-const (the constructors and set), so it may be changed once no one else
    // holds it.
    std::invoke(std::forward<F>(change), const_cast<T&>(*value_));
    const std::shared_ptr<const T> snapshot = value_;
    if (owner_ != nullptr) {
      owner_->objectWillChange().send();
    }
    changes_.send(*snapshot);
  }

  // Calls `callback` with the current value (unless options.skipFirst) and with every later value, on the
  // main queue, until the subscription ends.
  [[nodiscard]] Subscription subscribe(std::function<void(const T&)> callback,
                                       SubscribeOptions options = {}) const {
    dispatchPreconditionOnMain("Published::subscribe");
    std::shared_ptr<const T> current = value_;
    Subscription subscription = changes_.subscribe(callback);
    if (!options.skipFirst) {
      callback(*current);
    }
    return subscription;
  }

 private:
  std::shared_ptr<const T> value_;
  ObservableObject* owner_ = nullptr;
  Signal<const T&> changes_;
};

}  // namespace kelmora
