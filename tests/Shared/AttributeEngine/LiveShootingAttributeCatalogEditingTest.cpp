// Guards against catalog editor edits that let colliding names through, misplace the legacy-group
// attribute, renumber when nothing moved, or commit some drafts while refusing others.

#include "Shared/AttributeEngine/LiveShootingAttributeCatalogEditing.hpp"
#include "Shared/Filmstrip/FilmstripGroupingMode.hpp"
#include "tests/Shared/AttributeEngine/AttributeFixture.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using namespace attribute_fixture;
namespace Editing = LiveShootingAttributeCatalogEditing;
using Check = LiveShootingAttributeNameCheck;

// Legacy attribute stored first with a high order, then two editable ones.
Editing::Catalog catalog() {
  // Stored order and sort order disagree on purpose. Positions 0, 1 and 2 hold Gruppe, Pose and
  // Team, while the sort orders are 9, 1 and 0, and Pose stores Sitting (5) ahead of Standing (0).
  // An edit that trusted vector position would therefore give a visibly different result. The
  // at(1) and at(2) lookups below rely on these positions.
  return {
      attribute(300, "Gruppe", 9, {value(301, "A", 0, uuid(900))}, LiveShootingAttributeRole::legacyGroup),
      attribute(200, "Pose", 1, {value(202, "Sitting", 5), value(201, "Standing", 0)}),
      attribute(100, "Team", 0, {value(101, "Red", 0), value(102, "Blue", 1)})};
}

// Reduces a catalog to its IDs and sort orders in stored sequence, so one comparison covers both
// where an attribute sits and how it is numbered.
std::vector<std::pair<UUID, std::int64_t>> orders(const Editing::Catalog& c) {
  std::vector<std::pair<UUID, std::int64_t>> out;
  for (const auto& a : c) out.emplace_back(a.attributeID, a.sortOrder);
  return out;
}

TEST(LiveShootingAttributeCatalogEditing, NameChecks) {
  struct Case {
    const char* name;
    std::optional<UUID> excluding;
    Check expected;
  };
  // A duplicate reports the stored spelling, not the typed one: "  team " yields "Team". U+2029 is
  // a paragraph separator and counts as blank, so that entry trims to nothing. Excluding uuid(100)
  // lets Team change to "TEAM" without colliding with itself.
  const Case cases[] = {
      {"  team ", std::nullopt, {Check::Kind::duplicate, "Team"}},
      {"GRUPPE", std::nullopt, {Check::Kind::duplicate, "Gruppe"}},
      {" \u2029 ", std::nullopt, {Check::Kind::empty, ""}},
      {"TEAM", uuid(100), {Check::Kind::valid, "TEAM"}},
      {" Light\n", std::nullopt, {Check::Kind::valid, "Light"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Editing::checkAttributeName(c.name, catalog(), c.excluding), c.expected) << c.name;
  // The typed name is e followed by combining U+0301, the stored one a precomposed capital U+00C9.
  // They match only if comparison handles canonical equivalence as well as case; a bytewise or
  // ASCII-only fold would let the duplicate in.
  EXPECT_EQ(Editing::checkValueName("re\u0301d", attribute(1, "x", 0, {value(2, "R\u00C9D", 0)})),
            (Check{Check::Kind::duplicate, "R\u00C9D"}));
  EXPECT_EQ(Editing::renamingAttribute(uuid(100), "   ", catalog()), std::nullopt);
  EXPECT_EQ(Editing::renamingAttribute(uuid(100), "Pose", catalog()), std::nullopt);
  // Renaming leaves the stored sequence alone: Team is still at position 2, not moved to the place
  // its sort order suggests.
  EXPECT_EQ(Editing::renamingAttribute(uuid(100), "team", catalog())->at(2).displayName, "team");
  // Value names are compared with the other values of the same attribute, so Red cannot become
  // "blue" next to Blue, while the next check lets it become "RED" because its own name is left
  // out.
  EXPECT_EQ(Editing::renamingValue(uuid(101), uuid(100), "blue", catalog()), std::nullopt);
  EXPECT_EQ(Editing::renamingValue(uuid(101), uuid(100), " RED ", catalog())->at(2).values[0].displayName,
            "RED");
}

TEST(LiveShootingAttributeCatalogEditing, AttributeEditsPutLegacyLast) {
  const auto added = Editing::addingAttribute("Light", catalog(), uuid(400));
  ASSERT_TRUE(added.has_value());
  // Light takes the slot behind the editable attributes, and Gruppe goes from order 9 to 3. The
  // expected list is also in vector order, so the result has been rearranged as well as
  // renumbered.
  EXPECT_EQ(orders(added->first), (std::vector<std::pair<UUID, std::int64_t>>{
                                      {uuid(100), 0}, {uuid(200), 1}, {uuid(400), 2}, {uuid(300), 3}}));
  EXPECT_EQ(Editing::addingAttribute("pose", catalog(), uuid(400)), std::nullopt);

  // Gruppe cannot be removed, but the call still normalises the catalog: Team, Pose, Gruppe with
  // orders 0, 1, 2 in place of the stored 9, 1, 0.
  EXPECT_EQ(orders(Editing::removingAttribute(uuid(300), catalog())),
            (std::vector<std::pair<UUID, std::int64_t>>{{uuid(100), 0}, {uuid(200), 1}, {uuid(300), 2}}));
  EXPECT_EQ(orders(Editing::removingAttribute(uuid(100), catalog())),
            (std::vector<std::pair<UUID, std::int64_t>>{{uuid(200), 0}, {uuid(300), 1}}));

  // A move that changes no position returns its input exactly, with Gruppe still stored first at
  // order 9. Renumbering here would make an untouched catalog look edited.
  EXPECT_EQ(Editing::movingAttribute(uuid(200), +1, catalog()), catalog());  // already last editable
  EXPECT_EQ(Editing::movingAttribute(uuid(100), 0, catalog()), catalog());
  EXPECT_EQ(Editing::movingAttribute(uuid(300), -1, catalog()), catalog());
  // Offsets are clamped to the editable range. Pose is at editable index 1, so -100 lands on 0;
  // below, Team at index 0 with INT64_MAX lands on 1, still ahead of Gruppe.
  EXPECT_EQ(orders(Editing::movingAttribute(uuid(200), -100, catalog())),
            (std::vector<std::pair<UUID, std::int64_t>>{{uuid(200), 0}, {uuid(100), 1}, {uuid(300), 2}}));
  EXPECT_EQ(orders(Editing::movingAttribute(uuid(100), INT64_MAX, catalog())),
            (std::vector<std::pair<UUID, std::int64_t>>{{uuid(200), 0}, {uuid(100), 1}, {uuid(300), 2}}));
  EXPECT_EQ(Editing::editable(catalog()).front().attributeID, uuid(100));
}

TEST(LiveShootingAttributeCatalogEditing, ValueEdits) {
  auto withGap = catalog();
  const auto added = Editing::addingValue("Lying", uuid(200), withGap, uuid(203));
  ASSERT_TRUE(added.has_value());
  const auto& values = added->at(1).values;
  ASSERT_EQ(values.size(), 3u);
  // Pose was stored as 202, 201 and comes back as 201, 202, 203. Adding sorts the existing values
  // but keeps their numbers 0 and 5, gap included.
  EXPECT_EQ(values[0].valueID, uuid(201));  // catalog order, orders kept
  EXPECT_EQ(values[1].sortOrder, 5);
  EXPECT_EQ(values[2].valueID, uuid(203));
  EXPECT_EQ(values[2].sortOrder, 2);  // the count, not one above the largest
  EXPECT_EQ(Editing::addingValue("x", uuid(999), withGap, uuid(1)), std::nullopt);

  // Value 999 does not exist, yet Pose is sorted and its orders 0 and 5 become 0 and 1. An unknown
  // attribute, checked below, leaves the catalog as it was.
  const auto removed = Editing::removingValue(uuid(999), uuid(200), catalog());
  EXPECT_EQ(removed.at(1).values.at(0).valueID, uuid(201));
  EXPECT_EQ(removed.at(1).values.at(1).sortOrder, 1);  // renumbered even though nothing was removed
  EXPECT_EQ(Editing::removingValue(uuid(1), uuid(999), catalog()), catalog());

  EXPECT_EQ(Editing::movingValue(uuid(102), uuid(100), 1, catalog()), catalog());
  // Blue is at index 1, so -5 clamps to 0 and Red is renumbered to 1. The +1 above had nowhere to
  // go and changed nothing.
  const auto moved = Editing::movingValue(uuid(102), uuid(100), -5, catalog());
  EXPECT_EQ(moved.at(2).values.at(0).valueID, uuid(102));
  EXPECT_EQ(moved.at(2).values.at(1).sortOrder, 1);
}

TEST(LiveShootingAttributeCatalogEditing, CommittingDraftsIsAllOrNothing) {
  using Commit = Editing::DraftCommit;
  // A blank attribute draft means nothing was typed, so it commits instead of failing as an empty
  // name, and the catalog comes back without reordering.
  EXPECT_EQ(Editing::committingDrafts("  ", {}, catalog()),
            (Commit{Commit::Kind::committed, catalog(), {}, {}}));

  // "Light" and "Green" would both be accepted alone, but "sitting" collides with Sitting in Pose,
  // so neither is kept. The refusal names the attribute and the stored spelling and carries an
  // empty catalog, so the kind has to be read before the catalog is used.
  const auto refused =
      Editing::committingDrafts("Light", {{uuid(100), "Green"}, {uuid(200), "sitting"}}, catalog());
  EXPECT_EQ(refused.kind, Commit::Kind::duplicateValue);
  EXPECT_EQ(refused.attributeID, uuid(200));
  EXPECT_EQ(refused.existing, "Sitting");
  EXPECT_TRUE(refused.catalog.empty());

  const auto duplicate = Editing::committingDrafts("team", {{uuid(100), "Green"}}, catalog());
  EXPECT_EQ(duplicate, (Commit{Commit::Kind::duplicateAttribute, {}, {}, "Team"}));

  // The draft for Gruppe is skipped without refusing the others, and " Green " is stored trimmed.
  const auto done = Editing::committingDrafts("Light", {{uuid(100), " Green "}, {uuid(300), "B"}}, catalog());
  ASSERT_EQ(done.kind, Commit::Kind::committed);
  const auto editable = Editing::editable(done.catalog);
  ASSERT_EQ(editable.size(), 3u);
  EXPECT_EQ(editable[0].values.back().displayName, "Green");
  EXPECT_EQ(editable[2].displayName, "Light");
  EXPECT_EQ(done.catalog.back().values.size(), 1u);  // drafts for the legacy attribute are ignored
}

TEST(FilmstripGroupingMode, StoredText) {
  struct Case {
    std::optional<std::string_view> text;
    FilmstripGroupingMode mode;
  };
  // The ID needs letters in its text: with digits alone, the lower case entry below would not test
  // case handling.
  const auto id = uuid(0xABCDEF);
  // Kept in a named local because the table holds string_views, which do not keep the characters
  // alive.
  const auto lower = id.lowercaseString();
  // The keywords match exactly, so "None" and " none" are not "none". Text that is neither a
  // keyword nor an ID falls back to automatic, as an absent setting does. UUID text is more
  // lenient and is accepted in lower case.
  const Case cases[] = {
      {std::nullopt, FilmstripGroupingMode::automatic()},
      {"auto", FilmstripGroupingMode::automatic()},
      {"none", FilmstripGroupingMode::none()},
      {"None", FilmstripGroupingMode::automatic()},
      {"AUTO", FilmstripGroupingMode::automatic()},
      {" none", FilmstripGroupingMode::automatic()},
      {"", FilmstripGroupingMode::automatic()},
      {lower, FilmstripGroupingMode::attribute(id)},
  };
  for (const auto& c : cases) EXPECT_EQ(FilmstripGroupingMode::fromStorageValue(c.text), c.mode);
  EXPECT_EQ(FilmstripGroupingMode::attribute(id).storageValue(), id.string());
  EXPECT_EQ(FilmstripGroupingMode::automatic().storageValue(), "auto");
  EXPECT_EQ(FilmstripGroupingMode::none().storageValue(), "none");
  EXPECT_NE(FilmstripGroupingMode::attribute(id), FilmstripGroupingMode::attribute(uuid(1)));
}

}  // namespace
}  // namespace kelmora
