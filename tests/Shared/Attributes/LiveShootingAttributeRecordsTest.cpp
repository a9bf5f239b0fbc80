// Guards the attribute catalog records against losing or inventing data in `shooting.json`: absent
// optionals written as null, missing required keys accepted, attribute keys matched loosely.
#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"

#include "Shared/Json/JsonCoding.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

// This id has digits only and reads the same in either case, while kValue has letters only. The
// key tests below use that difference to tell a text comparison from a UUID comparison.
const UUID kAttr = *UUID::parse("11111111-2222-3333-4444-555555555555");
const UUID kValue = *UUID::parse("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
const UUID kOther = *UUID::parse("00000000-0000-0000-0000-0000000000FF");

// Absent optionals are left out at both levels, the attribute's own role and the value's
// legacyGroupID.
TEST(LiveShootingAttributeRecords, AttributeRoundTripLeavesAbsentOptionalsOut) {
  LiveShootingAttribute a{kAttr,
                          "Team",
                          2,
                          Date::fromSecondsSince1970(1700000000),
                          {{kValue, "Red", 0, Date::fromSecondsSince1970(1700000001), std::nullopt}},
                          std::nullopt};
  const auto text = encodeJson(a);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("role"), std::string::npos);
  EXPECT_EQ(text->find("legacyGroupID"), std::string::npos);
  // This searches the whole text, so no name used in the record may contain the word null.
  EXPECT_EQ(text->find("null"), std::string::npos);
  const auto back = decodeJson<LiveShootingAttribute>(*text);
  ASSERT_TRUE(back);
  // Comparing the whole record also covers the two dates, which must survive being written and
  // read.
  EXPECT_EQ(*back, a);
}

TEST(LiveShootingAttributeRecords, DecodingRules) {
  struct Case {
    const char* name;
    const char* json;
    bool decodes;
  };
  // A missing values key fails, while an empty list is fine. A role of null reads as absent, but a
  // role in the wrong case is an error and not ignored. A sortOrder of 1.5 is refused rather than
  // rounded, a negative one is allowed, and unknown keys are skipped.
  const Case cases[] = {
      {"role legacyGroup", R"({"attributeID":"11111111-2222-3333-4444-555555555555","displayName":"G",
        "sortOrder":0,"createdAt":"2024-01-01T00:00:00Z","values":[],"role":"legacyGroup"})",
       true},
      {"role in other case", R"({"attributeID":"11111111-2222-3333-4444-555555555555","displayName":"G",
        "sortOrder":0,"createdAt":"2024-01-01T00:00:00Z","values":[],"role":"LegacyGroup"})",
       false},
      {"no values key", R"({"attributeID":"11111111-2222-3333-4444-555555555555","displayName":"G",
        "sortOrder":0,"createdAt":"2024-01-01T00:00:00Z"})",
       false},
      {"fractional sortOrder", R"({"attributeID":"11111111-2222-3333-4444-555555555555","displayName":"G",
        "sortOrder":1.5,"createdAt":"2024-01-01T00:00:00Z","values":[]})",
       false},
      {"lower-case UUID and extra key",
       R"({"attributeID":"11111111-2222-3333-4444-55555555555a","displayName":"G",
        "sortOrder":-3,"createdAt":"2024-01-01T00:00:00Z","values":[],"extra":1,"role":null})",
       true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeJson<LiveShootingAttribute>(c.json).has_value(), c.decodes) << c.name;
  }
}

TEST(LiveShootingAttributeRecords, PhotoMapKeysAreExactUpperCaseText) {
  // Here the lower-case letters stand on the value side, which is parsed as a UUID, so they equal
  // kValue.
  auto lower = decodeJson<LiveShootingPhotoAttributeMap>(
      R"({"byAttribute":{"11111111-2222-3333-4444-555555555555":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"}})");
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->valueID(kAttr), kValue);

  // The same two ids with their roles swapped: the letters are now in the key, which stays text as
  // stored. Lookup uses the upper-case spelling and finds nothing.
  auto map = decodeJson<LiveShootingPhotoAttributeMap>(
      R"({"byAttribute":{"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee":"11111111-2222-3333-4444-555555555555"}})");
  ASSERT_TRUE(map);
  EXPECT_FALSE(map->valueID(kValue)) << "a lower-case key never matches";

  LiveShootingPhotoAttributeMap m;
  m.set(kAttr, kValue);
  // A second set for the same attribute replaces the value; a photo holds at most one value per
  // attribute.
  m.set(kAttr, kOther);
  EXPECT_EQ(m.byAttribute.size(), 1u);
  EXPECT_EQ(m.valueID(kAttr), kOther);
  // Setting no value erases the entry, so the map is truly empty and not left with a blank
  // assignment.
  m.set(kAttr, std::nullopt);
  EXPECT_TRUE(m.isEmpty());
  // An empty map still writes its byAttribute key, because reading refuses an object without it.
  EXPECT_EQ(*encodeJson(m), R"({"byAttribute":{}})");
  EXPECT_FALSE(decodeJson<LiveShootingPhotoAttributeMap>("{}"));
}

TEST(LiveShootingAttributeRecords, GroupsAndResidues) {
  const auto group = decodeJson<LiveShootingGroup>(
      R"({"groupID":"11111111-2222-3333-4444-555555555555","displayName":"A","createdAt":"2024-01-01T00:00:00Z",
          "sortOrder":1,"destinationID":null})");
  ASSERT_TRUE(group);
  EXPECT_FALSE(group->destinationID);
  // The key missing here is sortOrder, which is required; destinationID, null above, is optional.
  EXPECT_FALSE(decodeJson<LiveShootingGroup>(
      R"({"groupID":"11111111-2222-3333-4444-555555555555","displayName":"A","createdAt":"2024-01-01T00:00:00Z"})"));
  // An empty destination is not the same as none, so equality must keep them apart.
  auto withEmpty = *group;
  withEmpty.destinationID = "";
  EXPECT_NE(withEmpty, *group);

  // Assignment keys in a residue are free text: "word" is no UUID and is kept as it came, so an
  // assignment that could not be resolved is not lost.
  const auto residue = decodeJson<LiveShootingAttributeCaptureResidue>(
      R"({"photoID":"p","catalogRevision":null,"assignments":{"word":"11111111-2222-3333-4444-555555555555"},
          "reason":"unknownAttributeOrValue"})");
  ASSERT_TRUE(residue);
  EXPECT_FALSE(residue->catalogRevision);
  EXPECT_TRUE(residue->assignments.contains("word"));
  EXPECT_EQ(encodeJson(*residue)->find("catalogRevision"), std::string::npos);
  // This object has no reason, and decoding must fail instead of making one up.
  EXPECT_FALSE(decodeJson<LiveShootingAttributeCaptureResidue>(R"({"photoID":"p","assignments":{}})"));
}

// Groups with equal sortOrder keep their given order. 1a and 1b share sortOrder 1, and 1b has the
// lower id, so a tie settled by id would swap them. Two groups share kAttr and both remain, since
// ordering removes no duplicates.
TEST(LiveShootingAttributeRecords, CatalogOrderIsStableBySortOrder) {
  std::vector<LiveShootingGroup> groups{{kAttr, "3", {}, 3, {}},
                                        {kValue, "1a", {}, 1, {}},
                                        {kOther, "1b", {}, 1, {}},
                                        {kAttr, "neg", {}, -1, {}}};
  const auto ordered = inCatalogOrder(groups);
  std::vector<std::string> names;
  for (const auto& g : ordered) names.push_back(g.displayName);
  EXPECT_EQ(names, (std::vector<std::string>{"neg", "1a", "1b", "3"}));
}

}  // namespace
}  // namespace kelmora
