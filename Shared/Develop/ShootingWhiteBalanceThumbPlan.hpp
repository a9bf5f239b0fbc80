#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kelmora {

// The order in which the thumbnails of photos affected by a white-balance change are made again: the
// visible cells in window order, then the rest of the filmstrip in its order, each affected ID exactly
// once. `viewer` names the open photo when it is affected (the viewer reloads it through its own path);
// its thumbnail is still part of the run.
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

  // Starts a new run: the ticket grows by one (work of older tickets can no longer finish), `background`
  // waits and `all` is outstanding. Returns the new ticket.
  std::int64_t replace(const std::vector<std::string>& background, const std::set<std::string>& all);
  // Puts the waiting IDs that are visible first, in `visible` order, then the others in filmstrip
  // order (IDs the order lacks keep their relative place at the end). True when the order changed.
  bool prioritize(const std::vector<std::string>& visible, const std::vector<std::string>& filmstripOrder);
  // Puts outstanding IDs that are not waiting back at the end of `waiting`, in the given order.
  void requeue(const std::vector<std::string>& ids);
  // Takes the next waiting ID with the current ticket; nothing when none waits. `outstanding` stays.
  std::optional<std::pair<std::string, std::int64_t>> pop();
  // Settles an ID of the run `ticket`: true when that is the current run and the ID was outstanding.
  bool finish(const std::string& id, std::int64_t ticket);
  bool operator==(const ShootingWhiteBalanceThumbQueue&) const = default;
};

// The counted progress of a run; `generation` is the run's ticket.
struct ShootingWhiteBalanceProgress {
  std::int64_t generation = 0;
  std::int64_t completed = 0;
  std::int64_t total = 0;
  std::int64_t skipped = 0;
  std::int64_t failed = 0;

  // One more photo of the run `generation` done; nothing for another run's step or one past `total`.
  std::optional<ShootingWhiteBalanceProgress> advanced(std::int64_t generation, bool skipped,
                                                       bool failed) const;
  bool isFinished() const { return total == 0 || completed >= total; }
  double fraction() const {
    return total <= 0 ? 1.0 : static_cast<double>(completed) / static_cast<double>(total);
  }
  bool operator==(const ShootingWhiteBalanceProgress&) const = default;
};

}  // namespace kelmora
