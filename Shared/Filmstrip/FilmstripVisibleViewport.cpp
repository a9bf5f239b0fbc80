/*
 * Finds the visible part of the strip in two stages and the items inside it. The reported viewport
 * is first reconciled with the scroll view's clip, then can be cut to the painted window and
 * column, and the resulting rectangle can be tested against cell frames to get an index range. A
 * rectangle too small to be usable is passed over, so a missing measurement leaves the previous
 * viewport standing. Each report records which rule decided it.
 */
#include "Shared/Filmstrip/FilmstripVisibleViewport.hpp"

#include <algorithm>
#include <cmath>

namespace kelmora {

namespace FilmstripVisibleRange {

std::optional<std::pair<long long, long long>> range(const std::vector<std::string>& orderedIDs,
                                                     const std::map<std::string, FilmstripRect>& frames,
                                                     const FilmstripRect& viewport) {
  if (!(viewport.width > 0) || !(viewport.height > 0) || orderedIDs.empty()) return std::nullopt;
  std::optional<long long> lowest;
  long long highest = 0;
  for (std::size_t i = 0; i < orderedIDs.size(); ++i) {
    auto it = frames.find(orderedIDs[i]);
    if (it == frames.end() || !(it->second.width > 0) || !(it->second.height > 0)) continue;
    if (!it->second.intersects(viewport)) continue;
    // Only the first hit sets the low end while every hit moves the high end: hits at 3, 5 and 7
    // give first 3 and count 5.
    if (!lowest) lowest = static_cast<long long>(i);
    highest = static_cast<long long>(i);
  }
  if (!lowest) return std::nullopt;
  return std::pair{*lowest, highest - *lowest + 1};
}

}  // namespace FilmstripVisibleRange

namespace FilmstripVisibleViewport {

Report reconcile(const FilmstripRect& preference, const std::optional<FilmstripRect>& clip,
                 double originSlop) {
  Report report{preference, "preference", 0, 0};
  if (!clip || !clip->isUsableViewport()) return report;
  report.source = "appKitClip";
  if (!preference.isUsableViewport()) {
    report.viewport = *clip;
    return report;
  }
  // Signed differences: a preference from 0 to 800 and a clip from 0 to 600 give a trailing inset
  // of 200, and a clip reaching further gives a negative one.
  report.trailingInset = preference.maxY() - clip->maxY();
  report.leadingInset = clip->minY() - preference.minY();
  // The rectangles are intersected only when their origins agree within originSlop. Otherwise the
  // clip's position is not used for the viewport, and only its size can still shorten it.
  if (std::abs(preference.minX() - clip->minX()) <= originSlop &&
      std::abs(preference.minY() - clip->minY()) <= originSlop) {
    const FilmstripRect common = preference.intersection(*clip);
    if (common.isUsableViewport()) {
      report.viewport = common;
      report.source = "intersection";
    } else {
      report.viewport = preference;
      report.source = "preference";
    }
    return report;
  }
  const double dh = preference.height - clip->height;
  const double dw = preference.width - clip->width;
  if (!(dh > 0.5) && !(dw > 0.5)) {
    report.viewport = preference;
    report.source = "preferenceMismatchedAppKit";
    return report;
  }
  report.viewport = preference;
  // A preference 900 high with a clip 700 high keeps its own origin and becomes 700 high, with a
  // trailing inset of 200. A dimension that is not more than 0.5 larger stays as it was.
  if (dh > 0.5) report.viewport.height = std::max(clip->height, 1.0);
  if (dw > 0.5) report.viewport.width = std::max(clip->width, 1.0);
  report.source = "preferenceSizeFromAppKit";
  report.trailingInset = std::max(dh, 0.0);
  report.leadingInset = 0;
  return report;
}

Report intersectPainted(const FilmstripRect& viewport, const std::optional<FilmstripRect>& windowContent,
                        const std::optional<FilmstripRect>& columnFrame) {
  Report report{viewport, "reconciled", 0, 0};
  bool window = false;
  if (windowContent && windowContent->isUsableViewport()) {
    const FilmstripRect common = report.viewport.intersection(*windowContent);
    // A window that barely overlaps or misses the viewport is ignored, so the result does not
    // collapse to nothing.
    if (common.isUsableViewport()) {
      report.viewport = common;
      report.source = "paintedWindow";
      window = true;
    }
  }
  if (columnFrame && columnFrame->isUsableViewport()) {
    // Starts from the viewport as already cut by the window, so both limits add up.
    const FilmstripRect common = report.viewport.intersection(*columnFrame);
    if (common.isUsableViewport()) {
      report.viewport = common;
      report.source = window ? "paintedWindowColumn" : "paintedColumn";
    }
  }
  // Measured against the viewport passed in, so the insets cover both cuts together.
  report.trailingInset = std::max(viewport.maxY() - report.viewport.maxY(), 0.0);
  report.leadingInset = std::max(report.viewport.minY() - viewport.minY(), 0.0);
  return report;
}

double snapDelta(double delta, double backingScaleFactor) {
  const double scale = std::max(backingScaleFactor, 1.0);
  // A delta of 10.3 at scale 2 becomes 20.6 pixels, rounds to 21 and returns 10.5.
  return std::round(delta * scale) / scale;  // std::round takes halves away from zero
}

}  // namespace FilmstripVisibleViewport

namespace FilmstripSelectionChrome {

double antialiasOutset(double backingScaleFactor) {
  return 1 / std::max(backingScaleFactor, 1.0);
}

FilmstripRect ensureVisibleFrame(const FilmstripRect& layoutFrame, bool, double backingScaleFactor) {
  const double outset = antialiasOutset(backingScaleFactor);
  // A negative inset grows the frame: at scale 2 each side moves out by 0.5, so a width of 100
  // becomes 101. The unnamed flag has no influence.
  return layoutFrame.insetBy(-outset, -outset);
}

}  // namespace FilmstripSelectionChrome

}  // namespace kelmora
