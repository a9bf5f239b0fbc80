/*
 * Edits a lasso outline in place and converts it to and from the stored contour. The draft's lists
 * move together: flag i and segment i belong to anchor i, so an edit that adds or erases in one
 * list does so in the others. While drawing there is one segment fewer than anchors, and the last
 * flag is a false placeholder; closing sets that flag and adds the missing segment. move and
 * remove return segments left as straight lines, and route later puts a found path in.
 */
#include "Shared/Crop/StandardizationLassoDraftEditing.hpp"

#include <cmath>
#include <cstddef>
#include <utility>

namespace kelmora::StandardizationLassoDraftEditing {

namespace {

using Path = std::vector<PhotoCropPoint>;

bool isClosed(const StandardizationLassoDraft& draft) {
  return draft.phase == StandardizationLassoPhase::closed;
}

// The path between two anchors with its ends exactly on them.
Path pinned(Path path, PhotoCropPoint from, PhotoCropPoint to) {
  // A path of no points or one has no two ends to pin, so the straight line takes its place.
  if (path.size() < 2) return {from, to};
  path.front() = from;
  path.back() = to;
  return path;
}

std::size_t count(const StandardizationLassoDraft& draft) {
  return draft.anchors.size();
}

// The anchor a segment ends on.
std::size_t endAnchor(const StandardizationLassoDraft& draft, std::size_t segment) {
  return segment + 1 < count(draft) ? segment + 1 : 0;
}

bool isStraight(const StandardizationLassoDraft& draft, std::size_t segment) {
  return segment < draft.straight.size() && draft.straight[segment];
}

// Rebuilds segment `segment` as the straight line between its anchors; its index when it wants routing.
std::optional<int> straighten(StandardizationLassoDraft& draft, std::size_t segment) {
  // The last anchor of an open draft has no segment leaving it, yet move passes its index all the
  // same.
  if (segment >= draft.segments.size()) return std::nullopt;
  draft.segments[segment] = {draft.anchors[segment], draft.anchors[endAnchor(draft, segment)]};
  if (isStraight(draft, segment)) return std::nullopt;
  return static_cast<int>(segment);
}

double squaredDistance(PhotoCropPoint a, PhotoCropPoint b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

}  // namespace

void place(StandardizationLassoDraft& draft, PhotoCropPoint point, bool straight, Path path) {
  if (isClosed(draft)) return;
  if (!draft.anchors.empty()) {
    // The flag belongs to the segment leaving the previous anchor, which is known only now. The
    // first anchor has no segment yet, so its path and straight are ignored.
    draft.straight.back() = straight;
    draft.segments.push_back(straight ? Path{draft.anchors.back(), point}
                                      : pinned(std::move(path), draft.anchors.back(), point));
  }
  draft.anchors.push_back(point);
  draft.straight.push_back(false);
  draft.kinds.push_back(StandardizationLassoAnchorKind::user);
}

bool close(StandardizationLassoDraft& draft, bool straight, Path path) {
  if (isClosed(draft) || count(draft) < 3) return false;
  draft.straight.back() = straight;
  draft.segments.push_back(straight ? Path{draft.anchors.back(), draft.anchors.front()}
                                    : pinned(std::move(path), draft.anchors.back(), draft.anchors.front()));
  draft.phase = StandardizationLassoPhase::closed;
  return true;
}

std::vector<int> move(StandardizationLassoDraft& draft, int index, PhotoCropPoint point) {
  if (index < 0 || static_cast<std::size_t>(index) >= count(draft)) return {};
  const auto i = static_cast<std::size_t>(index);
  draft.anchors[i] = point;
  std::vector<int> routes;
  std::optional<std::size_t> ending;  // the segment that ends on the anchor
  // Anchor 0 of a closed draft ends the closing segment: with four anchors and no straight flags,
  // moving it returns 3 and 0.
  if (i > 0)
    ending = i - 1;
  else if (isClosed(draft))
    ending = draft.segments.size() - 1;
  for (const auto segment : {ending, std::optional<std::size_t>(i)}) {
    if (!segment) continue;
    // A closed draft of one anchor, which draft() can make, has the same segment on both sides;
    // the comparison keeps it from being returned twice.
    if (const auto route = straighten(draft, *segment); route && (routes.empty() || routes.back() != *route))
      routes.push_back(*route);
  }
  return routes;
}

std::optional<int> insert(StandardizationLassoDraft& draft, int segment, PhotoCropPoint point) {
  if (segment < 0 || static_cast<std::size_t>(segment) >= draft.segments.size()) return std::nullopt;
  const auto s = static_cast<std::size_t>(segment);
  Path& path = draft.segments[s];
  if (path.size() < 2) path = {draft.anchors[s], draft.anchors[endAnchor(draft, s)]};
  // The inner vertex nearest to the point is where the path is cut; a path of two points is cut between
  // them.
  std::size_t cut = 1;
  double best = INFINITY;
  for (std::size_t k = 1; k + 1 < path.size(); ++k) {
    if (const double d = squaredDistance(path[k], point); d < best) {
      best = d;
      cut = k;
    }
  }
  // For a path p0 to p4 with p2 nearest, the halves are p0, p1, point and point, p3, p4: the point
  // takes the place of p2. With only p0 and p1, no vertex is dropped.
  Path first(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(cut));
  first.push_back(point);
  Path second{point};
  const std::size_t resume = path.size() > 2 ? cut + 1 : 1;
  second.insert(second.end(), path.begin() + static_cast<std::ptrdiff_t>(resume), path.end());
  const auto at = static_cast<std::ptrdiff_t>(s + 1);
  // path refers into draft.segments, so it is read and assigned before the insert, which may move
  // the elements and leave the reference dangling.
  path = std::move(first);
  draft.segments.insert(draft.segments.begin() + at, std::move(second));
  draft.anchors.insert(draft.anchors.begin() + at, point);
  draft.straight.insert(draft.straight.begin() + at, isStraight(draft, s));
  draft.kinds.insert(draft.kinds.begin() + at, StandardizationLassoAnchorKind::user);
  return static_cast<int>(s + 1);
}

std::vector<int> remove(StandardizationLassoDraft& draft, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= count(draft)) return {};
  const auto i = static_cast<std::size_t>(index);
  const auto drop = [&draft](std::size_t anchor) {
    const auto at = static_cast<std::ptrdiff_t>(anchor);
    draft.anchors.erase(draft.anchors.begin() + at);
    draft.straight.erase(draft.straight.begin() + at);
    if (anchor < draft.kinds.size()) draft.kinds.erase(draft.kinds.begin() + at);
  };
  if (!isClosed(draft)) {
    if (i + 1 == count(draft) || i == 0) {
      // An end of the open outline: its one segment goes with it.
      if (!draft.segments.empty())
        draft.segments.erase(i == 0 ? draft.segments.begin() : draft.segments.end() - 1);
      drop(i);
      // The new last anchor's flag described the erased segment; it goes back to the placeholder
      // until the next place or close.
      if (!draft.straight.empty() && i != 0) draft.straight.back() = false;
      return {};
    }
    // Segment i goes and segment i - 1 is stretched over the gap. drop has to run before
    // straighten, which looks up the end at index i, by then the following anchor. The flag of
    // segment i - 1 decides whether the joined line wants routing.
    draft.segments.erase(draft.segments.begin() + static_cast<std::ptrdiff_t>(i));
    drop(i);
    const auto route = straighten(draft, i - 1);
    return route ? std::vector<int>{*route} : std::vector<int>{};
  }
  if (count(draft) <= 3) return {};
  // The segment that ends on the anchor now runs on to the anchor after it.
  const std::size_t ending = i == 0 ? draft.segments.size() - 1 : i - 1;
  draft.segments.erase(draft.segments.begin() + static_cast<std::ptrdiff_t>(i));
  drop(i);
  // Counted after the erase: removing anchor 0 of four leaves three segments, and segment 2 now
  // runs from the old anchor 3 to the old anchor 1.
  const std::size_t joined = i == 0 ? draft.segments.size() - 1 : ending;
  const auto route = straighten(draft, joined);
  return route ? std::vector<int>{*route} : std::vector<int>{};
}

bool route(StandardizationLassoDraft& draft, PhotoCropPoint from, PhotoCropPoint to, Path path) {
  // Matched by the anchors' positions, not by index, so a path still finds its segment after an
  // insert or remove elsewhere has renumbered it.
  for (std::size_t s = 0; s < draft.segments.size(); ++s) {
    if (draft.anchors[s] != from || draft.anchors[endAnchor(draft, s)] != to) continue;
    if (isStraight(draft, s)) return false;
    draft.segments[s] = pinned(std::move(path), from, to);
    return true;
  }
  return false;
}

std::optional<StandardizationReferenceContour> contour(const StandardizationLassoDraft& draft) {
  if (!isClosed(draft) || draft.anchors.size() != draft.straight.size()) return std::nullopt;
  StandardizationReferenceContour out;
  for (const auto& a : draft.anchors) out.anchors.push_back({a.x, a.y});
  out.straight = draft.straight;
  for (const auto& segment : draft.segments) {
    // Each segment starts where the one before ended; the last ends where the first began.
    for (std::size_t k = out.points.empty() ? 0 : 1; k < segment.size(); ++k)
      out.points.push_back({segment[k].x, segment[k].y});
  }
  // Three straight segments AB, BC and CA join to A, B, C, A, and the repeated A is taken off
  // here.
  if (out.points.size() > 1 && out.points.back() == out.points.front()) out.points.pop_back();
  return out.stored();
}

StandardizationLassoDraft draft(const StandardizationReferenceContour& contour) {
  StandardizationLassoDraft out;
  const auto& points = contour.points;
  // Empty input gives an empty draft that is still in the drawing phase.
  if (contour.anchors.empty() || points.empty()) return out;
  const auto unit = [](const StandardizationReferenceContour::Point& p) { return PhotoCropPoint{p.x, p.y}; };
  // Where each anchor cuts the polygon, in order, never going back.
  std::vector<std::size_t> cuts;
  std::size_t from = 0;
  for (std::size_t a = 0; a < contour.anchors.size(); ++a) {
    const PhotoCropPoint anchor = unit(contour.anchors[a]);
    std::size_t best = from;
    double bestDistance = INFINITY;
    for (std::size_t k = from; k < points.size(); ++k) {
      const double d = squaredDistance(unit(points[k]), anchor);
      if (d < bestDistance) {
        bestDistance = d;
        best = k;
      }
      if (d == 0) break;
    }
    if (a == 0) best = 0;  // the polygon begins on the first anchor
    cuts.push_back(best);
    from = best;
  }
  for (std::size_t a = 0; a < contour.anchors.size(); ++a) {
    out.anchors.push_back(unit(contour.anchors[a]));
    out.straight.push_back(a < contour.straight.size() && contour.straight[a]);
    // A contour keeps no kinds, so anchors that were automatic come back as user ones.
    out.kinds.push_back(StandardizationLassoAnchorKind::user);
  }
  for (std::size_t a = 0; a < cuts.size(); ++a) {
    const bool last = a + 1 == cuts.size();
    const std::size_t end = last ? points.size() : cuts[a + 1];
    Path segment;
    // Six points with cuts 0, 2 and 4 give P0 P1 P2, then P2 P3 P4, then P4 P5 P0. Two anchors on
    // the same cut leave a single point here, which pinned turns into a straight line.
    for (std::size_t k = cuts[a]; k < end; ++k) segment.push_back(unit(points[k]));
    // Each segment ends on the next anchor's point; the last one back on the first.
    segment.push_back(last ? unit(points.front()) : unit(points[end]));
    out.segments.push_back(pinned(std::move(segment), out.anchors[a], out.anchors[last ? 0 : a + 1]));
  }
  out.phase = StandardizationLassoPhase::closed;
  return out;
}

}  // namespace kelmora::StandardizationLassoDraftEditing
