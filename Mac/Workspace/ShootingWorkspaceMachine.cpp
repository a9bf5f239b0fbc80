/*
 * Switches the shown surface and its counters together; a request for the surface already shown
 * changes neither.
 */
#include "Mac/Workspace/ShootingWorkspaceMachine.hpp"

namespace kelmora {

ShootingWorkspaceMachine::OpenResult ShootingWorkspaceMachine::open(const UUID& shootingID) {
  if (surface.shooting == shootingID) {
    return {};
  }
  // Read before the surface is overwritten: going from shooting A to B raises leaves and enters by
  // one each.
  const bool left = !surface.isOverview();
  if (left) {
    ++leaves;
  }
  surface = Surface::of(shootingID);
  ++enters;
  return {true, left};
}

bool ShootingWorkspaceMachine::close() {
  if (surface.isOverview()) {
    return false;
  }
  ++leaves;
  surface = Surface::overview();
  return true;
}

}  // namespace kelmora
