/*
 * Converts a grouping mode to its stored text and back, with automatic as the fallback in both
 * directions.
 */
#include "Shared/Filmstrip/FilmstripGroupingMode.hpp"

namespace kelmora {

FilmstripGroupingMode FilmstripGroupingMode::fromStorageValue(const std::optional<std::string_view>& text) {
  if (!text || *text == "auto") return automatic();
  if (*text == "none") return none();
  if (auto id = UUID::parse(*text)) return attribute(*id);
  // Matching is exact, so "None" with a capital ends up here instead of failing.
  return automatic();
}

std::string FilmstripGroupingMode::storageValue() const {
  switch (kind) {
    case Kind::attribute:
      return attributeID.string();
    case Kind::none:
      return "none";
    case Kind::automatic:
      break;
  }
  return "auto";
}

}  // namespace kelmora
