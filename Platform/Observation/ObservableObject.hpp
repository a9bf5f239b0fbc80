#pragma once

#include "Platform/Observation/Signal.hpp"

namespace kelmora {

// Base of the observable models. objectWillChange() is sent on the main queue whenever one of the
// model's published values is set (and by the model itself for other changes). It is sent after the new
// value is stored, so a subscriber that reads the model sees the new state; views subscribe to it and
// schedule a repaint.
class ObservableObject {
 public:
  ObservableObject() = default;
  ObservableObject(const ObservableObject&) = delete;
  ObservableObject& operator=(const ObservableObject&) = delete;
  virtual ~ObservableObject() = default;

  const Signal<>& objectWillChange() const { return objectWillChange_; }

 private:
  Signal<> objectWillChange_;
};

}  // namespace kelmora
