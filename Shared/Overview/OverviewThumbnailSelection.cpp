/*
 * Chooses which photos fill a shooting's overview slots and compares that choice with the cached
 * thumbnails. desiredIDs sorts the candidates, splits them into three classes and fills the slots
 * class by class; reconcile then turns desired and cached IDs into work lists.
 */
#include "Shared/Overview/OverviewThumbnailSelection.hpp"

#include <algorithm>
#include <set>

namespace kelmora {

OverviewThumbnailCandidate OverviewThumbnailSelection::candidate(std::string photoID, std::int64_t order,
                                                                 bool pick, bool reject, bool userDeleted) {
  return {std::move(photoID), order, pick && !userDeleted, reject || userDeleted};
}

std::vector<std::string> OverviewThumbnailSelection::desiredIDs(
    std::vector<OverviewThumbnailCandidate> candidates, int slots) {
  if (slots <= 0) return {};
  // Candidates with equal order keep their input order, so the same input gives the same choice.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const OverviewThumbnailCandidate& a, const OverviewThumbnailCandidate& b) {
                     return a.order < b.order;
                   });
  std::vector<OverviewThumbnailCandidate> picks;
  std::vector<OverviewThumbnailCandidate> unreviewed;
  std::vector<OverviewThumbnailCandidate> rejected;
  for (OverviewThumbnailCandidate& c : candidates) {
    // Rejected is tested first, so a photo that is both picked and rejected counts as rejected.
    if (c.rejected) {
      rejected.push_back(std::move(c));
    } else if (c.selected) {
      picks.push_back(std::move(c));
    } else {
      unreviewed.push_back(std::move(c));
    }
  }
  std::vector<OverviewThumbnailCandidate> chosen;
  const auto count = [&chosen] { return static_cast<int>(chosen.size()); };
  if (static_cast<int>(picks.size()) >= slots) {
    // With 10 picks and 4 slots, sample takes indexes 0, 3, 6 and 9.
    chosen = sample(picks, slots);
  } else {
    chosen = picks;
    // The slots left are computed once, before chosen grows. With 4 slots, 2 picks, 1 unreviewed
    // and 5 rejected photos, this adds the one unreviewed photo, and the last slot goes to the
    // rejected photo at index 2.
    for (auto& c : sample(unreviewed, slots - count())) chosen.push_back(std::move(c));
    if (count() < slots) {
      for (auto& c : sample(rejected, slots - count())) chosen.push_back(std::move(c));
    }
  }
  std::vector<std::string> ids;
  ids.reserve(chosen.size());
  for (auto& c : chosen) ids.push_back(std::move(c.photoID));
  return ids;
}

OverviewThumbnailPlan OverviewThumbnailSelection::reconcile(const std::vector<std::string>& desired,
                                                            const std::vector<std::string>& cached) {
  const std::set<std::string> desiredSet(desired.begin(), desired.end());
  const std::set<std::string> cachedSet(cached.begin(), cached.end());
  OverviewThumbnailPlan plan;
  // Both lists follow the order of desired, and an ID repeated there is repeated in the plan.
  for (const std::string& id : desired) (cachedSet.contains(id) ? plan.keep : plan.generate).push_back(id);
  for (const std::string& id : cached) {
    if (!desiredSet.contains(id)) plan.remove.push_back(id);
  }
  return plan;
}

}  // namespace kelmora
