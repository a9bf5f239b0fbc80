/*
 * Traces a lasso segment along image edges between two points. livePath clamps the ends, picks a
 * bounded region, builds a guidance field when there is a trail, runs the search, walks the parent
 * links back from the stop to the seed and thins the result. Three coordinate systems meet here:
 * unit coordinates, analysis pixels and region pixels counted from the region's left and top, so
 * each index must be used with the planes it belongs to. The functions share no state; the gate is
 * the one input that may change while a search runs.
 */
#include "Shared/Crop/StandardizationMagneticLasso.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace kelmora::StandardizationMagneticLasso {

namespace {

// Marks a pixel without a cost and is also the ceiling for costs, which are summed in 64 bits and
// narrowed to 32 only below it.
constexpr std::int32_t kUnreached = std::numeric_limits<std::int32_t>::max();

PhotoCropPoint clampedUnit(PhotoCropPoint p) {
  return {std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0)};
}

// A null gate means the search cannot be cancelled. Relaxed order is enough because the flag
// announces no other data.
bool closed(const StandardizationLassoSearchGate* gate) {
  return gate != nullptr && gate->cancelled.load(std::memory_order_relaxed);
}

// Maps the percentage to 0...1: 40 gives 0.4, 250 gives 1, -5 gives 0, and a value that is not
// finite gives 0.5.
double magnetWeight(double magnet) {
  if (!std::isfinite(magnet)) return 0.5;
  if (magnet <= 0) return 0;
  if (magnet > 100) return 1;
  return magnet / 100;
}

// Projects the point onto the line and clamps to the segment's ends. For the segment (0,0) to
// (10,0), the point (3,4) gives t = 0.3 and distance 4, while (13,4) is clamped to t = 1 and gives
// 5. `degenerate` is a squared length in the caller's units; below it the distance to the first
// end is used, which avoids dividing by almost zero.
double distanceToSegment(double px, double py, double ax, double ay, double bx, double by,
                         double degenerate) {
  const double dx = bx - ax, dy = by - ay;
  const double lengthSquared = dx * dx + dy * dy;
  if (lengthSquared < degenerate) return std::hypot(px - ax, py - ay);
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / lengthSquared, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

double elapsedMs(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// What a step to `q` in direction (dx, dy) costs beyond its length, from the edge under it and the trail.
std::int64_t stepCost(const Analysis& a, std::size_t analysisIndex, std::int64_t roiIndex, int dx, int dy,
                      int k, float weight, std::optional<std::pair<int, int>> incoming,
                      const GuidanceField* field) {
  const float y = weight * a.boundary[analysisIndex];
  // k is 10 for a straight step and 14 for a diagonal one. With y = 0.5 a straight step costs 10 -
  // 5 = 5; with y = 1 both kinds drop to 1.
  std::int64_t c = k - std::lround(static_cast<float>(k) * 0.94f * y);
  // The floor of 1 keeps each step's cost positive. The search relies on it: a settled pixel can
  // then never be improved, and parent links cannot form a loop.
  if (c <= 1) c = 1;
  if (y > 0.22f) {
    // A gradient plane too short for this index reads as 0; with both at 0 the strength is 0 and
    // no crossing penalty applies.
    const int gx = analysisIndex < a.gradX.size() ? a.gradX[analysisIndex] : 0;
    const int gy = analysisIndex < a.gradY.size() ? a.gradY[analysisIndex] : 0;
    // The test below uses the cross product, which is 0 when the step runs along the gradient. For
    // gradient (100, 0), step (1, 0) gives 0 < 100 and pays 8, step (0, 1) gives 300 against 100
    // and is free, and the diagonal (1, 1) gives 300 against 200 and is free too.
    const int strength = std::abs(gx) + std::abs(gy);
    // Along the gradient is across the edge: the path should run with the edge, not over it.
    if (strength > 8 && 3 * std::abs(dx * gy - dy * gx) < strength * (std::abs(dx) + std::abs(dy))) c += 8;
  }
  // The seed has no incoming step, so leaving it never counts as a turn.
  const bool turns = incoming && (incoming->first != dx || incoming->second != dy);
  if (field == nullptr) {
    if (turns) c += 2;
    return c;
  }
  const int d = field->distance[static_cast<std::size_t>(roiIndex)];
  // Near the trail the pull is slight, so edges decide: distance 18 adds 3. Beyond that it rises
  // steeply: 19 adds 16, 20 adds 18, and the cap of 240 applies to pixels no segment reached,
  // which hold 255.
  c += d <= 18 ? std::lround(0.15 * d) : std::lround(std::min(14 + 2.2 * (d - 18), 240.0));
  const int ux = field->directionX[static_cast<std::size_t>(roiIndex)];
  const int uy = field->directionY[static_cast<std::size_t>(roiIndex)];
  // Both components are 0 only where no trail segment reached the pixel, so there is no direction
  // to compare with.
  const bool hasDirection = ux != 0 || uy != 0;
  const double stepLength = std::hypot(dx, dy), directionLength = std::hypot(ux, uy);
  if (hasDirection && stepLength > 0.1 && directionLength > 0.1) {
    const double cosine = (dx * ux + dy * uy) / (stepLength * directionLength);
    // Steps within about 63 degrees of the trail's direction are free, a step at a right angle
    // adds 8 and one straight back adds 14.
    c += cosine >= 0.45 ? 0 : cosine >= 0.15 ? 3 : cosine >= -0.15 ? 8 : 14;
  }
  // With guidance, a turn that still goes forward along the trail costs 2, and any other turn 6.
  if (turns) c += hasDirection && dx * ux + dy * uy > 0 ? 2 : 6;
  return c;
}

}  // namespace

// Sifts the new entry up until its parent is no dearer. Both arrays must be swapped together, or
// costs would point at the wrong pixels. The same pixel may be in the heap several times; the heap
// does not look for duplicates.
void CostHeap::push(std::int32_t cost, std::int32_t index) {
  costs_.push_back(cost);
  indices_.push_back(index);
  std::size_t i = costs_.size() - 1;
  while (i > 0) {
    const std::size_t parent = (i - 1) / 2;
    if (!(costs_[i] < costs_[parent])) break;
    std::swap(costs_[i], costs_[parent]);
    std::swap(indices_[i], indices_[parent]);
    i = parent;
  }
}

std::optional<std::pair<std::int32_t, std::int32_t>> CostHeap::pop() {
  if (costs_.empty()) return std::nullopt;
  const std::pair<std::int32_t, std::int32_t> top{costs_[0], indices_[0]};
  // The last entry takes the root's place and sinks below cheaper children. With a single entry
  // this copies it onto itself, and the loop ends at once on the empty arrays.
  costs_[0] = costs_.back();
  indices_[0] = indices_.back();
  costs_.pop_back();
  indices_.pop_back();
  std::size_t i = 0;
  const std::size_t n = costs_.size();
  for (;;) {
    const std::size_t left = 2 * i + 1, right = left + 1;
    std::size_t chosen = i;
    if (left < n && costs_[left] < costs_[chosen]) chosen = left;
    if (right < n && costs_[right] < costs_[chosen]) chosen = right;
    if (chosen == i) break;
    std::swap(costs_[i], costs_[chosen]);
    std::swap(indices_[i], indices_[chosen]);
    i = chosen;
  }
  return top;
}

// Maps 0 to the first pixel and 1 to the last: at width 101, 0.5 becomes column 50 and 1 becomes
// column 100. Results outside the image are clamped to its border.
Pixel pixel(PhotoCropPoint point, std::int64_t width, std::int64_t height) {
  const auto axis = [](double v, std::int64_t size) {
    return std::clamp<std::int64_t>(std::llround(v * static_cast<double>(size - 1)), 0,
                                    std::max<std::int64_t>(size - 1, 0));
  };
  return {axis(point.x, width), axis(point.y, height)};
}

std::optional<ROI> region(PhotoCropPoint from, PhotoCropPoint to, const std::vector<PhotoCropPoint>& trail,
                          std::int64_t width, std::int64_t height, bool guided) {
  const Pixel a = pixel(from, width, height), b = pixel(to, width, height);
  std::int64_t minX = std::min(a.x, b.x), maxX = std::max(a.x, b.x);
  std::int64_t minY = std::min(a.y, b.y), maxY = std::max(a.y, b.y);
  if (guided) {
    for (const auto& t : trail) {
      const Pixel p = pixel(clampedUnit(t), width, height);
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
  }
  const std::int64_t span = std::max(maxX - minX, maxY - minY);
  // Without guidance the margin grows with the distance between the ends: a span of 65 gets 32,
  // 200 gets 100 and 400 gets 180. The trail already widens the guided box, so its margin starts
  // at a fixed 36.
  std::int64_t m = guided ? 36 : span <= 65 ? 32 : std::min<std::int64_t>(span / 2, 180);
  for (;;) {
    const std::int64_t left = std::max<std::int64_t>(minX - m, 0), right = std::min(maxX + m, width - 1);
    const std::int64_t top = std::max<std::int64_t>(minY - m, 0), bottom = std::min(maxY + m, height - 1);
    const ROI roi{left, top, right - left + 1, bottom - top + 1};
    if (roi.width >= 2 && roi.height >= 2 && roi.width * roi.height <= maximumRegionPixels) return roi;
    if (m <= 16) return std::nullopt;
    // Shrinks by a third and lands on 16 for a last attempt: 180, 120, 80, 53, 35, 23, 16. The
    // guided sequence is 36, 24, 16.
    m = m <= 23 ? 16 : (2 * m) / 3;
  }
}

std::optional<GuidanceField> guidanceField(const ROI& roi, const std::vector<PhotoCropPoint>& trail,
                                           std::int64_t width, std::int64_t height) {
  if (trail.size() < 2 || roi.width <= 0 || roi.height <= 0) return std::nullopt;
  const auto n = static_cast<std::size_t>(roi.width * roi.height);
  // 255 with a zero direction is the state of a pixel no segment has reached.
  GuidanceField field{std::vector<std::uint8_t>(n, 255), std::vector<std::int8_t>(n, 0),
                      std::vector<std::int8_t>(n, 0)};
  for (std::size_t s = 0; s + 1 < trail.size(); ++s) {
    const Pixel a = pixel(clampedUnit(trail[s]), width, height),
                b = pixel(clampedUnit(trail[s + 1]), width, height);
    const double dx = static_cast<double>(b.x - a.x), dy = static_cast<double>(b.y - a.y);
    const double length = std::hypot(dx, dy);
    // Skips neighbouring trail points that round to the same pixel: they have no direction, and
    // dividing by their length would fail.
    if (length < 0.5) continue;
    const auto direction = [&](double v) {
      // A unit vector times 100 fits a signed byte; a segment of (3, 4) is stored as (60, 80).
      return static_cast<std::int8_t>(std::clamp<long>(std::lround(v / length * 100), -127, 127));
    };
    const std::int8_t ux = direction(dx), uy = direction(dy);
    // Only the segment's bounding box, widened by the reach and cut to the region, is visited. Its
    // corners can lie farther away than the reach, up to about 102 pixels, and still get their
    // real distance.
    const std::int64_t x0 = std::max(std::min(a.x, b.x) - guidanceReach, roi.left);
    const std::int64_t x1 = std::min(std::max(a.x, b.x) + guidanceReach, roi.left + roi.width - 1);
    const std::int64_t y0 = std::max(std::min(a.y, b.y) - guidanceReach, roi.top);
    const std::int64_t y1 = std::min(std::max(a.y, b.y) + guidanceReach, roi.top + roi.height - 1);
    for (std::int64_t y = y0; y <= y1; ++y) {
      for (std::int64_t x = x0; x <= x1; ++x) {
        const double d = distanceToSegment(static_cast<double>(x), static_cast<double>(y),
                                           static_cast<double>(a.x), static_cast<double>(a.y),
                                           static_cast<double>(b.x), static_cast<double>(b.y), 0.01);
        const auto rounded = static_cast<std::uint8_t>(std::min<long>(std::lround(d), 255));
        const auto i = static_cast<std::size_t>((x - roi.left) + roi.width * (y - roi.top));
        // The nearest segment wins and sets the direction too. On equal rounded distances the
        // older segment stays, because the comparison is strict.
        if (rounded < field.distance[i]) {
          field.distance[i] = rounded;
          field.directionX[i] = ux;
          field.directionY[i] = uy;
        }
      }
    }
  }
  return field;
}

Search search(const Analysis& a, const ROI& roi, std::int64_t seedX, std::int64_t seedY, double magnet,
              std::int64_t stop, const StandardizationLassoSearchGate* gate, const GuidanceField* field) {
  Search result;
  const std::int64_t n = roi.width * roi.height;
  if (n <= 0 || seedX < 0 || seedY < 0 || seedX >= roi.width || seedY >= roi.height) {
    result.failed = true;
    return result;
  }
  if (closed(gate)) {
    result.cancelled = true;
    return result;
  }
  std::vector<std::int32_t> costs(static_cast<std::size_t>(n), kUnreached);
  result.parents.assign(static_cast<std::size_t>(n), -2);
  const auto seed = static_cast<std::int32_t>(seedX + roi.width * seedY);
  costs[static_cast<std::size_t>(seed)] = 0;
  result.parents[static_cast<std::size_t>(seed)] = -1;
  CostHeap heap;
  heap.push(0, seed);
  result.heapPeak = 1;
  const auto weight = static_cast<float>(magnetWeight(magnet));
  // A pixel settles once and pushes at most 8 neighbours, so the heap should stay within this cap;
  // passing it ends the search as failed.
  const std::size_t heapCap = 8 * static_cast<std::size_t>(std::max<std::int64_t>(n, 8));
  constexpr int steps[8][3] = {{1, 0, 10}, {-1, 0, 10}, {0, 1, 10},  {0, -1, 10},
                               {1, 1, 14}, {1, -1, 14}, {-1, 1, 14}, {-1, -1, 14}};
  // Clears the parents so that no partial path can be read from a failed search.
  const auto fail = [&] {
    result.failed = true;
    result.parents.clear();
    return result;
  };
  while (const auto entry = heap.pop()) {
    const auto [cost, p] = *entry;
    if (p < 0 || p >= n) return fail();
    // A cheaper way to a pixel is pushed as a new entry and the old one stays behind. If a pixel
    // was pushed at 14 and then at 12, the 12 settles it and the 14 is dropped here.
    if (cost != costs[static_cast<std::size_t>(p)]) continue;
    ++result.visited;
    if (closed(gate)) {
      result.cancelled = true;
      result.parents.clear();
      return result;
    }
    if (heap.size() > heapCap) return fail();
    // The stop is final only once popped, since all remaining entries cost at least as much;
    // stopping when it is first pushed could miss a cheaper route.
    if (p == stop) return result;
    const std::int32_t parent = result.parents[static_cast<std::size_t>(p)];
    if (parent < -1 || parent >= n) return fail();
    const std::int64_t px = p % roi.width, py = p / roi.width;
    std::optional<std::pair<int, int>> incoming;
    if (parent >= 0)
      incoming =
          std::pair{static_cast<int>(px - parent % roi.width), static_cast<int>(py - parent / roi.width)};
    for (const auto& [dx, dy, k] : steps) {
      const std::int64_t qx = px + dx, qy = py + dy;
      if (qx < 0 || qy < 0 || qx >= roi.width || qy >= roi.height) continue;
      // The cost planes are indexed over the whole analysis, while costs, parents and the guidance
      // field are indexed over the region.
      const auto analysisIndex = static_cast<std::size_t>((roi.left + qx) + a.width * (roi.top + qy));
      if (analysisIndex >= a.boundary.size()) continue;
      const std::int64_t q = qx + roi.width * qy;
      const std::int64_t next =
          static_cast<std::int64_t>(cost) + stepCost(a, analysisIndex, q, dx, dy, k, weight, incoming, field);
      // Ties are skipped as well, so the first route found at a given cost stays and the heap gets
      // no needless duplicates.
      if (next > kUnreached || next >= costs[static_cast<std::size_t>(q)]) continue;
      costs[static_cast<std::size_t>(q)] = static_cast<std::int32_t>(next);
      result.parents[static_cast<std::size_t>(q)] = p;
      heap.push(static_cast<std::int32_t>(next), static_cast<std::int32_t>(q));
      result.heapPeak = std::max<std::int64_t>(result.heapPeak, static_cast<std::int64_t>(heap.size()));
    }
  }
  // The heap can run empty before the stop is reached. That is not marked as failed here; the
  // stop's parent is still -2, which livePath rejects on its walk back.
  return result;
}

SearchOutcome livePath(const Analysis& analysis, PhotoCropPoint from, PhotoCropPoint to, double magnet,
                       const StandardizationLassoSearchGate* gate,
                       const std::optional<StandardizationLassoGuidance>& guidance) {
  const auto start = std::chrono::steady_clock::now();
  SearchOutcome outcome;
  if (closed(gate)) {
    outcome.cancelled = true;
    return outcome;
  }
  from = clampedUnit(from);
  to = clampedUnit(to);
  const std::vector<PhotoCropPoint> trail = guidance ? guidance->trail : std::vector<PhotoCropPoint>{};
  // The region includes the trail under the same condition that builds the field below, two points
  // or more. If even the smallest guided region is too large, the call fails; it does not retry
  // without the trail.
  const auto roi = region(from, to, trail, analysis.width, analysis.height, trail.size() > 1);
  if (!roi) {
    outcome.failed = true;
    outcome.durationMs = elapsedMs(start);
    return outcome;
  }
  const auto inRoi = [&](Pixel p) {
    return Pixel{std::clamp(p.x - roi->left, std::int64_t{0}, roi->width - 1),
                 std::clamp(p.y - roi->top, std::int64_t{0}, roi->height - 1)};
  };
  const Pixel seed = inRoi(pixel(from, analysis.width, analysis.height));
  const Pixel stop = inRoi(pixel(to, analysis.width, analysis.height));
  const std::int64_t stopIndex = stop.x + roi->width * stop.y;
  const auto field =
      trail.size() >= 2 ? guidanceField(*roi, trail, analysis.width, analysis.height) : std::nullopt;
  const Search found =
      search(analysis, *roi, seed.x, seed.y, magnet, stopIndex, gate, field ? &*field : nullptr);
  outcome.roiWidth = roi->width;
  outcome.roiHeight = roi->height;
  outcome.roiPixels = roi->width * roi->height;
  outcome.visited = found.visited;
  outcome.heapPeak = found.heapPeak;
  // Each region pixel takes 4 bytes of cost and 4 of parent, and each heap entry two 4-byte
  // values. A 200 by 100 region with a peak of 5,000 entries gives 200,000.
  outcome.estimatedBytes = outcome.roiPixels * 8 + found.heapPeak * 8;
  const auto failed = [&] {
    outcome.failed = true;
    outcome.durationMs = elapsedMs(start);
    return outcome;
  };
  if (found.cancelled || found.failed) {
    outcome.cancelled = found.cancelled;
    outcome.failed = found.failed;
    outcome.durationMs = elapsedMs(start);
    return outcome;
  }
  std::vector<PhotoCropPoint> points;
  // Both ends fall on one pixel, so there is no path to walk and the two exact positions form the
  // segment.
  if (seed == stop) {
    points = {from, to};
  } else {
    // Dividing by size minus one reverses the mapping in `pixel`; the floor of 1 avoids dividing
    // by zero for a one-pixel side.
    const double sx = static_cast<double>(std::max<std::int64_t>(analysis.width - 1, 1));
    const double sy = static_cast<double>(std::max<std::int64_t>(analysis.height - 1, 1));
    std::int64_t index = stopIndex;
    for (;;) {
      // A path cannot hold more points than the region has pixels, so this ends a walk caught in a
      // loop. The check below catches a jump back and forth between two pixels sooner.
      if (static_cast<std::int64_t>(points.size()) >= outcome.roiPixels) return failed();
      const PhotoCropPoint point{static_cast<double>(roi->left + index % roi->width) / sx,
                                 static_cast<double>(roi->top + index / roi->width) / sy};
      if (points.size() >= 2 && points[points.size() - 2] == point) return failed();
      points.push_back(point);
      const std::int32_t parent = found.parents[static_cast<std::size_t>(index)];
      if (parent == -1) break;
      if (parent < 0 || parent >= outcome.roiPixels || parent == index) return failed();
      index = parent;
    }
    // The walk ran from stop to seed. After turning it round, the ends are replaced by the clamped
    // input positions, so the segment does not start or end on a rounded pixel.
    std::reverse(points.begin(), points.end());
    points.front() = from;
    points.back() = to;
  }
  outcome.rawPoints = static_cast<std::int64_t>(points.size());
  points =
      compactSegment(points, {static_cast<double>(analysis.width), static_cast<double>(analysis.height)});
  outcome.simplifiedPoints = static_cast<std::int64_t>(points.size());
  outcome.points = std::move(points);
  outcome.durationMs = elapsedMs(start);
  return outcome;
}

std::vector<PhotoCropPoint> simplify(const std::vector<PhotoCropPoint>& points, PhotoCropPixelSize imageSize,
                                     double fraction) {
  if (points.size() < 3) return points;
  const double longer = std::max({imageSize.width, imageSize.height, 1.0});
  // Scales the longer side to 1 so that distances count equally in both directions. For a 4000 by
  // 2000 image, kx is 1 and ky 0.5, and a fraction of 0.0035 means 14 pixels.
  const double kx = imageSize.width / longer, ky = imageSize.height / longer;
  std::vector<bool> keep(points.size(), false);
  keep.front() = keep.back() = true;
  // An explicit stack replaces recursion, so a long path cannot exhaust the call stack. The order
  // of spans does not matter, because the result is collected by index at the end.
  std::vector<std::pair<std::size_t, std::size_t>> spans{{0, points.size() - 1}};
  while (!spans.empty()) {
    const auto [i, j] = spans.back();
    spans.pop_back();
    if (j <= i + 1) continue;
    double farthest = -1;
    std::size_t at = i;
    for (std::size_t m = i + 1; m < j; ++m) {
      // The tiny limit covers a span whose two ends coincide, such as a closed outline; distances
      // are then measured to that point.
      const double d = distanceToSegment(points[m].x * kx, points[m].y * ky, points[i].x * kx,
                                         points[i].y * ky, points[j].x * kx, points[j].y * ky, 1e-12);
      if (d > farthest) {
        farthest = d;
        at = m;
      }
    }
    if (farthest > fraction) {
      keep[at] = true;
      spans.push_back({i, at});
      spans.push_back({at, j});
    }
  }
  std::vector<PhotoCropPoint> out;
  for (std::size_t m = 0; m < points.size(); ++m)
    if (keep[m]) out.push_back(points[m]);
  return out;
}

std::vector<PhotoCropPoint> compactSegment(const std::vector<PhotoCropPoint>& points,
                                           PhotoCropPixelSize imageSize) {
  if (points.size() <= 2) return points;
  // Each round thins the previous result at 2.5 times the tolerance.
  std::vector<PhotoCropPoint> result = points;
  for (const double fraction : {0.0035, 0.00875, 0.021875, 0.0546875}) {
    result = simplify(result, imageSize, fraction);
    if (result.size() <= maximumSegmentPoints) return result;
  }
  const std::size_t count = result.size();
  std::vector<PhotoCropPoint> resampled(maximumSegmentPoints);
  for (std::size_t i = 0; i < maximumSegmentPoints; ++i) {
    // Spreads 600 picks evenly over the result: with 1,000 points, i = 1 takes index 2 and i = 599
    // takes 999. More than 600 points remain here, so no index is picked twice.
    const auto index = static_cast<std::size_t>(
        std::llround(static_cast<double>(i) * static_cast<double>(count - 1) / (maximumSegmentPoints - 1)));
    resampled[i] = result[std::min(index, count - 1)];
  }
  resampled.front() = points.front();
  resampled.back() = points.back();
  return resampled;
}

}  // namespace kelmora::StandardizationMagneticLasso
