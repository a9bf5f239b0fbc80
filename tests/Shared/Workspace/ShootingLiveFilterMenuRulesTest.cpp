// Guards the filter menu's label and the badge count against counting the selection slice or an
// attribute without a chosen value, and a label that shows slices the menu does not offer.
#include "Shared/Workspace/ShootingLiveFilterMenuRules.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using F = ShootingReviewFilter;
using S = PhotoSelectionSlice;
using namespace ShootingLiveFilterMenuRules;

TEST(ShootingLiveFilterMenuRules, ClearedStateAndTitleParts) {
  EXPECT_TRUE(isCleared(false, F::all, S::final));
  EXPECT_FALSE(isCleared(true, F::all, S::final));
  EXPECT_FALSE(isCleared(false, F::picks, S::all));

  EXPECT_TRUE(titleParts(false, F::all, S::rejected).empty());
  EXPECT_TRUE(titleParts(true, F::all, S::final).empty());
  EXPECT_EQ(titleParts(false, F::picks, S::rejected), (std::vector<TitlePart>{{"shooting.review.picks"}}));
  EXPECT_EQ(titleParts(true, F::atLeast2, S::unreviewed),
            (std::vector<TitlePart>{{"shooting.selection.filter.unreviewed"}, {"\xE2\x89\xA5 2", false}}));
  EXPECT_EQ(sliceTitleKey(S::final), "shooting.selection.viewer.chosen");
}

TEST(ShootingLiveFilterMenuRules, ActiveBrowseFilterCount) {
  LiveShootingAttributeBrowseFilter browse;
  EXPECT_EQ(activeBrowseFilterCount(browse, F::all), 0);
  browse.constraints[UUID::random()] = {};  // an attribute without a chosen value does not count
  EXPECT_EQ(activeBrowseFilterCount(browse, F::all), 0);
  browse.set(UUID::random(), std::optional<UUID>{UUID::random()});
  browse.set(UUID::random(),
             LiveShootingAttributeBrowseFilter::Choices{LiveShootingAttributeFilterChoice::unassigned()});
  EXPECT_EQ(activeBrowseFilterCount(browse, F::all), 2);
  EXPECT_EQ(activeBrowseFilterCount(browse, F::red), 3);
}

}  // namespace
}  // namespace kelmora
