// Guards against compare panes that reload what they already show, skip loads they need, or apply a
// result of an older ticket or another photo.
#include "Shared/Viewer/ShootingCompareDisplay.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kelmora {
namespace {

namespace D = ShootingCompareDisplay;
using T = D::Tier;
using Opt = std::optional<std::string>;

// Builds a pane state whose third value is fixed at 3, so the cases differ only in photo,
// revision, tier and the two flags.
D::PaneBinding binding(Opt photo, std::string revision, T tier, bool hasImage, bool loading) {
  return D::PaneBinding{std::move(photo), std::move(revision), 3, tier, hasImage, loading};
}

TEST(ShootingCompareDisplayTest, LoadAndSkipTable) {
  struct Case {
    // An empty id and no id are kept apart: with a cleared pane neither requests a load, but only
    // the missing id counts as a redundant assign.
    Opt assigned;
    D::PaneBinding b;
    // Request and skip are not opposites. A loaded preview of the right photo and revision gives
    // neither, while a placeholder gives a request when idle and a skip when a load is already
    // running.
    bool request, skip, afterLosingOwnership;
  };
  const Case cases[] = {
      {"", D::clearedBinding(), false, false, false},
      {std::nullopt, D::clearedBinding(), false, true, false},
      {"A", D::clearedBinding(), true, false, false},
      {"A", binding("B", "r", T::developed, true, false), true, false, false},
      {"A", binding("A", "old", T::developed, true, false), true, false, false},
      {"A", binding("A", "r", T::developed, true, false), false, true, false},
      {"A", binding("A", "r", T::preview, true, false), false, false, true},
      {"A", binding("A", "r", T::placeholder, true, false), true, false, true},
      {"A", binding("A", "r", T::placeholder, true, true), false, true, true},
      {"A", binding("A", "r", T::developed, false, false), true, false, true},
      {"", binding("B", "r", T::developed, true, false), false, false, false},
  };
  // The wanted revision is "r" for every row, so the pane holding "A" at "old" must load again
  // although its photo matches and its image is developed.
  for (const auto& c : cases) {
    EXPECT_EQ(D::shouldRequestLoad(c.assigned, c.b, "r"), c.request) << c.assigned.value_or("-");
    EXPECT_EQ(D::needsSharedPipelineDevelop(c.assigned, c.b, "r"), c.request);
    EXPECT_EQ(D::shouldSkipRedundantAssign(c.assigned, c.b, "r"), c.skip) << c.assigned.value_or("-");
    // With ownership lost, the compare path is needed where photo and revision already match but
    // no developed image is shown. With ownership kept, the answer is no for each row.
    EXPECT_EQ(D::needsComparePathAfterLosingSelectionOwnership(false, c.assigned, c.b, "r"),
              c.afterLosingOwnership)
        << c.assigned.value_or("-");
    EXPECT_FALSE(D::needsComparePathAfterLosingSelectionOwnership(true, c.assigned, c.b, "r"));
  }
}

TEST(ShootingCompareDisplayTest, ResultsTicketsAndSteps) {
  // A result is taken when both its ticket and its photo match the current ones; a pane without a
  // photo takes none.
  EXPECT_TRUE(D::acceptsLoadResult(4, 4, "A", "A"));
  EXPECT_FALSE(D::acceptsLoadResult(3, 4, "A", "A"));
  EXPECT_FALSE(D::acceptsLoadResult(4, 4, "A", "B"));
  EXPECT_FALSE(D::acceptsLoadResult(4, 4, "A", std::nullopt));
  EXPECT_EQ(D::nextTicket(1), 2);
  // The ticket wraps from the largest value to the smallest. A plain signed increment would be
  // undefined behaviour there, so the order of tickets means nothing across the wrap.
  EXPECT_EQ(D::nextTicket(std::numeric_limits<std::int64_t>::max()),
            std::numeric_limits<std::int64_t>::min());
  EXPECT_TRUE(D::focusedPipelineMayApply("A", "A"));
  // Two equal ids are not enough: an empty id matches nothing, not even another empty one.
  EXPECT_FALSE(D::focusedPipelineMayApply("", ""));
  EXPECT_FALSE(D::focusedPipelineMayApply("A", std::nullopt));
  // The image stays although the revision changes from "x" to "y", because it is still the same
  // photo. Without an image there is nothing to keep, even at an equal revision.
  EXPECT_TRUE(D::shouldKeepVisibleImageDuringUpgrade(binding("A", "x", T::preview, true, false), "A", "y"));
  EXPECT_FALSE(D::shouldKeepVisibleImageDuringUpgrade(binding("A", "x", T::preview, false, false), "A", "x"));

  const std::vector<std::string> abc{"a", "b", "c"};
  // Without a current photo, a step of -1 through a, b, c gives b, neither end of the list. Steps
  // past an end stop at that end, and an empty list gives no id.
  EXPECT_EQ(D::relativePhotoID(std::nullopt, -1, abc), "b");
  EXPECT_EQ(D::relativePhotoID("x", 5, {"a", "b"}), "b");
  EXPECT_EQ(D::relativePhotoID("a", -3, {"a", "b"}), "a");
  EXPECT_EQ(D::relativePhotoID("a", 1, abc), "b");
  EXPECT_EQ(D::relativePhotoID("a", 1, {}), std::nullopt);
  EXPECT_TRUE(D::stillProcessingAfterApply(T::preview));
  EXPECT_FALSE(D::stillProcessingAfterApply(T::developed));
  EXPECT_TRUE(D::isSettledDisplayTier(T::developed));
  EXPECT_TRUE(ShootingViewerSwap::keepsDisplayedImage(true, true, true));
  EXPECT_FALSE(ShootingViewerSwap::keepsDisplayedImage(true, true, false));
  EXPECT_EQ(D::rawValue(T::preview), "preview");
}

}  // namespace
}  // namespace kelmora
