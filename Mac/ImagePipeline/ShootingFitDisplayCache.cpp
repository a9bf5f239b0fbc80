/*
 * Keeps fit bitmaps in a cost cache and, beside it, a ledger that decides what to evict. A store
 * first trims by the ledger, then puts the bitmap in the cache, and only then writes the ledger
 * line; a lookup asks the cache and refreshes the ledger's access time. Removals go through the
 * cache with the ledger's lock released, and the cache's departure callback takes that lock to
 * strike the line. All of it lives in one process-wide state object.
 */
#include "Mac/ImagePipeline/ShootingFitDisplayCache.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Mac/ImagePipeline/ShootingCostCache.hpp"
#include "Mac/ImagePipeline/ShootingUptime.hpp"
#include "Shared/Viewer/ShootingImageResourceBudgetPolicy.hpp"
#include "Shared/Viewer/ShootingViewerDocumentSize.hpp"

namespace kelmora {

namespace {

// Carries its own key and photo ID so that the departure callback can strike the ledger line from
// the entry alone.
struct Entry {
  ImageBitmapRef image;
  std::int64_t layoutWidth;
  std::int64_t layoutHeight;
  std::string editToken;
  std::string photoID;
  std::int64_t cost;
  std::string key;
};
using EntryRef = std::shared_ptr<const Entry>;

struct State {
  State()
      : cache(ShootingFitDisplayCache::byteLimit, ShootingFitDisplayCache::countLimit,
              [this](const std::string&, const EntryRef& entry, ShootingCostCache<EntryRef>::Departure) {
                watch(entry);
              }) {}

  // The watcher: every departure from the bitmap cache leaves the ledger.
  void watch(const EntryRef& entry) {
    std::lock_guard lock(metaLock);
    forgetKeyLocked(entry->key, entry->photoID);
  }

  // Erasing a key that is already gone does nothing, so this may run again after the callback has
  // done the same work. A photo's set goes with its last key, which keeps retainedPhotoIDs free of
  // photos without entries.
  void forgetKeyLocked(const std::string& key, const std::string& photoID) {
    trackedCosts.erase(key);
    lastAccess.erase(key);
    if (const auto it = keysByPhotoID.find(photoID); it != keysByPhotoID.end()) {
      it->second.erase(key);
      if (it->second.empty()) keysByPhotoID.erase(it);
    }
  }

  struct Candidate {
    std::string key;
    double time;
  };
  // Unprotected keys with an access time, least recently used first.
  std::vector<Candidate> candidatesLocked(const std::set<std::string>& protecting) const {
    std::vector<Candidate> out;
    for (const auto& [key, cost] : trackedCosts) {
      const auto time = lastAccess.find(key);
      if (time == lastAccess.end()) continue;
      // Protection is by photo, so one protected ID shields the entries of all its edit tokens.
      if (!protecting.empty() && protecting.contains(photoPart(key))) continue;
      out.push_back({key, time->second});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Candidate& a, const Candidate& b) { return a.time < b.time; });
    return out;
  }

  // Summed afresh on each call, so there is no running total to keep in step with the map; the
  // cost is a walk over all tracked keys.
  std::int64_t totalLocked() const {
    std::int64_t total = 0;
    for (const auto& [key, cost] : trackedCosts) total += cost;
    return total;
  }

  static std::string photoPart(const std::string& key) {
    return ShootingImageResourceBudgetPolicy::boundPhotoID(std::nullopt, key);
  }

  ShootingCostCache<EntryRef> cache;
  // Serialises the calls that change the cache (store, trims, evictions, removals) as wholes, so that
  // a store's bookkeeping cannot interleave with another call's removal of the same key. Taken before
  // metaLock and the bitmap cache's own lock.
  std::mutex mutationLock;
  std::mutex metaLock;
  // Membership here is what counts as being in the ledger: touch, the ghost check and
  // containsEntryWithoutTouching all ask this map.
  std::unordered_map<std::string, std::int64_t> trackedCosts;
  std::unordered_map<std::string, double> lastAccess;
  // Lets removeEntries find every edit of a photo without walking all the keys.
  std::map<std::string, std::set<std::string>> keysByPhotoID;
};

State& state() {
  static State* s = new State();  // process-wide; callers may run while the process exits
  return *s;
}

}  // namespace

std::string ShootingFitDisplayCache::cacheKey(std::string_view photoID, std::string_view editToken) {
  std::string key(photoID);
  key += '|';
  key += editToken;
  return key;
}

// A 3200 x 2000 bitmap costs 25,600,000 bytes, so the byte limit has room for 31 of them.
std::int64_t ShootingFitDisplayCache::estimatedByteCost(std::int64_t width, std::int64_t height) {
  return std::max<std::int64_t>(width, 1) * std::max<std::int64_t>(height, 1) * 4;
}

void ShootingFitDisplayCache::store(const ImageBitmapRef& image, const std::string& photoID,
                                    const std::string& editToken, std::int64_t layoutWidth,
                                    std::int64_t layoutHeight, const std::set<std::string>& protectPhotoIDs) {
  if (!image || photoID.empty() || editToken.empty()) return;
  const std::int64_t longEdge = std::max(image->width(), image->height());
  if (longEdge < 1 || longEdge > ShootingViewerDocumentSize::viewerScreenMaxEdge) return;
  const std::int64_t cost = estimatedByteCost(image->width(), image->height());
  const std::string key = cacheKey(photoID, editToken);
  std::set<std::string> protecting = protectPhotoIDs;
  // The photo being stored is protected too, so making room for one edit does not evict its other
  // edits.
  protecting.insert(photoID);
  auto& s = state();
  std::lock_guard mutation(s.mutationLock);
  // Uses the Locked form because mutationLock is already held here and a std::mutex cannot be
  // taken twice by one thread.
  trimToBudgetLocked(cost, protecting);

  s.cache.set(key,
              std::make_shared<const Entry>(Entry{image, std::max<std::int64_t>(layoutWidth, 1),
                                                  std::max<std::int64_t>(layoutHeight, 1), editToken, photoID,
                                                  cost, key}),
              cost);
  // The cache is asked whether it kept the bitmap, and the ledger is written only after set has
  // returned. A departure reported for the same key during set strikes the line, so a line written
  // earlier would be lost.
  const bool held = s.cache.contains(key);
  const double now = ShootingUptime::now();
  std::lock_guard lock(s.metaLock);
  if (held) {
    s.trackedCosts[key] = cost;
    s.lastAccess[key] = now;
    s.keysByPhotoID[photoID].insert(key);
  } else {
    s.forgetKeyLocked(key, photoID);
  }
}

std::optional<ShootingFitDisplayCache::Hit> ShootingFitDisplayCache::cached(const std::string& photoID,
                                                                            const std::string& editToken) {
  if (photoID.empty() || editToken.empty()) return std::nullopt;
  auto& s = state();
  const std::string key = cacheKey(photoID, editToken);
  // The token is compared as well because joined keys can coincide: photo "a|b" with token "c" and
  // photo "a" with token "b|c" both give "a|b|c".
  if (const auto entry = s.cache.get(key); entry && (*entry)->editToken == editToken) {
    touch(photoID, editToken);
    return Hit{(*entry)->image, (*entry)->layoutWidth, (*entry)->layoutHeight};
  }
  // Heal a ghost: the ledger still lists an entry the bitmap cache no longer holds.
  std::lock_guard lock(s.metaLock);
  if (s.trackedCosts.contains(key)) s.forgetKeyLocked(key, photoID);
  return std::nullopt;
}

void ShootingFitDisplayCache::touch(const std::string& photoID, const std::string& editToken) {
  auto& s = state();
  const std::string key = cacheKey(photoID, editToken);
  const double now = ShootingUptime::now();
  std::lock_guard lock(s.metaLock);
  // Only a listed key is refreshed; otherwise an evicted entry would leave an access time with no
  // cost beside it.
  if (s.trackedCosts.contains(key)) s.lastAccess[key] = now;
}

void ShootingFitDisplayCache::trimToBudget(std::int64_t neededCost,
                                           const std::set<std::string>& protectingPhotoIDs) {
  std::lock_guard mutation(state().mutationLock);
  trimToBudgetLocked(neededCost, protectingPhotoIDs);
}

// The caller must hold mutationLock and must not hold metaLock. Protected entries are not
// candidates, so the total can still be over the limit when the list runs out.
void ShootingFitDisplayCache::trimToBudgetLocked(std::int64_t neededCost,
                                                 const std::set<std::string>& protectingPhotoIDs) {
  auto& s = state();
  const std::int64_t needed = std::max<std::int64_t>(neededCost, 0);
  std::vector<State::Candidate> candidates;
  {
    std::lock_guard lock(s.metaLock);
    // With 800,000,000 bytes tracked and 25,600,000 needed, the sum passes 805,306,368 and
    // trimming starts; evicting one entry of 25,600,000 brings it to 800,000,000 and the loop
    // stops.
    if (s.totalLocked() + needed <= byteLimit) return;
    candidates = s.candidatesLocked(protectingPhotoIDs);
  }
  for (const auto& c : candidates) {
    {
      std::lock_guard lock(s.metaLock);
      // Checked again before each eviction, so no more entries go than the budget demands.
      if (s.totalLocked() + needed <= byteLimit) return;
    }
    s.cache.remove(c.key);
    std::lock_guard lock(s.metaLock);
    // Repeats what the callback does, so that a key listed here but no longer in the cache also
    // stops counting towards the total.
    s.trackedCosts.erase(c.key);
    s.lastAccess.erase(c.key);
  }
}

int ShootingFitDisplayCache::evictOldestEntries(int maxCount,
                                                const std::set<std::string>& protectingPhotoIDs) {
  if (maxCount < 1) return 0;
  auto& s = state();
  std::lock_guard mutation(s.mutationLock);
  std::vector<State::Candidate> chosen;
  {
    std::lock_guard lock(s.metaLock);
    chosen = s.candidatesLocked(protectingPhotoIDs);
  }
  if (chosen.size() > static_cast<std::size_t>(maxCount)) chosen.resize(static_cast<std::size_t>(maxCount));
  int count = 0;
  for (const auto& c : chosen) {
    bool tracked = false;
    {
      std::lock_guard lock(s.metaLock);
      // Read before the removal, because the callback strikes the line and the key would then no
      // longer be found and counted.
      tracked = s.trackedCosts.contains(c.key);
    }
    s.cache.remove(c.key);
    {
      std::lock_guard lock(s.metaLock);
      s.forgetKeyLocked(c.key, State::photoPart(c.key));
    }
    if (tracked) ++count;
  }
  return count;
}

void ShootingFitDisplayCache::removeEntries(const std::string& photoID) {
  if (photoID.empty()) return;
  auto& s = state();
  std::lock_guard mutation(s.mutationLock);
  std::set<std::string> keys;
  {
    std::lock_guard lock(s.metaLock);
    if (const auto it = s.keysByPhotoID.find(photoID); it != s.keysByPhotoID.end()) {
      // The set is moved out before anything is removed: the callback erases from the photo's set
      // in the map, which would otherwise change under the loop below.
      keys = std::move(it->second);
      s.keysByPhotoID.erase(it);
    }
  }
  for (const auto& key : keys) {
    s.cache.remove(key);
    std::lock_guard lock(s.metaLock);
    s.trackedCosts.erase(key);
    s.lastAccess.erase(key);
  }
}

void ShootingFitDisplayCache::removeAll() {
  auto& s = state();
  std::lock_guard mutation(s.mutationLock);
  s.cache.removeAll();
  // Taken only after the cache is empty, since its departure reports need this lock; the clears
  // then drop any line that had no bitmap behind it.
  std::lock_guard lock(s.metaLock);
  s.trackedCosts.clear();
  s.lastAccess.clear();
  s.keysByPhotoID.clear();
}

bool ShootingFitDisplayCache::containsEntryWithoutTouching(const std::string& photoID,
                                                           const std::string& editToken) {
  if (photoID.empty() || editToken.empty()) return false;
  auto& s = state();
  std::lock_guard lock(s.metaLock);
  // Answers from the ledger, whereas retainsObjectWithoutTouching asks the bitmap cache; the two
  // can differ while a ghost is listed.
  return s.trackedCosts.contains(cacheKey(photoID, editToken));
}

std::optional<std::int64_t> ShootingFitDisplayCache::trackedByteCostWithoutTouching(
    const std::string& photoID, const std::string& editToken) {
  auto& s = state();
  std::lock_guard lock(s.metaLock);
  const auto it = s.trackedCosts.find(cacheKey(photoID, editToken));
  if (it == s.trackedCosts.end()) return std::nullopt;
  return it->second;
}

bool ShootingFitDisplayCache::retainsObjectWithoutTouching(const std::string& photoID,
                                                           const std::string& editToken) {
  const auto entry = state().cache.peek(cacheKey(photoID, editToken));
  return entry && (*entry)->editToken == editToken;
}

std::set<std::string> ShootingFitDisplayCache::retainedPhotoIDs() {
  auto& s = state();
  std::lock_guard lock(s.metaLock);
  std::set<std::string> ids;
  for (const auto& [id, keys] : s.keysByPhotoID) ids.insert(id);
  return ids;
}

std::pair<std::int64_t, std::int64_t> ShootingFitDisplayCache::debugCostLedger() {
  auto& s = state();
  std::lock_guard lock(s.metaLock);
  return {static_cast<std::int64_t>(s.trackedCosts.size()), s.totalLocked()};
}

std::pair<std::int64_t, std::int64_t> ShootingFitDisplayCache::debugBitmapCache() {
  // The count and the cost come from two separate calls, so a change on another thread can fall
  // between them.
  return {static_cast<std::int64_t>(state().cache.count()), state().cache.totalCost()};
}

}  // namespace kelmora
