// Guards the lasso outline's edits against breaking the rule every drawing and saving step relies on:
// segment i starts exactly on anchor i and ends exactly on the next one. A segment left on an old anchor
// after a move, a route landing on a segment an edit has since changed, or an outline that comes back
// from the file cut at the wrong points would draw a torn outline or save another shape than was traced.

#include "Shared/Crop/StandardizationLassoDraftEditing.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

namespace Edit = StandardizationLassoDraftEditing;
using Path = std::vector<PhotoCropPoint>;

// Every segment runs from its anchor to the next (the closing one back to anchor 0).
void expectJoined(const StandardizationLassoDraft& d) {
  const bool closed = d.phase == StandardizationLassoPhase::closed;
  ASSERT_EQ(d.segments.size(), closed ? d.anchors.size() : d.anchors.size() - 1);
  ASSERT_EQ(d.straight.size(), d.anchors.size());
  ASSERT_EQ(d.kinds.size(), d.anchors.size());
  for (std::size_t s = 0; s < d.segments.size(); ++s) {
    ASSERT_GE(d.segments[s].size(), 2u) << s;
    EXPECT_EQ(d.segments[s].front(), d.anchors[s]) << s;
    EXPECT_EQ(d.segments[s].back(), d.anchors[s + 1 < d.anchors.size() ? s + 1 : 0]) << s;
  }
}

// A closed square traced with a bend in each side: (0.2,0.2) (0.8,0.2) (0.8,0.8) (0.2,0.8).
StandardizationLassoDraft square() {
  StandardizationLassoDraft d;
  Edit::place(d, {0.2, 0.2}, false, {});
  Edit::place(d, {0.8, 0.2}, false, {{0.21, 0.2}, {0.5, 0.18}, {0.79, 0.2}});
  Edit::place(d, {0.8, 0.8}, false, {{0.8, 0.2}, {0.82, 0.5}, {0.8, 0.8}});
  Edit::place(d, {0.2, 0.8}, true, {{0.8, 0.8}, {0.5, 0.9}, {0.2, 0.8}});  // Shift: straight
  EXPECT_TRUE(Edit::close(d, false, {{0.2, 0.8}, {0.18, 0.5}, {0.2, 0.2}}));
  return d;
}

TEST(StandardizationLassoDraftEditing, PlacingAndClosingPinTheSegmentsToTheAnchors) {
  StandardizationLassoDraft d;
  Edit::place(d, {0.2, 0.2}, false, {});
  Edit::place(d, {0.8, 0.2}, false, {});
  EXPECT_FALSE(Edit::close(d, false, {})) << "two anchors are no outline";
  const auto d4 = square();
  expectJoined(d4);
  EXPECT_EQ(d4.phase, StandardizationLassoPhase::closed);
  // The path's own ends give way to the anchors; Shift keeps the straight line whatever was found.
  EXPECT_EQ(d4.segments[0], (Path{{0.2, 0.2}, {0.5, 0.18}, {0.8, 0.2}}));
  EXPECT_EQ(d4.segments[2], (Path{{0.8, 0.8}, {0.2, 0.8}}));
  EXPECT_EQ(d4.straight, (std::vector<bool>{false, false, true, false}));
  auto closed = d4;
  Edit::place(closed, {0.5, 0.5}, false, {});
  EXPECT_EQ(closed, d4) << "a closed outline takes no more anchors";
}

TEST(StandardizationLassoDraftEditing, MovingAnAnchorStraightensBothItsSegmentsForRouting) {
  struct Case {
    const char* name;
    int anchor;
    std::vector<int> routes;
  };
  for (const Case& c : {Case{"first anchor: the closing segment and the first", 0, {3, 0}},
                        Case{"before the straight side: only the routed one", 2, {1}},
                        Case{"after the straight side", 3, {3}}}) {
    auto d = square();
    EXPECT_EQ(Edit::move(d, c.anchor, {0.5, 0.5}), c.routes) << c.name;
    expectJoined(d);
  }
}

TEST(StandardizationLassoDraftEditing, InsertingKeepsTheCourseAndRemovingJoinsTheNeighbours) {
  auto d = square();
  EXPECT_EQ(Edit::insert(d, 0, {0.5, 0.17}), 1);
  expectJoined(d);
  EXPECT_EQ(d.segments[0], (Path{{0.2, 0.2}, {0.5, 0.17}}));
  EXPECT_EQ(d.segments[1], (Path{{0.5, 0.17}, {0.8, 0.2}}));
  EXPECT_EQ(d.anchors.size(), 5u);
  EXPECT_FALSE(Edit::insert(d, 9, {0.5, 0.5}));

  EXPECT_EQ(Edit::remove(d, 1), std::vector<int>{0});
  expectJoined(d);
  EXPECT_EQ(d.anchors.size(), 4u);
  EXPECT_TRUE(Edit::remove(d, 0).size() == 1);
  expectJoined(d);
  const auto three = d;
  EXPECT_TRUE(Edit::remove(d, 1).empty());
  EXPECT_EQ(d, three) << "a closed outline keeps three anchors";

  StandardizationLassoDraft open;
  for (const PhotoCropPoint p : {PhotoCropPoint{0.1, 0.1}, {0.5, 0.1}, {0.9, 0.1}})
    Edit::place(open, p, false, {});
  EXPECT_TRUE(Edit::remove(open, 2).empty()) << "the last anchor takes its segment along";
  expectJoined(open);
  EXPECT_EQ(open.anchors.size(), 2u);
}

TEST(StandardizationLassoDraftEditing, ARouteLandsOnlyOnTheSegmentItWasAskedFor) {
  auto d = square();
  const PhotoCropPoint from{0.8, 0.2}, to{0.8, 0.8};
  const Path found{from, {0.85, 0.5}, to};
  EXPECT_TRUE(Edit::route(d, from, to, found));
  EXPECT_EQ(d.segments[1], found);
  EXPECT_FALSE(Edit::route(d, {0.8, 0.8}, {0.2, 0.8}, found)) << "a straight segment stays straight";
  Edit::move(d, 2, {0.7, 0.7});
  EXPECT_FALSE(Edit::route(d, from, to, found)) << "its end has moved since";
  expectJoined(d);
}

TEST(StandardizationLassoDraftEditing, TheStoredOutlineComesBackCutAtItsAnchors) {
  EXPECT_FALSE(Edit::contour(StandardizationLassoDraft{})) << "an open draft is no outline";
  const auto d = square();
  const auto contour = Edit::contour(d);
  ASSERT_TRUE(contour);
  // Each joint once, the closing point implicit.
  EXPECT_EQ(contour->points.size(), 7u);  // three bends, four corners
  EXPECT_EQ(contour->points.front(), (StandardizationReferenceContour::Point{0.2, 0.2}));
  EXPECT_EQ(contour->straight, d.straight);
  EXPECT_EQ(Edit::draft(*contour), d);

  // An anchor that is not one of the points cuts at the nearest one.
  auto moved = *contour;
  moved.anchors[2] = {0.801, 0.799};
  const auto back = Edit::draft(moved);
  expectJoined(back);
  EXPECT_EQ(back.segments[1].size(), 3u);
}

}  // namespace
}  // namespace kelmora
