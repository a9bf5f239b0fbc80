// Guards against a phone that tags photos with values the computer does not know, loses a value the
// photographer created on the phone before the computer confirmed it, or keeps it pending after the
// computer confirmed it (under its own ID or under a matching name).
#include "Shared/LiveMirror/LiveShootingMirror.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Shared/Foundation/MemoryKeyValueStore.hpp"
#include "tests/Shared/LiveMirror/LiveMirrorTestSupport.hpp"

namespace kelmora::live_shooting_mirror_attributes_test {
namespace {

using namespace live_mirror_test;
using M = LiveShootingMirror;
using Kind = LiveShootingAttributeError::Kind;

// kLegacyA is a value of the legacy attribute, while kGroupA is the group that value stands for;
// the two IDs are not interchangeable.
const UUID kShooting = id(1);
const UUID kColour = id(10);
const UUID kRed = id(11);
const UUID kBlue = id(12);
const UUID kLegacy = id(20);
const UUID kLegacyA = id(21);
const UUID kGroupA = id(30);

// Colour stays at index 0 because tests read attributes[0]. Leaving out the colours gives Red
// alone, while passing {} gives an attribute without values.
LiveShootingAttributeCatalogPayload catalog(std::int64_t revision,
                                            std::vector<LiveShootingAttributeValueWire> colours = {
                                                {kRed, "Red", 0, std::nullopt}}) {
  LiveShootingAttributeCatalogPayload c{kShooting, revision, {}};
  c.attributes.push_back({kColour, "Colour", 0, std::nullopt, std::move(colours)});
  c.attributes.push_back(
      {kLegacy, "Group", 1, LiveShootingAttributeRole::legacyGroup, {{kLegacyA, "A", 0, kGroupA}}});
  return c;
}

// The store must be declared before the mirror, since members are initialised in that order and
// the mirror is built over the store. Each test starts with the link up and a running shooting
// being followed.
struct Fixture {
  MemoryKeyValueStore store;
  M mirror{store};
  Fixture() {
    mirror.noteLink(true);
    mirror.apply(state(kShooting, "Wedding"));
  }
};

TEST(LiveShootingMirrorCatalogTest, LowerRevisionIsStaleAndEqualCatalogIsNotRetaken) {
  Fixture f;
  EXPECT_TRUE(f.mirror.apply(catalog(5)));
  EXPECT_FALSE(f.mirror.apply(catalog(4, {})));
  EXPECT_EQ(f.mirror.attributeCatalog(), catalog(5));
  // The same revision with the same content reports no change, but the same revision with other
  // content is taken below. Only a lower revision is refused for its number.
  EXPECT_FALSE(f.mirror.apply(catalog(5)));
  EXPECT_TRUE(f.mirror.apply(catalog(5, {{kBlue, "Blue", 0, std::nullopt}})));
}

TEST(LiveShootingMirrorCatalogTest, CatalogOfAnotherShootingIsKeptForLater) {
  Fixture f;
  auto other = catalog(1);
  other.sessionID = id(2);
  // The result and attributeCatalog() concern the followed shooting, so both stay empty-handed
  // here. The selection and the snapshot below reach id(2) by naming it.
  EXPECT_FALSE(f.mirror.apply(other));
  EXPECT_FALSE(f.mirror.attributeCatalog());
  EXPECT_TRUE(f.mirror.attributeSelection().empty());
  ASSERT_TRUE(f.mirror.setAttributeSelection(kColour, kRed, id(2)));
  const auto snapshot = f.mirror.captureSnapshot(id(2));
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->assignments.at(kColour.string()), kRed);
}

TEST(LiveShootingMirrorCatalogTest, CatalogWhileTheShootingEndedIsNotApplied) {
  Fixture f;
  f.mirror.apply(state(kShooting, "Wedding", false));
  EXPECT_FALSE(f.mirror.apply(catalog(1)));
  EXPECT_FALSE(f.mirror.attributeCatalog());
  // The catalog is still filed under its shooting: both attributes can be queried by ID although
  // nothing is current.
  EXPECT_EQ(f.mirror.attributes(kShooting).size(), 2u);
}

TEST(LiveShootingMirrorSelectionTest, UnknownValueLeavesNoEntry) {
  Fixture f;
  f.mirror.apply(catalog(1));
  EXPECT_TRUE(f.mirror.setAttributeSelection(kColour, kRed));
  // Returns true because the Red entry is removed, not because Blue was accepted. The result
  // reports a change of the selection, so the same call repeated below returns false.
  EXPECT_TRUE(f.mirror.setAttributeSelection(kColour, kBlue));  // unknown: the entry goes
  EXPECT_FALSE(f.mirror.attributeSelection(std::nullopt).contains(kColour));
  EXPECT_FALSE(f.mirror.setAttributeSelection(kColour, kBlue));  // already without entry
  EXPECT_FALSE(f.mirror.setAttributeSelection(kColour, std::nullopt));
}

TEST(LiveShootingMirrorSelectionTest, WithoutCatalogTheChoiceIsStoredUnsanitized) {
  Fixture f;
  // With no catalog to check against, a choice of no value is kept as an entry of its own. Once a
  // catalog is known, the same call leaves no entry, as the test above shows.
  EXPECT_TRUE(f.mirror.setAttributeSelection(kColour, std::nullopt));
  EXPECT_EQ(f.mirror.attributeSelection(), (M::Selection{{kColour, std::nullopt}}));
  const auto record = f.store.dictionary(M::attributeSelectionKey);
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["sessionID"], kShooting.string());
  EXPECT_EQ((*record)["values"][kColour.string()], "");
}

TEST(LiveShootingMirrorAddValueTest, RefusalsInOrderAndNothingChanges) {
  Fixture f;
  // Without a catalog no attribute is known, so even a good name and a new ID are refused.
  EXPECT_EQ(f.mirror.addLocalAttributeValue(kColour, "Green", id(40)).error().kind, Kind::attributeNotFound);
  f.mirror.apply(catalog(1));
  struct Row {
    UUID attribute;
    std::string name;
    UUID valueID;
    Kind want;
  };
  // Each row breaks one rule and keeps the rest valid, so the kind points at that rule. The last
  // row uses a new name with Red's ID, because a matching name would reuse the value instead of
  // failing.
  for (const Row& row : {Row{kColour, " \n ", id(40), Kind::invalidDisplayName},
                         Row{id(99), "Green", id(40), Kind::attributeNotFound},
                         Row{kLegacy, "B", id(40), Kind::legacyAttributeProtected},
                         Row{kColour, "Other name", kRed, Kind::duplicateValueForAttribute}}) {
    const auto result = f.mirror.addLocalAttributeValue(row.attribute, row.name, row.valueID);
    // Stops on an unexpected success, since reading error() from a result that holds a value is
    // undefined.
    ASSERT_FALSE(result) << row.name;
    EXPECT_EQ(result.error().kind, row.want) << row.name;
  }
  // Checked after all the refusals together, so a leftover from any row would show up here.
  EXPECT_TRUE(f.mirror.pendingAttributeValueAdds().empty());
  EXPECT_EQ(f.mirror.attributeCatalog(), catalog(1));
  EXPECT_FALSE(f.mirror.attributeSelection().contains(kColour));
}

TEST(LiveShootingMirrorAddValueTest, MatchingNameReusesAndNewNameBecomesPending) {
  Fixture f;
  // Red has sort order 4 so that the next free one, 5, differs from the number of values.
  f.mirror.apply(catalog(1, {{kRed, "Red", 4, std::nullopt}}));
  // The name matches Red once trimmed and compared without case, so Red's own ID comes back,
  // id(40) goes unused and nothing waits for confirmation.
  const auto reused = f.mirror.addLocalAttributeValue(kColour, "  rED ", id(40));
  ASSERT_TRUE(reused);
  EXPECT_EQ(reused->valueID, kRed);
  EXPECT_TRUE(f.mirror.pendingAttributeValueAdds().empty());

  const auto added = f.mirror.addLocalAttributeValue(kColour, " Green\n", id(41));
  ASSERT_TRUE(added);
  EXPECT_EQ(added->displayName, "Green");
  // One above the highest order in the attribute: 4 + 1 = 5.
  EXPECT_EQ(added->sortOrder, 5);
  EXPECT_EQ(f.mirror.pendingAttributeValueAdds(),
            (std::vector<LiveShootingPendingAttributeValue>{{kShooting, kColour, id(41), "Green"}}));
  // Adding a value also selects it, and the assignments for the wire carry it before the computer
  // has confirmed it.
  EXPECT_EQ(f.mirror.attributeSelection().at(kColour), id(41));
  EXPECT_EQ(f.mirror.activeAssignmentsWire()->second.at(kColour.string()), id(41));
}

TEST(LiveShootingMirrorAddValueTest, ComputersValueUnderAnotherIDConfirmsByName) {
  Fixture f;
  f.mirror.apply(catalog(1));
  ASSERT_TRUE(f.mirror.addLocalAttributeValue(kColour, "Green", id(41)));
  // The computer has given "green" its own ID, id(42). The names match without regard to case, so
  // the pending id(41) is settled and not merged in as a third value.
  EXPECT_TRUE(
      f.mirror.apply(catalog(2, {{kRed, "Red", 0, std::nullopt}, {id(42), "green", 1, std::nullopt}})));
  EXPECT_TRUE(f.mirror.pendingAttributeValueAdds().empty());
  const auto& values = f.mirror.attributeCatalog()->attributes[0].values;
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[1].valueID, id(42));
  // The selection is not moved over to id(42), so the attribute has no entry until a value is
  // chosen again.
  EXPECT_FALSE(f.mirror.attributeSelection().contains(kColour));  // the phone's ID was sanitized away
}

TEST(LiveShootingMirrorAddValueTest, PendingValueSurvivesRestartUntilConfirmed) {
  MemoryKeyValueStore store;
  {
    // The inner block destroys the first mirror, so the second one can learn of Green only from
    // the store.
    M mirror(store);
    mirror.noteLink(true);
    mirror.apply(state(kShooting, "Wedding"));
    mirror.apply(catalog(1));
    ASSERT_TRUE(mirror.addLocalAttributeValue(kColour, "Green", id(41)));
  }
  M mirror(store);
  mirror.noteLink(true);
  mirror.apply(state(kShooting, "Wedding"));
  // This catalog holds only Red; the mirror merges the stored Green back in, with order 0 + 1 = 1.
  // Merging is not confirming, so the value stays pending.
  ASSERT_TRUE(mirror.apply(catalog(1)));
  const auto& values = mirror.attributeCatalog()->attributes[0].values;
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[1], (LiveShootingAttributeValueWire{id(41), "Green", 1, std::nullopt}));
  EXPECT_EQ(mirror.pendingAttributeValueAdds().size(), 1u);
  // Revision 2 lists id(41) itself, which settles the pending value.
  ASSERT_TRUE(mirror.apply(catalog(2, {{kRed, "Red", 0, std::nullopt}, {id(41), "Green", 1, std::nullopt}})));
  EXPECT_TRUE(mirror.pendingAttributeValueAdds().empty());
  // With nothing left pending, the key holds an empty JSON array and is not removed.
  EXPECT_EQ(store.data(M::pendingAttributeValuesKey), (KeyValueStore::Bytes{'[', ']'}));
}

TEST(LiveShootingMirrorAddValueTest, UndecodablePendingDataIsLeftUntilTheNextChange) {
  MemoryKeyValueStore store;
  // Valid JSON, but the single element has none of the fields of a pending value, so it fails in
  // decoding and not in parsing.
  const KeyValueStore::Bytes damaged{'[', '{', '}', ']'};
  store.setData(M::pendingAttributeValuesKey, damaged);
  M mirror(store);
  EXPECT_TRUE(mirror.pendingAttributeValueAdds(kShooting).empty());
  // Neither the start nor the query writes back, so the bytes stay as they were.
  EXPECT_EQ(store.data(M::pendingAttributeValuesKey), damaged);
}

TEST(LiveShootingMirrorWireTest, AssignmentsLeaveOutEmptyEntriesAndSnapshotFallsBack) {
  Fixture f;
  f.mirror.apply(catalog(3));
  f.mirror.setAttributeSelection(kColour, kRed);
  const auto wire = f.mirror.activeAssignmentsWire();
  ASSERT_TRUE(wire);
  // The pair holds the catalog revision first and then the map from attribute ID text to value ID.
  EXPECT_EQ(wire->first, 3);
  EXPECT_EQ(wire->second, (LiveShootingAssignmentMap{{kColour.string(), kRed}}));
  EXPECT_EQ(f.mirror.captureSnapshot()->catalogRevision, 3);

  // A shooting with a catalog but no selection of its own: the snapshot uses the followed selection,
  // the wire and the per-shooting query do not.
  auto other = catalog(1);
  other.sessionID = id(2);
  f.mirror.apply(other);
  EXPECT_EQ(f.mirror.captureSnapshot(id(2))->assignments.at(kColour.string()), kRed);
  EXPECT_TRUE(f.mirror.activeAssignmentsWire(id(2))->second.empty());
  EXPECT_TRUE(f.mirror.attributeSelection(id(2)).empty());
}

TEST(LiveShootingMirrorLegacyTest, CatalogFollowsTheActiveGroup) {
  Fixture f;
  // The group arrives before the catalog, so applying the catalog must look up the active group.
  // It finds kLegacyA, the value that carries kGroupA.
  f.mirror.apply(activeGroup(kShooting, kGroupA, 1));
  f.mirror.apply(catalog(1));
  EXPECT_EQ(f.mirror.attributeSelection().at(kLegacy), kLegacyA);
  EXPECT_EQ(f.mirror.captureSnapshot()->legacyGroupID, kGroupA);

  // Generations and catalog revisions both rise through this test, since a lower one would be
  // ignored as stale.
  f.mirror.apply(activeGroup(kShooting, id(31), 2));  // a group the catalog does not mirror
  EXPECT_FALSE(f.mirror.attributeSelection().contains(kLegacy));
  f.mirror.setAttributeSelection(kLegacy, kLegacyA);
  f.mirror.apply(catalog(2));  // active group still unmatched: the entry stays as sanitizing left it
  EXPECT_EQ(f.mirror.attributeSelection().at(kLegacy), kLegacyA);
  f.mirror.apply(activeGroup(kShooting, std::nullopt, 3));
  f.mirror.apply(catalog(3));  // no active group: the entry goes
  EXPECT_FALSE(f.mirror.attributeSelection().contains(kLegacy));
}

TEST(LiveShootingMirrorRestoreSelectionTest, RestoresUnsanitizedAndRefusesDamagedRecords) {
  MemoryKeyValueStore store;
  // The record mixes a usable value, an entry without a value and a key that is no UUID. The first
  // two are restored and the third is skipped.
  store.setDictionary(
      M::attributeSelectionKey,
      {{"sessionID", kShooting.lowercaseString()},
       {"values", {{kColour.string(), kRed.string()}, {kLegacy.string(), ""}, {"bad", "x"}}}});
  M mirror(store);
  // No state has been applied, so the joined shooting is the only thing that ties the stored
  // record to this mirror. Restoring is a separate call made after joining.
  mirror.setJoined(kShooting);
  mirror.restorePersistedAttributeSelectionIfNeeded();
  EXPECT_EQ(mirror.attributeSelection(), (M::Selection{{kColour, kRed}, {kLegacy, std::nullopt}}));

  // The records lack the session ID, hold one that does not parse, or hold a number where a
  // value's text belongs. Each gets its own store and mirror, so no row can inherit from another.
  for (const nlohmann::json& damaged :
       {nlohmann::json{{"values", nlohmann::json::object()}},
        nlohmann::json{{"sessionID", "zz"}, {"values", nlohmann::json::object()}},
        nlohmann::json{{"sessionID", kShooting.string()}, {"values", {{"a", 1}}}}}) {
    MemoryKeyValueStore other;
    other.setDictionary(M::attributeSelectionKey, damaged);
    M fresh(other);
    fresh.setJoined(kShooting);
    fresh.restorePersistedAttributeSelectionIfNeeded();
    EXPECT_TRUE(fresh.attributeSelection(kShooting).empty()) << damaged.dump();
  }
}

}  // namespace
}  // namespace kelmora::live_shooting_mirror_attributes_test
