#pragma once

#include <type_traits>
#include <utility>

#include "Mac/Workspace/ShootingWorkspaceKeyPathWrite.hpp"

namespace kelmora {

// Sets a value of the model or of one of its topics as the window's key paths would, for a test whose
// model has no window (test::WorkspaceHarness) and whose starting state no named call of the owner
// reaches. Anywhere a named call or a key path reaches the value, a test uses that instead.
struct ShootingWorkspaceTestSeed {
  template <class Owner, class T>
  static void assign(PublishedBy<Owner, T>& value, std::type_identity_t<T> given) {
    ShootingWorkspaceKeyPathWrite::assign(value, std::move(given));
  }
};

}  // namespace kelmora
