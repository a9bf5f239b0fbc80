/*
 * Gives callers the same function-local static, built on first use.
 */
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"

namespace kelmora {

ShootingLiveViewParts& ShootingLiveViewParts::installed() {
  static ShootingLiveViewParts parts;
  return parts;
}

}  // namespace kelmora
