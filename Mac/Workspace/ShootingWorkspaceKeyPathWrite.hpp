#pragma once

#include <type_traits>
#include <utility>

#include "Platform/Observation/PublishedBy.hpp"

namespace kelmora {

struct ShootingWorkspaceKeyPaths;

// A write by name of a value the model or one of its topics holds: the value's own assignment, as the
// window's key paths make it (ShootingWorkspaceKeyPaths). Its owner lets this alone ask, and this lets
// only the key paths in: anyone else writes a value by asking its owner by a named call, or through a
// key path over the whole workspace. Main queue.
class ShootingWorkspaceKeyPathWrite {
  friend struct ShootingWorkspaceKeyPaths;

  template <class Owner, class T>
  static void assign(PublishedBy<Owner, T>& value, std::type_identity_t<T> given) {
    Owner::assignByName(value, std::move(given));
  }
};

}  // namespace kelmora
