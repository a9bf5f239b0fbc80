// Guards the preview policy: a wrong photo key or identity makes a cache hand out another file's
// pixels, and a wrong order loads the neighbours before the photo the user looks at.

#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Shared/Viewer/ShootingFitPrefetchWindow.hpp"

namespace kelmora {
namespace {

using V = std::vector<std::string>;

// Each id is the text of its own position, so the expected lists can be read as indexes.
V range(int n) {
  V ids;
  for (int i = 0; i < n; ++i) ids.push_back(std::to_string(i));
  return ids;
}

TEST(ShootingPreviewPolicyTest, PhotoKeysAndIdentities) {
  EXPECT_EQ(ShootingPreviewPolicy::photoKey(""), "811c9dc5");
  // The key is pinned as exact text, because cache identities are built from it and a changed key
  // would no longer match identities made earlier.
  EXPECT_EQ(ShootingPreviewPolicy::photoKey("abc"), "1a47e90b");
  const ShootingFileStamp stamp{1.0005, 12, 99};
  const std::string key = ShootingPreviewPolicy::photoKey("p");
  // The identity joins the key with the stamp's values. The time goes in as rounded milliseconds:
  // 1.0005 becomes 1001.
  EXPECT_EQ(ShootingPreviewPolicy::cacheIdentity("p", stamp), key + "_12_1001_99");
  // A difference in the last stamp value alone, 99 against 100, is enough to reject a cached
  // entry.
  EXPECT_FALSE(ShootingPreviewPolicy::cacheMatches(key + "_12_1001_99", "p", {1.0005, 12, 100}));
}

TEST(ShootingPreviewPolicyTest, NeighboursAndThumbnailOrder) {
  using namespace ShootingPreviewPolicy;
  EXPECT_EQ(previewNeighbors(range(5), "0", 2), (V{"1", "2"}));
  EXPECT_EQ(previewNeighbors(range(5), "x", 2), V{});
  // Neighbours go outward by distance, the preceding one before the following one. At the start of
  // the list only following ones remain, and an unknown id has none.
  EXPECT_EQ(previewNeighbors(range(5), "2", 2), (V{"1", "3", "0", "4"}));
  EXPECT_EQ(thumbnailIDs(range(5), std::nullopt, {}, 2), V{});
  // The selection comes first, then the visible photos in list order, then the neighbours within 1
  // of each: 4 and 6 around 5, 0 and 2 around 1, 7 and 9 around 8.
  EXPECT_EQ(thumbnailIDs(range(10), std::string("5"), {"8", "1"}, 1),
            (V{"5", "1", "8", "4", "6", "0", "2", "7", "9"}));
  // The selection does not use up one of the three places, so four ids come back.
  EXPECT_EQ(initialOpenThumbnailIDs(range(10), std::string("9"), 3), (V{"9", "0", "1", "2"}));
  EXPECT_EQ(comparisonLargeIDs(std::string("a"), std::nullopt, std::string("a")), V{"a"});
  EXPECT_EQ(viewerTier(true, false, true, false), ShootingPreviewTier::largePreviewReady);
  EXPECT_FALSE(requestsEveryPhoto(0, 0));
  // The preferred size 3 is rendered first, and its repeats are left out of the sizes that follow.
  EXPECT_EQ(ShootingViewerPreviewPlan::renderPlan({3, 5, 3}, 3),
            (ShootingViewerPreviewPlan::RenderPlan{3, std::vector<std::int64_t>{5}}));
}

TEST(ShootingPreviewPolicyTest, SchedulerTakesTheSelectionFirst) {
  ShootingPreviewScheduler scheduler;
  // Focusing sets both the selection and its prefetch list, so it must come before asking for the
  // next photo.
  scheduler.focus(range(10), std::string("5"));
  EXPECT_EQ(scheduler.prefetch, (V{"4", "6", "3", "7"}));
  EXPECT_EQ(scheduler.next({}, {}), (ShootingPreviewScheduler::Next{"5", false}));
  // Ids in either set are passed over. The flag tells a prefetch from the selected photo, and when
  // both sets together cover everything there is no next one.
  EXPECT_EQ(scheduler.next({"5", "4"}, {}), (ShootingPreviewScheduler::Next{"6", true}));
  EXPECT_EQ(scheduler.next({"5"}, {"4", "6", "3", "7"}), std::nullopt);
}

TEST(ShootingPreviewPolicyTest, FitPrefetchOrders) {
  using ShootingFitPrefetchWindow::priorityIDs;
  struct Case {
    int count, selected;
    // A stride is a direction and a step, where the step may be a whole row of a grid.
    std::optional<ShootingFitPrefetchStride> stride;
    std::vector<int> expected;
  };
  // Without a stride the order alternates, following photo first. With direction 1 and step 2 from
  // 10, the multiples ahead come first (12 to 18), then one step back (8), then the rest ahead,
  // then the rest behind. Near an end the window shifts inward, so 15 ids are still returned when
  // the list has them.
  const Case cases[] = {
      {20, 10, std::nullopt, {10, 11, 9, 12, 8, 13, 7, 14, 6, 15, 5, 16, 4, 17, 3}},
      {20, 10, ShootingFitPrefetchStride(1, 1), {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 9, 8, 7, 6, 5}},
      {20, 10, ShootingFitPrefetchStride(1, 2), {10, 12, 14, 16, 18, 8, 11, 13, 15, 17, 19, 9, 7, 6, 5}},
      {20, 10, ShootingFitPrefetchStride(-1, 3), {10, 7, 4, 1, 13, 9, 8, 6, 5, 3, 2, 0, 11, 12, 14}},
      {20, 0, std::nullopt, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {20, 19, ShootingFitPrefetchStride(1, 1), {19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5}},
      {5, 2, std::nullopt, {2, 3, 1, 4, 0}},
  };
  for (const auto& c : cases) {
    V expected;
    for (const int i : c.expected) expected.push_back(std::to_string(i));
    EXPECT_EQ(priorityIDs(range(c.count), std::to_string(c.selected), 15, 7, c.stride), expected)
        << c.selected;
  }
  // The end is exclusive: 5 to 20 covers 15 photos. Nothing lies ahead of 19, so the unused places
  // go to the photos behind it.
  EXPECT_EQ(ShootingFitPrefetchWindow::indexRange(19, 20, 15, 7, ShootingFitPrefetchStride(1, 1)),
            (std::pair<std::int64_t, std::int64_t>(5, 20)));
  EXPECT_EQ(priorityIDs({}, std::string("x"), 15, 7, std::nullopt), V{});
  // Without a selection the list is taken from its start, up to the limit.
  EXPECT_EQ(priorityIDs(range(20), std::nullopt, 3, 7, std::nullopt), (V{"0", "1", "2"}));
}

TEST(ShootingPreviewPolicyTest, StrideAndLaneRules) {
  using namespace ShootingFitPrefetchPolicy;
  // A move counts as a stride when it is one whole row: from 4 to 8 with a row of 4. A jump of 5
  // is neither one photo nor one row, so no direction is assumed.
  EXPECT_EQ(ShootingFitPrefetchStride::infer(4, 9, 4), std::nullopt);
  EXPECT_EQ(ShootingFitPrefetchStride::infer(4, 8, 4), ShootingFitPrefetchStride(1, 4));
  EXPECT_EQ(ShootingFitPrefetchStride::infer(8, 4, 4), ShootingFitPrefetchStride(-1, 4));
  EXPECT_EQ(ShootingFitPrefetchStride::infer(std::nullopt, 4, 4), std::nullopt);
  EXPECT_TRUE(
      ShootingFitPrefetchPolicy::priorityIDs(range(20), std::string("3"), {}, 7, 0, std::nullopt).empty());
  // Same order as the full window, but without the selected photo itself.
  EXPECT_EQ(ShootingFitPrefetchWindow::neighborPriorityIDs(range(3), std::string("1"), 15, 7, std::nullopt),
            (V{"2", "0"}));
  // The entry joins photo and variant, so "p|A" blocks "p" for "A" but not for "B". The selected
  // photo is never its own neighbour.
  EXPECT_FALSE(isEligibleNeighborPrefetchID("p", std::nullopt, {}, {"p|A"}, "A", false, true));
  EXPECT_TRUE(isEligibleNeighborPrefetchID("p", std::nullopt, {}, {"p|A"}, "B", false, true));
  EXPECT_FALSE(isEligibleNeighborPrefetchID("p", std::string("p"), {}, {}, "B", false, true));
  // When several reasons apply, memory pressure is reported ahead of the interactive reservation.
  EXPECT_EQ(fitLaneIdleReason(true, false, false, true, true), "MEMORY_PRESSURE");
  EXPECT_EQ(fitLaneIdleReason(true, false, false, true, false), "INTERACTIVE_RESERVED");
  EXPECT_EQ(backgroundLaneIdleReason(false, false, false, false), "NO_ELIGIBLE_WORK");
  EXPECT_EQ(nextPrefetchSchedulePriority(true, false, false), ShootingRawDevelopPriority::background);
  EXPECT_EQ(nextPrefetchSchedulePriority(true, false, true), std::nullopt);
  EXPECT_TRUE(supportsFitPrefetch("a.CR3"));
  EXPECT_FALSE(supportsFitPrefetch("a.mov"));
  // With no photos nothing is expected, so nothing can be missing and the check passes.
  const auto empty = ShootingFitPrecacheValidator::evaluateWindow(
      {}, std::nullopt, [](const std::string&) { return false; }, 15);
  EXPECT_TRUE(empty.pass);
  EXPECT_EQ(empty.expectedCount, 0);

  const auto partial = ShootingFitPrecacheValidator::evaluateWindow(
      {"a", "b", "c"}, std::string("b"), [](const std::string& id) { return id != "a"; }, 15);
  // The expected ids follow the prefetch order from the selection "b", not the input order. JSON
  // arrays compare by position, so this order is part of the check; one missing id makes it fail.
  EXPECT_EQ(partial.dictionary(), nlohmann::json::parse(R"({"expectedIDs": ["b", "c", "a"],
      "presentIDs": ["b", "c"], "missingIDs": ["a"], "expectedValidFitEntries": 3,
      "actualValidFitEntries": 2, "pass": false})"));
}

}  // namespace
}  // namespace kelmora
