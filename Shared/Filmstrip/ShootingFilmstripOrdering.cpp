/*
 * Orders the shooting filmstrip and carries a manual rearrangement back into the full order. Sort
 * modes convert to and from text through one shared table. For a drag, moveBlock rearranges the
 * visible IDs, and its result holds the same IDs, so it can go to writeVisibleOrder as the
 * reordered list to be merged into the whole order. Both steps return their input order unchanged
 * when the request does not fit, so a caller sees a refused move as an equal list.
 */
#include "Shared/Filmstrip/ShootingFilmstripOrdering.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace kelmora {

namespace {

// Both conversions read this table, so a new mode needs a row here and a larger array size;
// without one its name would come out as manual.
constexpr std::array<std::pair<ShootingFilmstripSort, std::string_view>, 7> kSortNames{{
    {ShootingFilmstripSort::manual, "manual"},
    {ShootingFilmstripSort::captureAscending, "captureAscending"},
    {ShootingFilmstripSort::captureDescending, "captureDescending"},
    {ShootingFilmstripSort::addedAscending, "addedAscending"},
    {ShootingFilmstripSort::addedDescending, "addedDescending"},
    {ShootingFilmstripSort::modifiedAscending, "modifiedAscending"},
    {ShootingFilmstripSort::modifiedDescending, "modifiedDescending"},
}};

}  // namespace

std::string_view rawValue(ShootingFilmstripSort sort) {
  for (const auto& [value, name] : kSortNames) {
    if (value == sort) return name;
  }
  return "manual";
}

std::optional<ShootingFilmstripSort> shootingFilmstripSortFromRaw(std::string_view text) {
  for (const auto& [value, name] : kSortNames) {
    if (name == text) return value;
  }
  return std::nullopt;
}

namespace ShootingFilmstripOrdering {

std::vector<std::string> orderedIDs(const std::vector<ShootingFilmstripSortKey>& keys,
                                    ShootingFilmstripSort mode) {
  // Pointers are sorted so that the keys themselves are not copied; they refer into the argument
  // and are not used after the IDs have been copied out.
  std::vector<const ShootingFilmstripSortKey*> order;
  order.reserve(keys.size());
  for (const auto& key : keys) order.push_back(&key);

  auto dateOf = [mode](const ShootingFilmstripSortKey& key) -> double {
    switch (mode) {
      case ShootingFilmstripSort::captureAscending:
      case ShootingFilmstripSort::captureDescending:
        return key.captureAt.secondsSince1970();
      case ShootingFilmstripSort::addedAscending:
      case ShootingFilmstripSort::addedDescending:
        return key.addedAt.secondsSince1970();
      case ShootingFilmstripSort::modifiedAscending:
      case ShootingFilmstripSort::modifiedDescending:
        return key.modifiedAt.secondsSince1970();
      case ShootingFilmstripSort::manual:
        break;
    }
    // Manual mode skips the date comparison below, so this value does not affect an order.
    return 0;
  };
  const bool descending = mode == ShootingFilmstripSort::captureDescending ||
                          mode == ShootingFilmstripSort::addedDescending ||
                          mode == ShootingFilmstripSort::modifiedDescending;
  // Ties run upward in descending modes as well: equal dates with manual indexes 5 and 2 come out
  // as 2, 5 in either direction. The photo ID settles equal indexes, so the result does not depend
  // on input order unless the IDs match too.
  auto tieBreak = [](const ShootingFilmstripSortKey* a, const ShootingFilmstripSortKey* b) {
    if (a->manualIndex != b->manualIndex) return a->manualIndex < b->manualIndex;
    return a->photoID < b->photoID;
  };
  std::stable_sort(order.begin(), order.end(), [&](const auto* a, const auto* b) {
    if (mode != ShootingFilmstripSort::manual) {
      const double da = dateOf(*a);
      const double db = dateOf(*b);
      if (da != db) return descending ? da > db : da < db;
    }
    return tieBreak(a, b);
  });
  std::vector<std::string> ids;
  ids.reserve(order.size());
  for (const auto* key : order) ids.push_back(key->photoID);
  return ids;
}

std::vector<std::string> moveBlock(const std::vector<std::string>& visible,
                                   const std::vector<std::string>& moving,
                                   const std::optional<std::string>& before) {
  const std::unordered_set<std::string> moved(moving.begin(), moving.end());
  std::vector<std::string> block;
  std::vector<std::string> rest;
  // The block takes its order from the visible list, not from the moving list, and moving IDs that
  // are not visible drop out.
  for (const auto& id : visible) {
    (moved.contains(id) ? block : rest).push_back(id);
  }
  if (block.empty()) return visible;
  if (!before) {
    rest.insert(rest.end(), block.begin(), block.end());
    return rest;
  }
  // A target inside the block has no place among the remaining photos, so the move is refused.
  if (moved.contains(*before)) return visible;
  auto target = std::find(rest.begin(), rest.end(), *before);
  if (target == rest.end()) return visible;
  // Visible a, b, c, d, e with d and b moving before c splits into the block b, d and the rest a,
  // c, e, giving a, b, d, c, e.
  rest.insert(target, block.begin(), block.end());
  return rest;
}

std::vector<std::string> writeVisibleOrder(const std::vector<std::string>& global,
                                           const std::vector<std::string>& visible,
                                           const std::vector<std::string>& reordered) {
  if (reordered.size() != visible.size()) return global;
  const std::unordered_set<std::string> visibleSet(visible.begin(), visible.end());
  const std::unordered_set<std::string> reorderedSet(reordered.begin(), reordered.end());
  // Together with the size test this proves that the reordered list is a permutation of the
  // visible one without repeats. Otherwise writing it back could lose one photo and duplicate
  // another.
  if (visibleSet != reorderedSet || visibleSet.size() != visible.size()) return global;
  // One position per visible photo: a photo missing from the whole order, or held there twice (a
  // damaged file), leaves the order as it is.
  const auto positions = std::count_if(global.begin(), global.end(),
                                       [&](const std::string& id) { return visibleSet.contains(id); });
  if (static_cast<std::size_t>(positions) != visible.size()) return global;
  std::vector<std::string> result = global;
  std::size_t next = 0;
  // Only positions held by visible photos are refilled, so hidden ones stay put: a, x, b, y, c
  // with visible a, b, c reordered to c, a, b becomes c, x, a, y, b. Each position is tested on
  // its old ID before being overwritten.
  for (auto& id : result) {
    if (visibleSet.contains(id) && next < reordered.size()) {
      id = reordered[next++];
    }
  }
  return result;
}

}  // namespace ShootingFilmstripOrdering

}  // namespace kelmora
