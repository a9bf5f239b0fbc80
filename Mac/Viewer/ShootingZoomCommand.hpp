#pragma once

#include <cstdint>

#include "Mac/Viewer/ShootingWorkspaceViewerTypes.hpp"

namespace kelmora {

// One zoom request of a viewer: executed once, when its token differs from the last one obeyed, so a
// repeated kind is still seen as new. A fresh command has token 0 and kind fit.
struct ShootingZoomCommand {
  std::int64_t token = 0;
  ShootingZoomKind kind{ShootingZoomKind::Case::fit, 1};

  // The next command: token + 1 with this kind.
  ShootingZoomCommand next(ShootingZoomKind nextKind) const { return {token + 1, nextKind}; }
  static ShootingZoomKind fit() { return {ShootingZoomKind::Case::fit, 1}; }
  static ShootingZoomKind hundred() { return {ShootingZoomKind::Case::hundred, 1}; }
  static ShootingZoomKind none() { return {ShootingZoomKind::Case::none, 1}; }
  static ShootingZoomKind scale(double factor) { return {ShootingZoomKind::Case::scale, factor}; }

  // The command of the Space key: 100 % goes back to fit, every other kind (a zoom step, none, fit)
  // shows the file's pixels at 100 %.
  ShootingZoomCommand toggled() const {
    return next(kind.kind == ShootingZoomKind::Case::hundred ? fit() : hundred());
  }
};

}  // namespace kelmora
