/*
 * Plans and tracks the remaking of thumbnails after a white-balance change. A plan splits the
 * affected IDs into a visible and a background list; the queue works through a background list,
 * and its ticket ties work to one run. An ID leaves `waiting` on pop but leaves `outstanding` only
 * on finish, so it can be requeued in between. Progress carries its run's number in the same way
 * and ignores steps of other runs.
 */
#include "Shared/Develop/ShootingWhiteBalanceThumbPlan.hpp"

#include <algorithm>
#include <map>

namespace kelmora {

ShootingWhiteBalanceThumbPlan ShootingWhiteBalanceThumbPlan::make(
    const std::set<std::string>& affected, const std::optional<std::string>& selectedID,
    const std::vector<std::string>& visibleIDs, const std::vector<std::string>& filmstripOrder) {
  ShootingWhiteBalanceThumbPlan plan;
  // Shared by all three passes, so an ID is placed once, at its first position. Affected {a, b, c}
  // with visible [b] and filmstrip [a, b] gives visible [b] and background [a, c].
  std::set<std::string> placed;
  // The open photo stays in the run as well: its cell must show the new balance too, and the render
  // settles it without work while the viewer holds its loaded preview.
  if (selectedID && affected.contains(*selectedID)) plan.viewer = *selectedID;
  for (const auto& id : visibleIDs) {
    if (affected.contains(id) && placed.insert(id).second) plan.visible.push_back(id);
  }
  for (const auto& id : filmstripOrder) {
    if (affected.contains(id) && placed.insert(id).second) plan.background.push_back(id);
  }
  for (const auto& id : affected) {  // std::set iterates sorted
    if (placed.insert(id).second) plan.background.push_back(id);
  }
  return plan;
}

std::int64_t ShootingWhiteBalanceThumbQueue::replace(const std::vector<std::string>& background,
                                                     const std::set<std::string>& all) {
  ++ticket;
  waiting = background;
  outstanding = all;
  return ticket;
}

void ShootingWhiteBalanceThumbQueue::requeue(const std::vector<std::string>& ids) {
  for (const auto& id : ids) {
    // The search also sees IDs added earlier in this loop, so a repeated ID is queued once.
    // Settled IDs are skipped.
    if (outstanding.contains(id) && std::find(waiting.begin(), waiting.end(), id) == waiting.end())
      waiting.push_back(id);
  }
}

std::optional<std::pair<std::string, std::int64_t>> ShootingWhiteBalanceThumbQueue::pop() {
  if (waiting.empty()) return std::nullopt;
  std::string id = std::move(waiting.front());
  waiting.erase(waiting.begin());
  return std::pair{std::move(id), ticket};
}

bool ShootingWhiteBalanceThumbQueue::finish(const std::string& id, std::int64_t runTicket) {
  // The ticket is compared first, so a late result of a replaced run cannot erase an ID that the
  // current run still has outstanding. A second finish of the same ID returns false.
  return runTicket == ticket && outstanding.erase(id) > 0;
}

// Leaves this object unchanged and returns the next state. Skipped and failed photos count as
// completed too, so they also move the run towards its end.
std::optional<ShootingWhiteBalanceProgress> ShootingWhiteBalanceProgress::advanced(std::int64_t run,
                                                                                   bool skip,
                                                                                   bool fail) const {
  if (run != generation || completed >= total) return std::nullopt;
  ShootingWhiteBalanceProgress next = *this;
  ++next.completed;
  if (skip) ++next.skipped;
  if (fail) ++next.failed;
  return next;
}

bool ShootingWhiteBalanceThumbQueue::prioritize(const std::vector<std::string>& visible,
                                                const std::vector<std::string>& filmstripOrder) {
  std::map<std::string, std::size_t> rank;
  std::size_t next = 0;
  // An ID keeps its first rank, so being visible beats its filmstrip place. A repeat still uses up
  // a number, which leaves a gap but keeps the order.
  for (const auto& id : visible) rank.try_emplace(id, next++);
  for (const auto& id : filmstripOrder) rank.try_emplace(id, next++);
  auto reordered = waiting;
  std::stable_sort(reordered.begin(), reordered.end(), [&](const std::string& a, const std::string& b) {
    auto ra = rank.find(a), rb = rank.find(b);
    // IDs without a rank share `next`, which is above every given rank, and the stable sort keeps
    // their order. Waiting [x, a, b] with visible [b] and filmstrip [a, b] ranks b 0, a 1 and x 3,
    // giving [b, a, x].
    std::size_t ka = ra == rank.end() ? next : ra->second;
    std::size_t kb = rb == rank.end() ? next : rb->second;
    return ka < kb;
  });
  if (reordered == waiting) return false;
  waiting = std::move(reordered);
  return true;
}

}  // namespace kelmora
