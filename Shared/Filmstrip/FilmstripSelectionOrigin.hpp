#pragma once

namespace kelmora {

// What caused a change of the filmstrip selection.
enum class FilmstripSelectionOrigin { thumbnailClick, keyboardNavigation, shootingOpen, programmatic };

// Whether the filmstrip scrolls the new primary photo into view: a click is already on screen and a
// programmatic change scrolls only when asked to.
constexpr bool requestsEnsureVisible(FilmstripSelectionOrigin origin) {
  return origin != FilmstripSelectionOrigin::thumbnailClick &&
         origin != FilmstripSelectionOrigin::programmatic;
}

}  // namespace kelmora
