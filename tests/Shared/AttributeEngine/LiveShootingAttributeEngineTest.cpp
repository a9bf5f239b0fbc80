// Guards against catalog operations that change a shooting they refuse, refuse with the wrong error,
// lose or keep the wrong assignments, or let the revision and sort orders overflow.

#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"
#include "tests/Shared/AttributeEngine/AttributeFixture.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace kelmora {
namespace {

using namespace attribute_fixture;
namespace Engine = LiveShootingAttributeEngine;
using Kind = LiveShootingAttributeError::Kind;
using Policy = LiveShootingAttributeDeletePolicy;

// Puts the legacy attribute at index 2 behind the two ordinary ones, 100 and 200. The index limits
// and the renumbering expected below depend on that total of three.
LiveShootingSession withLegacy() {
  auto s = shooting();
  s.attributes->push_back(
      attribute(300, "Gruppe", 2, {value(301, "A", 0, uuid(900))}, LiveShootingAttributeRole::legacyGroup));
  return s;
}

TEST(LiveShootingAttributeEngine, RefusalsLeaveTheShootingUntouched) {
  struct Case {
    const char* name;
    std::function<Engine::Outcome(LiveShootingSession&)> run;
    LiveShootingAttributeError expected;
  };
  // The second field is the photo count, which is 0 for these errors; referencedByPhotos fills it
  // in.
  const auto err = [](Kind k) { return LiveShootingAttributeError{k, 0}; };
  const auto missing = uuid(999);
  // The add calls return the created object on success, while the other operations return a plain
  // Outcome. Dropping the object and passing the error on lets both kinds share one table.
  const auto drop = [](auto result) -> Engine::Outcome {
    if (result) return {};
    return std::unexpected(result.error());
  };
  // Several entries pin the order of checks. A blank name is reported even when the attribute is
  // unknown, and the legacy protection is reported before a missing value. Target indexes run from
  // 0 to count - 1, so 3 is refused for three attributes and 2 for two values. A taken value ID is
  // refused although the name "Green" is new.
  const Case cases[] = {
      {"add attribute blank", [&](auto& s) { return drop(Engine::addAttribute(s, " \t\u2028\n")); },
       err(Kind::invalidDisplayName)},
      {"add value blank before lookup", [&](auto& s) { return drop(Engine::addValue(s, missing, "\u00A0")); },
       err(Kind::invalidDisplayName)},
      {"add value unknown attribute", [&](auto& s) { return drop(Engine::addValue(s, missing, "X")); },
       err(Kind::attributeNotFound)},
      {"add value to legacy without group",
       [&](auto& s) { return drop(Engine::addValue(s, uuid(300), "A")); },
       err(Kind::legacyAttributeProtected)},
      {"add value with taken id",
       [&](auto& s) { return drop(Engine::addValue(s, uuid(100), "Green", {}, uuid(101))); },
       err(Kind::duplicateValueForAttribute)},
      {"rename legacy", [&](auto& s) { return Engine::renameAttribute(s, uuid(300), "X"); },
       err(Kind::legacyAttributeProtected)},
      {"rename value missing", [&](auto& s) { return Engine::renameValue(s, uuid(100), missing, "X"); },
       err(Kind::valueNotFound)},
      {"rename value legacy before value lookup",
       [&](auto& s) { return Engine::renameValue(s, uuid(300), missing, "X"); },
       err(Kind::legacyAttributeProtected)},
      {"move to -1", [&](auto& s) { return Engine::moveAttribute(s, uuid(100), -1); },
       err(Kind::invalidIndex)},
      {"move to count", [&](auto& s) { return Engine::moveAttribute(s, uuid(100), 3); },
       err(Kind::invalidIndex)},
      {"move legacy", [&](auto& s) { return Engine::moveAttribute(s, uuid(300), 0); },
       err(Kind::legacyAttributeProtected)},
      {"move value past end", [&](auto& s) { return Engine::moveValue(s, uuid(100), uuid(101), 2); },
       err(Kind::invalidIndex)},
      {"remove referenced attribute",
       [&](auto& s) { return Engine::removeAttribute(s, uuid(100), Policy::rejectIfReferenced); },
       LiveShootingAttributeError::referencedByPhotos(3)},
      {"remove referenced value",
       [&](auto& s) { return Engine::removeValue(s, uuid(100), uuid(101), Policy::rejectIfReferenced); },
       LiveShootingAttributeError::referencedByPhotos(2)},
      {"remove legacy",
       [&](auto& s) { return Engine::removeAttribute(s, uuid(300), Policy::clearAssignments); },
       err(Kind::legacyAttributeProtected)},
      {"remove missing value",
       [&](auto& s) { return Engine::removeValue(s, uuid(200), missing, Policy::clearAssignments); },
       err(Kind::valueNotFound)},
  };
  // A fresh shooting per case keeps one case from affecting the next. Attribute 100 is held by p1,
  // p2 and p3 and its value 101 by p1 and p2, which gives the counts 3 and 2 in the two referenced
  // entries.
  for (const auto& c : cases) {
    auto s = withLegacy();
    give(s, "p1", 100, 101);
    give(s, "p2", 100, 101);
    give(s, "p3", 100, 102);
    const auto before = s;
    const auto result = c.run(s);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.expected) << c.name << ": " << result.error().description();
    // Comparing the whole session also catches a revision bump or a cleared assignment left behind
    // by an operation that then refused.
    EXPECT_EQ(s, before) << c.name;
  }
}

TEST(LiveShootingAttributeEngine, AddTrimsNumbersAndBumpsFromAbsent) {
  // Starts with neither a catalog nor a revision. The first add has to create the list, and an
  // absent revision counts as 0, so it becomes 1.
  LiveShootingSession s;
  const auto first = Engine::addAttribute(s, "  Team \n");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->displayName, "Team");
  EXPECT_EQ(first->sortOrder, 0);
  EXPECT_EQ(s.attributesCatalogRevision, 1);
  // The engine accepts a second attribute with the same name and tells the two apart by ID. Values
  // behave differently: a matching name gives back the existing value, as checked further down.
  const auto second = Engine::addAttribute(s, "Team");
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(second->attributeID, first->attributeID);
  EXPECT_EQ(second->sortOrder, 1);

  auto v = Engine::addValue(s, first->attributeID, "Red");
  ASSERT_TRUE(v.has_value());
  (*s.attributes)[0].values[0].sortOrder = 5;
  const auto next = Engine::addValue(s, first->attributeID, "Blue");
  EXPECT_EQ(next->sortOrder, 6);  // one above the largest, not the count
  // Two attributes and two values were added, one step each. Writing sortOrder directly in between
  // went past the engine and did not count.
  EXPECT_EQ(s.attributesCatalogRevision, 4);

  // A name equal up to case, spacing and canonical equivalence returns the stored value, nothing changes.
  auto u = s;
  Engine::addValue(u, first->attributeID, "Caf\u00E9");
  const auto before = u;
  // The supplied ID 77 is not used, because the name matches a stored value: spaces are trimmed,
  // case is folded, and E plus U+0301 equals the precomposed letter. A caller must therefore go by
  // the returned value's ID rather than the one it passed in.
  const auto same = Engine::addValue(u, first->attributeID, "  CAFE\u0301 ", {}, uuid(77));
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(same->displayName, "Caf\u00E9");
  EXPECT_EQ(u, before);

  // The same value UUID under another attribute is fine; the legacy attribute takes values for a group.
  auto l = withLegacy();
  // Value IDs have to be unique within one attribute, not across the catalog: 101 already exists
  // under attribute 100.
  EXPECT_TRUE(Engine::addValue(l, uuid(200), "Sitting", {}, uuid(101)).has_value());
  // The group ID is what makes this add acceptable. The same kind of call without one is refused
  // as legacyAttributeProtected in the table above.
  const auto mirrored = Engine::addValue(l, uuid(300), "B", uuid(901));
  ASSERT_TRUE(mirrored.has_value());
  EXPECT_EQ(mirrored->legacyGroupID, uuid(901));
}

// New sort orders are the largest plus one and the revision is the old one plus one. At INT64_MAX
// that sum would be signed overflow, which is undefined behaviour in C++, so the counters stay at
// the maximum and the adds still succeed. Two entries may then share a sort order.
TEST(LiveShootingAttributeEngine, CountersSaturateAtTheLargestValue) {
  auto s = shooting();
  (*s.attributes)[1].sortOrder = INT64_MAX;
  (*s.attributes)[0].values[1].sortOrder = INT64_MAX;
  s.attributesCatalogRevision = INT64_MAX;
  const auto added = Engine::addAttribute(s, "Light");
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(added->sortOrder, INT64_MAX);
  EXPECT_EQ(Engine::addValue(s, uuid(100), "Green")->sortOrder, INT64_MAX);
  EXPECT_EQ(s.attributesCatalogRevision, INT64_MAX);
}

TEST(LiveShootingAttributeEngine, MoveAndRemoveRenumber) {
  auto s = withLegacy();
  // Taking 200 to index 0 pushes 100 to 1. The list is rearranged and numbered from 0 to match.
  ASSERT_TRUE(Engine::moveAttribute(s, uuid(200), 0).has_value());
  std::vector<std::pair<UUID, std::int64_t>> order;
  for (const auto& a : *s.attributes) order.emplace_back(a.attributeID, a.sortOrder);
  EXPECT_EQ(order,
            (std::vector<std::pair<UUID, std::int64_t>>{{uuid(200), 0}, {uuid(100), 1}, {uuid(300), 2}}));
  EXPECT_EQ(s.attributesCatalogRevision, 1);
  // Attribute 100 is now at index 1 after the move above, which is why the next two checks look
  // there.
  ASSERT_TRUE(Engine::moveValue(s, uuid(100), uuid(102), 0).has_value());
  EXPECT_EQ((*s.attributes)[1].values[0].valueID, uuid(102));
  EXPECT_EQ((*s.attributes)[1].values[1].sortOrder, 1);

  // Sets up three outcomes for removing value 101: p1 loses it but keeps 201 under attribute 200,
  // p2 has nothing else, and p3 holds 102 and is unaffected.
  give(s, "p1", 100, 101);
  give(s, "p1", 200, 201);
  give(s, "p2", 100, 101);
  give(s, "p3", 100, 102);
  ASSERT_TRUE(Engine::removeValue(s, uuid(100), uuid(101), Policy::clearAssignments).has_value());
  EXPECT_EQ(Engine::photosReferencing(s, uuid(100)), (std::vector<std::string>{"p3"}));
  EXPECT_FALSE(s.photoAttributes->contains("p2"));  // left empty, so dropped
  EXPECT_EQ(held(s, "p1", 200), uuid(201));

  // Clears the remaining assignment of p3 too and closes the gap, so 200 and 300 end with orders 0
  // and 1.
  ASSERT_TRUE(Engine::removeAttribute(s, uuid(100), Policy::clearAssignments).has_value());
  EXPECT_EQ(Engine::photosReferencing(s, uuid(100)), std::vector<std::string>{});
  EXPECT_EQ(s.attributes->size(), 2u);
  EXPECT_EQ((*s.attributes)[1].sortOrder, 1);

  // Without assignments, rejectIfReferenced lets the removals through. An attribute may lose its
  // last value and remain, but removing the last attribute resets the list to absent rather than
  // leaving it empty.
  auto only = shooting();
  only.attributes->resize(1);
  ASSERT_TRUE(Engine::removeValue(only, uuid(100), uuid(101), Policy::rejectIfReferenced).has_value());
  ASSERT_TRUE(Engine::removeValue(only, uuid(100), uuid(102), Policy::rejectIfReferenced).has_value());
  EXPECT_TRUE(only.attributes->at(0).values.empty());
  ASSERT_TRUE(Engine::removeAttribute(only, uuid(100), Policy::rejectIfReferenced).has_value());
  EXPECT_FALSE(only.attributes.has_value());
  // Asking for references has to work when the session has no catalog at all.
  EXPECT_TRUE(Engine::photosReferencing(only, uuid(100), uuid(101)).empty());
}

TEST(LiveShootingAttributeEngine, ReplaceEditableCatalogKeepsLegacyLastAndClearsWhatWasDropped) {
  auto s = withLegacy();
  give(s, "p1", 100, 101);
  give(s, "p2", 100, 102);
  give(s, "p3", 200, 201);
  give(s, "p3", 300, 301);
  auto team = s.attributes->at(0);
  team.displayName = "Teams";
  // Leaving 101 out of the new list is what deletes it. Value 102 is recognised by its ID, so its
  // new name and order do not cost p2 its assignment.
  team.values = {value(102, "Blue (renamed)", 7)};
  // Attribute position comes from the argument list, values from their sort order. Light goes
  // first despite its order 9, and its values 3 and 1 are swapped and renumbered to 0 and 1. The
  // group ID on Soft is removed because the attribute is an ordinary one.
  auto newcomer = attribute(400, "Light", 9, {value(402, "Soft", 3, uuid(5)), value(401, "Hard", 1)});
  // An incoming attribute with the legacy role is discarded. The shooting's own legacy attribute
  // is kept and placed last although the argument does not mention it.
  auto smuggled = attribute(500, "Fake", 0, {}, LiveShootingAttributeRole::legacyGroup);
  ASSERT_TRUE(Engine::replaceEditableCatalog(s, {newcomer, team, smuggled}).has_value());

  ASSERT_EQ(s.attributes->size(), 3u);
  EXPECT_EQ(s.attributes->at(0).attributeID, uuid(400));
  EXPECT_EQ(s.attributes->at(0).values.at(0).valueID, uuid(401));  // values in catalog order, renumbered
  EXPECT_EQ(s.attributes->at(0).values.at(1).sortOrder, 1);
  EXPECT_FALSE(s.attributes->at(0).values.at(1).legacyGroupID.has_value());
  EXPECT_EQ(s.attributes->at(1).displayName, "Teams");
  EXPECT_EQ(s.attributes->at(2).attributeID, uuid(300));
  EXPECT_EQ(s.attributes->at(2).sortOrder, 2);
  EXPECT_EQ(held(s, "p1", 100), std::nullopt);  // value 101 dropped
  EXPECT_EQ(held(s, "p2", 100), uuid(102));     // kept through rename and move
  EXPECT_EQ(held(s, "p3", 200), std::nullopt);  // attribute dropped
  EXPECT_EQ(held(s, "p3", 300), uuid(301));
  // Adding, renaming, removing and clearing in one replacement count as a single revision step.
  EXPECT_EQ(s.attributesCatalogRevision, 1);

  auto legacyOnly = withLegacy();
  // Leaves the legacy attribute alone in the list with its old order 2. Replacing with an empty
  // catalog keeps it and renumbers it to 0.
  legacyOnly.attributes->erase(legacyOnly.attributes->begin(), legacyOnly.attributes->begin() + 2);
  ASSERT_TRUE(Engine::replaceEditableCatalog(legacyOnly, {}).has_value());
  EXPECT_EQ(legacyOnly.attributes->at(0).sortOrder, 0);
}

TEST(LiveShootingAttributeEngine, ReplaceEditableCatalogReportsBrokenAssignmentsWithTheirOwnError) {
  auto s = shooting();
  // The replacement below drops nothing, so clearing dropped assignments does not reach this one.
  // It still points nowhere afterwards, and the final validation reports it.
  give(s, "p1", 777, 778);  // an attribute the catalog never had
  const auto result = Engine::replaceEditableCatalog(s, *shooting().attributes);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, Kind::catalogValidationFailed);
  EXPECT_NE(result.error().kind, Kind::invalidDisplayName);
}

}  // namespace
}  // namespace kelmora
