// Guards against compare panes that end up holding the same photo, lose a swapped photo, or seed from an
// arbitrary member of the selection instead of the filmstrip's order.
#include "Shared/Viewer/ShootingCompareAssignment.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

namespace Assign = ShootingCompareAssignment;
using S = ShootingCompareSide;
using Opt = std::optional<std::string>;
const Opt none;

TEST(ShootingCompareAssignmentTest, AssignTable) {
  struct Case {
    Assign::State into;
    S side;
    std::string photo;
    Assign::State expected;
  };
  const Case cases[] = {
      {{"A", "B", S::left}, S::right, "C", {"A", "C", S::right}},
      {{"A", "B", S::right}, S::left, "B", {"B", "A", S::left}},     // swap
      {{"A", none, S::left}, S::right, "A", {none, "A", S::right}},  // move
      {{none, "B", S::right}, S::left, "C", {"C", "B", S::left}},    // the other pane keeps its photo
      {{none, none, S::right}, S::left, "A", {"A", none, S::left}},
      {{"A", "B", S::right}, S::left, "A", {"A", "B", S::left}},    // only the focus moves
      {{"A", "A", S::left}, S::right, "A", {none, "A", S::right}},  // a broken input is mended
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Assign::assign(c.side, c.photo, c.into), c.expected) << c.photo;
  }
}

TEST(ShootingCompareAssignmentTest, SeedTable) {
  struct Case {
    std::vector<std::string> selected;
    Opt primary;
    Assign::State existing;
    Assign::State expected;
  };
  const Case cases[] = {
      {{"X"}, none, {}, {"X", none, S::left}},
      {{"X", "Y"}, "Y", {}, {"Y", "X", S::left}},
      {{"A"}, "B", {"A", none, S::right}, {"A", none, S::left}},
      {{}, none, {"A", "A", S::right}, {"A", none, S::left}},
      {{"P", "Q", "R"}, none, {}, {"P", "Q", S::left}},  // the order given, first two
      {{"P", "Q"}, none, {none, "Z", S::right}, {"P", "Z", S::left}},
      {{}, none, {}, {none, none, S::left}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Assign::seed(c.selected, c.primary, c.existing), c.expected);
  }
  EXPECT_EQ(rawValue(S::left), "left");
  EXPECT_EQ(rawValue(S::right), "right");
}

}  // namespace
}  // namespace kelmora
