/*
 * Keeps three views of the same entries in step: the cost-bounded cache that holds the bitmaps,
 * the set of known keys and the image resource ledger. A store updates them in that order, and the
 * bulk removals clear them in the same order. Entries the cache evicts reach the key set and the
 * ledger through the departure callback. Lookups go to the cache without the mutation lock, so
 * they don't wait for a store's bookkeeping.
 */
#include "Mac/ImagePipeline/ShootingZoomDetailCache.hpp"

#include <algorithm>
#include <memory>
#include <mutex>

#include "Mac/ImagePipeline/ShootingCostCache.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceLedger.hpp"
#include "Mac/ImagePipeline/ShootingUptime.hpp"
#include "Shared/Viewer/ShootingImageResourceBudgetPolicy.hpp"
#include "Shared/Viewer/ShootingZoomDetailCachePolicy.hpp"

namespace kelmora {

namespace {

// Immutable once shared. A lookup may still hold an entry when the cache drops it, and the shared
// pointer keeps it alive until that lookup is done.
struct Entry {
  ImageBitmapRef image;
  std::string sourceEditToken;
  std::string key;
};
using EntryRef = std::shared_ptr<const Entry>;
using Cache = ShootingCostCache<EntryRef>;

struct State {
  // The callback captures `this`, which stays valid because the one State is created on the heap
  // and never moved or destroyed.
  State()
      : cache(ShootingZoomDetailCachePolicy::byteLimit, ShootingZoomDetailCachePolicy::countLimit,
              [this](const std::string&, const EntryRef& entry, Cache::Departure why) {
                // Only the cache's own drops are news; the removals below mark the ledger themselves,
                // and a replaced entry's record is replaced by the store.
                if (why != Cache::Departure::evicted) return;
                {
                  std::lock_guard lock(keyLock);
                  known.erase(entry->key);
                }
                ShootingImageResourceLedger::shared().markEvicted(
                    ShootingImageResourceID::zoomDetailCache(entry->key), "nsCacheEvict");
              }) {}

  Cache cache;
  std::mutex mutationLock;  // taken before keyLock, the cache's lock and the ledger's
  // The eviction callback takes this lock itself, and std::mutex is not recursive, so holding it
  // across a cache call that evicts would deadlock.
  std::mutex keyLock;
  std::set<std::string> known;
};

State& state() {
  static State* s = new State();  // process-wide; callers may run while the process exits
  return *s;
}

}  // namespace

void ShootingZoomDetailCache::store(const ImageBitmapRef& image, const std::string& key,
                                    const std::string& sourceEditToken) {
  if (!image) return;
  auto& s = state();
  // The cost is at least 1, so a bitmap whose estimate comes out as 0 still counts against the
  // byte limit.
  const std::int64_t cost = std::max<std::int64_t>(
      ShootingZoomDetailCachePolicy::estimatedBytes(image->width(), image->height()), 1);
  std::lock_guard mutation(s.mutationLock);
  s.cache.set(key, std::make_shared<const Entry>(Entry{image, sourceEditToken, key}), cost);
  if (!s.cache.contains(key)) return;  // dropped at once: too large for the cache
  {
    // Reached only when the cache kept the entry, so no key or ledger record is made for a bitmap
    // that is already gone.
    std::lock_guard lock(s.keyLock);
    s.known.insert(key);
  }
  const double now = ShootingUptime::now();
  ShootingImageResourceLedger::shared().registerResource(
      ShootingImageResourceRecord::make(ShootingImageResourceID::zoomDetailCache(key),
                                        ShootingImageResourceBudgetPolicy::boundPhotoID(std::nullopt, key),
                                        ShootingImageResourceKind::zoomDetailCache,
                                        ShootingImageResourceRetention::reusable, image->width(),
                                        image->height(), cost, sourceEditToken, "ShootingZoomDetailCache",
                                        now, now, true, image->id()),
      false);
}

std::optional<ImageBitmapRef> ShootingZoomDetailCache::image(
    const std::string& key, const std::optional<std::string>& expectedSourceEditToken) {
  const auto entry = state().cache.get(key);
  if (!entry) return std::nullopt;
  // A refused entry stays in the cache for a request whose token fits, and its ledger record is
  // not touched.
  if (!ShootingZoomDetailCachePolicy::mayUseCachedDetail((*entry)->sourceEditToken,
                                                         expectedSourceEditToken)) {
    return std::nullopt;
  }
  ShootingImageResourceLedger::shared().touch(ShootingImageResourceID::zoomDetailCache(key));
  return (*entry)->image;
}

void ShootingZoomDetailCache::removeEntries(const std::string& photoID) {
  // An empty ID would otherwise match every key that begins with "|".
  if (photoID.empty()) return;
  auto& s = state();
  std::lock_guard mutation(s.mutationLock);
  // The matches are copied first, because the loop below erases from `known` and calls the cache,
  // neither of which may happen while the set is being walked under its lock.
  std::vector<std::string> keys;
  {
    std::lock_guard lock(s.keyLock);
    for (const auto& key : s.known) {
      // The separator test keeps longer IDs apart: for photo "a1" the keys "a1" and "a1|200"
      // match, but "a12|200" does not, since its character at index 2 is '2'.
      if (key == photoID ||
          (key.size() > photoID.size() && key.starts_with(photoID) && key[photoID.size()] == '|')) {
        keys.push_back(key);
      }
    }
  }
  for (const auto& key : keys) {
    s.cache.remove(key);
    {
      std::lock_guard lock(s.keyLock);
      s.known.erase(key);
    }
    ShootingImageResourceLedger::shared().markEvicted(ShootingImageResourceID::zoomDetailCache(key),
                                                      "photoChange");
  }
}

void ShootingZoomDetailCache::removeAll() {
  auto& s = state();
  std::lock_guard mutation(s.mutationLock);
  s.cache.removeAll();
  {
    std::lock_guard lock(s.keyLock);
    s.known.clear();
  }
  ShootingImageResourceLedger::shared().releaseMatching(
      std::nullopt, std::set<ShootingImageResourceKind>{ShootingImageResourceKind::zoomDetailCache},
      "zoomDetailRemoveAll", false);
}

void ShootingZoomDetailCache::removeObject(const std::string& key) {
  auto& s = state();
  std::lock_guard mutation(s.mutationLock);
  s.cache.remove(key);
  std::lock_guard lock(s.keyLock);
  s.known.erase(key);
}

// Returns a copy, which may be out of date at once. Without the mutation lock it can also fall in
// the middle of a store, when the cache already has the entry but the set lacks its key.
std::set<std::string> ShootingZoomDetailCache::knownKeys() {
  auto& s = state();
  std::lock_guard lock(s.keyLock);
  return s.known;
}

std::int64_t ShootingZoomDetailCache::totalCost() {
  return state().cache.totalCost();
}

}  // namespace kelmora
