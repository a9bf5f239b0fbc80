// Guards the preset rules: a preset and the shootings made from it must never share an attribute or
// value ID, the legacy-group mirror must never travel into a preset, and white balances are clamped.
#include "Shared/Presets/ShootingPresetEngine.hpp"

#include <set>

#include <gtest/gtest.h>

namespace kelmora {
namespace {

// The last UUID fills legacyGroupID, so the later check that a preset's values have none starts
// from values that do.
LiveShootingAttributeValue value(const char* name, std::int64_t order) {
  return {UUID::random(), name, order, Date::fromSecondsSince1970(1), UUID::random()};
}

LiveShootingAttribute attribute(const char* name, std::int64_t order,
                                std::optional<LiveShootingAttributeRole> role = std::nullopt) {
  LiveShootingAttribute a;
  a.attributeID = UUID::random();
  a.displayName = name;
  a.sortOrder = order;
  // Out of order and with a tie on purpose: sorting must give x, y, z, with x before y because it
  // comes first in the input, and renumbering must turn z's 3 into 2.
  a.values = {value("z", 3), value("x", 1), value("y", 1)};
  a.role = role;
  return a;
}

// Gathers attribute and value IDs in one set, so an overlap check catches an ID reused at either
// level.
std::set<UUID> idsOf(const std::vector<LiveShootingAttribute>& catalog) {
  std::set<UUID> ids;
  for (const auto& a : catalog) {
    ids.insert(a.attributeID);
    for (const auto& v : a.values) ids.insert(v.valueID);
  }
  return ids;
}

TEST(ShootingPresetEngine, MakePresetOrdersRenumbersAndDropsTheMirror) {
  LiveShootingSession session;
  // The mirror has the lowest sortOrder and would come first if it were kept. Without it the
  // orders 2, 2 and 5 give second, third, first, renumbered 0 to 2; the tie keeps input order.
  session.attributes = {attribute("first", 5), attribute("second", 2),
                        attribute("Group", 0, LiveShootingAttributeRole::legacyGroup), attribute("third", 2)};
  session.whiteBalance = ShootingWhiteBalance{ShootingWhiteBalance::Mode::manual, 12000.0, 200.0};
  const Date now = Date::fromSecondsSince1970(1700000000);
  // The name is trimmed, and a detail of white space alone becomes absent rather than an empty
  // text.
  const auto preset = ShootingPresetEngine::makePreset(
      session, "  Wedding\n", std::optional<std::string>("   "), UUID::random(), now);
  EXPECT_EQ(preset.name, "Wedding");
  EXPECT_FALSE(preset.detail);
  ASSERT_EQ(preset.attributes.size(), 3u);
  const char* expected[] = {"second", "third", "first"};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& a = preset.attributes[i];
    EXPECT_EQ(a.displayName, expected[i]);
    EXPECT_EQ(a.sortOrder, static_cast<std::int64_t>(i));
    EXPECT_FALSE(a.role);
    ASSERT_EQ(a.values.size(), 3u);
    EXPECT_EQ(a.values[0].displayName, "x");
    EXPECT_EQ(a.values[1].displayName, "y");
    EXPECT_EQ(a.values[2].displayName, "z");
    EXPECT_EQ(a.values[2].sortOrder, 2);
    for (const auto& v : a.values) EXPECT_FALSE(v.legacyGroupID);
  }
  std::set<UUID> shared;
  const auto before = idsOf(*session.attributes);
  for (const UUID& id : idsOf(preset.attributes)) {
    if (before.contains(id)) shared.insert(id);
  }
  EXPECT_TRUE(shared.empty());
  // Both numbers lie above their upper limits: 12000 becomes 10000 and 200 becomes 150.
  EXPECT_EQ(preset.whiteBalance, (ShootingWhiteBalance{ShootingWhiteBalance::Mode::manual, 10000.0, 150.0}));
  EXPECT_EQ(preset.createdAt, now);
  EXPECT_EQ(preset.schemaVersion, 1);

  // A session that holds nothing but the mirror still yields a preset, just one without
  // attributes.
  LiveShootingSession mirrorOnly;
  mirrorOnly.attributes = {attribute("Group", 0, LiveShootingAttributeRole::legacyGroup)};
  EXPECT_TRUE(ShootingPresetEngine::makePreset(mirrorOnly, "x", std::nullopt, UUID::random(), now)
                  .attributes.empty());
  EXPECT_EQ(ShootingPresetEngine::makePreset(mirrorOnly, "x", " a b ", UUID::random(), now).detail, "a b");
}

TEST(ShootingPresetEngine, DuplicateKeepsEveryAttributeUnderNewIDs) {
  ShootingPreset source;
  source.presetID = UUID::random();
  source.detail = "   ";
  source.attributes = {attribute("Group", 0, LiveShootingAttributeRole::legacyGroup), attribute("Look", 1)};
  // Duplicating is looser than making a preset: the name is trimmed, but the blank detail is
  // copied unchanged and the former mirror stays as an ordinary attribute, with its role cleared.
  const auto copy = ShootingPresetEngine::duplicate(source, " Copy ", Date::fromSecondsSince1970(5));
  EXPECT_NE(copy.presetID, source.presetID);
  EXPECT_EQ(copy.name, "Copy");
  EXPECT_EQ(copy.detail, "   ");
  ASSERT_EQ(copy.attributes.size(), 2u);
  EXPECT_EQ(copy.attributes[0].displayName, "Group");
  EXPECT_FALSE(copy.attributes[0].role);
  for (const UUID& id : idsOf(copy.attributes)) EXPECT_FALSE(idsOf(source.attributes).contains(id));
}

TEST(ShootingPresetEngine, ApplyReplacesTheCatalogAndFollowsTheWhiteBalanceTable) {
  ShootingPreset preset;
  preset.attributes = {attribute("Look", 0)};
  LiveShootingSession session;
  session.attributes = {attribute("Old", 0)};
  session.whiteBalance = ShootingWhiteBalance::manual(4000, 10);
  const Date now = Date::fromSecondsSince1970(1700000000);

  // The same preset is applied twice because each application must draw new IDs; otherwise two
  // shootings made from it would share them. The second run also shows that the catalog is
  // replaced, not appended to.
  ShootingPresetEngine::apply(preset, session, now);
  const auto firstIDs = idsOf(*session.attributes);
  ShootingPresetEngine::apply(preset, session, now);
  ASSERT_EQ(session.attributes->size(), 1u);
  EXPECT_EQ(session.attributes->front().displayName, "Look");
  EXPECT_EQ(session.attributesCatalogRevision, 2);
  for (const UUID& id : idsOf(*session.attributes)) EXPECT_FALSE(firstIDs.contains(id));
  EXPECT_EQ(session.whiteBalance, ShootingWhiteBalance::manual(4000, 10))
      << "no preset balance keeps the shooting's";
  EXPECT_EQ(session.updatedAt, now);

  // As-shot is a choice of its own and clears the shooting's balance, whereas a preset without a
  // balance leaves it alone.
  preset.whiteBalance = ShootingWhiteBalance::asShot();
  ShootingPresetEngine::apply(preset, session, now);
  EXPECT_FALSE(session.whiteBalance);
  // The lower limits apply on the way into a session as well: 1000 becomes 2000 and -500 becomes
  // -150.
  preset.whiteBalance = ShootingWhiteBalance{ShootingWhiteBalance::Mode::manual, 1000.0, -500.0};
  ShootingPresetEngine::apply(preset, session, now);
  EXPECT_EQ(session.whiteBalance, ShootingWhiteBalance::manual(2000, -150));

  // Even an empty preset raises the revision by one. This is the fifth application, hence 5.
  ShootingPresetEngine::apply(ShootingPreset{}, session, now);
  EXPECT_FALSE(session.attributes) << "an empty catalog is absent, not an empty list";
  EXPECT_EQ(session.attributesCatalogRevision, 5);
}

}  // namespace
}  // namespace kelmora
