// Guards the review keys against following the layout where they must not (the Z/X positions pick and
// reject on every layout) and key caps that show a digit, a symbol or a dead key instead of P or X.
#include "Shared/Workspace/ShootingReviewKeys.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using ShootingReviewKeys::Action;

TEST(ShootingReviewKeys, KeyCodesDecideBeforeTypedCharacters) {
  struct Case {
    std::uint16_t keyCode;
    const char* typed;
    std::optional<Action> expected;
  };
  const Case cases[] = {
      {6, "y", Action::pick},   {7, "p", Action::reject}, {35, "p", Action::pick}, {3, "F", Action::pick},
      {1, "x", Action::reject}, {0, "a", std::nullopt},   {0, "", std::nullopt},   {0, "px", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShootingReviewKeys::action(c.keyCode, c.typed), c.expected) << c.keyCode << " " << c.typed;
  }
}

TEST(ShootingReviewKeys, KeyLabelFallsBackUnlessOneLetter) {
  struct Case {
    Action action;
    std::optional<std::string> typed;
    const char* expected;
  };
  const Case cases[] = {
      {Action::pick, "z", "Z"},
      {Action::pick, "y", "Y"},
      {Action::reject, "x", "X"},
      {Action::pick, " z\n", "Z"},
      {Action::pick, "1", "P"},
      {Action::pick, ";", "P"},
      {Action::reject, std::nullopt, "X"},
      {Action::pick, "zz", "P"},
      {Action::pick, "\xc3\xbc", "\xc3\x9c"},
      {Action::pick, "\xcc\x81", "P"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShootingReviewKeys::keyLabel(c.action, c.typed), c.expected) << c.typed.value_or("<none>");
  }
  EXPECT_EQ(ShootingReviewKeys::help("Pick", "Z"), "Pick (Z)");
}

}  // namespace
}  // namespace kelmora
