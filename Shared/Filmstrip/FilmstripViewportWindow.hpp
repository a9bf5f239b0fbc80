#pragma once

#include <optional>
#include <utility>

namespace kelmora {

// Index windows over the visible filmstrip: which items a scroll offset shows, and where to start a
// window so that a selected item sits on its last row.
namespace FilmstripViewportWindow {

inline constexpr double rowHeight = 108;
inline constexpr double rowSpacing = 6;
inline constexpr double rowStride = rowHeight + rowSpacing;

// ceil(viewportHeight / rowStride), at least 1; 1 for a stride that is not positive.
long long visibleCount(double viewportHeight, double rowStride);

// `visible` widened by `margin` (a negative one counts as 0) within the items; [0, 0] for no items.
std::pair<long long, long long> desired(std::pair<long long, long long> visible, long long itemCount,
                                        long long margin);

// The first item at a scroll offset: offset / stride rounded down, within 0 ... itemCount - 1; 0 for
// no items or a stride that is not positive.
long long firstIndex(double offset, long long itemCount, double rowStride);

// The closed index range [first, last] of `count` items from `first`, both ends kept within the items;
// none when there are no items or the count is not positive.
std::optional<std::pair<long long, long long>> indices(long long first, long long count, long long itemCount);

// The first index of a window of `visibleCount` items (capped at the item count; 1 when not positive)
// that ends with `selectedIndex` (clamped to the last item), within 0 ... itemCount - window.
long long openSeedFirstIndex(long long selectedIndex, long long visibleCount, long long itemCount);

}  // namespace FilmstripViewportWindow

}  // namespace kelmora
