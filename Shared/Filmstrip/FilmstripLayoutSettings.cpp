/*
 * Picks the name of the symbol that pictures a strip placement.
 */
#include "Shared/Filmstrip/FilmstripLayoutSettings.hpp"

namespace kelmora {

std::string filmstripPlacementSymbolName(FilmstripPlacement placement,
                                         const std::function<bool(std::string_view)>& available) {
  const bool bottom = placement == FilmstripPlacement::bottom;
  const std::string_view preferred =
      bottom ? "rectangle.bottomthird.inset.filled" : "rectangle.leftthird.inset.filled";
  const std::string_view fallback = bottom ? "rectangle.split.1x2" : "rectangle.lefthalf.inset.filled";
  // Calling an empty `std::function` throws, so `available` is tested first; without it the
  // fallback is returned, which is itself never checked.
  return std::string(available && available(preferred) ? preferred : fallback);
}

}  // namespace kelmora
