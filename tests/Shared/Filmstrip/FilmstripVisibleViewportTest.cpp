// Guards against a visible window taken from the wrong rectangle: frames that only touch the viewport
// counted as visible, a clip view with a shifted origin trusted as is, or deltas off the pixel grid.

#include "Shared/Filmstrip/FilmstripVisibleViewport.hpp"

#include <gtest/gtest.h>

#include "Shared/Filmstrip/FilmstripLayoutSettings.hpp"
#include "Shared/Filmstrip/FilmstripMinimalScrollPolicy.hpp"
#include "Shared/Filmstrip/FilmstripViewportWindow.hpp"

namespace kelmora {
namespace {

using Rect = FilmstripRect;

TEST(FilmstripVisibleViewport, RangeCountsIntersectingFramesOnly) {
  const std::vector<std::string> ids{"a", "b", "c", "d", "e"};
  // Cells repeat every 114: 108 of height and a gap of 6. "e" has no height, and "c" is listed
  // last to show that positions come from the ID list and not from the frames.
  const std::map<std::string, Rect> frames{{"a", {0, 0, 100, 108}},
                                           {"b", {0, 114, 100, 108}},
                                           {"d", {0, 342, 100, 108}},
                                           {"e", {0, 456, 100, 0}},
                                           {"c", {0, 228, 100, 108}}};
  // The pair is the first index and a count, not a last index. The viewport covers 108 to 408, "a"
  // ends exactly at 108 and is left out, and b, c and d make three from index 1.
  EXPECT_EQ(FilmstripVisibleRange::range(ids, frames, {0, 108, 100, 300}),
            (std::pair{1LL, 3LL}));  // a touches
  // The viewport ends at 120 and "b" starts at 114, so a strip of 6 is enough to count: two photos
  // from index 0.
  EXPECT_EQ(FilmstripVisibleRange::range(ids, frames, {0, 0, 100, 120}), (std::pair{0LL, 2LL}));
  EXPECT_EQ(FilmstripVisibleRange::range(ids, frames, {0, 455, 100, 100}), std::nullopt);  // e has no height
  // A viewport without width shows nothing, however tall it is.
  EXPECT_EQ(FilmstripVisibleRange::range(ids, frames, {0, 0, 0, 100}), std::nullopt);
}

TEST(FilmstripVisibleViewport, ReconcileAndPaintedIntersection) {
  struct Case {
    Rect preference;
    std::optional<Rect> clip;
    FilmstripVisibleViewport::Report expected;
  };
  // The last two numbers tell how far the end and the start are off. A clip at 4 to 384 is shifted
  // by less than the 8 passed in, so the overlap is used, with 400 - 384 = 16 and 4. A shift of 20
  // is too much: the origin stays with the preference and only the shorter height of 360 is taken,
  // so 400 - 360 = 40. When the heights are equal the preference stays as it is and the numbers
  // just report the mismatch, 400 - 420 = -20 and 20. An empty preference gives way to the clip.
  const Case cases[] = {
      {{0, 0, 200, 400}, std::nullopt, {{0, 0, 200, 400}, "preference", 0, 0}},
      {{0, 0, 0, 0}, Rect{0, 5, 200, 300}, {{0, 5, 200, 300}, "appKitClip", 0, 0}},
      {{0, 0, 200, 400}, Rect{0, 4, 200, 380}, {{0, 4, 200, 380}, "intersection", 16, 4}},
      {{0, 0, 200, 400}, Rect{0, 20, 200, 360}, {{0, 0, 200, 360}, "preferenceSizeFromAppKit", 40, 0}},
      {{0, 0, 200, 400}, Rect{0, 20, 200, 400}, {{0, 0, 200, 400}, "preferenceMismatchedAppKit", -20, 20}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FilmstripVisibleViewport::reconcile(c.preference, c.clip, 8), c.expected) << c.expected.source;
  }
  // The three rectangles overlap in x 0 to 150 and y 50 to 380, which gives the height of 330.
  // Against the first rectangle, the end is 400 - 380 = 20 short and the start is 50 in.
  const auto painted = FilmstripVisibleViewport::intersectPainted({0, 0, 200, 400}, Rect{0, 50, 500, 500},
                                                                  Rect{0, 0, 150, 380});
  EXPECT_EQ(painted, (FilmstripVisibleViewport::Report{{0, 50, 150, 330}, "paintedWindowColumn", 20, 50}));
  // The second rectangle starts at x 500, beyond the width of 200. With no overlap the first
  // rectangle is kept, since an empty result would leave no visible photos.
  EXPECT_EQ(
      FilmstripVisibleViewport::intersectPainted({0, 0, 200, 400}, Rect{500, 0, 10, 10}, std::nullopt).source,
      "reconciled");
  // At scale 2 the grid step is 0.5: 10.26 * 2 = 20.52 rounds to 21, which is 10.5.
  EXPECT_DOUBLE_EQ(FilmstripVisibleViewport::snapDelta(10.26, 2), 10.5);
  EXPECT_DOUBLE_EQ(FilmstripVisibleViewport::snapDelta(10.26, 0.5), 10);
  // Halves round away from zero: -10.25 * 2 = -20.5 becomes -21, so a backward scroll mirrors a
  // forward one.
  EXPECT_DOUBLE_EQ(FilmstripVisibleViewport::snapDelta(-10.25, 2), -10.5);
  // The frame grows by 0.5 on each side, so the origin moves from 10 to 9.5 and the size gains 1.
  EXPECT_EQ(FilmstripSelectionChrome::ensureVisibleFrame({10, 10, 100, 100}, true, 2),
            (Rect{9.5, 9.5, 101, 101}));
}

TEST(FilmstripVisibleViewport, IndexRulesAndPreferredColumns) {
  // A partly visible cell counts, so 500 / 114 = 4.39 is rounded up to 5. The result is at least
  // 1, also for an empty viewport or a stride of 0.
  EXPECT_EQ(FilmstripViewportWindow::visibleCount(500, 114), 5);
  EXPECT_EQ(FilmstripViewportWindow::visibleCount(0, 114), 1);
  EXPECT_EQ(FilmstripViewportWindow::visibleCount(500, 0), 1);
  // Here the pair holds the first and last index, unlike the visible range above. 2 - 4 is clamped
  // to 0, and 5 + 4 = 9 is just the last of ten. A negative margin leaves the range as it is.
  EXPECT_EQ(FilmstripViewportWindow::desired({2, 5}, 10, 4), (std::pair{0LL, 9LL}));
  EXPECT_EQ(FilmstripViewportWindow::desired({2, 5}, 10, -2), (std::pair{2LL, 5LL}));
  EXPECT_EQ(FilmstripViewportWindow::desired({2, 5}, 0, 4), (std::pair{0LL, 0LL}));

  using Decision = FilmstripMinimalScrollPolicy::Decision;
  // Three rows from 5 cover 5 to 7, so 5 is visible and 8 is the first one past the end. An index
  // of -1 is still answered, as lying before the window.
  EXPECT_EQ(FilmstripMinimalScrollPolicy::decision(5, 5, 3, 10), Decision::none);
  EXPECT_EQ(FilmstripMinimalScrollPolicy::decision(8, 5, 3, 10), Decision::revealTrailing);
  EXPECT_EQ(FilmstripMinimalScrollPolicy::decision(-1, 2, 3, 10), Decision::revealLeading);
  // A window is stale when it has no rows or starts beyond the photos that are left, as with a
  // start of 20 among 4. Photo 9 lies outside rows 0 to 4, but that window fits the ten photos, so
  // it is an ordinary case of a photo off screen. With no photos left there is nothing to hide.
  EXPECT_FALSE(FilmstripAttributeFilterReanchor::staleTrustedWindowHidesFilteredSelection(3, 0, 5, 0));
  EXPECT_TRUE(FilmstripAttributeFilterReanchor::staleTrustedWindowHidesFilteredSelection(3, 0, 0, 10));
  EXPECT_TRUE(FilmstripAttributeFilterReanchor::staleTrustedWindowHidesFilteredSelection(3, 20, 5, 4));
  EXPECT_FALSE(FilmstripAttributeFilterReanchor::staleTrustedWindowHidesFilteredSelection(9, 0, 5, 10));

  // Values of 1 and below, negative ones included, give one column, and 3 gives two, so a stored
  // number cannot ask for a layout outside this range.
  for (long long preference : {0LL, 1LL, -3LL})
    EXPECT_EQ(FilmstripLayoutSettings::preferredColumns(preference), 1);
  EXPECT_EQ(FilmstripLayoutSettings::preferredColumns(3), 2);
}

}  // namespace
}  // namespace kelmora
