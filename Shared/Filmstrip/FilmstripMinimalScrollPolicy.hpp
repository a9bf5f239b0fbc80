#pragma once

namespace kelmora {

// How the filmstrip scrolls to reveal a photo with the least movement.
namespace FilmstripMinimalScrollPolicy {

enum class Decision { none, revealLeading, revealTrailing };

// For the photo at `index` of `itemCount` visible items and the viewport noted as `first` and `count`:
// an estimated (untrusted) viewport always scrolls (trailing when the photo lies after `first`); a
// trusted one scrolls only for a photo outside it. `first` beyond the end counts as the last item.
Decision decide(long long index, long long itemCount, long long first, long long count, bool trusted);

// The trusted index rule: none for no items or no visible count, else by where the clamped selection lies
// against [first, first + visibleCount - 1] (first clamped into the items).
Decision decision(long long selectedIndex, long long viewportFirst, long long visibleCount,
                  long long itemCount);

}  // namespace FilmstripMinimalScrollPolicy

namespace FilmstripAttributeFilterReanchor {
// Whether a trusted window from before a filter change would report the selection of the filtered strip
// as visible (so the caller re-anchors instead of trusting it): false for no items, true for no visible
// count, else whether the clamped selection lies in the clamped stale window.
bool staleTrustedWindowHidesFilteredSelection(long long selectedIndex, long long staleViewportFirst,
                                              long long visibleCount, long long filteredItemCount);
}  // namespace FilmstripAttributeFilterReanchor

}  // namespace kelmora
