#pragma once

namespace kelmora {

// How the filmstrip scrolls to reveal a photo with the least movement.
namespace FilmstripMinimalScrollPolicy {

enum class Decision { none, revealLeading, revealTrailing };

// For the photo at `index` of `itemCount` visible items and the viewport noted as `first` and `count`:
// an estimated (untrusted) viewport always scrolls (trailing when the photo lies after `first`); a
// trusted one scrolls only for a photo outside it. `first` beyond the end counts as the last item.
Decision decide(long long index, long long itemCount, long long first, long long count, bool trusted);

}  // namespace FilmstripMinimalScrollPolicy

}  // namespace kelmora
