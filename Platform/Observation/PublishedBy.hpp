#pragma once

#include <functional>
#include <utility>

#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Platform/Observation/PublishedWrite.hpp"

namespace kelmora {

// A published value that `Owner` alone writes: everyone reads it and subscribes to it as to a
// Published, and a write anywhere but in `Owner` fails to compile. It is the value's one declaration,
// a public member of its owner, so the one-writer rule is kept by the compiler rather than by a table.
// Main queue, as Published.
template <class Owner, class T>
class PublishedBy {
 public:
  // A value of `observed`, whose objectWillChange is sent on every set; `observed` outlives the value.
  explicit PublishedBy(ObservableObject& observed, T initial = T{})
      : published_(observed, std::move(initial)) {}
  PublishedBy(const PublishedBy&) = delete;
  PublishedBy& operator=(const PublishedBy&) = delete;

  const T& value() const { return published_.value(); }
  const T& operator*() const { return *published_; }
  const T* operator->() const { return published_.operator->(); }
  [[nodiscard]] Subscription subscribe(std::function<void(const T&)> callback,
                                       SubscribeOptions options = {}) const {
    return published_.subscribe(std::move(callback), options);
  }
  // The value where any published value is taken (a key path, a view's binding), read only.
  const Published<T>& published() const { return published_; }
  operator const Published<T>&() const { return published_; }  // NOLINT(google-explicit-constructor)

 private:
  friend Owner;

  void set(T value) { published_.set(std::move(value)); }
  PublishedBy& operator=(T value) {
    published_ = std::move(value);
    return *this;
  }
  template <class F>
  void update(F&& change) {
    published_.update(std::forward<F>(change));
  }
  template <class F>
  void updateInPlace(F&& change) {
    published_.updateInPlace(std::forward<F>(change));
  }
  // PublishedWrite::setIfChanged: true when it wrote.
  template <class V>
  bool setIfChanged(V&& value) {
    return PublishedWrite::setIfChanged(published_, std::forward<V>(value));
  }

  Published<T> published_;
};

}  // namespace kelmora
