#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace kelmora {

// One photo that may fill an overview thumbnail slot.
struct OverviewThumbnailCandidate {
  std::string photoID;
  std::int64_t order = 0;  // position in its shooting; only the relative order counts
  bool selected = false;   // picked and not deleted by the user
  bool rejected = false;   // rejected, or deleted by the user

  bool operator==(const OverviewThumbnailCandidate&) const = default;
};

// What a thumbnail folder needs against the IDs its manifest lists.
struct OverviewThumbnailPlan {
  std::vector<std::string> generate;  // desired, not listed
  std::vector<std::string> remove;    // listed, not desired (in manifest order, repeats kept)
  std::vector<std::string> keep;      // desired and listed

  bool operator==(const OverviewThumbnailPlan&) const = default;
};

// Which photos stand for a shooting in the overview. Pure; any thread.
struct OverviewThumbnailSelection {
  // The flags of a candidate from a photo's review marks: a photo deleted by the user is never selected
  // and always rejected.
  static OverviewThumbnailCandidate candidate(std::string photoID, std::int64_t order, bool pick, bool reject,
                                              bool userDeleted);

  // At most `slots` IDs in slot order: picks first (thinned evenly only when there are at least `slots`),
  // then unreviewed photos, then rejected ones, each class in shooting order and spread evenly.
  static std::vector<std::string> desiredIDs(std::vector<OverviewThumbnailCandidate> candidates, int slots);

  // At most `take` items spread evenly over `items`, first and last included, in order; the middle item
  // (index n/2) for one.
  template <typename T>
  static std::vector<T> sample(const std::vector<T>& items, int take);

  static OverviewThumbnailPlan reconcile(const std::vector<std::string>& desired,
                                         const std::vector<std::string>& cached);
};

template <typename T>
std::vector<T> OverviewThumbnailSelection::sample(const std::vector<T>& items, int take) {
  const std::size_t n = items.size();
  if (take <= 0 || n == 0) return {};
  if (static_cast<std::size_t>(take) >= n) return items;
  if (take == 1) return {items[n / 2]};
  std::vector<T> result;
  result.reserve(static_cast<std::size_t>(take));
  for (int i = 0; i < take; ++i) {
    const double at = std::round(static_cast<double>(n - 1) * i / static_cast<double>(take - 1));
    result.push_back(items[static_cast<std::size_t>(at)]);
  }
  return result;
}

}  // namespace kelmora
