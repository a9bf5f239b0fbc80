// Guards against arrow keys that step the wrong way or by the wrong row, and a vertical neighbour that
// crosses sections wrongly or jumps several rows.
#include "Shared/Viewer/ShootingViewerKeyboardNavigation.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

namespace Nav = ShootingViewerKeyboardNavigation;
using Kind = Nav::Action::Kind;

TEST(ShootingViewerKeyboardNavigationTest, ArrowKeysTable) {
  struct Case {
    std::uint16_t key;
    bool shift;
    int columns;
    std::optional<Nav::Action> expected;
  };
  const Case cases[] = {
      {123, false, 1, Nav::Action{Kind::navigate, -1}},
      {124, false, 1, Nav::Action{Kind::navigate, 1}},
      {125, false, 1, Nav::Action{Kind::navigate, 1}},
      {126, true, 1, Nav::Action{Kind::extendSelection, -1}},
      {125, false, 0, Nav::Action{Kind::navigate, 1}},
      {125, false, 2, Nav::Action{Kind::navigate, 2}},
      {126, true, 3, Nav::Action{Kind::extendSelection, -3}},
      {124, false, 3, Nav::Action{Kind::navigate, 1}},
      {122, false, 2, std::nullopt},
      {127, true, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Nav::arrowAction(c.key, c.shift, c.columns), c.expected) << c.key << " columns " << c.columns;
  }
  EXPECT_EQ(Nav::arrowAction(125, false), (Nav::Action{Kind::navigate, 1}));
}

TEST(ShootingViewerKeyboardNavigationTest, VerticalNeighbourTable) {
  const std::vector<std::vector<std::string>> sections{{"a", "b", "c"}, {"d", "e", "f", "g"}, {}, {"h"}};
  // Two columns: rows [a b] [c] [d e] [f g] [h].
  struct Case {
    std::optional<std::string> of;
    int step;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"a", 1, "c"},                           // the shorter row: its last ID
      {"b", 1, "c"},          {"c", 1, "d"},   // a section's last row goes on to the next section
      {"e", -1, "c"},         {"f", -5, "d"},  // one row, whatever the size of the step
      {"g", 1, "h"},          {"h", 1, std::nullopt}, {"a", -1, std::nullopt},
      {"x", 1, std::nullopt}, {"a", 0, std::nullopt}, {std::nullopt, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Nav::verticalNeighbor(c.of, c.step, sections, 2), c.expected) << c.of.value_or("-") << c.step;
  }
  EXPECT_EQ(Nav::verticalNeighbor("a", 1, sections, 1), "b");
}

}  // namespace
}  // namespace kelmora
