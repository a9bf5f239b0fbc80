#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "Platform/ImageIO/ImageBitmap.hpp"

namespace kelmora {

// The process-wide memory cache of screen-sized fit bitmaps: one per photo and edit token, with the
// size the viewer lays the photo out at, within 768 MiB. Beside the bitmap cache it keeps its own cost
// ledger (cost and last access, in seconds of system uptime, of every key, and the keys of each photo),
// through which its trims evict by last access and never touch protected photos. The bitmap cache
// reports every departure to the ledger; a departure the ledger missed is healed on the next miss.
//
// Every member is static and may be called from any thread at once. The calls that change the cache run
// one at a time under a mutation lock; `metaLock` guards the ledger, and the bitmap cache is never
// called while it is held, because its departure reports take it. Departed bitmaps are dropped on the
// calling thread after the locks of the bitmap cache are released.
class ShootingFitDisplayCache {
 public:
  static constexpr std::int64_t byteLimit = 805'306'368;  // 768 MiB
  static constexpr std::int64_t countLimit = 0;           // none

  struct Hit {
    ImageBitmapRef image;
    std::int64_t layoutWidth = 1;
    std::int64_t layoutHeight = 1;
  };

  // "<photoID>|<editToken>".
  static std::string cacheKey(std::string_view photoID, std::string_view editToken);
  // width x height x 4, each side at least 1.
  static std::int64_t estimatedByteCost(std::int64_t width, std::int64_t height);

  // Keeps the bitmap after trimming the oldest entries not of `protectPhotoIDs` or this photo until it
  // fits. Ignored for an empty photo ID or token and for a bitmap whose long edge is above 3200.
  static void store(const ImageBitmapRef& image, const std::string& photoID, const std::string& editToken,
                    std::int64_t layoutWidth, std::int64_t layoutHeight,
                    const std::set<std::string>& protectPhotoIDs);
  // The bitmap under the key, counted as an access; nothing (and a healed ledger) otherwise.
  static std::optional<Hit> cached(const std::string& photoID, const std::string& editToken);
  static void touch(const std::string& photoID, const std::string& editToken);
  static void trimToBudget(std::int64_t neededCost, const std::set<std::string>& protectingPhotoIDs);
  // Evicts up to `maxCount` least recently used entries not of the protected photos; answers how many
  // the ledger listed.
  static int evictOldestEntries(int maxCount, const std::set<std::string>& protectingPhotoIDs);
  static void removeEntries(const std::string& photoID);
  static void removeAll();

  // Queries that never change access times.
  static bool containsEntryWithoutTouching(const std::string& photoID, const std::string& editToken);
  static std::optional<std::int64_t> trackedByteCostWithoutTouching(const std::string& photoID,
                                                                    const std::string& editToken);
  static bool retainsObjectWithoutTouching(const std::string& photoID, const std::string& editToken);
  static std::set<std::string> retainedPhotoIDs();
  // (entries, tracked bytes) of the cost ledger.
  static std::pair<std::int64_t, std::int64_t> debugCostLedger();
  // (entries, bytes) the bitmap cache itself holds.
  static std::pair<std::int64_t, std::int64_t> debugBitmapCache();

 private:
  static void trimToBudgetLocked(std::int64_t neededCost, const std::set<std::string>& protectingPhotoIDs);
};

}  // namespace kelmora
