// Guards against groupings that hide photos (a value missing from the catalog, photos without value),
// show a single pointless group, or group by an attribute the user already filtered on.

#include "Shared/Filmstrip/FilmstripAttributeGrouping.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using IDs = std::vector<std::string>;

// The catalog is deliberately listed out of order: Side, with order 2, stands before Colour, with
// order 1, and Blue before Red. Code that relied on list position instead of the order numbers
// would fail. Photo p3 has no colour, and p4 has a colour ID that the catalog does not contain.
struct Fixture {
  UUID colour = UUID::random(), red = UUID::random(), blue = UUID::random();
  UUID side = UUID::random(), left = UUID::random(), right = UUID::random();
  std::vector<LiveShootingAttribute> catalog;
  std::map<std::string, std::map<std::string, UUID>> maps;
  Fixture() {
    catalog.push_back(
        {side, "Side", 2, Date(), {{left, "Left", 0, Date(), {}}, {right, "Right", 1, Date(), {}}}, {}});
    catalog.push_back(
        {colour, "Colour", 1, Date(), {{blue, "Blue", 5, Date(), {}}, {red, "Red", 1, Date(), {}}}, {}});
    maps["p1"] = {{colour.string(), blue}, {side.string(), left}};
    maps["p2"] = {{colour.string(), red}, {side.string(), right}};
    maps["p3"] = {{side.string(), left}};
    maps["p4"] = {{colour.string(), UUID::random()}, {side.string(), left}};
  }
  // The list holds pointers into maps, so the fixture must outlive it and no entry may be erased
  // while it is in use. Photos come out in ID order because maps is sorted by key.
  std::vector<FilmstripAttributeGrouping::Photo> photos() const {
    std::vector<FilmstripAttributeGrouping::Photo> list;
    for (const auto& [id, map] : maps) list.emplace_back(id, &map);
    return list;
  }
};

TEST(FilmstripAttributeGrouping, AutomaticTakesFirstUnfilteredAttributeByCatalogOrder) {
  Fixture f;
  auto result =
      FilmstripAttributeGrouping::group(f.photos(), f.catalog, {}, FilmstripGroupingMode::automatic());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->attributeID, f.colour);
  ASSERT_EQ(result->groups.size(), 3u);
  EXPECT_EQ(result->groups[0].title, "Red");
  EXPECT_EQ(result->groups[1].title, "Blue");
  // The group without a value ID comes last and collects p3 and p4, which is why the photo order
  // starts with p2 for Red and p1 for Blue.
  EXPECT_FALSE(result->groups[2].valueID);
  // A value the catalog does not list stays visible, with the photos without value.
  EXPECT_EQ(result->orderedPhotoIDs(), (IDs{"p2", "p1", "p3", "p4"}));

  // Once the filter fixes Colour to Red, grouping by colour would split nothing, so the automatic
  // mode moves on to Side, the next attribute by order.
  LiveShootingAttributeBrowseFilter filter;
  filter.set(f.colour, std::optional<UUID>(f.red));
  result =
      FilmstripAttributeGrouping::group(f.photos(), f.catalog, filter, FilmstripGroupingMode::automatic());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->attributeID, f.side);
}

TEST(FilmstripAttributeGrouping, SingleGroupOrNoneModeShowsNothing) {
  Fixture f;
  // Without p2, the only photo on the right, p1, p3 and p4 all share Left. One group is left, so
  // even an explicitly chosen attribute gives no result.
  f.maps.erase("p2");
  EXPECT_FALSE(
      FilmstripAttributeGrouping::group(f.photos(), f.catalog, {}, FilmstripGroupingMode::attribute(f.side)));
  EXPECT_FALSE(FilmstripAttributeGrouping::group(f.photos(), f.catalog, {}, FilmstripGroupingMode::none()));
  // An attribute ID that is not in the catalog gives no grouping; it does not fall back to the
  // automatic choice.
  EXPECT_FALSE(FilmstripAttributeGrouping::group(f.photos(), f.catalog, {},
                                                 FilmstripGroupingMode::attribute(UUID::random())));
}

// An absent value and unreadable text both mean automatic, so a damaged setting still gives a
// working mode. An attribute is stored as its plain UUID string, which is how it is told apart
// from "none" and "auto".
TEST(FilmstripGroupingMode, StorageValuesRoundTrip) {
  const UUID id = UUID::random();
  EXPECT_EQ(FilmstripGroupingMode::fromStorageValue(std::nullopt), FilmstripGroupingMode::automatic());
  EXPECT_EQ(FilmstripGroupingMode::fromStorageValue("none"), FilmstripGroupingMode::none());
  EXPECT_EQ(FilmstripGroupingMode::fromStorageValue("garbage"), FilmstripGroupingMode::automatic());
  EXPECT_EQ(FilmstripGroupingMode::fromStorageValue(id.string()), FilmstripGroupingMode::attribute(id));
  EXPECT_EQ(FilmstripGroupingMode::attribute(id).storageValue(), id.string());
  EXPECT_EQ(FilmstripGroupingMode::automatic().storageValue(), "auto");
}

}  // namespace
}  // namespace kelmora
