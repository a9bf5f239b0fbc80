#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// The side of a compare pane. Raw values "left" and "right".
enum class ShootingCompareSide { left, right };
std::string_view rawValue(ShootingCompareSide side);

// Which photo sits in which compare pane, and which pane has the focus. The two sides never hold the
// same photo after either rule. Pure; any thread.
namespace ShootingCompareAssignment {

using Side = ShootingCompareSide;

struct State {
  std::optional<std::string> leftID;
  std::optional<std::string> rightID;
  Side focus = Side::left;
  friend bool operator==(const State&, const State&) = default;
};

// Puts the photo into `side` and moves the focus there; a photo taken from the other pane swaps with
// what `side` held.
State assign(Side side, const std::string& photoID, const State& into);
// The panes on entering compare mode: what they held, else the primary photo, else the selection in
// the order given (the caller passes the visible filmstrip order); focus left.
State seed(const std::vector<std::string>& selectedIDs, const std::optional<std::string>& primaryID,
           const State& existing);

}  // namespace ShootingCompareAssignment

}  // namespace kelmora
