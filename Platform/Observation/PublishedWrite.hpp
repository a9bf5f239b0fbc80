#pragma once

#include <concepts>
#include <utility>

#include "Platform/Observation/Published.hpp"

namespace kelmora {

// Assigning a published value only when it differs: an equal assignment would still tell every
// subscriber and the owner's objectWillChange, and views redraw for nothing. Main queue, as any set.
namespace PublishedWrite {

// Writes `value` into `property` unless it equals the current value; true when it wrote.
template <std::equality_comparable T, class V>
requires std::constructible_from<T, V&&>
bool setIfChanged(Published<T>& property, V&& value) {
  if (property.value() == value) return false;
  property.set(T(std::forward<V>(value)));
  return true;
}

}  // namespace PublishedWrite

}  // namespace kelmora
