#pragma once

#include <optional>

#include "Shared/Filmstrip/FilmstripPlacement.hpp"
#include "Shared/Workspace/ShootingSplitDrag.hpp"

namespace kelmora {

// The sizes of the workspace's three resizable panes: their ranges, stored defaults and the size the
// layout shows (the live drag value when one runs, else the stored one, clamped). Pure.
namespace ShootingWorkspaceLayout {

inline constexpr ShootingSplitDrag::Range leadingFilmstripWidth{120, 360};
inline constexpr ShootingSplitDrag::Range bottomFilmstripHeight{96, 360};
inline constexpr ShootingSplitDrag::Range inspectorWidth{220, 420};

inline constexpr double defaultLeadingFilmstripWidth = 260;
inline constexpr double defaultBottomFilmstripHeight = 148;
inline constexpr double defaultInspectorWidth = 280;
// Thickness of a split handle.
inline constexpr double handleThickness = 5;

// The value the handle's binding reads: the live value when present, else the stored one (not clamped).
inline double current(std::optional<double> live, double stored) {
  return live.value_or(stored);
}
// The value the layout uses.
inline double shown(const ShootingSplitDrag::Range& range, std::optional<double> live, double stored) {
  return range.clamp(current(live, stored));
}

}  // namespace ShootingWorkspaceLayout

}  // namespace kelmora
