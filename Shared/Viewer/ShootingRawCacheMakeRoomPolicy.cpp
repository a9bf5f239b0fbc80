/*
 * Picks the cached images to give up so that a new one fits the byte limit. It works on its own
 * copy of the list and returns the victims, leaving the actual removal to the caller.
 */
#include "Shared/Viewer/ShootingRawCacheMakeRoomPolicy.hpp"

#include <algorithm>
#include <utility>

#include "Shared/Viewer/ShootingImageResourceBudgetPolicy.hpp"

namespace kelmora {

// A negative cost would make the tracked total grow when the entry is chosen.
ShootingRawCacheMakeRoomEntry::ShootingRawCacheMakeRoomEntry(std::string key, std::int64_t cost,
                                                             std::string photoID)
    : key(std::move(key)), cost(std::max<std::int64_t>(cost, 0)), photoID(std::move(photoID)) {}

namespace ShootingRawCacheMakeRoomPolicy {

std::vector<ShootingRawCacheMakeRoomEntry> selectVictims(
    std::vector<ShootingRawCacheMakeRoomEntry> ordered, std::int64_t trackedBytes, std::int64_t neededCost,
    std::int64_t byteLimit, std::string_view incomingKey, const std::set<std::string>& protectPhotoIDs,
    const std::function<bool(const std::string&)>& isViewerLeased) {
  std::int64_t tracked = std::max<std::int64_t>(trackedBytes, 0);
  std::vector<ShootingRawCacheMakeRoomEntry> victims;
  // Both passes share tracked, victims and the shrinking list, so the second continues where the
  // first stopped. With 100 tracked, 30 needed, limit 110 and costs 10 (protected), 15, 10, the
  // first pass takes 15 and 10, reaching 105, and the protected entry stays.
  auto pass = [&](bool spareProtected) {
    while (tracked + neededCost > byteLimit) {
      const auto found = std::find_if(ordered.begin(), ordered.end(), [&](const auto& entry) {
        if (entry.key == incomingKey) return false;
        if (isViewerLeased && isViewerLeased(entry.key)) return false;
        return !spareProtected ||
               !ShootingImageResourceBudgetPolicy::isPhotoProtected(entry.photoID, protectPhotoIDs);
      });
      if (found == ordered.end()) return;
      tracked = std::max<std::int64_t>(tracked - found->cost, 0);
      victims.push_back(std::move(*found));
      ordered.erase(found);
    }
  };
  pass(true);
  pass(false);
  return victims;
}

}  // namespace ShootingRawCacheMakeRoomPolicy

}  // namespace kelmora
