#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// Arrow keys as steps through the photos in on-screen order, and the photo one row up or down in a grid
// of sections cut into rows. Key codes are the viewer's own (123 left, 124 right, 125 down, 126 up).
// Pure; any thread.
namespace ShootingViewerKeyboardNavigation {

struct Action {
  enum class Kind { navigate, extendSelection };
  Kind kind = Kind::navigate;
  int step = 0;
  friend bool operator==(const Action&, const Action&) = default;
};

inline constexpr std::uint16_t leftArrow = 123, rightArrow = 124, downArrow = 125, upArrow = 126;

std::optional<Action> arrowAction(std::uint16_t keyCode, bool shift);
// Up and down move by a row of `columns` (fewer than 2 count as 1).
std::optional<Action> arrowAction(std::uint16_t keyCode, bool shift, int columns);
// The photo in the row after (step > 0) or before (step < 0) the row holding `of`, at the same column or
// the row's last photo; every section starts a new row. None for step 0, an unknown photo or no row.
std::optional<std::string> verticalNeighbor(const std::optional<std::string>& of, int step,
                                            const std::vector<std::vector<std::string>>& sections,
                                            int columns);

}  // namespace ShootingViewerKeyboardNavigation

}  // namespace kelmora
