// Guards against reveal arithmetic that leaves the selected photo cut at an edge, scrolls a visible photo,
// overshoots past a neighbour, or plans from a frame that was never laid out.

#include "Shared/Filmstrip/FilmstripEnsureVisiblePlanner.hpp"

#include <gtest/gtest.h>

#include "Shared/Filmstrip/FilmstripViewportWindow.hpp"

namespace kelmora {
namespace {

using Action = FilmstripEnsureVisibleAction;
using Rect = FilmstripRect;

// Takes the two edges, not an origin and a height: vertical(310, 418) is a frame 108 high that
// starts at y 310. The width is fixed at 100 so that the frame counts as laid out.
Rect vertical(double start, double end) {
  return {0, start, 100, end - start};
}

TEST(FilmstripEnsureVisiblePlanner, PlansTheLeastScrollWithTheNeighbourInset) {
  struct Case {
    const char* name;
    std::optional<Rect> selected;
    Rect viewport;
    // The sign gives the direction of the last step: positive is forward, negative is backward,
    // and 0 means there was no step.
    long long nav;
    std::optional<Rect> neighbour;
    Action expected;
  };
  const Rect viewport = vertical(0, 300);
  // Without a neighbour the photo stops 6 inside the edge: 418 - 300 + 6 = 124. With one, the
  // inset grows to 27.6 so that part of the neighbour shows: 118 + 27.6 = 145.6 forward and -50 -
  // 27.6 = -77.6 backward. A frame at 299 to 407 shows only 1 of its 108, so it scrolls by 107 + 6
  // = 113. A frame longer than the viewport gets no inset: its end is aligned (250 - 100 = 150)
  // or, after a backward step, its start (50).
  const Case cases[] = {
      {"forward with neighbour", vertical(310, 418), viewport, 1, vertical(424, 532), Action::scroll(145.6)},
      {"forward without neighbour", vertical(310, 418), viewport, 1, std::nullopt, Action::scroll(124)},
      {"backward with neighbour", vertical(-50, 58), viewport, -1, vertical(-164, -56),
       Action::scroll(-77.6)},
      {"inside", vertical(100, 208), viewport, 0, std::nullopt, Action::none()},
      {"just inside the end", vertical(299, 407), viewport, 0, std::nullopt, Action::scroll(113)},
      {"longer, no step", vertical(50, 250), vertical(0, 100), 0, std::nullopt, Action::scroll(150)},
      {"longer, backward", vertical(50, 250), vertical(0, 100), -1, std::nullopt, Action::scroll(50)},
      {"viewport of width 0", vertical(0, 10), Rect{0, 0, 0, 300}, 0, std::nullopt, Action::waitForLayout()},
      {"frame 0.4 high", Rect{0, 0, 100, 0.4}, viewport, 0, std::nullopt, Action::waitForLayout()},
      {"no frame", std::nullopt, viewport, 0, std::nullopt, Action::waitForLayout()},
  };
  for (const auto& c : cases) {
    // The argument true selects the vertical axis, and 1.5 is the tolerance for an edge that lies
    // slightly outside the viewport.
    const auto action =
        FilmstripEnsureVisiblePlanner::plan(c.selected, c.viewport, true, 1.5, c.nav, c.neighbour);
    EXPECT_EQ(action.kind, c.expected.kind) << c.name;
    // The insets are fractional and 145.6 has no exact binary form, so the deltas are compared
    // within a small margin.
    EXPECT_NEAR(action.delta, c.expected.delta, 1e-9) << c.name;
  }
  // A neighbour only 20 high gets an inset of 12, less than the 27.6 used for the 108-high
  // neighbour above but still more than the plain 6.
  EXPECT_DOUBLE_EQ(FilmstripEnsureVisiblePlanner::neighborEdgeInset(vertical(0, 40), vertical(40, 60),
                                                                    vertical(0, 100), true, 6),
                   12);
  // Along x in a bottom strip.
  const auto horizontal = FilmstripEnsureVisiblePlanner::plan(Rect{310, 0, 108, 100}, Rect{0, 0, 300, 100},
                                                              false, 1.5, 1, std::nullopt);
  // The numbers are those of the vertical case without a neighbour, 418 - 300 + 6, so both axes
  // have to share the same arithmetic.
  EXPECT_EQ(horizontal, Action::scroll(124));
}

TEST(FilmstripEnsureVisiblePlanner, ResolvesFramesOfCellsNotLaidOut) {
  const std::vector<std::string> ids{"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7"};
  // Only p3 and p7 are measured. Each cell is 108 high with a gap of 6, so the stride is 114 and
  // photo n starts at n * 114: 342 for p3 and 798 for p7.
  const std::map<std::string, Rect> frames{{"p3", vertical(342, 450)}, {"p7", vertical(798, 906)}};
  // p5 is two cells away from both measured frames, and the tie goes to the lower index, p3.
  const auto tie = FilmstripEnsureVisiblePlanner::resolveSelectedFrame("p5", ids, frames, true, 6);
  // Stops the test when there is no frame, because the lines below dereference the optional.
  ASSERT_TRUE(tie);
  EXPECT_EQ(tie->source, "extrapolateFromLowerGap");
  // The end of p3 plus the gap gives the start of p4, and one more stride gives p5: 450 + 6 + 114
  // = 570, which equals 5 * 114.
  EXPECT_DOUBLE_EQ(tie->frame.y, 450 + 6 + 114);
  EXPECT_EQ(FilmstripEnsureVisiblePlanner::resolveSelectedFrame("p4", ids, frames, true, 6)->source,
            "extrapolateFromPrev");
  // p2 sits directly before the measured p3, so it is placed backwards from the start of p3: one
  // gap and one cell height up, at 228.
  const auto next = FilmstripEnsureVisiblePlanner::resolveSelectedFrame("p2", ids, frames, true, 6);
  EXPECT_EQ(next->source, "extrapolateFromNext");
  EXPECT_DOUBLE_EQ(next->frame.y, 342 - 6 - 108);
  // p0 has measured photos only after it and none directly beside it, so the estimate has to run
  // backwards over several strides.
  EXPECT_EQ(FilmstripEnsureVisiblePlanner::resolveSelectedFrame("p0", ids, frames, true, 6)->source,
            "extrapolateFromUpperGap");
  EXPECT_EQ(FilmstripEnsureVisiblePlanner::resolveSelectedFrame("p3", ids, frames, true, 6)->source,
            "measured");
  // There is no frame for an ID that is not in the strip, nor when nothing at all is measured to
  // estimate from.
  EXPECT_FALSE(FilmstripEnsureVisiblePlanner::resolveSelectedFrame("zz", ids, frames, true, 6));
  EXPECT_FALSE(FilmstripEnsureVisiblePlanner::resolveSelectedFrame("p1", ids, {}, true, 6));

  // p4 is not measured, so its frame is built from the selected one: it starts one gap after 450
  // and keeps the height of 108. The backward case mirrors this, ending one gap before 342.
  EXPECT_EQ(
      FilmstripEnsureVisiblePlanner::resolveNeighborFrame("p3", 1, ids, frames, vertical(342, 450), true, 6),
      vertical(456, 564));
  EXPECT_EQ(
      FilmstripEnsureVisiblePlanner::resolveNeighborFrame("p3", -1, ids, frames, vertical(342, 450), true, 6),
      vertical(228, 336));
  // p7 is the last photo and has no neighbour ahead, and a step of 0 names no neighbour on either
  // side.
  EXPECT_FALSE(
      FilmstripEnsureVisiblePlanner::resolveNeighborFrame("p7", 1, ids, frames, vertical(0, 1), true, 6));
  EXPECT_FALSE(
      FilmstripEnsureVisiblePlanner::resolveNeighborFrame("p3", 0, ids, frames, vertical(0, 1), true, 6));
}

TEST(FilmstripEnsureVisiblePlanner, DiagnosticsAndFallbacks) {
  using Kind = FilmstripVisibilityDiagnosis::Kind;
  const Rect viewport = vertical(0, 300);
  struct Case {
    std::optional<Rect> item;
    Kind kind;
    std::optional<double> expected;
  };
  // These deltas are plain edge differences without the planner's inset: 350 - 300 = 50 at the
  // end, -20 - 0 = -20 at the start. A frame that starts exactly at 300 only touches the viewport
  // and counts as outside. One that sticks out on both sides, -10 to 330, is reported by its
  // trailing edge, 330 - 300 = 30. An unknown frame has no delta, which is different from a delta
  // of 0.
  const Case cases[] = {
      {vertical(10, 100), Kind::fullyVisible, 0.0},
      {vertical(-200, -100), Kind::outsideLeading, -200.0},
      {vertical(300, 400), Kind::outsideTrailing, 100.0},
      {vertical(-20, 90), Kind::partialLeading, -20.0},
      {vertical(250, 350), Kind::partialTrailing, 50.0},
      {vertical(-10, 330), Kind::partialTrailing, 30.0},
      {std::nullopt, Kind::unknown, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto report = FilmstripVisibilityDiagnosis::diagnose(c.item, viewport, true, 1.5);
    EXPECT_EQ(report.kind, c.kind);
    EXPECT_EQ(report.expectedDelta, c.expected);
  }
  using Decision = FilmstripMinimalScrollPolicy::Decision;
  EXPECT_EQ(FilmstripFrameScrollPolicy::decision(vertical(310, 418), viewport, true, 1.5),
            Decision::revealTrailing);
  EXPECT_EQ(FilmstripFrameScrollPolicy::decision(vertical(1, 100), viewport, true, 1.5), Decision::none);
  // A single step forward sets the direction even against a leading decision, hence +114. A step
  // of 3 leaves the direction to the decision and still moves one stride, not three. With no
  // decision to reveal, there is no delta.
  EXPECT_EQ(FilmstripEnsureVisiblePlanner::c1382LegacyStrideFallbackDelta(Decision::revealLeading, 1, 114),
            114);
  EXPECT_EQ(FilmstripEnsureVisiblePlanner::c1382LegacyStrideFallbackDelta(Decision::revealLeading, 3, 114),
            -114);
  EXPECT_EQ(FilmstripEnsureVisiblePlanner::c1382LegacyStrideFallbackDelta(Decision::none, 1, 114),
            std::nullopt);
  // With -1 the start edges are compared, -20 against 0. The end edges would give 90 - 300 = -210.
  EXPECT_DOUBLE_EQ(FilmstripEnsureVisiblePlanner::edgeAlignmentError(vertical(-20, 90), viewport, true, -1),
                   -20);
  // The frame sticks out by 1 on each side, within the tolerance of 1.5, so it still counts as
  // fully visible.
  EXPECT_TRUE(FilmstripEnsureVisiblePlanner::isFullyVisible(vertical(-1, 301), viewport, true, 1.5));
  // After a scroll of 124 the viewport covers 124 to 424, which leaves 424 - 418 = 6 behind the
  // photo: the inset the planner asked for.
  const auto gaps = FilmstripMinimalScrollDelta::expectedEdgeGap(310, 418, 0, 300, 124);
  EXPECT_DOUBLE_EQ(gaps.trailing, 6);
}

}  // namespace
}  // namespace kelmora
