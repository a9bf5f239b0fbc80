/*
 * Keeps the pane size from the first move that counts and offsets it by the pointer's total travel
 * until end clears it.
 */
#include "Shared/Workspace/ShootingSplitDrag.hpp"

#include <cmath>

namespace kelmora {

std::optional<double> ShootingSplitDrag::move(double translation, double current) {
  if (!gestureInitial_) {
    if (std::abs(translation) < minimumDistance) return std::nullopt;
    gestureInitial_ = current;
  }
  // Travel is added to the starting size, not to current, so moves don't accumulate: 260 plus 150
  // in 120–360 gives 360.
  const double proposed =
      range_.clamp(grows_ ? *gestureInitial_ + translation : *gestureInitial_ - translation);
  if (std::abs(proposed - current) <= writeThreshold) return std::nullopt;
  return proposed;
}

std::optional<double> ShootingSplitDrag::end(double current) {
  if (!gestureInitial_) return std::nullopt;
  gestureInitial_.reset();
  return range_.clamp(current);
}

}  // namespace kelmora
