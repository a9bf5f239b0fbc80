#include "Mac/Workspace/Views/ShootingLiveViewParts.hpp"

#include "Mac/Workspace/Views/ShootingLiveViewInputs.hpp"

namespace kelmora {

ShootingLiveViewParts& ShootingLiveViewParts::installed() {
  static ShootingLiveViewParts parts;
  return parts;
}

void installShootingLiveViewParts() {
  // Each part's factory is added here as its view exists.
}

}  // namespace kelmora
