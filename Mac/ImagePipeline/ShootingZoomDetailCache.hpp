#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "Platform/ImageIO/ImageBitmap.hpp"

namespace kelmora {

// The process-wide cache of the last zoom detail bitmaps (384 MiB, 4 entries). Each entry keeps the
// edit token of the source it was rendered from and is handed out only while the zoom detail rules
// accept that token for the request. Every entry is a "zoomCache:<key>" record in the image resource
// ledger (buffer identity: the bitmap's id()), so the soft budget sees it; entries the cache drops by
// itself are marked evicted ("nsCacheEvict"). Keys begin with the photo ID and "|".
//
// Static; any thread. Store and the removals run one at a time under a mutation lock, so the ledger and
// the cache agree once they return; `keyLock` guards the known keys and is never held while the cache
// or the ledger is called.
class ShootingZoomDetailCache {
 public:
  static void store(const ImageBitmapRef& image, const std::string& key, const std::string& sourceEditToken);
  static std::optional<ImageBitmapRef> image(const std::string& key,
                                             const std::optional<std::string>& expectedSourceEditToken);
  // The keys equal to the photo ID or beginning with it and "|"; marked evicted as "photoChange".
  static void removeEntries(const std::string& photoID);
  // Empties the cache and releases every zoom-detail ledger record ("zoomDetailRemoveAll").
  static void removeAll();
  // Removes one entry and its known key; the caller marks the ledger (the soft budget's "softEvict").
  static void removeObject(const std::string& key);
  static std::set<std::string> knownKeys();
  static std::int64_t totalCost();
};

}  // namespace kelmora
