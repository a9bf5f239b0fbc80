#include "Shared/Develop/ShootingWhiteBalanceThumbPlan.hpp"

#include <algorithm>
#include <map>

namespace kelmora {

ShootingWhiteBalanceThumbPlan ShootingWhiteBalanceThumbPlan::make(
    const std::set<std::string>& affected, const std::optional<std::string>& selectedID,
    const std::vector<std::string>& visibleIDs, const std::vector<std::string>& filmstripOrder) {
  ShootingWhiteBalanceThumbPlan plan;
  std::set<std::string> placed;
  if (selectedID && affected.contains(*selectedID)) {
    plan.viewer = *selectedID;
    placed.insert(*selectedID);
  }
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

bool ShootingWhiteBalanceThumbQueue::prioritize(const std::vector<std::string>& visible,
                                                const std::vector<std::string>& filmstripOrder) {
  std::map<std::string, std::size_t> rank;
  std::size_t next = 0;
  for (const auto& id : visible) rank.try_emplace(id, next++);
  for (const auto& id : filmstripOrder) rank.try_emplace(id, next++);
  auto reordered = waiting;
  std::stable_sort(reordered.begin(), reordered.end(), [&](const std::string& a, const std::string& b) {
    auto ra = rank.find(a), rb = rank.find(b);
    std::size_t ka = ra == rank.end() ? next : ra->second;
    std::size_t kb = rb == rank.end() ? next : rb->second;
    return ka < kb;
  });
  if (reordered == waiting) return false;
  waiting = std::move(reordered);
  return true;
}

}  // namespace kelmora
