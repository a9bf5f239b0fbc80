/*
 * Answers lookups in the stored selection state and converts it to and from JSON. A photo without
 * a mark reads as untouched, while a missing comparison or cursor is reported as absent, so
 * lookups never add entries.
 */
#include "Shared/Selection/PhotoSelectionWorkspace.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

PortablePhotoSelection PhotoSelectionWorkspace::selection(const std::string& photoID) const {
  const auto it = selections.find(photoID);
  return it == selections.end() ? PortablePhotoSelection::untouched() : it->second;
}

std::optional<PhotoComparisonDefinition> PhotoSelectionWorkspace::comparison(const UUID& comparisonID) const {
  const auto it = comparisons.find(comparisonID.string());
  if (it == comparisons.end()) return std::nullopt;
  return it->second;
}

std::optional<PhotoComparisonDefinition> PhotoSelectionWorkspace::comparison(
    const PhotoComparisonFilterSpec& filter) const {
  const std::string key = filter.identityKey();
  for (const auto& [comparisonKey, definition] : comparisons) {
    // Filters are matched by their identity key, not by the map's key, so this scans all
    // comparisons and returns the first match.
    if (definition.filter.identityKey() == key) return definition;
  }
  return std::nullopt;
}

// The pointer leads into `cursors` and is valid only while that entry exists.
const PhotoSelectionCursor* PhotoSelectionWorkspace::cursor(const std::string& key) const {
  const auto it = cursors.find(key);
  return it == cursors.end() ? nullptr : &it->second;
}

void to_json(nlohmann::json& j, const PhotoSelectionWorkspace& w) {
  JsonObjectWriter writer(j);
  writer.field("selections", w.selections);
  writer.field("cursors", w.cursors);
  if (!w.comparisons.empty()) writer.field("comparisons", w.comparisons);
}

void from_json(const nlohmann::json& j, PhotoSelectionWorkspace& w) {
  JsonObjectReader r(j);
  // Starting from a fresh value keeps old content from surviving when a field is absent, as
  // `comparisons` is when empty.
  w = PhotoSelectionWorkspace{};
  r.optional("selections", w.selections);
  r.optional("cursors", w.cursors);
  r.optional("comparisons", w.comparisons);
}

}  // namespace kelmora
