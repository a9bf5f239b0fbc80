/*
 * Keeps 8-bit bitmaps and float bases in one process-wide cache under string keys and picks what
 * must leave it. A store first makes room, then puts the entry in the cache, records its cost and
 * photo in a separate book, and registers it with the resource ledger as "raw:" plus the key. The
 * cache has no limit of its own, so the sums in the book are what the byte limit is measured
 * against. Book, cache and ledger must therefore change together on every path that adds or drops
 * a key. The cache can call back into the book when it drops an entry, so the book's lock must not
 * be held during cache calls.
 */
#include "Mac/Develop/ShootingRawDevelopmentCache.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "Mac/ImagePipeline/ShootingCostCache.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceLedger.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceManager.hpp"
#include "Mac/ImagePipeline/ShootingUptime.hpp"
#include "Shared/Viewer/ShootingImageResourceBudgetPolicy.hpp"
#include "Shared/Viewer/ShootingRawCacheMakeRoomPolicy.hpp"

namespace kelmora::ShootingRawDevelopment {
namespace {

// One cached image; its lease ends when it leaves the cache or is destroyed, whichever comes first.
struct Entry {
  // An entry holds either an image or a base, never both, so a lookup of the other sort under the
  // same key yields null.
  ImageBitmapRef image;
  std::shared_ptr<const FloatImage> base;
  std::string key;
  // Set only by store(), and only when the resource manager knows the bitmap; a base carries no
  // lease.
  std::shared_ptr<ShootingImageResourceLeaseToken> cacheLease;
  ~Entry() {
    if (cacheLease) cacheLease->end();
  }
};
using EntryRef = std::shared_ptr<Entry>;

// What makeRoomForStore counts and chooses from. knownLock guards all three containers; a key
// stands at most once in knownOrder and has a cost there, while a photo is recorded only when it
// is not empty.
struct Book {
  std::mutex knownLock;
  std::vector<std::string> knownOrder;
  std::map<std::string, std::int64_t> knownCosts;
  std::map<std::string, std::string> knownPhotoIDs;
};

Book& book() {
  static Book instance;
  return instance;
}

ShootingCostCache<EntryRef>& cache() {
  // Unlimited: the book's budget decides what goes. A drop the cache makes on its own or on clearing
  // is reported back here, so the book and the ledger follow it.
  static ShootingCostCache<EntryRef> instance(
      std::numeric_limits<std::int64_t>::max(), 0,
      [](const std::string& key, const EntryRef& entry, ShootingCostCache<EntryRef>::Departure departure) {
        using D = ShootingCostCache<EntryRef>::Departure;
        // Ended at departure, not left to the destructor, because a reader may still hold a
        // reference to the entry.
        if (entry && entry->cacheLease) entry->cacheLease->end();
        // Other departures leave the book alone: the removing functions forget the key themselves,
        // and a store under the same key books it anew.
        if (departure == D::evicted || departure == D::cleared) {
          forgetKnownKey(key);
          ShootingImageResourceLedger::shared().markEvicted("raw:" + key, "nsCacheEvict");
        }
      });
  return instance;
}

// The leases that mark an entry as in use by a viewer. rawDevelopmentCache must stay out: store()
// takes that lease itself, so cached bitmaps would otherwise count as in use merely by being
// cached.
const std::set<ShootingImageResourceLeaseCategory>& viewerLeaseCategories() {
  static const std::set<ShootingImageResourceLeaseCategory> categories{
      ShootingImageResourceLeaseCategory::mainViewer, ShootingImageResourceLeaseCategory::previewCache,
      ShootingImageResourceLeaseCategory::presentationViewer};
  return categories;
}

}  // namespace

// Four bytes per pixel, widened to 64 bits before multiplying so that large sizes do not overflow
// int: 6000 × 4000 gives 96,000,000. The minimum of 1 keeps an entry from being free.
std::int64_t costOf(const ImageBitmap& image) {
  return std::max<std::int64_t>(std::int64_t(image.width()) * image.height() * 4, 1);
}

std::int64_t costOf(const FloatImage& base) {
  return std::max<std::int64_t>(static_cast<std::int64_t>(base.byteCount()), 1);
}

std::shared_ptr<const FloatImage> cachedBase(const std::string& key) {
  auto entry = cache().get(key);
  return entry && *entry ? (*entry)->base : nullptr;
}

void storeBase(const std::string& key, std::shared_ptr<const FloatImage> base, const std::string& photoID) {
  if (!base || base->empty()) return;
  const std::string bound = ShootingImageResourceBudgetPolicy::boundPhotoID(
      photoID.empty() ? std::nullopt : std::optional(photoID), key);
  const std::int64_t cost = costOf(*base);
  makeRoomForStore(cost, key, bound);
  // Cost and size are read before the base is moved into the entry, after which the pointer is
  // null.
  const int width = base->width(), height = base->height();
  auto entry = std::make_shared<Entry>();
  entry->base = std::move(base);
  entry->key = key;
  cache().set(key, std::move(entry), cost);
  // Booked after the set, so that a drop reported during it cannot erase the new record.
  rememberKnownKey(key, cost, bound);
  const double now = ShootingUptime::now();
  ShootingImageResourceLedger::shared().registerResource(
      ShootingImageResourceRecord::make("raw:" + key, bound, ShootingImageResourceKind::rawDevelopCache,
                                        ShootingImageResourceRetention::reusable, width, height, cost, key,
                                        "ShootingRawDevelopment", now, now, true, std::nullopt),
      false);
}

ImageBitmapRef cachedImage(const std::string& key) {
  auto entry = cache().get(key);
  return entry && *entry ? (*entry)->image : nullptr;
}

void store(const std::string& key, const ImageBitmapRef& image, const std::string& photoID) {
  if (!image) return;
  const std::string bound = ShootingImageResourceBudgetPolicy::boundPhotoID(
      photoID.empty() ? std::nullopt : std::optional(photoID), key);
  const std::int64_t cost = costOf(*image);
  makeRoomForStore(cost, key, bound);
  auto entry = std::make_shared<Entry>();
  entry->image = image;
  entry->key = key;
  auto& manager = ShootingImageResourceManager::shared();
  if (const auto resource = manager.resourceIDForBitmap(*image)) {
    // The bitmap is bound to this photo and key before the lease is taken. The lease then lives in
    // the entry and ends with it.
    manager.updateMetadata(*resource, bound, key);
    entry->cacheLease = manager.acquireLease(
        *resource, ShootingImageResourceLeaseCategory::rawDevelopmentCache, "rawCache:" + key);
  }
  cache().set(key, std::move(entry), cost);
  rememberKnownKey(key, cost, bound);
  const double now = ShootingUptime::now();
  ShootingImageResourceLedger::shared().registerResource(
      ShootingImageResourceRecord::make("raw:" + key, bound, ShootingImageResourceKind::rawDevelopCache,
                                        ShootingImageResourceRetention::reusable, image->width(),
                                        image->height(), cost, key, "ShootingRawDevelopment", now, now, true,
                                        image->id()),
      false);
}

// Drops whatever the key holds, a base as well as an image.
void removeCachedImage(const std::string& key) {
  forgetKnownKey(key);
  cache().remove(key);
  ShootingImageResourceLedger::shared().markEvicted("raw:" + key, "rawCacheRemoveKey");
}

void rememberKnownKey(const std::string& key, std::int64_t cost, const std::string& photoID) {
  auto& b = book();
  const std::lock_guard lock(b.knownLock);
  b.knownCosts[key] = cost;
  if (photoID.empty()) {
    b.knownPhotoIDs.erase(key);
  } else {
    b.knownPhotoIDs[key] = photoID;
  }
  // A key stored again moves to the end: A, B, C becomes B, C, A. Lookups do not touch this order,
  // so it runs by last store, not last use.
  std::erase(b.knownOrder, key);
  b.knownOrder.push_back(key);
}

void forgetKnownKey(const std::string& key) {
  auto& b = book();
  const std::lock_guard lock(b.knownLock);
  std::erase(b.knownOrder, key);
  b.knownCosts.erase(key);
  b.knownPhotoIDs.erase(key);
}

// Works in three steps: copy the book under the lock, let the policy choose victims without it,
// then drop them from the book, the cache and the ledger.
void makeRoomForStore(std::int64_t neededCost, const std::string& incomingKey,
                      const std::string& incomingPhotoID, std::int64_t byteLimit) {
  auto& manager = ShootingImageResourceManager::shared();
  const auto protect = manager.budgetProtectedPhotoIDs(
      incomingPhotoID.empty() ? std::nullopt : std::optional(incomingPhotoID));
  std::vector<ShootingRawCacheMakeRoomEntry> candidates;
  std::int64_t tracked = 0;
  auto& b = book();
  {
    const std::lock_guard lock(b.knownLock);
    for (const auto& [key, cost] : b.knownCosts) tracked += cost;
    // An entry about to be replaced must not count twice: with 300 booked, 100 of it under the
    // incoming key, 200 is tracked and the new cost comes on top.
    if (const auto booked = b.knownCosts.find(incomingKey); booked != b.knownCosts.end())
      tracked -= booked->second;
    for (const auto& key : b.knownOrder) {
      const auto cost = b.knownCosts.find(key);
      if (cost == b.knownCosts.end()) continue;
      const auto photo = b.knownPhotoIDs.find(key);
      // A key booked without a photo gets one derived from the key, so it can still be compared
      // with the protected photos.
      const std::string photoID = photo != b.knownPhotoIDs.end() && !photo->second.empty()
                                      ? photo->second
                                      : ShootingImageResourceBudgetPolicy::boundPhotoID(std::nullopt, key);
      candidates.emplace_back(key, cost->second, photoID);
    }
  }
  const auto victims = ShootingRawCacheMakeRoomPolicy::selectVictims(
      std::move(candidates), tracked, neededCost, byteLimit, incomingKey, protect,
      [&](const std::string& key) { return manager.hasActiveLease(key, viewerLeaseCategories()); });
  if (victims.empty()) return;
  {
    const std::lock_guard lock(b.knownLock);
    for (const auto& victim : victims) {
      std::erase(b.knownOrder, victim.key);
      b.knownCosts.erase(victim.key);
      b.knownPhotoIDs.erase(victim.key);
    }
  }
  // Runs after the lock is released, since the cache's callback may call forgetKnownKey, which
  // would deadlock on the same mutex.
  for (const auto& victim : victims) {
    cache().remove(victim.key);
    ShootingImageResourceLedger::shared().markEvicted("raw:" + victim.key, "rawCacheMakeRoom");
  }
}

void clearCache() {
  {
    // This scope ends before removeAll, whose callback takes the lock again for each cleared key;
    // forgetting an absent key does nothing.
    auto& b = book();
    const std::lock_guard lock(b.knownLock);
    b.knownOrder.clear();
    b.knownCosts.clear();
    b.knownPhotoIDs.clear();
  }
  cache().removeAll();
}

// A copy, oldest store first, so the caller can walk it without the lock.
std::vector<std::string> knownKeys() {
  auto& b = book();
  const std::lock_guard lock(b.knownLock);
  return b.knownOrder;
}

// Sums the booked costs, not the cache's own count; 0 when nothing is booked.
std::int64_t trackedBytes() {
  auto& b = book();
  const std::lock_guard lock(b.knownLock);
  std::int64_t total = 0;
  for (const auto& [key, cost] : b.knownCosts) total += cost;
  return total;
}

}  // namespace kelmora::ShootingRawDevelopment
