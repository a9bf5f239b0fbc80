// Guards the catalog editor's save against deleting what the shooting gained while the editor was open
// (values phones added, attributes added elsewhere), and against keeping what the editor deleted.
#include "Shared/AttributeEngine/LiveShootingAttributeCatalogRebase.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

LiveShootingAttributeValue value(std::string name) {
  LiveShootingAttributeValue v;
  v.valueID = UUID::random();
  v.displayName = std::move(name);
  return v;
}

LiveShootingAttribute attribute(std::string name, std::vector<LiveShootingAttributeValue> values = {}) {
  LiveShootingAttribute a;
  a.attributeID = UUID::random();
  a.displayName = std::move(name);
  for (std::size_t i = 0; i < values.size(); ++i) values[i].sortOrder = std::int64_t(i);
  a.values = std::move(values);
  return a;
}

std::vector<std::string> describe(const std::vector<LiveShootingAttribute>& catalog) {
  std::vector<std::string> out;
  for (const auto& a : catalog) {
    std::string line = a.displayName + ":";
    for (const auto& v : inCatalogOrder(a.values)) line += " " + v.displayName;
    out.push_back(line);
  }
  return out;
}

TEST(LiveShootingAttributeCatalogRebase, GainsSurviveUnlessTheirAttributeWasDeleted) {
  const auto look = attribute("Look", {value("Red")});
  const auto other = attribute("Other", {value("X")});
  auto group = attribute("Group", {value("A")});
  group.role = LiveShootingAttributeRole::legacyGroup;
  const std::vector<LiveShootingAttribute> original{look, other, group};

  // The editor renames Red, adds Blue and a new attribute, and deletes Other.
  auto editedLook = look;
  editedLook.values[0].displayName = "Crimson";
  editedLook.values.push_back(value("Blue"));
  editedLook.values.back().sortOrder = 1;
  const auto mood = attribute("Mood", {value("Calm")});
  const std::vector<LiveShootingAttribute> edited{editedLook, mood, group};

  // Meanwhile the shooting gained values in Look (one also named Blue) and Other, and an attribute.
  auto currentLook = look;
  currentLook.values.push_back(value("blue"));
  currentLook.values.push_back(value("Gold"));
  auto currentOther = other;
  currentOther.values.push_back(value("Y"));
  const auto gained = attribute("Client", {value("Acme")});
  const std::vector<LiveShootingAttribute> current{currentLook, currentOther, group, gained};

  const auto result = LiveShootingAttributeCatalogRebase::rebased(original, edited, current);
  EXPECT_EQ(describe(result),
            (std::vector<std::string>{"Look: Crimson blue Gold", "Mood: Calm", "Client: Acme"}));
  EXPECT_EQ(result[0].values[1].valueID,
            currentLook.values[1].valueID);  // the stored Blue, photos may carry it
  for (std::size_t i = 0; i < result.size(); ++i) EXPECT_EQ(result[i].sortOrder, std::int64_t(i));

  // Nothing gained: the editor's catalog as it is, roles left to the store.
  EXPECT_EQ(describe(LiveShootingAttributeCatalogRebase::rebased(original, edited, original)),
            (std::vector<std::string>{"Look: Crimson Blue", "Mood: Calm"}));
}

}  // namespace
}  // namespace kelmora
