/*
 * Works out from layout frames how far the strip must move along its axis to show the selected
 * photo. The selected frame is read from the measured frames or estimated from the nearest
 * measured one, the neighbour's frame sets how much room to leave, and `plan` turns both into a
 * scroll, nothing or a wait. The gap, alignment and overhang figures use the same start and end
 * arithmetic to describe where a photo stands against a viewport. No state is kept between calls.
 */
#include "Shared/Filmstrip/FilmstripEnsureVisiblePlanner.hpp"

#include <algorithm>
#include <cmath>

#include "Shared/Filmstrip/FilmstripViewportWindow.hpp"

namespace kelmora {

namespace {

bool usable(const std::optional<FilmstripRect>& frame) {
  return frame && frame->isMeasured();
}

// `frame` moved to `start` along the axis.
FilmstripRect placedAt(const FilmstripRect& frame, double start, bool axisVertical) {
  // The copy keeps the size and the cross-axis position; only the coordinate along the axis
  // changes.
  FilmstripRect result = frame;
  (axisVertical ? result.y : result.x) = start;
  return result;
}

}  // namespace

namespace FilmstripMinimalScrollDelta {

std::optional<double> delta(const std::optional<FilmstripRect>& selectedFrame, const FilmstripRect& viewport,
                            bool axisVertical, double epsilon, long long navigationDelta, double edgeInset) {
  if (!usable(selectedFrame) || !viewport.isUsableViewport()) return std::nullopt;
  const double ps = selectedFrame->start(axisVertical), pe = selectedFrame->end(axisVertical);
  const double vs = viewport.start(axisVertical), ve = viewport.end(axisVertical);
  const double e = epsilon;
  // A negative inset counts as zero, so it can't stop the scroll short of the edge.
  const double inset = std::max(edgeInset, 0.0);
  // A photo longer than the viewport by no more than `epsilon` still counts as one that fits, so a
  // small layout difference doesn't switch rules.
  if (e + (ve - vs) < pe - ps) {
    if (navigationDelta >= 1) return pe - ve;
    // Without a step a cut start goes before a cut end: in a viewport from 0 to 100, a photo from
    // -20 to 130 gives -20, while one from 20 to 170 gives 70.
    if (navigationDelta < 0 || ps < vs - e) return ps - vs;
    if (ve + e < pe) return pe - ve;
    return 0.0;
  }
  if (ps >= vs - e && pe <= ve + e) return 0.0;
  if (ps < vs - e) {
    // With a viewport from 100 to 200 and an inset of 10, a photo from 80 to 120 gives 80 - 110 =
    // -30 and ends up 10 inside the leading edge.
    double d = ps - (vs + inset);
    // `pe - d` is where the far end lands after the scroll. A photo from 80 to 175 would land at
    // 205, past 200, so the inset is dropped and the delta becomes -20.
    if (pe - d > ve + e) d = ps - vs;
    return d;
  }
  // The mirror case: a photo from 180 to 220 in the same viewport gives 220 - 190 = 30.
  double d = pe - (ve - inset);
  if (ps - d < vs - e) d = pe - ve;
  return d;
}

Gaps expectedEdgeGap(double itemStart, double itemEnd, double viewportStart, double viewportEnd,
                     double appliedDelta) {
  // Scrolling by a positive delta moves the content back, hence the subtraction: an item from 180
  // to 220 in a viewport from 100 to 200, scrolled by 30, leaves gaps of 50 and 10.
  return {(itemStart - appliedDelta) - viewportStart, viewportEnd - (itemEnd - appliedDelta)};
}

}  // namespace FilmstripMinimalScrollDelta

namespace FilmstripFrameScrollPolicy {

std::optional<FilmstripMinimalScrollPolicy::Decision> decision(
    const std::optional<FilmstripRect>& selectedFrame, const FilmstripRect& viewport, bool axisVertical,
    double epsilon) {
  // A zero step and a zero inset leave the bare distance to the edge, so its sign alone names the
  // side to reveal.
  const auto d = FilmstripMinimalScrollDelta::delta(selectedFrame, viewport, axisVertical, epsilon, 0, 0);
  if (!d) return std::nullopt;
  using Decision = FilmstripMinimalScrollPolicy::Decision;
  if (std::abs(*d) <= epsilon) return Decision::none;
  return *d < 0 ? Decision::revealLeading : Decision::revealTrailing;
}

}  // namespace FilmstripFrameScrollPolicy

namespace FilmstripEnsureVisiblePlanner {

FilmstripEnsureVisibleAction plan(const std::optional<FilmstripRect>& selectedFrame,
                                  const FilmstripRect& viewport, bool axisVertical, double epsilon,
                                  long long navigationDelta,
                                  const std::optional<FilmstripRect>& neighborFrame) {
  if (!viewport.isUsableViewport() || !usable(selectedFrame))
    return FilmstripEnsureVisibleAction::waitForLayout();
  // The strip's row spacing is used for the inset on either axis.
  const double inset = neighborEdgeInset(*selectedFrame, neighborFrame, viewport, axisVertical,
                                         FilmstripViewportWindow::rowSpacing);
  const auto d = FilmstripMinimalScrollDelta::delta(selectedFrame, viewport, axisVertical, epsilon,
                                                    navigationDelta, inset);
  // For an oversized photo a step makes `delta` return the distance without comparing it to
  // `epsilon`, so a tiny move can come back; it is dropped here.
  if (!d || std::abs(*d) <= epsilon) return FilmstripEnsureVisibleAction::none();
  return FilmstripEnsureVisibleAction::scroll(*d);
}

double neighborEdgeInset(const FilmstripRect& selectedFrame,
                         const std::optional<FilmstripRect>& neighborFrame, const FilmstripRect& viewport,
                         bool axisVertical, double spacing) {
  const double viewportLength = viewport.length(axisVertical);
  const double length = selectedFrame.length(axisVertical);
  if (viewportLength <= 1 || length <= 0.5) return 0;
  // The free room left beside the photo caps the inset, so photo and inset together still fit in
  // the viewport.
  const double slack = std::max(viewportLength - length, 0.0);
  if (slack <= 0.5) return 0;
  if (neighborFrame && neighborFrame->length(axisVertical) > 0.5) {
    // With a viewport of 500, a spacing of 8 and photo and neighbour of 100 each, `m` is min(60,
    // 20) = 20 and the inset 28. A neighbour of 30 gives `m` = 6, so the spacing takes its place
    // and the inset is 16.
    const double m = std::min(0.12 * viewportLength, 0.2 * neighborFrame->length(axisVertical));
    return std::min(slack, spacing + std::max(spacing, m));
  }
  return std::min(slack, spacing);
}

std::optional<ResolvedFrame> resolveSelectedFrame(const std::string& photoID,
                                                  const std::vector<std::string>& orderedIDs,
                                                  const std::map<std::string, FilmstripRect>& frames,
                                                  bool axisVertical, double spacing) {
  // An entry that isn't measured counts as absent, so the searches below go past it to a farther
  // photo.
  auto measured = [&](const std::string& id) -> std::optional<FilmstripRect> {
    auto it = frames.find(id);
    if (it == frames.end() || !it->second.isMeasured()) return std::nullopt;
    return it->second;
  };
  // A measured frame is used even when the photo isn't in `orderedIDs`; only an estimate needs its
  // position.
  if (auto own = measured(photoID)) return ResolvedFrame{*own, "measured"};
  const auto found = std::find(orderedIDs.begin(), orderedIDs.end(), photoID);
  if (found == orderedIDs.end()) return std::nullopt;
  const long long i = found - orderedIDs.begin();
  const long long n = static_cast<long long>(orderedIDs.size());
  std::optional<std::pair<long long, FilmstripRect>> prev, next;
  for (long long p = i - 1; p >= 0 && !prev; --p) {
    if (auto frame = measured(orderedIDs[p])) prev = std::pair{p, *frame};
  }
  for (long long q = i + 1; q < n && !next; ++q) {
    if (auto frame = measured(orderedIDs[q])) next = std::pair{q, *frame};
  }
  if (!prev && !next) return std::nullopt;
  // The nearer measured photo is the base for the estimate, and the previous one wins at equal
  // distance.
  if (prev && (!next || i - prev->first <= next->first - i)) {
    const long long d = i - prev->first;
    const FilmstripRect& P = prev->second;
    // The photos in between are assumed to be as long as `P`. With `P` from 0 to 100, a spacing of
    // 8 and `d` = 3, the start is 108 + 108 * 2 = 324.
    const double start = P.end(axisVertical) + spacing + (spacing + P.length(axisVertical)) * (d - 1);
    return ResolvedFrame{placedAt(P, start, axisVertical),
                         d == 1 ? "extrapolateFromPrev" : "extrapolateFromLowerGap"};
  }
  const long long k = next->first - i;
  const FilmstripRect& Q = next->second;
  // The same walk backwards: `Q` starting at 324 with length 100, a spacing of 8 and `k` = 3 gives
  // 324 - 8 - 100 - 216 = 0.
  const double start =
      Q.start(axisVertical) - spacing - Q.length(axisVertical) - (spacing + Q.length(axisVertical)) * (k - 1);
  return ResolvedFrame{placedAt(Q, start, axisVertical),
                       k == 1 ? "extrapolateFromNext" : "extrapolateFromUpperGap"};
}

std::optional<FilmstripRect> resolveNeighborFrame(const std::string& photoID, long long navigationDelta,
                                                  const std::vector<std::string>& orderedIDs,
                                                  const std::map<std::string, FilmstripRect>& frames,
                                                  const std::optional<FilmstripRect>& selectedFrame,
                                                  bool axisVertical, double spacing) {
  if (navigationDelta == 0) return std::nullopt;
  const auto found = std::find(orderedIDs.begin(), orderedIDs.end(), photoID);
  if (found == orderedIDs.end()) return std::nullopt;
  const long long i = found - orderedIDs.begin();
  // Only the sign of the step counts, so a step of 3 still looks at the photo directly after the
  // selected one.
  const long long position = navigationDelta > 0 ? i + 1 : i - 1;
  if (position < 0 || position >= static_cast<long long>(orderedIDs.size())) return std::nullopt;
  if (auto it = frames.find(orderedIDs[position]); it != frames.end() && it->second.isMeasured())
    return it->second;
  if (!usable(selectedFrame)) return std::nullopt;
  // The neighbour is assumed to be the selected photo's size, one spacing away: a selection from
  // 108 to 208 with a spacing of 8 puts it at 216 forward or at 0 backward.
  const double start = navigationDelta > 0 ? selectedFrame->end(axisVertical) + spacing
                                           : selectedFrame->start(axisVertical) - spacing -
                                                 selectedFrame->length(axisVertical);
  return placedAt(*selectedFrame, start, axisVertical);
}

// A positive gap is room between photo and viewport edge; a negative one is the length cut off
// there.
FilmstripMinimalScrollDelta::Gaps edgeGaps(const FilmstripRect& selectedFrame, const FilmstripRect& viewport,
                                           bool axisVertical) {
  return {selectedFrame.start(axisVertical) - viewport.start(axisVertical),
          viewport.end(axisVertical) - selectedFrame.end(axisVertical)};
}

bool isFullyVisible(const FilmstripRect& selectedFrame, const FilmstripRect& clipViewport, bool axisVertical,
                    double epsilon) {
  const auto gaps = edgeGaps(selectedFrame, clipViewport, axisVertical);
  // The two gaps add up to the viewport length less the photo length, so a photo longer by more
  // than twice `epsilon` can't pass.
  return gaps.leading >= -epsilon && gaps.trailing >= -epsilon;
}

// The result is signed like a scroll: it is the delta that would bring the chosen edges together.
double edgeAlignmentError(const FilmstripRect& selectedFrame, const FilmstripRect& viewport,
                          bool axisVertical, long long navigationDelta) {
  const auto gaps = edgeGaps(selectedFrame, viewport, axisVertical);
  if (navigationDelta < 0) return gaps.leading;
  if (navigationDelta > 0) return -gaps.trailing;
  // Without a step the edge with the larger gap is reported, the trailing one on a tie: gaps of 10
  // and 40 give -40.
  return std::abs(gaps.leading) > std::abs(gaps.trailing) ? gaps.leading : -gaps.trailing;
}

double visualClippingError(const FilmstripRect& selectedFrame, const FilmstripRect& clipViewport,
                           bool axisVertical) {
  return selectedFrame.end(axisVertical) - clipViewport.end(axisVertical);
}

std::optional<double> c1382LegacyStrideFallbackDelta(FilmstripMinimalScrollPolicy::Decision indexDecision,
                                                     long long navDelta, double stride) {
  using Decision = FilmstripMinimalScrollPolicy::Decision;
  if (indexDecision == Decision::none) return std::nullopt;
  // A step of exactly one sets the direction whatever side the index decision names; any other
  // step follows the decision.
  if (navDelta == 1) return stride;
  if (navDelta == -1) return -stride;
  return indexDecision == Decision::revealTrailing ? stride : -stride;
}

}  // namespace FilmstripEnsureVisiblePlanner

namespace FilmstripVisibilityDiagnosis {

Report diagnose(const std::optional<FilmstripRect>& selectedFrame, const FilmstripRect& viewport,
                bool axisVertical, double epsilon) {
  Report report;
  report.viewport = viewport;
  report.item = selectedFrame;
  // The report still carries the viewport and the item here, but its kind stays `unknown` and it
  // has no expected delta.
  if (!usable(selectedFrame) || !viewport.isUsableViewport()) return report;
  const double ps = selectedFrame->start(axisVertical), pe = selectedFrame->end(axisVertical);
  const double vs = viewport.start(axisVertical), ve = viewport.end(axisVertical);
  report.leadingOverhang = std::max(vs - ps, 0.0);
  report.trailingOverhang = std::max(pe - ve, 0.0);
  const bool leading = report.leadingOverhang > epsilon, trailing = report.trailingOverhang > epsilon;
  if (!leading && !trailing) {
    report.kind = Kind::fullyVisible;
    report.expectedDelta = 0.0;
  } else if (pe <= vs + epsilon) {
    // The outside cases come before the partial ones because a photo wholly outside has an
    // overhang too.
    report.kind = Kind::outsideLeading;
    report.expectedDelta = ps - vs;
  } else if (ps >= ve - epsilon) {
    report.kind = Kind::outsideTrailing;
    report.expectedDelta = pe - ve;
  } else if (trailing && (!leading || report.trailingOverhang > report.leadingOverhang)) {
    // When both ends are cut the larger overhang decides, and a tie goes to leading: a photo from
    // 90 to 230 in a viewport from 100 to 200 overhangs by 10 and 30, so the delta is 30.
    report.kind = Kind::partialTrailing;
    report.expectedDelta = pe - ve;
  } else {
    report.kind = Kind::partialLeading;
    report.expectedDelta = ps - vs;
  }
  return report;
}

}  // namespace FilmstripVisibilityDiagnosis

}  // namespace kelmora
