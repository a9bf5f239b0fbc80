#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kelmora {

// The order in which the thumbnails of photos affected by a white-balance change are made again: the
// open photo (which the viewer reloads itself), the visible cells in window order, then the rest of
// the filmstrip in its order. No ID appears twice.
struct ShootingWhiteBalanceThumbPlan {
  std::optional<std::string> viewer;
  std::vector<std::string> visible;
  std::vector<std::string> background;

  // Affected IDs that the filmstrip order does not list come last, sorted; with no order at all the
  // background is the affected IDs sorted.
  static ShootingWhiteBalanceThumbPlan make(const std::set<std::string>& affected,
                                            const std::optional<std::string>& selectedID,
                                            const std::vector<std::string>& visibleIDs,
                                            const std::vector<std::string>& filmstripOrder);
  bool operator==(const ShootingWhiteBalanceThumbPlan&) const = default;
};

// One background thumbnail run: its number, the IDs not yet taken and the IDs not yet settled.
struct ShootingWhiteBalanceThumbQueue {
  std::int64_t ticket = 0;
  std::vector<std::string> waiting;
  std::set<std::string> outstanding;

  // Puts the waiting IDs that are visible first, in `visible` order, then the others in filmstrip
  // order (IDs the order lacks keep their relative place at the end). True when the order changed.
  bool prioritize(const std::vector<std::string>& visible, const std::vector<std::string>& filmstripOrder);
};

// The counted progress of a run; `generation` is the run's ticket.
struct ShootingWhiteBalanceProgress {
  std::int64_t generation = 0;
  std::int64_t completed = 0;
  std::int64_t total = 0;
  std::int64_t skipped = 0;
  std::int64_t failed = 0;
  bool operator==(const ShootingWhiteBalanceProgress&) const = default;
};

}  // namespace kelmora
