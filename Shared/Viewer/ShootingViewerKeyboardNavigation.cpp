/*
 * Turns arrow key codes into signed steps and finds the photo in the neighbouring row. The two
 * work separately: arrowAction only multiplies the direction by the column count, while
 * verticalNeighbor cuts the sections into rows, so short rows and section ends affect its result
 * alone.
 */
#include "Shared/Viewer/ShootingViewerKeyboardNavigation.hpp"

#include <algorithm>

namespace kelmora::ShootingViewerKeyboardNavigation {

namespace {

std::optional<Action> action(int step, bool shift) {
  return Action{shift ? Action::Kind::extendSelection : Action::Kind::navigate, step};
}

}  // namespace

std::optional<Action> arrowAction(std::uint16_t keyCode, bool shift) {
  return arrowAction(keyCode, shift, 1);
}

std::optional<Action> arrowAction(std::uint16_t keyCode, bool shift, int columns) {
  const int c = columns >= 2 ? columns : 1;
  switch (keyCode) {
    case leftArrow:
      return action(-1, shift);
    case rightArrow:
      return action(1, shift);
    case downArrow:
      return action(c, shift);
    case upArrow:
      return action(-c, shift);
    default:
      return std::nullopt;
  }
}

std::optional<std::string> verticalNeighbor(const std::optional<std::string>& of, int step,
                                            const std::vector<std::vector<std::string>>& sections,
                                            int columns) {
  const std::size_t c = columns >= 2 ? static_cast<std::size_t>(columns) : 1;
  std::vector<std::vector<std::string>> rows;
  for (const auto& section : sections) {
    for (std::size_t i = 0; i < section.size(); i += c) {
      // The min stops a section's last row at its end: sections of 5 and 3 photos in 2 columns
      // give rows of 2, 2, 1, 2 and 1. An empty section adds no row, so no row is empty.
      rows.emplace_back(section.begin() + static_cast<std::ptrdiff_t>(i),
                        section.begin() + static_cast<std::ptrdiff_t>(std::min(section.size(), i + c)));
    }
  }
  if (step == 0 || !of) return std::nullopt;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto found = std::find(rows[r].begin(), rows[r].end(), *of);
    if (found == rows[r].end()) continue;
    const auto column = static_cast<std::size_t>(found - rows[r].begin());
    if (step > 0 && r + 1 >= rows.size()) return std::nullopt;
    if (step < 0 && r == 0) return std::nullopt;
    // Only the sign of step counts; a step of 3 still moves one row.
    const auto& target = rows[step > 0 ? r + 1 : r - 1];
    // From the fourth column into a row of two photos this gives the second one. Calling back()
    // relies on rows never being empty.
    return column < target.size() ? target[column] : target.back();
  }
  return std::nullopt;
}

}  // namespace kelmora::ShootingViewerKeyboardNavigation
