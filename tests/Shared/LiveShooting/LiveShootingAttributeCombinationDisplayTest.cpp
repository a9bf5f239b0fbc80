// Guards the capture summary and the value picker against reordering attributes or values that share a
// sort order, showing a blank, vanished or unassigned value as a name, trimming the names it shows, and
// choosing the wrong picker form at the row and length limits.
#include "Shared/LiveShooting/LiveShootingAttributeCombinationDisplay.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using D = LiveShootingAttributeCombinationDisplay;

LiveShootingAttribute attribute(std::string name, std::int64_t sortOrder,
                                std::vector<LiveShootingAttributeValue> values) {
  return {UUID::random(), std::move(name), sortOrder, Date(), std::move(values), {}};
}
LiveShootingAttributeValue value(std::string name, std::int64_t sortOrder = 0) {
  return {UUID::random(), std::move(name), sortOrder, Date(), {}};
}

TEST(LiveShootingAttributeCombinationDisplay, Summary) {
  auto look = attribute("Look", 1, {value("Red"), value("  Blue "), value(" \n\t")});
  auto client = attribute("Client", 0, {value("Anna")});
  auto shot = attribute("Shot", 1, {value("Wide")});  // same sortOrder as Look, stored after it
  const std::vector<LiveShootingAttribute> catalog{look, client, shot};
  const auto key = [](const LiveShootingAttribute& a) { return attributeKey(a.attributeID); };
  const struct Case {
    const char* name;
    std::vector<LiveShootingAttribute> catalog;
    LiveShootingAssignmentMap assignments;
    std::string expected;
  } cases[] = {
      {"empty catalog: the not-selected text alone", {}, {{key(look), look.values[0].valueID}}, "–"},
      {"nothing assigned: one part per attribute", catalog, {}, "– / – / –"},
      {"catalog order by sortOrder, stable",
       catalog,
       {{key(look), look.values[0].valueID},
        {key(client), client.values[0].valueID},
        {key(shot), shot.values[0].valueID}},
       "Anna / Red / Wide"},
      {"a non-blank name keeps its blanks", {look}, {{key(look), look.values[1].valueID}}, "  Blue "},
      {"a blank name is not selected", {look}, {{key(look), look.values[2].valueID}}, "–"},
      {"a value no longer in the catalog", {look}, {{key(look), UUID::random()}}, "–"},
      {"a key in another form never matches",
       {look},
       {{look.attributeID.string() + " ", look.values[0].valueID}},
       "–"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(D::summary(c.catalog, c.assignments, "–"), c.expected) << c.name;
  }
  EXPECT_EQ(D::pickerTitle(look, {{key(look), look.values[0].valueID}}, "–"), "Look: Red");
  EXPECT_EQ(D::pickerTitle(look, {{key(look), look.values[2].valueID}}, "–"), "Look: –");
}

TEST(LiveShootingAttributeCombinationDisplay, DisplayedAssignmentsAreTheFirstDevicesWhenAnyReported) {
  const LiveShootingAssignmentMap host{{"A", UUID::random()}};
  const LiveShootingAssignmentMap first{{"B", UUID::random()}};
  EXPECT_EQ(D::displayedAssignments(host, {}), host);
  EXPECT_EQ(D::displayedAssignments(host, {{UUID(), "a", 0, first, 0}, {UUID(), "b", 0, host, 0}}), first);
  EXPECT_EQ(D::displayedAssignments(host, {{UUID(), "a", 0, {}, 0}}), LiveShootingAssignmentMap{})
      << "a phone that reported nothing still wins over the host";
}

TEST(LiveShootingAttributeCombinationDisplay, ValuePickerChrome) {
  const struct Case {
    std::int64_t values;
    std::int64_t longest;
    D::ValuePickerChrome expected;
  } cases[] = {
      {6, 40, D::ValuePickerChrome::menu},          {7, 1, D::ValuePickerChrome::scrollingList},
      {1, 41, D::ValuePickerChrome::scrollingList}, {0, 0, D::ValuePickerChrome::menu},
      {-5, 0, D::ValuePickerChrome::menu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(D::valuePickerChrome(c.values, c.longest), c.expected) << c.values << " values, " << c.longest;
  }
}

TEST(LiveShootingAttributeCombinationDisplay, ValuePickerRowsOrderBySortOrderThenUUIDText) {
  auto late = value("Late", 2);
  auto a = value("A", 1);
  auto b = value("B", 1);
  if (b.valueID.string() < a.valueID.string()) std::swap(a, b);
  const std::vector<LiveShootingAttributeValue> values{late, b, a};

  const auto none = D::valuePickerRows(values, std::nullopt, "None");
  ASSERT_EQ(none.size(), 4u);
  EXPECT_EQ(none[0], (D::ValuePickerRow{"not-selected", std::nullopt, "None", true}));
  EXPECT_EQ(none[1].valueID, a.valueID);
  EXPECT_EQ(none[2].valueID, b.valueID);
  EXPECT_EQ(none[3], (D::ValuePickerRow{late.valueID.string(), late.valueID, "Late", false}));
  EXPECT_EQ(D::revealedValuePickerRowID(none), "not-selected");

  const auto chosen = D::valuePickerRows(values, b.valueID, "None");
  EXPECT_FALSE(chosen[0].isSelected);
  EXPECT_TRUE(chosen[2].isSelected);
  EXPECT_EQ(D::revealedValuePickerRowID(chosen), b.valueID.string());

  const auto unknown = D::valuePickerRows(values, UUID::random(), "None");
  for (const auto& row : unknown) EXPECT_FALSE(row.isSelected) << row.title;
  EXPECT_EQ(D::revealedValuePickerRowID(unknown), "not-selected") << "the first row when none is selected";
  EXPECT_EQ(D::revealedValuePickerRowID({}), std::nullopt);
}

}  // namespace
}  // namespace kelmora
