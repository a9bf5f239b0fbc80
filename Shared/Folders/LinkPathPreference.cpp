/*
 * Maps each link path choice to its raw text and back, and to its title and detail in the catalog.
 */
#include "Shared/Folders/LinkPathPreference.hpp"

#include "Shared/Text/StringCatalog.hpp"

namespace kelmora::LinkPathPreferences {

std::string_view rawValue(LinkPathPreference value) {
  switch (value) {
    case LinkPathPreference::automatic:
      return "automatic";
    case LinkPathPreference::wifi:
      return "wifi";
    case LinkPathPreference::cable:
      return "cable";
  }
  // A value cast from outside the three cases ends here and counts as automatic.
  return "automatic";
}

// Searches allCases through rawValue, so each spelling stands in one place; a case left out of
// allCases would not be found. "cable" matches on the third try, and an empty text gives none.
std::optional<LinkPathPreference> fromRaw(std::string_view text) {
  for (LinkPathPreference value : allCases) {
    if (rawValue(value) == text) return value;
  }
  return std::nullopt;
}

std::string title(LinkPathPreference value, const StringCatalog& catalog) {
  switch (value) {
    case LinkPathPreference::automatic:
      return catalog.text("transport.automatic");
    case LinkPathPreference::wifi:
      return catalog.text("transport.wifi");
    case LinkPathPreference::cable:
      return catalog.text("transport.cable");
  }
  return {};
}

std::string detail(LinkPathPreference value, const StringCatalog& catalog) {
  switch (value) {
    case LinkPathPreference::automatic:
      return catalog.text("transport.automatic.detail");
    case LinkPathPreference::wifi:
      return catalog.text("transport.wifi.detail");
    case LinkPathPreference::cable:
      return catalog.text("transport.cable.detail");
  }
  return {};
}

}  // namespace kelmora::LinkPathPreferences
