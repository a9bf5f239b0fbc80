#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Shared/Filmstrip/ShootingFilmstripSort.hpp"
#include "Shared/Foundation/Date.hpp"

namespace kelmora {

// What one photo is sorted by.
struct ShootingFilmstripSortKey {
  std::string photoID;
  long long manualIndex = 0;
  Date captureAt;
  Date addedAt;
  Date modifiedAt;
};

// The pure rules of the filmstrip's order: sorting, moving a dragged block, and writing a reordered
// subset back into a full order. Each runs in O(n log n) or better.
namespace ShootingFilmstripOrdering {

// The IDs of `keys` sorted stably by `mode`: `manual` by manual index, the date sorts by their date
// ascending or descending; ties by manual index ascending, then photo ID ascending, in both directions.
std::vector<std::string> orderedIDs(const std::vector<ShootingFilmstripSortKey>& keys,
                                    ShootingFilmstripSort mode);

// `visible` with the visible members of `moving` taken out (in visible order) and put back before
// `before`, or at the end without a target. Unchanged when nothing visible moves, when the target is
// itself moved, or when it is not among the remaining photos.
std::vector<std::string> moveBlock(const std::vector<std::string>& visible,
                                   const std::vector<std::string>& moving,
                                   const std::optional<std::string>& before);

// `global` with the slots that the IDs of `visible` hold refilled, in order, by `reordered`. Unchanged
// unless `reordered` is the same set as `visible` (same count) and every visible ID is in `global`.
std::vector<std::string> writeVisibleOrder(const std::vector<std::string>& global,
                                           const std::vector<std::string>& visible,
                                           const std::vector<std::string>& reordered);

}  // namespace ShootingFilmstripOrdering

}  // namespace kelmora
