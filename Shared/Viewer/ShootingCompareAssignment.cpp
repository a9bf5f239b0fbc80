/*
 * Works out the two panes of compare mode as a new state, leaving the one passed in unchanged.
 */
#include "Shared/Viewer/ShootingCompareAssignment.hpp"

namespace kelmora {

std::string_view rawValue(ShootingCompareSide side) {
  return side == ShootingCompareSide::left ? "left" : "right";
}

namespace ShootingCompareAssignment {

State assign(Side side, const std::string& photoID, const State& into) {
  const bool toLeft = side == Side::left;
  const std::optional<std::string>& target = toLeft ? into.leftID : into.rightID;
  std::optional<std::string> other = toLeft ? into.rightID : into.leftID;
  // With A left and B right, assigning B to the left makes the other pane take the target's A,
  // giving B left and A right.
  if (other && *other == photoID) {
    other = target;
    // Reached when the incoming state held the photo on both sides; the other pane is then
    // emptied.
    if (other && *other == photoID) other.reset();
  }
  State result;
  result.focus = side;
  (toLeft ? result.leftID : result.rightID) = photoID;
  (toLeft ? result.rightID : result.leftID) = other;
  return result;
}

State seed(const std::vector<std::string>& selectedIDs, const std::optional<std::string>& primaryID,
           const State& existing) {
  State result;
  result.leftID = existing.leftID ? existing.leftID : primaryID;
  if (!result.leftID && !selectedIDs.empty()) result.leftID = selectedIDs.front();
  result.rightID = existing.rightID;
  if (!result.rightID) {
    // Takes the first selected photo that isn't on the left: primary B with selection A, B, C
    // gives B left and A right.
    for (const auto& id : selectedIDs) {
      if (!result.leftID || id != *result.leftID) {
        result.rightID = id;
        break;
      }
    }
  }
  // Needed when the primary photo filled the left while the right already held it. The left keeps
  // it and the right empties.
  if (result.rightID == result.leftID) result.rightID.reset();
  result.focus = Side::left;
  return result;
}

}  // namespace ShootingCompareAssignment

}  // namespace kelmora
