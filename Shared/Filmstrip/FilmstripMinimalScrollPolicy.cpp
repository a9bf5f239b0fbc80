/*
 * Compares item indexes instead of frames to tell at which edge a photo must be revealed, or
 * whether an old window would still cover the selection. Trusted windows are inclusive index
 * ranges whose first index is clamped into the items.
 */
#include "Shared/Filmstrip/FilmstripMinimalScrollPolicy.hpp"

#include <algorithm>

namespace kelmora::FilmstripMinimalScrollPolicy {

Decision decide(long long index, long long itemCount, long long first, long long count, bool trusted) {
  if (!trusted) return index > first ? Decision::revealTrailing : Decision::revealLeading;
  // This must come before the clamp, whose upper bound would drop below its lower one for an empty
  // strip.
  if (count <= 0 || itemCount <= 0) return Decision::none;
  const long long start = std::clamp(first, 0LL, itemCount - 1);
  // A `first` of 4 and a `count` of 3 cover 4 to 6, so index 7 reveals trailing.
  const long long last = start + count - 1;
  if (index < start) return Decision::revealLeading;
  if (index > last) return Decision::revealTrailing;
  return Decision::none;
}

Decision decision(long long selectedIndex, long long viewportFirst, long long visibleCount,
                  long long itemCount) {
  if (itemCount <= 0 || visibleCount <= 0) return Decision::none;
  const long long last = itemCount - 1;
  const long long first = std::clamp(viewportFirst, 0LL, last);
  const long long end = first + visibleCount - 1;
  // Unlike in `decide`, the selection is clamped too: index 12 of 10 items counts as 9.
  const long long s = std::clamp(selectedIndex, 0LL, last);
  if (s >= first && s <= end) return Decision::none;
  return s < first ? Decision::revealLeading : Decision::revealTrailing;
}

}  // namespace kelmora::FilmstripMinimalScrollPolicy

namespace kelmora::FilmstripAttributeFilterReanchor {

bool staleTrustedWindowHidesFilteredSelection(long long selectedIndex, long long staleViewportFirst,
                                              long long visibleCount, long long filteredItemCount) {
  if (filteredItemCount <= 0) return false;
  if (visibleCount <= 0) return true;
  const long long last = filteredItemCount - 1;
  const long long first = std::clamp(staleViewportFirst, 0LL, last);
  const long long s = std::clamp(selectedIndex, 0LL, last);
  // With 5 items left and an old window starting at 8, `first` becomes 4, so a selection at 4
  // counts as visible.
  return s >= first && s <= first + visibleCount - 1;
}

}  // namespace kelmora::FilmstripAttributeFilterReanchor
