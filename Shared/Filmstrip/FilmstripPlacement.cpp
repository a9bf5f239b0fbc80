/*
 * Maps a strip placement to its stored text and back, and to a symbol name, with leading as the
 * result for whatever isn't `bottom`.
 */
#include "Shared/Filmstrip/FilmstripPlacement.hpp"

namespace kelmora {

std::string_view rawValue(FilmstripPlacement placement) {
  return placement == FilmstripPlacement::bottom ? "bottom" : "leading";
}

FilmstripPlacement filmstripPlacementFromRaw(std::string_view raw) {
  return raw == "bottom" ? FilmstripPlacement::bottom : FilmstripPlacement::leading;
}

std::string_view symbolName(FilmstripPlacement placement,
                            const std::function<bool(std::string_view)>& available) {
  const bool bottom = placement == FilmstripPlacement::bottom;
  const std::string_view preferred =
      bottom ? "rectangle.bottomthird.inset.filled" : "rectangle.leftthird.inset.filled";
  // An empty `available` would throw if called, so it is tested first. The returned views refer to
  // string literals and stay valid.
  if (available && available(preferred)) return preferred;
  return bottom ? "rectangle.split.1x2" : "rectangle.lefthalf.inset.filled";
}

}  // namespace kelmora
