#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// One image of the RAW develop cache as the make-room rule sees it.
struct ShootingRawCacheMakeRoomEntry {
  std::string key;
  std::int64_t cost = 0;  // never negative
  std::string photoID;

  ShootingRawCacheMakeRoomEntry() = default;
  ShootingRawCacheMakeRoomEntry(std::string key, std::int64_t cost, std::string photoID);
  friend bool operator==(const ShootingRawCacheMakeRoomEntry&,
                         const ShootingRawCacheMakeRoomEntry&) = default;
};

// Which cached RAW images go before a new one is stored. Pure; any thread.
namespace ShootingRawCacheMakeRoomPolicy {

// The entries to remove, in the order chosen, so that tracked + needed fits `byteLimit`: the oldest
// first (the order given), never the incoming key nor an image a viewer holds, and images of protected
// photos only when nothing else is left. A budget that cannot be met gives every removable entry.
std::vector<ShootingRawCacheMakeRoomEntry> selectVictims(
    std::vector<ShootingRawCacheMakeRoomEntry> ordered, std::int64_t trackedBytes, std::int64_t neededCost,
    std::int64_t byteLimit, std::string_view incomingKey, const std::set<std::string>& protectPhotoIDs,
    const std::function<bool(const std::string&)>& isViewerLeased);

}  // namespace ShootingRawCacheMakeRoomPolicy

}  // namespace kelmora
