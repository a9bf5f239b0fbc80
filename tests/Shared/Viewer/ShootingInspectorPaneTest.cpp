// Guards against an inspector that opens on a page no tab shows: a stored "test", an empty or
// differently cased text must read as the adjustments page, and every raw value must parse back.

#include "Shared/Viewer/ShootingInspectorPane.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using Pane = ShootingInspectorPane;
namespace Panes = ShootingInspectorPanes;

TEST(ShootingInspectorPaneTest, RawValuesRoundTripInDeclarationOrder) {
  const char* expected[] = {"adjustments", "crop", "attributes", "files", "test"};
  for (std::size_t i = 0; i < Panes::allCases.size(); ++i) {
    EXPECT_EQ(Panes::rawValue(Panes::allCases[i]), expected[i]);
    EXPECT_EQ(Panes::fromRaw(expected[i]), Panes::allCases[i]);
  }
  EXPECT_EQ(Panes::tabCases.size(), 4u);
  EXPECT_EQ(Panes::symbol(Pane::crop), "crop");
  EXPECT_EQ(Panes::titleKey(Pane::files), "shooting.inspector.pane.files");
}

TEST(ShootingInspectorPaneTest, UnknownAndTestTextsShowTheAdjustmentsPage) {
  const struct {
    const char* stored;
    std::optional<Pane> parsed;
    Pane shown;
  } cases[] = {
      {"crop", Pane::crop, Pane::crop},          {"files", Pane::files, Pane::files},
      {"test", Pane::test, Pane::adjustments},   {"", std::nullopt, Pane::adjustments},
      {"Crop", std::nullopt, Pane::adjustments}, {"crop ", std::nullopt, Pane::adjustments},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Panes::fromRaw(c.stored), c.parsed) << c.stored;
    EXPECT_EQ(Panes::shown(c.stored), c.shown) << c.stored;
  }
}

}  // namespace
}  // namespace kelmora
