// Guards the review filters against letting a photo through the wrong filter (a rating off by one, a
// photo without a colour passing a colour), titles that translate the rating signs, stored names that
// parse loosely, and a toggle that cannot switch a filter off or that clears on choosing `all`.
#include "Shared/Filmstrip/ShootingReviewFilterRules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelmora {
namespace {

using F = ShootingReviewFilter;
using C = ShootingColorTag;

TEST(ShootingReviewFilterRules, IncludesByMarkRatingAndColour) {
  struct Photo {
    bool pick;
    bool reject;
    std::int64_t rating;
    std::optional<C> color;
    std::string passes;  // one letter per filter in kShootingReviewFilters order, '1' passes
  };
  //                                      a p r u 1 2 3 4 5 R Y G B P
  const Photo photos[] = {
      {false, false, 0, std::nullopt, "10010000000000"}, {true, false, 5, C::red, "11001111110000"},
      {false, true, 4, C::blue, "10101111000010"},       {false, false, 1, C::purple, "10001000000001"},
      {false, false, 3, C::green, "10001110000100"},     {false, false, 2, C::yellow, "10001100001000"},
  };
  for (const Photo& photo : photos) {
    for (std::size_t i = 0; i < kShootingReviewFilters.size(); ++i) {
      EXPECT_EQ(shootingReviewFilterIncludes(kShootingReviewFilters[i], photo.pick, photo.reject,
                                             photo.rating, photo.color),
                photo.passes[i] == '1')
          << rawValue(kShootingReviewFilters[i]) << " rating " << photo.rating;
    }
  }
}

TEST(ShootingReviewFilterRules, NamesAndTitles) {
  for (F filter : kShootingReviewFilters) EXPECT_EQ(shootingReviewFilterFromRaw(rawValue(filter)), filter);
  EXPECT_EQ(shootingReviewFilterFromRaw("picks"), F::picks);
  EXPECT_EQ(shootingReviewFilterFromRaw("Picks"), std::nullopt);
  EXPECT_EQ(rawValue(F::atLeast3), "atLeast3");

  const auto atLeast3 = shootingReviewFilterTitle(F::atLeast3);
  EXPECT_EQ(atLeast3.text, "\xE2\x89\xA5 3");
  EXPECT_FALSE(atLeast3.isCatalogKey);
  EXPECT_EQ(shootingReviewFilterTitle(F::exactly5).text, "5");
  EXPECT_FALSE(shootingReviewFilterTitle(F::exactly5).isCatalogKey);
  EXPECT_EQ(shootingReviewFilterTitle(F::all).text, "shooting.review.filter.all");
  EXPECT_TRUE(shootingReviewFilterTitle(F::all).isCatalogKey);
  EXPECT_EQ(shootingReviewFilterTitle(F::purple).text, "shooting.review.color.purple");
}

TEST(ShootingReviewFilterRules, ToggleSwitchesTheFilterInForceOff) {
  using ShootingReviewFilterToggle::toggled;
  EXPECT_EQ(toggled(F::picks, F::picks, F::all), F::all);
  EXPECT_EQ(toggled(F::picks, F::rejected, F::all), F::rejected);
  EXPECT_EQ(toggled(F::all, F::picks, F::all), F::picks);
  EXPECT_EQ(toggled(F::all, F::all, F::all), F::all);
  EXPECT_EQ(toggled(F::rejected, F::all, F::all), F::all);
  EXPECT_EQ(toggled(3, 3, 0), 0);
}

}  // namespace
}  // namespace kelmora
