// Guards the lasso's path search: a path that cuts across a bright object instead of running along its
// edge, ends that are pixel centres instead of the user's points, a search that grows past its bounds
// or ignores its gate, and a segment handed out with more points than the surface can draw.

#include "Shared/Crop/StandardizationMagneticLasso.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kelmora {
namespace {

namespace Lasso = StandardizationMagneticLasso;

constexpr int kSide = 200, kLow = 60, kHigh = 140;

// A bright square on a dark ground: edge strength 1 on its outline, gradients across it.
Lasso::Analysis brightSquare() {
  Lasso::Analysis a;
  a.width = a.height = kSide;
  const auto n = static_cast<std::size_t>(kSide * kSide);
  a.boundary.assign(n, 0);
  a.gradX.assign(n, 0);
  a.gradY.assign(n, 0);
  for (int y = kLow; y <= kHigh; ++y) {
    for (int x = kLow; x <= kHigh; ++x) {
      const bool onX = x == kLow || x == kHigh, onY = y == kLow || y == kHigh;
      if (!onX && !onY) continue;
      const auto i = static_cast<std::size_t>(x + kSide * y);
      a.boundary[i] = 1;
      a.gradX[i] = static_cast<std::int16_t>(onX ? (x == kLow ? 100 : -100) : 0);
      a.gradY[i] = static_cast<std::int16_t>(onY ? (y == kLow ? 100 : -100) : 0);
    }
  }
  return a;
}

PhotoCropPoint unit(double x, double y) {
  return {x / (kSide - 1), y / (kSide - 1)};
}

double pixelsFromOutline(PhotoCropPoint p) {
  const double x = p.x * (kSide - 1), y = p.y * (kSide - 1);
  const double dx = std::max({kLow - x, 0.0, x - kHigh}), dy = std::max({kLow - y, 0.0, y - kHigh});
  if (dx > 0 || dy > 0) return std::hypot(dx, dy);
  return std::min({x - kLow, kHigh - x, y - kLow, kHigh - y});
}

TEST(StandardizationMagneticLassoTest, ThePathRunsAlongTheSquaresEdgeAndEndsOnTheGivenPoints) {
  const auto a = brightSquare();
  const PhotoCropPoint from = unit(60.2, 100), to = unit(100, 59.8);
  const auto outcome = Lasso::livePath(a, from, to, 100, nullptr, std::nullopt);
  ASSERT_TRUE(outcome.points) << outcome.failed;
  const auto& points = *outcome.points;
  EXPECT_EQ(points.front(), from);
  EXPECT_EQ(points.back(), to);
  EXPECT_LE(points.size(), Lasso::maximumSegmentPoints);
  EXPECT_GT(outcome.rawPoints, outcome.simplifiedPoints);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    for (int s = 0; s <= 20; ++s) {
      const double t = s / 20.0;
      const PhotoCropPoint p{points[i].x + t * (points[i + 1].x - points[i].x),
                             points[i].y + t * (points[i + 1].y - points[i].y)};
      EXPECT_LE(pixelsFromOutline(p), 1.0) << "segment " << i << " at " << t;
    }
  }
  EXPECT_EQ(outcome.estimatedBytes, outcome.roiPixels * 8 + outcome.heapPeak * 8);

  // Without the magnet the same request cuts the corner; a magnet that is not a number pulls like 50.
  const auto free = Lasso::livePath(a, from, to, 0, nullptr, std::nullopt);
  ASSERT_TRUE(free.points);
  const auto& middle = (*free.points)[free.points->size() / 2];
  EXPECT_GT(std::hypot(middle.x * (kSide - 1) - kLow, middle.y * (kSide - 1) - kLow), 10);
  EXPECT_EQ(Lasso::livePath(a, from, to, NAN, nullptr, std::nullopt).points,
            Lasso::livePath(a, from, to, 50, nullptr, std::nullopt).points);
}

TEST(StandardizationMagneticLassoTest, EdgeRequestsAnswerWithoutASearchOrWithTheirOwnPoints) {
  const auto a = brightSquare();
  // One analysis pixel: exactly the two given points.
  const auto same = Lasso::livePath(a, {0.5, 0.5}, {0.501, 0.5}, 50, nullptr, std::nullopt);
  EXPECT_EQ(same.points, (std::vector<PhotoCropPoint>{{0.5, 0.5}, {0.501, 0.5}}));
  // Outside the photo: clamped.
  const auto clamped = Lasso::livePath(a, {-0.2, 0.5}, {0.1, 1.3}, 50, nullptr, std::nullopt);
  ASSERT_TRUE(clamped.points);
  EXPECT_EQ(clamped.points->front(), (PhotoCropPoint{0, 0.5}));
  EXPECT_EQ(clamped.points->back(), (PhotoCropPoint{0.1, 1}));
  // A closed gate answers at once.
  StandardizationLassoSearchGate gate;
  gate.cancelled = true;
  const auto cancelled = Lasso::livePath(a, {0.1, 0.1}, {0.9, 0.9}, 50, &gate, std::nullopt);
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_FALSE(cancelled.points);
  EXPECT_EQ(cancelled.durationMs, 0);
  EXPECT_EQ(cancelled.roiWidth, 0);
  // Corners of a large photo: even a margin of 16 leaves far more than 160,000 pixels.
  Lasso::Analysis large;
  large.width = large.height = 1000;
  const auto tooLarge = Lasso::livePath(large, {0, 0}, {1, 1}, 50, nullptr, std::nullopt);
  EXPECT_TRUE(tooLarge.failed);
  EXPECT_EQ(tooLarge.roiWidth, 0);
  EXPECT_EQ(tooLarge.visited, 0);
}

TEST(StandardizationMagneticLassoTest, RegionMarginsShrinkAndOneTrailPointDoesNotGuide) {
  // Short unguided span: margin 32; guided: 36.
  EXPECT_EQ(Lasso::region(unit(100, 100), unit(110, 100), {}, kSide, kSide, false),
            (Lasso::ROI{68, 68, 75, 65}));
  EXPECT_EQ(
      Lasso::region(unit(100, 100), unit(110, 100), {unit(100, 100), unit(105, 100)}, kSide, kSide, true),
      (Lasso::ROI{64, 64, 83, 73}));
  const StandardizationLassoGuidance one{{unit(20, 20)}, 0, 0, false};
  const auto guidedByOne = Lasso::livePath(brightSquare(), unit(100, 100), unit(110, 100), 50, nullptr, one);
  EXPECT_EQ(guidedByOne.roiWidth, 75);
  // A span of 400 pixels on a 1000-pixel photo: margin 180 is too large, 120 fits.
  const auto roi = Lasso::region({0.3, 0.5}, {0.7, 0.5}, {}, 1000, 1000, false);
  ASSERT_TRUE(roi);
  EXPECT_LE(roi->width * roi->height, Lasso::maximumRegionPixels);
  EXPECT_EQ(roi->height, 241);
}

TEST(StandardizationMagneticLassoTest, TheGuidanceFieldReachesSeventyTwoPixelsFromTheTrail) {
  const Lasso::ROI roi{0, 0, kSide, kSide};
  EXPECT_FALSE(Lasso::guidanceField(roi, {unit(40, 100)}, kSide, kSide));
  const auto field = Lasso::guidanceField(roi, {unit(40, 100), unit(160, 100)}, kSide, kSide);
  ASSERT_TRUE(field);
  const auto at = [&](int x, int y) { return static_cast<std::size_t>(x + kSide * y); };
  EXPECT_EQ(field->distance[at(100, 100)], 0);
  EXPECT_EQ(field->distance[at(100, 118)], 18);
  EXPECT_EQ(field->distance[at(20, 100)], 20);  // past the end: distance to the end point
  EXPECT_EQ(field->distance[at(100, 190)], 255);
  EXPECT_EQ(field->directionX[at(100, 118)], 100);
  EXPECT_EQ(field->directionY[at(100, 118)], 0);
  EXPECT_EQ(field->directionX[at(100, 190)], 0);
}

TEST(StandardizationMagneticLassoTest, ASegmentNeverLeavesWithMoreThanSixHundredPoints) {
  std::vector<PhotoCropPoint> zigzag;
  for (int i = 0; i < 2000; ++i) zigzag.push_back({i / 1999.0, (i % 2) * 0.5});
  const auto compact = Lasso::compactSegment(zigzag, {1000, 1000});
  ASSERT_EQ(compact.size(), Lasso::maximumSegmentPoints);
  EXPECT_EQ(compact.front(), zigzag.front());
  EXPECT_EQ(compact.back(), zigzag.back());
  // A straight run thins to its ends; two points come back as they are.
  std::vector<PhotoCropPoint> line;
  for (int i = 0; i <= 100; ++i) line.push_back({i / 100.0, 0.25});
  EXPECT_EQ(Lasso::compactSegment(line, {1000, 1000}), (std::vector<PhotoCropPoint>{{0, 0.25}, {1, 0.25}}));

  Lasso::CostHeap heap;
  for (const auto& [cost, index] : {std::pair{5, 0}, {3, 1}, {8, 2}, {1, 3}, {3, 4}}) heap.push(cost, index);
  std::vector<std::int32_t> costs;
  while (const auto entry = heap.pop()) costs.push_back(entry->first);
  EXPECT_EQ(costs, (std::vector<std::int32_t>{1, 3, 3, 5, 8}));
}

}  // namespace
}  // namespace kelmora
