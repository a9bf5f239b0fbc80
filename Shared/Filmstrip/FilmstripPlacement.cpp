#include "Shared/Filmstrip/FilmstripPlacement.hpp"

namespace kelmora {

std::string_view rawValue(FilmstripPlacement placement) {
  return placement == FilmstripPlacement::bottom ? "bottom" : "leading";
}

FilmstripPlacement filmstripPlacementFromRaw(std::string_view raw) {
  return raw == "bottom" ? FilmstripPlacement::bottom : FilmstripPlacement::leading;
}

}  // namespace kelmora
