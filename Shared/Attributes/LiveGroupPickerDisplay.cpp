/*
 * Reduces the photos' group entries to one picker state by comparing each with the first, then
 * looking up the shared ID.
 */
#include "Shared/Attributes/LiveGroupPickerDisplay.hpp"

namespace kelmora {

LiveGroupPickerDisplay LiveGroupPickerDisplay::resolve(
    const std::vector<std::optional<UUID>>& photoGroupIDs,
    const std::vector<std::pair<UUID, std::string>>& groups) {
  if (photoGroupIDs.empty()) return {};
  const auto& first = photoGroupIDs.front();
  for (const auto& entry : photoGroupIDs) {
    if (entry != first) return {Kind::mixed, std::nullopt, {}};
  }
  // All entries are equal from here on, so the first speaks for every photo.
  if (!first) return {};
  for (const auto& [id, name] : groups) {
    if (id == *first) return {Kind::group, id, name};
  }
  return {};
}

}  // namespace kelmora
