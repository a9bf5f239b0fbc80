#pragma once

#include <type_traits>
#include <utility>

#include "Platform/Observation/PublishedBy.hpp"

namespace kelmora {

// A write by name of a value the model or one of its topics holds: the value's own assignment, as the
// window's key paths make it (ShootingWorkspaceKeyPaths), which its owner lets this alone ask. In the
// application only the key paths name it (ShootingWorkspaceModelRoutingTest holds that); a test may set
// a value through it as the window would. Main queue.
struct ShootingWorkspaceKeyPathWrite {
  template <class Owner, class T>
  static void assign(PublishedBy<Owner, T>& value, std::type_identity_t<T> given) {
    Owner::assignByName(value, std::move(given));
  }
};

}  // namespace kelmora
