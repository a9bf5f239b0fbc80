// Guards against assignments that land on missing photos or foreign values, batches that miscount or
// touch the legacy attribute, and validation that misses (or invents) broken assignments.

#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"
#include "Shared/Attributes/LiveShootingAttributeBatchSelection.hpp"
#include "tests/Shared/AttributeEngine/AttributeFixture.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using namespace attribute_fixture;
namespace Engine = LiveShootingAttributeEngine;
using Kind = LiveShootingAttributeError::Kind;

// The table runs each call on its own session, and the part after it follows one session through
// assigning and clearing.
TEST(LiveShootingAttributeAssignments, AssignChecksPhotoThenAttributeThenValue) {
  struct Case {
    std::string photo;
    unsigned attribute;
    std::optional<unsigned> value;
    std::optional<Kind> error;
  };
  // Rows with several wrong IDs fix the order of the checks. The first has nothing valid and must
  // report the photo; the second has a known photo and the real value 101, yet must report
  // attribute 999. The last row clears a value that p1 doesn't hold, which still succeeds.
  const Case cases[] = {
      {"nope", 999, 999, Kind::photoNotFound}, {"p1", 999, 101, Kind::attributeNotFound},
      {"p1", 100, 201, Kind::valueNotFound},  // a value of another attribute
      {"p1", 100, 101, std::nullopt},          {"p1", 100, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto s = shooting();
    const auto before = s;
    const auto valueID = c.value ? std::optional(uuid(*c.value)) : std::nullopt;
    const auto result = Engine::assign(s, c.photo, uuid(c.attribute), valueID);
    if (c.error) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().kind, *c.error);
      // A refused call must leave the session as it was, including not creating an empty
      // assignment map.
      EXPECT_EQ(s, before);
    } else {
      EXPECT_TRUE(result.has_value());
    }
  }
  auto s = shooting();
  ASSERT_TRUE(Engine::assign(s, "p1", uuid(100), uuid(101)).has_value());
  EXPECT_TRUE(s.photoAttributes->at("p1").byAttribute.contains(uuid(100).string()));
  ASSERT_TRUE(Engine::assign(s, "p1", uuid(200), uuid(201)).has_value());
  ASSERT_TRUE(Engine::clearAssignment(s, "p1", uuid(100)).has_value());
  // Clearing Team must leave the photo's Pose value in place.
  EXPECT_EQ(held(s, "p1", 200), uuid(201));
  ASSERT_TRUE(Engine::clearAssignment(s, "p1", uuid(200)).has_value());
  // When the last assignment goes, the photo's entry and the map itself go with it. The session
  // returns to having no map, not an empty one, and so compares equal to one that never had
  // assignments.
  EXPECT_FALSE(s.photoAttributes.has_value());
}

TEST(LiveShootingAttributeAssignments, BatchCountsOnlyChangedKnownPhotos) {
  auto s = shooting();
  s.attributes->push_back(
      attribute(300, "Gruppe", 2, {value(301, "A", 0, uuid(9))}, LiveShootingAttributeRole::legacyGroup));
  give(s, "p2", 100, 101);
  // Two photos change, p1 and p3. p2 already holds 101, "ghost" isn't in the session, and the
  // second p1 finds the value set by the first.
  EXPECT_EQ(Engine::assignBatch(s, {"p1", "p2", "ghost", "p1", "p3"}, uuid(100), uuid(101)), 2);
  EXPECT_EQ(Engine::assignBatch(s, {"p1", "p2"}, uuid(100), uuid(101)), 0);
  // Clearing counts as a change for each photo that held a value, here all three, and it removes
  // the emptied map as well.
  EXPECT_EQ(Engine::assignBatch(s, {"p1", "p2", "p3"}, uuid(100), std::nullopt), 3);
  EXPECT_FALSE(s.photoAttributes.has_value());
  EXPECT_EQ(Engine::assignBatch(s, {}, uuid(100), uuid(102)), 0);

  const auto before = s;
  struct Case {
    unsigned attribute;
    std::optional<unsigned> value;
    Kind error;
  };
  // The photo list is empty in all these calls, so the errors show that attribute and value are
  // checked before any photo is looked at. For attribute 300 the role alone decides: its own value
  // 301 is refused, and so is clearing.
  const Case refusals[] = {
      {999, 101, Kind::attributeNotFound},
      {300, 301, Kind::legacyAttributeProtected},
      {300, std::nullopt, Kind::legacyAttributeProtected},
      {100, 999, Kind::valueNotFound},
  };
  for (const auto& c : refusals) {
    const auto result =
        Engine::assignBatch(s, {}, uuid(c.attribute), c.value ? std::optional(uuid(*c.value)) : std::nullopt);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, c.error);
  }
  // This comparison covers all refusals together, since they share one session.
  EXPECT_EQ(s, before);
}

TEST(LiveShootingAttributeBatchSelection, ResolvesCommonValue) {
  using Selection = LiveShootingAttributeBatchSelection;
  const auto a = uuid(1);
  EXPECT_EQ(Selection::resolve({}).kind, Selection::Kind::empty);
  // Photos that all lack a value agree with each other, so the result is uniform without a value.
  // That differs from an empty list, which has nothing to agree on.
  EXPECT_EQ(Selection::resolve({std::nullopt, std::nullopt}),
            (Selection{Selection::Kind::uniform, std::nullopt}));
  EXPECT_EQ(Selection::resolve({a, a}), (Selection{Selection::Kind::uniform, a}));
  // Both orders are tried, because code that skipped missing values or looked only at the first
  // entry could call one of them uniform.
  EXPECT_EQ(Selection::resolve({a, std::nullopt}).kind, Selection::Kind::mixed);
  EXPECT_EQ(Selection::resolve({std::nullopt, a}).kind, Selection::Kind::mixed);
}

TEST(LiveShootingAttributeValidation, ReportsEachBrokenAssignmentOnceAndSorted) {
  auto s = shooting();
  // No assignments means nothing to report, and that stays true below when the attribute list is
  // missing altogether.
  EXPECT_TRUE(Engine::validate(s).isClean());
  s.attributes.reset();
  EXPECT_TRUE(Engine::validate(s).isClean());

  s = shooting();
  // An attribute without values can't match any assigned value, so value 5 planted on it below
  // must be reported.
  s.attributes->push_back(attribute(400, "Empty", 2, {}));
  // The map is filled directly because assign would refuse these entries. None of the photo names
  // exist in the session, yet broken entries under them are reported: validation judges the pair
  // of attribute and value, not the photo.
  s.photoAttributes.emplace();
  (*s.photoAttributes)["z"].byAttribute[uuid(777).string()] = uuid(1);
  (*s.photoAttributes)["a"].byAttribute[uuid(777).string()] = uuid(2);
  (*s.photoAttributes)["word"].byAttribute["team"] = uuid(3);
  (*s.photoAttributes)["lower"].byAttribute[uuid(200).lowercaseString()] = uuid(201);  // accepted
  (*s.photoAttributes)["foreign"].byAttribute[uuid(100).string()] = uuid(201);
  (*s.photoAttributes)["empty"].byAttribute[uuid(400).string()] = uuid(5);
  (*s.photoAttributes)["gone"].byAttribute[uuid(200).string()] = uuid(201);  // no such photo: not checked
  const auto v = Engine::validate(s);
  // Attribute 777 is used by "z" and "a" but listed once. The key "team" is no UUID, so it can't
  // appear here; its photo still counts as broken below.
  EXPECT_EQ(v.unknownAttributeIDs, std::vector<UUID>{uuid(777)});
  // Value 201 is listed because "foreign" holds it under Team, while it belongs to Pose. Values
  // under an unknown attribute, 1 and 2, are left out, since that attribute is already reported.
  EXPECT_EQ(v.unknownValueIDs, (std::vector<UUID>{uuid(5), uuid(201)}));
  // "lower" and "gone" are absent because their pairs are valid. The names come back sorted, not
  // in the order they were planted.
  EXPECT_EQ(v.photosWithBrokenAssignments, (std::vector<std::string>{"a", "empty", "foreign", "word", "z"}));
  EXPECT_TRUE(v.duplicateAssignments.empty());
  EXPECT_FALSE(v.isClean());
}

}  // namespace
}  // namespace kelmora
