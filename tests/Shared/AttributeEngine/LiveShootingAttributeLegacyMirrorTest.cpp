// Guards against a legacy-group mirror that churns (new values or a new revision on every write, also
// when a damaged file repeats a group ID), loses values, or a migration that stamps a bad result.

#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"
#include "tests/Shared/AttributeEngine/AttributeFixture.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using namespace attribute_fixture;
namespace Engine = LiveShootingAttributeEngine;
using Outcome = LiveShootingAttributeMigrationOutcome;

// Group B is stored first but has order 1, and A has order 0 with the later creation time. The
// tests index into this layout: groups[0] is B, groups[1] is A, and photos[2] is pn, the photo
// without a group.
LiveShootingSession grouped() {
  LiveShootingSession s;
  s.groups = {{uuid(11), "B", at(5), 1, {}}, {uuid(10), "A", at(9), 0, {}}};
  s.photos = {photo("pa", uuid(10)), photo("pb", uuid(11)), photo("pn")};
  return s;
}

TEST(LiveShootingAttributeMigration, MigratesGroupsIntoTheLegacyAttribute) {
  auto s = grouped();
  // Two groups become two values, and of the three photos just pa and pb receive an assignment.
  EXPECT_EQ(Engine::migrateGroupsIfNeeded(s), Outcome::migrated(true, 2, 2));
  const auto* legacy = Engine::legacyGroupAttribute(s);
  ASSERT_NE(legacy, nullptr);
  EXPECT_EQ(legacy->displayName, "Gruppe");
  ASSERT_EQ(legacy->values.size(), 2u);
  // Values follow the groups' sort order, not their stored sequence, so A comes first. Its
  // creation time is copied from the group rather than taken from the moment of migration.
  EXPECT_EQ(legacy->values[0].displayName, "A");
  EXPECT_EQ(legacy->values[0].legacyGroupID, uuid(10));
  EXPECT_EQ(legacy->values[0].createdAt, at(9));
  EXPECT_EQ(legacy->values[1].sortOrder, 1);
  // The legacy attribute gets its own ID instead of a fixed one, so assignments have to be looked
  // up through legacy->attributeID, as the next check does.
  EXPECT_EQ(held(s, "pa", 0), std::nullopt);
  EXPECT_EQ(s.photoAttributes->at("pa").valueID(legacy->attributeID), legacy->values[0].valueID);
  EXPECT_FALSE(s.photoAttributes->contains("pn"));
  EXPECT_EQ(s.attributesCatalogRevision, 2);  // addAttribute, then the mirror
  EXPECT_EQ(s.attributesMigrationVersion, 1);

  EXPECT_EQ(Engine::migrateGroupsIfNeeded(s), Outcome::alreadyMigrated());
  EXPECT_EQ(s.attributesCatalogRevision, 2);
}

TEST(LiveShootingAttributeMigration, ShortPathsAndVersions) {
  struct Case {
    std::optional<std::int64_t> version;
    std::optional<std::int64_t> revision;
    Outcome outcome;
    std::optional<std::int64_t> revisionAfter;
  };
  // A version that is absent, 0 or negative still needs migrating; 1 and above are done and the
  // session is left alone. Migrating raises an absent or zero revision to 1 and keeps a higher one
  // such as 5. Without groups no attribute is created.
  const Case cases[] = {
      {std::nullopt, std::nullopt, Outcome::migrated(false, 0, 0), 1},
      {std::nullopt, 5, Outcome::migrated(false, 0, 0), 5},
      {0, std::nullopt, Outcome::migrated(false, 0, 0), 1},
      {-1, 0, Outcome::migrated(false, 0, 0), 1},
      {1, std::nullopt, Outcome::alreadyMigrated(), std::nullopt},
      {2, 3, Outcome::alreadyMigrated(), 3},
  };
  for (const auto& c : cases) {
    LiveShootingSession s;
    s.attributesMigrationVersion = c.version;
    s.attributesCatalogRevision = c.revision;
    EXPECT_EQ(Engine::migrateGroupsIfNeeded(s), c.outcome);
    EXPECT_EQ(s.attributesCatalogRevision, c.revisionAfter);
    EXPECT_FALSE(s.attributes.has_value());
  }
  // An ordinary attribute named "Gruppe" is not the legacy attribute.
  auto s = grouped();
  // The role identifies the legacy attribute, not the name, so migration adds a second "Gruppe"
  // beside this one instead of taking it over.
  s.attributes = std::vector{attribute(50, "Gruppe", 0, {})};
  EXPECT_EQ(Engine::migrateGroupsIfNeeded(s), Outcome::migrated(true, 2, 2));
  EXPECT_EQ(s.attributes->size(), 2u);
}

TEST(LiveShootingAttributeMigration, BrokenAssignmentsFailWithoutStamping) {
  auto s = grouped();
  // This assignment refers to an attribute the catalog does not have, so validation fails after
  // the migration work. The version stays absent, which means a later run tries again instead of
  // answering alreadyMigrated.
  give(s, "pn", 777, 778);
  EXPECT_EQ(Engine::migrateGroupsIfNeeded(s), Outcome::failed("validation failed after migration"));
  EXPECT_FALSE(s.attributesMigrationVersion.has_value());
}

TEST(LiveShootingAttributeMirror, FollowsGroupsAndKeepsOrphans) {
  auto s = grouped();
  Engine::migrateGroupsIfNeeded(s);
  // The IDs are copied out because the catalog is changed below and later checks must compare with
  // the values as they were before.
  const auto legacyID = Engine::legacyGroupAttribute(s)->attributeID;
  const auto valueA = Engine::legacyGroupAttribute(s)->values[0].valueID;
  const auto valueB = Engine::legacyGroupAttribute(s)->values[1].valueID;
  (*s.attributes)[0].displayName = "Renamed";
  // Has to happen before the erase, which moves A from index 1 to 0.
  s.groups[1].displayName = "A2";
  s.groups.erase(s.groups.begin());                  // group B vanishes; pb still names it
  // Shares order 0 with A, so creation time decides: at(1) comes before at(9), and the new group
  // is expected first.
  s.groups.push_back({uuid(12), "", at(1), 0, {}});  // earlier createdAt at the same order
  s.photos[2].groupID.reset();
  // Migration left pn without an entry. This call creates one, and the at("pn") on the next line
  // would throw without it.
  give(s, "pn", 0, 0);  // stray key, kept untouched
  s.photoAttributes->at("pn").set(legacyID, valueA);
  const auto revision = *s.attributesCatalogRevision;

  Engine::syncLegacyGroupMirror(s);
  const auto& values = Engine::legacyGroupAttribute(s)->values;
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].legacyGroupID, uuid(12));
  EXPECT_EQ(values[0].displayName, " ");  // a new value for an unnamed group
  // The value is matched through its group ID, so renaming the group to "A2" changes the name but
  // not the value ID that photos refer to.
  EXPECT_EQ(values[1].valueID, valueA);
  EXPECT_EQ(values[1].displayName, "A2");
  EXPECT_EQ(values[1].sortOrder, 1);
  EXPECT_EQ(values[2].valueID, valueB);  // orphan kept, after the mirrored ones
  EXPECT_EQ(values[2].sortOrder, 2);
  EXPECT_EQ(Engine::legacyGroupAttribute(s)->displayName, "Gruppe");
  // A restored attribute name, a new value, a rename and a reordering together cost one revision
  // step.
  EXPECT_EQ(s.attributesCatalogRevision, revision + 1);
  // Photo pb still names the vanished group and keeps its value. Photo pn has no group, so the
  // value planted on it above is cleared.
  EXPECT_EQ(s.photoAttributes->at("pb").valueID(legacyID), valueB);
  EXPECT_FALSE(s.photoAttributes->at("pn").valueID(legacyID).has_value());

  const auto once = s;
  Engine::syncLegacyGroupMirror(s);
  EXPECT_EQ(s, once);
}

TEST(LiveShootingAttributeMirror, UnnamedGroupKeepsItsOneSpaceNameSoTheRevisionStaysPut) {
  auto s = grouped();
  // Group B becomes unnamed and is stored as one space. The mirror has to compare against that
  // stored form; comparing "" with " " would find a difference, and raise the revision, on each
  // run.
  s.groups[0].displayName = "";
  Engine::migrateGroupsIfNeeded(s);
  const auto revision = s.attributesCatalogRevision;
  Engine::syncLegacyGroupMirror(s);
  EXPECT_EQ(s.attributesCatalogRevision, revision);
  EXPECT_EQ(Engine::legacyGroupAttribute(s)->values[1].displayName, " ");
}

TEST(LiveShootingAttributeMirror, RepeatedGroupIDsAndValuesSettleAfterOneRun) {
  auto s = grouped();
  // The twin has order 0 and an earlier creation time than A, so sorting before removing repeated
  // IDs would let it win. The group stored first is expected to win instead.
  s.groups.push_back({uuid(10), "A twin", at(0), 0, {}});
  Engine::migrateGroupsIfNeeded(s);
  // A damaged file: a second value claims group A.
  auto& legacy = s.attributes->back();
  legacy.values.push_back({uuid(60), "A copy", 9, at(0), uuid(10)});
  // A copy, not a reference, because the sync below rewrites the list.
  const auto values = legacy.values;

  Engine::syncLegacyGroupMirror(s);
  const auto settled = s;
  // More than one repeat is needed to catch a mirror that alternates between the two values
  // claiming the same group.
  for (int run = 0; run < 3; ++run) {
    Engine::syncLegacyGroupMirror(s);
    EXPECT_EQ(s, settled) << "run " << run;
  }
  const auto& mirrored = Engine::legacyGroupAttribute(s)->values;
  ASSERT_EQ(mirrored.size(), 3u);           // one per distinct group, plus the copy, which is not lost
  EXPECT_EQ(mirrored[0].displayName, "A");  // the first group of the ID speaks for it
  EXPECT_EQ(mirrored[0].valueID, values[0].valueID);
  EXPECT_EQ(mirrored[2].valueID, uuid(60));
  EXPECT_EQ(s.photoAttributes->at("pa").valueID(Engine::legacyGroupAttribute(s)->attributeID),
            values[0].valueID);
}

TEST(LiveShootingAttributeMirror, WithoutLegacyAttributeNothingHappens) {
  LiveShootingSession s;
  // With no groups, this stamps the version without creating a legacy attribute. Groups that
  // arrive later are therefore not mirrored, and a second migration stops at the version check.
  Engine::migrateGroupsIfNeeded(s);
  s.groups = grouped().groups;
  s.photos = grouped().photos;
  const auto before = s;
  Engine::syncLegacyGroupMirror(s);
  EXPECT_EQ(s, before);
  EXPECT_EQ(Engine::migrateGroupsIfNeeded(s), Outcome::alreadyMigrated());
  EXPECT_EQ(s, before);
}

}  // namespace
}  // namespace kelmora
