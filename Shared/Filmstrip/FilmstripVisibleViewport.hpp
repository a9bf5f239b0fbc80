#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Shared/Filmstrip/FilmstripRect.hpp"

namespace kelmora {

// Which part of the filmstrip is on screen, from cell frames and viewport rectangles. Pure.
namespace FilmstripVisibleRange {
// First and count of the positions whose measured frame intersects the viewport (positions in between
// count even without a frame); none for an empty viewport, no IDs or no such position.
std::optional<std::pair<long long, long long>> range(const std::vector<std::string>& orderedIDs,
                                                     const std::map<std::string, FilmstripRect>& frames,
                                                     const FilmstripRect& viewport);
}  // namespace FilmstripVisibleRange

namespace FilmstripVisibleViewport {

// The viewport the strip shows, how it was found ("preference", "appKitClip", "intersection",
// "preferenceSizeFromAppKit", "preferenceMismatchedAppKit"; "reconciled", "paintedWindow",
// "paintedColumn", "paintedWindowColumn") and how far the input reaches beyond it at either end.
struct Report {
  FilmstripRect viewport;
  std::string source;
  double trailingInset = 0;
  double leadingInset = 0;
  friend bool operator==(const Report&, const Report&) = default;
};

// Merges the viewport the layout reports with the scroll view's clip rectangle.
Report reconcile(const FilmstripRect& preference, const std::optional<FilmstripRect>& clip,
                 double originSlop);
// Clips a viewport to the painted window content and the strip's column.
Report intersectPainted(const FilmstripRect& viewport, const std::optional<FilmstripRect>& windowContent,
                        const std::optional<FilmstripRect>& columnFrame);
// The delta rounded to device pixels (scale at least 1), halves away from zero.
double snapDelta(double delta, double backingScaleFactor);

}  // namespace FilmstripVisibleViewport

// The selection ring's reach beyond its cell.
namespace FilmstripSelectionChrome {
inline constexpr double primaryStrokeWidth = 3;
inline constexpr double secondaryStrokeWidth = 2;
// One device pixel: 1 / max(scale, 1).
double antialiasOutset(double backingScaleFactor);
// The layout frame grown by one device pixel on every side, so the ring's antialiased edge shows too.
FilmstripRect ensureVisibleFrame(const FilmstripRect& layoutFrame, bool isPrimary, double backingScaleFactor);
}  // namespace FilmstripSelectionChrome

}  // namespace kelmora
