// Guards against capture assignments that overwrite what a photo carries, residues that pile up or
// vanish at the wrong time, and active capture values that drift from the active legacy group.

#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"
#include "Shared/Json/JsonDocument.hpp"
#include "tests/Shared/AttributeEngine/AttributeFixture.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using namespace attribute_fixture;
namespace Engine = LiveShootingAttributeEngine;
using Map = std::map<std::string, UUID>;
using Residue = LiveShootingAttributeCaptureResidue;

// Team (100: 101, 102), Pose (200: 201), and the legacy attribute 300 whose 301 mirrors group 900 and
// 302 mirrors no group.
LiveShootingSession capturing() {
  auto s = shooting();
  // The role marks this attribute as the legacy one; the engine's group handling follows the role,
  // not the name. Value 302 has no group, which gives the tests a legacy choice that leads to
  // none.
  s.attributes->push_back(attribute(300, "Gruppe", 2, {value(301, "A", 0, uuid(900)), value(302, "Loose", 1)},
                                    LiveShootingAttributeRole::legacyGroup));
  s.groups = {{uuid(900), "A", at(0), 0, {}}};
  return s;
}

std::string key(unsigned n) {
  // This is the spelling in which the engine stores keys. Tests that need another spelling build
  // it with lowercaseString.
  return uuid(n).string();
}

TEST(LiveShootingAttributeCapture, ApplyKeepsOrOverwritesAndCounts) {
  struct Case {
    const char* name;
    Map entries;
    bool overwrite;
    std::int64_t applied, skipped, kept;
    std::optional<unsigned> team;  // the photo's Team value afterwards
  };
  // Each row starts from p1 holding Team 101. An entry is applied, skipped as unusable, or kept
  // because the photo already has a value. An equal value counts as kept without overwriting and
  // as applied with it. Overwriting doesn't rescue an unknown attribute: 777 is still skipped.
  const Case cases[] = {
      {"keeps an existing other value", {{key(100), uuid(102)}}, false, 0, 0, 1, 101},
      {"overwrites when asked", {{key(100), uuid(102)}}, true, 1, 0, 0, 102},
      {"same value counts as kept", {{key(100), uuid(101)}}, false, 0, 0, 1, 101},
      {"same value overwritten counts as applied", {{key(100), uuid(101)}}, true, 1, 0, 0, 101},
      {"lower-case key applies", {{uuid(200).lowercaseString(), uuid(201)}}, false, 1, 0, 0, 101},
      {"word key skipped", {{"team", uuid(101)}}, false, 0, 1, 0, 101},
      {"foreign value skipped", {{key(200), uuid(101)}}, false, 0, 1, 0, 101},
      {"unknown attribute skipped", {{key(777), uuid(1)}}, true, 0, 1, 0, 101},
  };
  for (const auto& c : cases) {
    auto s = capturing();
    give(s, "p1", 100, 101);
    const auto r = Engine::applyCaptureSnapshot(s, "p1", c.entries, 3, c.overwrite);
    EXPECT_EQ(r.appliedCount, c.applied) << c.name;
    EXPECT_EQ(r.skippedCount, c.skipped) << c.name;
    EXPECT_EQ(r.keptExistingCount, c.kept) << c.name;
    EXPECT_EQ(held(s, "p1", 100), uuid(*c.team)) << c.name;
    if (c.skipped > 0) {
      ASSERT_TRUE(r.residue.has_value()) << c.name;
      EXPECT_EQ(r.residue->assignments, c.entries) << c.name;  // keys exactly as they came
      EXPECT_EQ(r.residue->reason, Residue::reasonUnknownAttributeOrValue);
      EXPECT_EQ(r.residue->catalogRevision, 3);
      // The returned residue is also stored in the session under the photo's ID, so the skipped
      // entries outlast the call.
      EXPECT_EQ(s.attributeCaptureResidues->at("p1"), *r.residue) << c.name;
    } else {
      EXPECT_FALSE(r.residue.has_value()) << c.name;
      // With nothing skipped, the container of residues isn't created at all.
      EXPECT_FALSE(s.attributeCaptureResidues.has_value()) << c.name;
    }
  }
  auto s = capturing();
  // The lower-case key is accepted, but the assignment is stored under the standard spelling.
  // Stored as it came, it would sit beside an entry for the same attribute under the other
  // spelling.
  ASSERT_TRUE(Engine::applyCaptureSnapshot(s, "p1", {{uuid(200).lowercaseString(), uuid(201)}}, {}, false)
                  .appliedCount == 1);
  EXPECT_TRUE(s.photoAttributes->at("p1").byAttribute.contains(key(200)));
}

TEST(LiveShootingAttributeCapture, ResiduesAreReplacedAndCleared) {
  auto s = capturing();
  Engine::applyCaptureSnapshot(s, "p1", {{"one", uuid(1)}}, 3, false);
  Engine::applyCaptureSnapshot(s, "p2", {{"x", uuid(1)}}, std::nullopt, false);
  // A second residue for p1 replaces the first as a whole: "one" and revision 3 are gone, not
  // merged with "two" and 9.
  Engine::applyCaptureSnapshot(s, "p1", {{"two", uuid(2)}}, 9, false);
  EXPECT_EQ(s.attributeCaptureResidues->at("p1").assignments, (Map{{"two", uuid(2)}}));
  EXPECT_EQ(s.attributeCaptureResidues->at("p1").catalogRevision, 9);
  const auto encoded = encodeJson(s.attributeCaptureResidues->at("p2"));
  // A missing revision is left out of the stored text rather than written as null.
  EXPECT_EQ(encoded->find("catalogRevision"), std::string::npos);

  // Applying no entries gives an all-default result and still removes p1's old residue, as a run
  // without skipped entries does. The one for p2 stays until its own run, and then the empty
  // container goes too.
  EXPECT_EQ(Engine::applyCaptureSnapshot(s, "p1", {}, {}, false), LiveShootingAttributeCaptureApplyResult{});
  EXPECT_EQ(s.attributeCaptureResidues->size(), 1u);
  Engine::applyCaptureSnapshot(s, "p2", {}, {}, false);
  EXPECT_FALSE(s.attributeCaptureResidues.has_value());

  // A photo the shooting lacks: all entries returned in a residue that is not stored.
  const auto before = s;
  // The first entry would be valid on a real photo, yet both count as skipped, because the missing
  // photo is noticed before the entries are judged.
  const Map entries{{key(100), uuid(101)}, {"x", uuid(1)}};
  const auto r = Engine::applyCaptureSnapshot(s, "ghost", entries, 4, true);
  EXPECT_EQ(r, (LiveShootingAttributeCaptureApplyResult{
                   0, 2, 0, std::nullopt,
                   Residue{"ghost", 4, entries, std::string(Residue::reasonPhotoNotFound)}}));
  EXPECT_EQ(s, before);
}

TEST(LiveShootingAttributeCapture, ResultNamesTheLegacyGroupThePhotoEndsWith) {
  struct Case {
    const char* name;
    std::optional<unsigned> carried;  // legacy value the photo holds before
    Map entries;
    std::optional<UUID> group;
  };
  // The group follows the value the photo ends up with, not the one offered. In the second row the
  // photo holds 301, the offered 302 isn't taken because overwriting is off, and so the result is
  // group 900. In the third row the entries don't mention the legacy attribute, and the carried
  // 301 still decides.
  const Case cases[] = {
      {"applied legacy value", std::nullopt, {{key(300), uuid(301)}}, uuid(900)},
      {"kept legacy value", 301, {{key(300), uuid(302)}}, uuid(900)},
      {"no legacy entry, carried value", 301, {{key(100), uuid(101)}}, uuid(900)},
      {"value of no group", std::nullopt, {{key(300), uuid(302)}}, std::nullopt},
      {"no legacy value at all", std::nullopt, {{key(100), uuid(101)}}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto s = capturing();
    if (c.carried) give(s, "p1", 300, *c.carried);
    EXPECT_EQ(Engine::applyCaptureSnapshot(s, "p1", c.entries, {}, false).legacyGroupID, c.group) << c.name;
    // The group is only reported in the result. The photo's own groupID stays unset even when a
    // legacy value was applied.
    EXPECT_FALSE(s.photos[0].groupID.has_value()) << c.name;
  }
}

TEST(LiveShootingAttributeCapture, ActiveCaptureValuesMoveTheActiveGroup) {
  auto s = capturing();
  // A fixed old time makes it visible below whether a call moved updatedAt.
  s.updatedAt = at(0);
  s.activeCaptureAttributes = Map{{key(777), uuid(1)}};  // an attribute deleted meanwhile
  const auto before = s;
  EXPECT_FALSE(Engine::setActiveCaptureAttribute(s, uuid(999), uuid(101)));
  EXPECT_FALSE(Engine::setActiveCaptureAttribute(s, uuid(100), uuid(201)));
  // A refused call changes nothing, so even the stale entry for 777 stays. Only the accepted call
  // below drops it.
  EXPECT_EQ(s, before);

  EXPECT_TRUE(Engine::setActiveCaptureAttribute(s, uuid(100), uuid(101)));
  EXPECT_EQ(s.activeCaptureAttributes, (Map{{key(100), uuid(101)}}));  // the stale entry went too
  EXPECT_NE(s.updatedAt, at(0));
  // Team isn't the legacy attribute, so choosing its value leaves the active group and its
  // generation alone.
  EXPECT_EQ(s.activeGroupGeneration, 0);

  // Group 901 differs from the 900 that value 301 mirrors, so the next call has a real move to
  // make and the generation goes from 0 to 1.
  s.activeGroupID = uuid(901);
  EXPECT_TRUE(Engine::setActiveCaptureAttribute(s, uuid(300), uuid(301)));
  EXPECT_EQ(s.activeGroupID, uuid(900));
  EXPECT_EQ(s.activeGroupGeneration, 1);
  // Choosing the same value again is accepted, but the group doesn't move, so the generation stays
  // at 1. It counts changes of group, not calls.
  EXPECT_TRUE(Engine::setActiveCaptureAttribute(s, uuid(300), uuid(301)));
  EXPECT_EQ(s.activeGroupGeneration, 1);
  EXPECT_TRUE(Engine::setActiveCaptureAttribute(s, uuid(300), std::nullopt));
  EXPECT_FALSE(s.activeGroupID.has_value());
  EXPECT_EQ(s.activeGroupGeneration, 2);
  EXPECT_TRUE(Engine::setActiveCaptureAttribute(s, uuid(300), uuid(302)));  // no group, none active
  EXPECT_EQ(s.activeGroupGeneration, 2);
  // The next call moves the group from none to 900, which would raise the generation. At the
  // largest value it must stay put, since adding one would overflow a signed integer, which is
  // undefined in C++.
  s.activeGroupGeneration = INT64_MAX;
  EXPECT_TRUE(Engine::setActiveCaptureAttribute(s, uuid(300), uuid(301)));
  EXPECT_EQ(s.activeGroupGeneration, INT64_MAX);

  EXPECT_TRUE(Engine::setActiveCaptureAttribute(s, uuid(100), std::nullopt));
  EXPECT_TRUE(Engine::setActiveCaptureAttribute(s, uuid(300), std::nullopt));
  // Once the last choice is cleared the map is absent again, not empty.
  EXPECT_FALSE(s.activeCaptureAttributes.has_value());
}

TEST(LiveShootingAttributeCapture, SeedingAndSanitising) {
  auto s = capturing();
  // An empty map counts as not yet seeded, just like an absent one. Group 900 is then turned back
  // into the legacy value that mirrors it, 301.
  s.activeCaptureAttributes = Map{};
  s.activeGroupID = uuid(900);
  Engine::seedActiveCaptureAttributesFromActiveGroupIfNeeded(s);
  EXPECT_EQ(s.activeCaptureAttributes, (Map{{key(300), uuid(301)}}));
  // Any existing choice blocks seeding, even one for Team alone while group 900 is active, so a
  // choice already made isn't added to.
  s.activeCaptureAttributes = Map{{key(100), uuid(101)}};
  Engine::seedActiveCaptureAttributesFromActiveGroupIfNeeded(s);
  EXPECT_EQ(s.activeCaptureAttributes, (Map{{key(100), uuid(101)}}));
  s.activeCaptureAttributes.reset();
  s.activeGroupID.reset();
  Engine::seedActiveCaptureAttributesFromActiveGroupIfNeeded(s);
  // Without an active group there is nothing to seed from, and the absent map isn't replaced by an
  // empty one.
  EXPECT_FALSE(s.activeCaptureAttributes.has_value());

  const auto catalog = *capturing().attributes;
  // Keys must have the standard spelling here: the lower-case key for 200 is dropped although its
  // value is valid, whereas applyCaptureSnapshot accepts such a key. The entry for 300 is dropped
  // because 101 is a Team value.
  EXPECT_EQ(
      Engine::sanitizeCaptureAttributes(
          {{uuid(200).lowercaseString(), uuid(201)}, {key(100), uuid(101)}, {key(300), uuid(101)}}, catalog),
      (Map{{key(100), uuid(101)}}));
  // Three entries fall away: 100 has no value chosen, 999 isn't a value of 300, and 777 isn't in
  // the catalog.
  EXPECT_EQ(
      Engine::sanitizeSelection(
          {{uuid(100), std::nullopt}, {uuid(200), uuid(201)}, {uuid(300), uuid(999)}, {uuid(777), uuid(1)}},
          catalog),
      (LiveShootingAttributeSelection{{uuid(200), uuid(201)}}));
}

TEST(LiveShootingAttributeCaptureSnapshot, MakeAndStoredForm) {
  const auto catalog = *capturing().attributes;
  // Unlike sanitizeSelection, make checks that the attribute exists but not that it lists the
  // value. Attribute 200 is dropped for having no choice and 777 for being unknown. The group 900
  // is found through legacy value 301.
  const auto snapshot = LiveShootingAttributeCaptureSnapshot::make(
      {{uuid(100), uuid(101)}, {uuid(200), std::nullopt}, {uuid(300), uuid(301)}, {uuid(777), uuid(1)}},
      catalog, 8);
  EXPECT_EQ(snapshot.assignments, (Map{{key(100), uuid(101)}, {key(300), uuid(301)}}));
  EXPECT_EQ(snapshot.legacyGroupID, uuid(900));
  EXPECT_EQ(snapshot.catalogRevision, 8);
  // A chosen value the attribute does not list is carried, and then names no group.
  const auto stray =
      LiveShootingAttributeCaptureSnapshot::make({{uuid(300), uuid(5)}}, catalog, std::nullopt);
  EXPECT_EQ(stray.assignments, (Map{{key(300), uuid(5)}}));
  EXPECT_FALSE(stray.legacyGroupID.has_value());

  const auto text = encodeJson(snapshot);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(decodeJson<LiveShootingAttributeCaptureSnapshot>(*text), snapshot);
  // A null revision reads the same as an absent one, and the unknown key "x" is ignored, so the
  // result equals a default snapshot.
  EXPECT_EQ(
      decodeJson<LiveShootingAttributeCaptureSnapshot>(R"({"assignments":{},"catalogRevision":null,"x":1})"),
      LiveShootingAttributeCaptureSnapshot{});
  // The assignments key is required even though it may be empty, and one value that isn't a UUID
  // fails the whole decode instead of being dropped.
  EXPECT_FALSE(decodeJson<LiveShootingAttributeCaptureSnapshot>(R"({"catalogRevision":1})").has_value());
  EXPECT_FALSE(
      decodeJson<LiveShootingAttributeCaptureSnapshot>(R"({"assignments":{"a":"nope"}})").has_value());
}

}  // namespace
}  // namespace kelmora
