/*
 * Converts scroll offsets, viewport sizes and a selected item into index windows by plain
 * arithmetic on a fixed row stride. Results are limited to the item range, and an empty strip has
 * its own early return wherever an item count is passed. Windows appear both as a first index with
 * a count and as a closed range, and indices turns the former into the latter.
 */
#include "Shared/Filmstrip/FilmstripViewportWindow.hpp"

#include <algorithm>
#include <cmath>

namespace kelmora::FilmstripViewportWindow {

long long visibleCount(double viewportHeight, double rowStride) {
  // Written as a negated comparison so that a NaN stride is caught too.
  if (!(rowStride > 0) || !std::isfinite(viewportHeight)) return 1;
  return std::max(1LL, static_cast<long long>(std::ceil(viewportHeight / rowStride)));
}

std::pair<long long, long long> desired(std::pair<long long, long long> visible, long long itemCount,
                                        long long margin) {
  if (itemCount <= 0) return {0, 0};
  const long long m = std::max(margin, 0LL);
  return {std::max(visible.first - m, 0LL), std::min(visible.second + m, itemCount - 1)};
}

long long firstIndex(double offset, long long itemCount, double rowStride) {
  if (itemCount <= 0 || !(rowStride > 0) || !std::isfinite(offset)) return 0;
  const double raw = std::floor(offset / rowStride);
  if (raw <= 0) return 0;
  // The limit is checked while the value is still a double, since casting one too large for long
  // long is undefined.
  if (raw >= static_cast<double>(itemCount - 1)) return itemCount - 1;
  return static_cast<long long>(raw);
}

std::optional<std::pair<long long, long long>> indices(long long first, long long count,
                                                       long long itemCount) {
  if (itemCount <= 0 || count <= 0) return std::nullopt;
  const long long start = std::clamp(first, 0LL, itemCount - 1);
  const long long end = std::min(start + count - 1, itemCount - 1);
  return std::pair{start, end};
}

long long openSeedFirstIndex(long long selectedIndex, long long visibleCount, long long itemCount) {
  if (itemCount <= 0) return 0;
  const long long window = visibleCount <= 0 ? 1 : std::min(visibleCount, itemCount);
  const long long selected = std::clamp(selectedIndex, 0LL, itemCount - 1);
  // Selected 9 with a window of 4 in 20 items starts at 6 and shows 6 to 9; selected 1 would start
  // at -2 and is raised to 0.
  return std::clamp(selected - window + 1, 0LL, itemCount - window);
}

}  // namespace kelmora::FilmstripViewportWindow
