#pragma once

namespace kelmora {

// Which develops show a shooting-wide white balance while it is only previewed (the white-balance menu
// open, nothing stored): the viewer's develop of the open photo does; every other develop of the photo
// (its filmstrip thumbnail, a crop bake, the selection's stand-in) keeps the stored balance, so no cell
// shows or caches a look the user has not applied. Pure.
namespace ShootingWhiteBalanceDraftScope {

constexpr bool usesShootingDraft(bool viewerDevelop) {
  return viewerDevelop;
}

}  // namespace ShootingWhiteBalanceDraftScope

}  // namespace kelmora
