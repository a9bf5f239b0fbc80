#pragma once

#include <optional>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// Which surface the workspace model shows, one shooting or the overview, and how often a shooting was
// entered and left. While a shooting is shown enters - leaves is 1, on the overview 0. A value.
struct ShootingWorkspaceMachine {
  struct Surface {
    std::optional<UUID> shooting;  // none: the overview
    static Surface overview() { return {}; }
    static Surface of(const UUID& id) { return {id}; }
    bool isOverview() const { return !shooting.has_value(); }
    friend bool operator==(const Surface&, const Surface&) = default;
  };
  struct OpenResult {
    bool entered = false;
    bool left = false;  // another shooting was shown before
    friend bool operator==(const OpenResult&, const OpenResult&) = default;
  };

  Surface surface;
  int enters = 0;
  int leaves = 0;

  // Shows the shooting; nothing when it is already shown.
  OpenResult open(const UUID& shootingID);
  // Back to the overview; false (nothing changed) when already there.
  bool close();

  friend bool operator==(const ShootingWorkspaceMachine&, const ShootingWorkspaceMachine&) = default;
};

}  // namespace kelmora
