// Guards against browse filters that let the wrong photos through (unassigned vs. a stale value),
// identity keys that depend on insertion order, and filter choices that read back as something else.

#include "Shared/Attributes/LiveGroupBrowse.hpp"
#include "Shared/Attributes/LiveShootingAttributeAssignmentCompare.hpp"
#include "Shared/Attributes/LiveShootingAttributeBrowseFilter.hpp"
#include "Shared/Json/JsonDocument.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using Choice = LiveShootingAttributeFilterChoice;
using Filter = LiveShootingAttributeBrowseFilter;
using Choices = Filter::Choices;

// The parse result is dereferenced without a check, so pass only well-formed UUID text.
UUID id(const char* text) {
  return *UUID::parse(text);
}

// The first characters differ and rise as 1, 2, A, B, so the text order of the four ids is kV, kW,
// kA, kB. The ordering and identity key checks below rely on that order, so keep it when changing
// an id.
const UUID kA = id("AAAAAAAA-0000-4000-8000-000000000001");
const UUID kB = id("BBBBBBBB-0000-4000-8000-000000000002");
const UUID kV = id("11111111-0000-4000-8000-00000000000A");
const UUID kW = id("22222222-0000-4000-8000-00000000000B");

// Entries go in one by one through set, so an attribute listed twice would keep its last value.
LiveShootingPhotoAttributeMap mapWith(std::initializer_list<std::pair<UUID, UUID>> entries) {
  LiveShootingPhotoAttributeMap map;
  for (const auto& [attribute, value] : entries) map.set(attribute, value);
  return map;
}

// Attribute A offers V and W, while B offers no values at all, so the only choice that can survive
// for B is unassigned. The sanitize and matchingPhoto tests depend on this difference.
std::vector<LiveShootingAttribute> catalog() {
  LiveShootingAttribute a{kA, "A", 0, {}, {{kV, "V", 0, {}, {}}, {kW, "W", 1, {}, {}}}, {}};
  LiveShootingAttribute b{kB, "B", 1, {}, {}, {}};
  return {a, b};
}

// This order also decides which choice survives when several are reduced to one, and how choices
// are listed in the identity key, so a change here shows up in the edit, sanitize and key tests
// too.
TEST(LiveShootingAttributeFilterChoice, OrderPutsUnassignedFirstThenUpperCaseUuidText) {
  EXPECT_LT(Choice::unassigned(), Choice::value(kV));
  EXPECT_LT(Choice::value(kV), Choice::value(kW));
  EXPECT_LT(Choice::value(kW), Choice::value(kA));  // "2…" before "A…"
  // An ordered container needs a strict order: a choice that counted as less than itself could be
  // stored twice or not found.
  EXPECT_FALSE(Choice::value(kV) < Choice::value(kV));
}

TEST(LiveShootingAttributeFilterChoice, StoredFormRoundTripsAndRejectsUnknownObjects) {
  struct Case {
    const char* json;
    std::optional<Choice> expected;  // none: must fail
  };
  // The unassigned key counts by its presence, not its value: false and null still decode as
  // unassigned, and it wins over a value key beside it. The lower-case UUID must equal kV because
  // ids are compared as parsed values, not as text.
  const Case cases[] = {
      {R"({"unassigned":true})", Choice::unassigned()},
      {R"({"unassigned":false})", Choice::unassigned()},
      {R"({"unassigned":null,"value":"11111111-0000-4000-8000-00000000000A"})", Choice::unassigned()},
      {R"({"value":"11111111-0000-4000-8000-00000000000a"})", Choice::value(kV)},
      {R"({})", std::nullopt},
      {R"({"value":null})", std::nullopt},
      {R"({"value":"not-a-uuid"})", std::nullopt},
      {R"([true])", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto decoded = decodeJson<Choice>(c.json);
    if (!c.expected) {
      EXPECT_FALSE(decoded.has_value());
      continue;
    }
    // The assertion leaves the test before the dereference below can touch a failed result.
    ASSERT_TRUE(decoded.has_value()) << decoded.error().description();
    EXPECT_EQ(*decoded, *c.expected);
  }
  // The table only proves that an empty object fails; this pins the wording, so that the failure
  // is told apart from a malformed UUID or a wrong JSON type.
  const auto empty = decodeJson<Choice>("{}");
  ASSERT_FALSE(empty.has_value());
  EXPECT_NE(empty.error().message.find("Unknown filter choice"), std::string::npos);
  // Writing uses one form whatever was read: {"unassigned":false} decodes as unassigned and would
  // be written back with true, and a lower-case id comes back in upper case.
  EXPECT_EQ(*encodeJson(Choice::value(kV)), R"({"value":"11111111-0000-4000-8000-00000000000A"})");
  EXPECT_EQ(*encodeJson(Choice::unassigned()), R"({"unassigned":true})");
}

// The path counts from zero, so the empty object in second place is reported as [1].
TEST(LiveShootingAttributeFilterChoice, FailureInsideADocumentNamesItsPosition) {
  const auto decoded = decodeJson<std::vector<Choice>>(R"([{"unassigned":true},{}])");
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().path, "[1]");
}

TEST(LiveShootingAttributeBrowseFilter, MatchesPhotosByValueAndUnassigned) {
  const auto withV = mapWith({{kA, kV}});
  // This value id is not one the catalog offers. matches gets no catalog, so it can't tell a stale
  // value from a current one and must treat both as held.
  const auto withStale = mapWith({{kA, id("99999999-0000-4000-8000-000000000000")}});
  struct Case {
    const char* name;
    Filter filter;
    std::optional<LiveShootingPhotoAttributeMap> map;
    bool passes;
  };
  Filter aIsV;
  aIsV.set(kA, kV);
  Filter aUnassigned;
  aUnassigned.set(kA, Choices{Choice::unassigned()});
  // Both attributes are constrained, and a photo has to satisfy each of them.
  Filter bothUnassigned(std::map<UUID, Choices>{{kA, {Choice::unassigned()}}, {kB, {Choice::unassigned()}}});
  Filter emptySet;
  // Written straight into constraints because set would remove an attribute with no choices, and
  // the empty set is the state under test.
  emptySet.constraints[kA] = {};
  Filter alternatives;
  // Also written directly: set reduces the choices to one, so two alternatives can only be reached
  // this way.
  alternatives.constraints[kA] = {Choice::value(kW), Choice::unassigned()};
  // Choices within one attribute are alternatives, while separate attributes must all fit. With
  // both required unassigned and a photo holding A=V, B fits but A does not, so the photo fails.
  // With W or unassigned allowed for A, a photo without a map passes through the second
  // alternative, and one holding V fits neither.
  const Case cases[] = {
      {"none passes a photo without map", Filter::none(), std::nullopt, true},
      {"empty set constrains nothing", emptySet, withV, true},
      {"value fits", aIsV, withV, true},
      {"value needs a map", aIsV, std::nullopt, false},
      {"unassigned fits no map", bothUnassigned, std::nullopt, true},
      {"unassigned fails a held value", aUnassigned, withV, false},
      {"a stale value is still a value", aUnassigned, withStale, false},
      {"other attribute unconstrained", bothUnassigned, mapWith({{kA, kV}}), false},
      {"direct alternatives are any-of", alternatives, std::nullopt, true},
      {"direct alternatives reject other value", alternatives, withV, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.filter.matches(c.map), c.passes) << c.name;
  }
  // This overload looks the map up by photo id. The missing p2 behaves like a photo without a map,
  // so it fails a filter that asks for a value.
  std::map<std::string, LiveShootingPhotoAttributeMap> photoAttributes{{"p1", withV}};
  EXPECT_TRUE(aIsV.matches("p1", photoAttributes));
  EXPECT_FALSE(aIsV.matches("p2", photoAttributes));
  // With no collection at all, even p1 counts as unassigned, although the collection above gives
  // it a value.
  EXPECT_TRUE(aUnassigned.matches("p1", std::nullopt));
  // An empty set must be indistinguishable from no filter in activity, key and count; otherwise a
  // view could show a filter as active that hides nothing.
  EXPECT_FALSE(emptySet.isActive());
  EXPECT_EQ(emptySet.identityKey(), "all");
  EXPECT_EQ(emptySet.selectedCount(kA), 0u);
  EXPECT_TRUE(emptySet.choices(kA).empty());
}

// Toggling a different choice replaces the current one, and toggling the same choice again clears
// the attribute.
TEST(LiveShootingAttributeBrowseFilter, EditsKeepOneChoicePerAttribute) {
  Filter f;
  f.toggle(kA, Choice::value(kV));
  EXPECT_EQ(f.choices(kA), Choices{Choice::value(kV)});
  f.toggle(kA, Choice::value(kW));
  EXPECT_EQ(f.choices(kA), Choices{Choice::value(kW)});
  f.toggle(kA, Choice::unassigned());
  EXPECT_EQ(f.choices(kA), Choices{Choice::unassigned()});
  f.toggle(kA, Choice::unassigned());
  // The entry itself has to go, not just its contents, since filters are compared through their
  // constraints and a leftover empty set would make two equal filters differ.
  EXPECT_FALSE(f.constraints.contains(kA));

  // Of several choices, set keeps the first in choice order, not the first written: {W, V} leaves
  // V, and {V, unassigned} leaves unassigned.
  f.set(kA, Choices{Choice::value(kW), Choice::value(kV)});
  EXPECT_EQ(f.choices(kA), Choices{Choice::value(kV)});
  f.set(kA, Choices{Choice::value(kV), Choice::unassigned()});
  EXPECT_EQ(f.choices(kA), Choices{Choice::unassigned()});
  f.set(kA, Choices{});
  EXPECT_FALSE(f.constraints.contains(kA));
  f.set(kB, kV);
  // An absent value removes the constraint; it does not mean unassigned, which has to be asked for
  // as a choice.
  f.set(kB, std::nullopt);
  EXPECT_FALSE(f.isActive());

  // The constructor applies the same reduction as set: {W, V} becomes {V}, and B with its empty
  // set is dropped.
  const Filter made(std::map<UUID, Choices>{{kA, {Choice::value(kW), Choice::value(kV)}}, {kB, {}}});
  EXPECT_EQ(made.constraints, (std::map<UUID, Choices>{{kA, {Choice::value(kV)}}}));
}

TEST(LiveShootingAttributeBrowseFilter, SanitizeDropsWhatTheCatalogLost) {
  const UUID gone = id("33333333-0000-4000-8000-000000000000");
  Filter f;
  // Three fates in one filter: A loses its unknown value and, with nothing left, its entry too; B
  // keeps unassigned, which needs no value in the catalog; the unknown attribute goes even though
  // its choice is unassigned.
  f.constraints[kA] = {Choice::value(gone)};
  f.constraints[kB] = {Choice::unassigned()};
  f.constraints[gone] = {Choice::unassigned()};
  f.sanitize(catalog());
  EXPECT_EQ(f.constraints, (std::map<UUID, Choices>{{kB, {Choice::unassigned()}}}));

  Filter mixed;
  // Both choices are valid for the catalog, so nothing is lost here. Sanitizing still reduces them
  // to one, and unassigned comes first.
  mixed.constraints[kA] = {Choice::value(kW), Choice::unassigned()};
  mixed.sanitize(catalog());
  EXPECT_EQ(mixed.choices(kA), Choices{Choice::unassigned()});
}

// matchingPhoto builds one constraint per catalog attribute: the value the photo holds, or
// unassigned where it holds none. An empty catalog therefore gives no filter, whatever the photo
// holds.
TEST(LiveShootingAttributeBrowseFilter, MatchingPhotoAndIdentityKey) {
  EXPECT_EQ(Filter::matchingPhoto({}, mapWith({{kA, kV}})), Filter::none());
  const auto f = Filter::matchingPhoto(catalog(), mapWith({{kA, kV}}));
  // Attributes are joined by a bar in id order, and the empty-set sign stands for unassigned: A=V,
  // then B without a value.
  EXPECT_EQ(f.identityKey(), kA.string() + "=" + kV.string() + "|" + kB.string() + "=\u2205");
  EXPECT_TRUE(f.matches(mapWith({{kA, kV}})));
  // B was unassigned in the model photo, so a photo with any value for B fails, even though W is
  // not one of B's values.
  EXPECT_FALSE(f.matches(mapWith({{kA, kV}, {kB, kW}})));

  // The two filters are filled in opposite order and must still give one key, or equal filters
  // would be taken for different ones.
  Filter first, second;
  first.set(kB, Choices{Choice::unassigned()});
  first.set(kA, kV);
  second.set(kA, kV);
  second.set(kB, Choices{Choice::unassigned()});
  EXPECT_EQ(first.identityKey(), second.identityKey());
  EXPECT_EQ(Filter::none().identityKey(), "all");

  Filter alternatives;
  alternatives.constraints[kA] = {Choice::value(kW), Choice::unassigned()};
  // Alternatives are separated by commas in choice order, so unassigned comes before W although W
  // was written first.
  EXPECT_EQ(alternatives.identityKey(), kA.string() + "=\u2205," + kW.string());
}

TEST(LiveGroupBrowse, IncludesByLegacyGroup) {
  struct Case {
    std::optional<UUID> group;
    bool participates;
    LiveGroupBrowseFilter filter;
    bool passes;
  };
  // A photo that does not participate counts as having no group: the first row holds kA, yet
  // passes the unassigned filter. The last row holds the same group and participates, so it fails.
  const Case cases[] = {
      {kA, false, LiveGroupBrowseFilter::unassigned(), true},
      {std::nullopt, true, LiveGroupBrowseFilter::group(kA), false},
      {kA, true, LiveGroupBrowseFilter::group(kA), true},
      {kB, true, LiveGroupBrowseFilter::group(kA), false},
      {kB, true, LiveGroupBrowseFilter::all(), true},
      {std::nullopt, true, LiveGroupBrowseFilter::unassigned(), true},
      {kA, true, LiveGroupBrowseFilter::unassigned(), false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(LiveGroupBrowse::includes(c.group, c.participates, c.filter), c.passes) << "case " << i;
  }
  // Two group filters are equal only if their ids are; comparing just the kind of filter would
  // miss a switch from one group to another.
  EXPECT_NE(LiveGroupBrowseFilter::group(kA), LiveGroupBrowseFilter::group(kB));
}

TEST(LiveShootingAttributeAssignmentCompare, EqualIsExactAndFingerprintIsSorted) {
  using Map = std::map<std::string, UUID>;
  EXPECT_TRUE(LiveShootingAttributeAssignmentCompare::equal({}, {}));
  // Keys are compared as plain text, so the same attribute id in upper and lower case counts as
  // two different assignments.
  EXPECT_FALSE(
      LiveShootingAttributeAssignmentCompare::equal(Map{{kA.string(), kV}}, Map{{kA.lowercaseString(), kV}}));
  EXPECT_EQ(LiveShootingAttributeAssignmentCompare::fingerprint(kA, 3, {}), kA.string() + "|3|");
  // The pairs are handed over as b, a and must come out as a, b, so that the text depends only on
  // the contents.
  EXPECT_EQ(LiveShootingAttributeAssignmentCompare::fingerprint(kA, 9, Map{{"b", kW}, {"a", kV}}),
            kA.string() + "|9|a=" + kV.string() + ",b=" + kW.string());
}

}  // namespace
}  // namespace kelmora
