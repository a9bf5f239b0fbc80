// Guards the selection switch and the slice rule against a segment that reads active beside the
// rejected photos, presses that leave the other filter in force, and slices that show the wrong photos.
#include "Shared/Workspace/ShootingSelectionSwitchRules.hpp"

#include <gtest/gtest.h>

#include "Shared/Workspace/ShootingFavoriteBrowse.hpp"

namespace kelmora {
namespace {

using F = ShootingReviewFilter;
using S = PhotoSelectionSlice;
using ShootingSelectionSwitchRules::Segment;
using ShootingSelectionSwitchRules::Step;
using Kind = Step::Kind;

// The review filter outranks the slice here. Picks still count as browsing everything, but once
// the review filter is rejected neither all nor chosen reads active, whatever the slice says.
TEST(ShootingSelectionSwitchRules, ActiveSegments) {
  using ShootingSelectionSwitchRules::isActive;
  EXPECT_TRUE(isActive(Segment::all, F::all, S::all));
  EXPECT_TRUE(isActive(Segment::all, F::picks, S::all));
  EXPECT_FALSE(isActive(Segment::all, F::rejected, S::all));
  EXPECT_TRUE(isActive(Segment::chosen, F::all, S::final));
  EXPECT_FALSE(isActive(Segment::chosen, F::rejected, S::final));
  EXPECT_TRUE(isActive(Segment::rejected, F::rejected, S::final));
  EXPECT_FALSE(isActive(Segment::rejected, F::picks, S::all));
}

TEST(ShootingSelectionSwitchRules, PressSteps) {
  using ShootingSelectionSwitchRules::press;
  const Step clear{Kind::clearFilters};
  const Step reviewAll{Kind::updateReviewFilter, F::all};
  const Step reviewRejected{Kind::updateReviewFilter, F::rejected};
  // The slice is the third member of a Step, so F::all has to fill the second place before S::all
  // or S::final can be given.
  const Step sliceAll{Kind::updateSelectionFilter, F::all, S::all};
  const Step sliceFinal{Kind::updateSelectionFilter, F::all, S::final};
  struct Case {
    Segment segment;
    F review;
    S slice;
    std::vector<Step> steps;
  };
  // Steps are compared as an ordered list. Chosen pressed under picks resets the review filter
  // before it narrows the slice, and rejected pressed under the final slice widens the slice
  // before it sets the review filter, so the old filter is gone when the new one lands.
  const Case cases[] = {
      {Segment::all, F::all, S::all, {sliceAll}},
      {Segment::all, F::picks, S::all, {clear}},
      {Segment::all, F::all, S::final, {clear}},
      {Segment::chosen, F::picks, S::all, {reviewAll, sliceFinal}},
      {Segment::chosen, F::all, S::final, {sliceFinal}},
      {Segment::rejected, F::all, S::final, {sliceAll, reviewRejected}},
      {Segment::rejected, F::rejected, S::all, {reviewRejected}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(press(c.segment, c.review, c.slice), c.steps) << static_cast<int>(c.segment);
  }
}

TEST(ShootingFavoriteBrowse, SlicesShowPicksAndFavouritesOnly) {
  using ShootingFavoriteBrowse::includes;
  // Either ground is enough for the final slice: "x" passes as a pick with no favourites at all,
  // and "fav" passes without being a pick.
  const std::set<std::string> favorites{"fav"};
  EXPECT_TRUE(includes(S::all, false, {}, "x"));
  EXPECT_TRUE(includes(S::final, true, {}, "x"));
  EXPECT_TRUE(includes(S::final, false, favorites, "fav"));
  EXPECT_FALSE(includes(S::final, false, favorites, "x"));
  // The photo is both a pick and a favourite here, so a false can only come from the slice itself.
  for (S slice : {S::preselection, S::rejected, S::unreviewed}) {
    EXPECT_FALSE(includes(slice, true, favorites, "fav"));
  }
}

}  // namespace
}  // namespace kelmora
