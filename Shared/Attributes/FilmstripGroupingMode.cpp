/*
 * Converts a grouping mode to its stored text and back, so the keywords in both functions must
 * stay the same.
 */
#include "Shared/Attributes/FilmstripGroupingMode.hpp"

namespace kelmora {

std::string FilmstripGroupingMode::storageValue() const {
  switch (kind) {
    case Kind::automatic:
      return "auto";
    case Kind::none:
      return "none";
    case Kind::attribute:
      return attributeID.string();
  }
  // Reached only when kind holds none of the enumerators; the text then reads back as automatic.
  return "auto";
}

FilmstripGroupingMode FilmstripGroupingMode::fromStorageValue(const std::optional<std::string_view>& text) {
  if (!text || *text == "auto") return automatic();
  if (*text == "none") return none();
  if (const auto id = UUID::parse(*text)) return attribute(*id);
  return automatic();
}

}  // namespace kelmora
