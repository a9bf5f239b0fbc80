/*
 * Keeps one shared table of functions that make or fill workspace parts, and fills its slots in a
 * single install call, which has to run before a slot is used.
 */
#include "Mac/Workspace/Views/ShootingLiveViewParts.hpp"

#include "Mac/Viewer/Views/ShootingCropCanvas.hpp"
#include "Mac/Viewer/Views/ShootingInspector.hpp"
#include "Mac/Workspace/Views/ShootingLiveViewInputs.hpp"
#include "Mac/Workspace/Views/ShootingOpenWithMenu.hpp"
#include "Mac/Workspace/Views/ShootingPlayerView.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceKeyMonitor.hpp"

namespace kelmora {

// The table is created on the first call, and later calls return the same object.
ShootingLiveViewParts& ShootingLiveViewParts::installed() {
  static ShootingLiveViewParts parts;
  return parts;
}

void installShootingLiveViewParts() {
  ShootingLiveViewParts& parts = ShootingLiveViewParts::installed();
  parts.player = makeShootingPlayerPart;
  parts.keyMonitor = makeShootingWorkspaceKeyMonitor;
  parts.openWithMenu = populateShootingOpenWithMenu;
  parts.inspector = makeShootingInspectorPart;
  parts.cropCanvas = makeShootingCropCanvas;
}

}  // namespace kelmora
