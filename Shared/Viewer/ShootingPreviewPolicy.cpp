/*
 * Decides which photos the viewer loads first, which preview source it shows and whether a
 * finished result still counts. The list builders put the selection first and spread outwards from
 * it; the scheduler stores such a list in focus and next walks it against the satisfied and
 * in-flight sets its caller supplies. Cache identities combine a hash of the photo ID with the
 * file stamp, so a changed stamp stops matching. The ticket counter is the one piece of state
 * guarded by a lock.
 */
#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

namespace kelmora {

namespace {
// Indexed by the enum's numeric value, in both directions, so the order must stay that of
// ShootingPreviewTier.
constexpr std::array<std::string_view, 6> tierNames{"thumbnailOnly",       "loadingLargePreview",
                                                    "developingNativeRaw", "largePreviewReady",
                                                    "loadingInspection",   "failed"};

// Linear search; with duplicate IDs the first position wins.
std::optional<std::size_t> indexOf(const std::vector<std::string>& ids, std::string_view id) {
  const auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end()) return std::nullopt;
  return static_cast<std::size_t>(it - ids.begin());
}
}  // namespace

std::string_view rawValue(ShootingPreviewTier tier) {
  return tierNames[static_cast<std::size_t>(tier)];
}

std::optional<ShootingPreviewTier> shootingPreviewTier(std::string_view raw) {
  for (std::size_t i = 0; i < tierNames.size(); ++i) {
    if (tierNames[i] == raw) return static_cast<ShootingPreviewTier>(i);
  }
  return std::nullopt;
}

namespace ShootingPreviewPolicy {

// A ready large preview outranks a failure, and loadingInspection counts only once that preview is
// ready. A failure in turn hides an existing thumbnail.
ShootingPreviewTier viewerTier(bool largeReady, bool loadingInspection, bool failed, bool hasThumbnail) {
  if (largeReady)
    return loadingInspection ? ShootingPreviewTier::loadingInspection
                             : ShootingPreviewTier::largePreviewReady;
  if (failed) return ShootingPreviewTier::failed;
  return hasThumbnail ? ShootingPreviewTier::thumbnailOnly : ShootingPreviewTier::loadingLargePreview;
}

// An edit's need for full resolution holds even while browsing at fit; a zoom's need does not.
bool shouldLoadInspection(bool browsingAtFit, bool zoomRequiresFullResolution,
                          bool editRequiresFullResolution) {
  return editRequiresFullResolution || (zoomRequiresFullResolution && !browsingAtFit);
}

// An empty collection gives false, even though 0 requested would reach a count of 0.
bool requestsEveryPhoto(std::int64_t photoCount, std::int64_t requested) {
  return photoCount > 0 && requested >= photoCount;
}

std::string photoKey(std::string_view photoID) {
  std::uint32_t hash = 0x811C9DC5u;
  for (const char c : photoID) {
    // The cast keeps bytes of 0x80 and above from being sign-extended where char is signed, which
    // would alter the upper bits and change the key. The multiplication wraps modulo 2^32 by
    // design of the hash.
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  return fmt::format("{:x}", hash);
}

std::string cacheIdentity(std::string_view photoID, const ShootingFileStamp& stamp) {
  // Rounds to the nearest millisecond: 12.3456 becomes 12346, so smaller differences in time do
  // not change the identity.
  const auto millis = static_cast<long long>(std::llround(stamp.modified * 1000.0));
  return fmt::format("{}_{}_{}_{}", photoKey(photoID), stamp.size, millis, stamp.inode);
}

bool cacheMatches(std::string_view storedIdentity, std::string_view photoID, const ShootingFileStamp& stamp) {
  return storedIdentity == cacheIdentity(photoID, stamp);
}

// Works outwards, the earlier photo before the later one at each distance: for a, b, c, d, e with
// c selected and radius 2 the result is b, d, a, e. Positions past either end are skipped, not
// replaced. An unknown selection or a radius below 1 gives an empty list.
std::vector<std::string> previewNeighbors(const std::vector<std::string>& orderedIDs,
                                          std::string_view selectedID, int radius) {
  std::vector<std::string> out;
  const auto i = indexOf(orderedIDs, selectedID);
  if (!i || radius < 1) return out;
  // Signed positions let s - k go below zero and be tested; an unsigned index would wrap round.
  const auto n = static_cast<std::ptrdiff_t>(orderedIDs.size());
  const auto s = static_cast<std::ptrdiff_t>(*i);
  for (std::ptrdiff_t k = 1; k <= radius; ++k) {
    if (s - k >= 0) out.push_back(orderedIDs[static_cast<std::size_t>(s - k)]);
    if (s + k < n) out.push_back(orderedIDs[static_cast<std::size_t>(s + k)]);
  }
  return out;
}

// Lists the selection, then visible photos in order, then the neighbours of both. With a to f in
// order, d selected, b visible and radius 1, the result is d, b, c, e, a. IDs that are not in
// orderedIDs are ignored.
std::vector<std::string> thumbnailIDs(const std::vector<std::string>& orderedIDs,
                                      const std::optional<std::string>& selectedID,
                                      const std::set<std::string>& visibleIDs, int neighborRadius) {
  std::vector<std::string> out;
  std::set<std::string> taken;
  std::vector<std::size_t> anchors;
  if (selectedID) {
    if (const auto i = indexOf(orderedIDs, *selectedID)) {
      out.push_back(*selectedID);
      taken.insert(*selectedID);
      anchors.push_back(*i);
    }
  }
  for (std::size_t i = 0; i < orderedIDs.size(); ++i) {
    // The insert is both the duplicate test and the record, so the selection is not listed again
    // when it is visible.
    if (visibleIDs.contains(orderedIDs[i]) && taken.insert(orderedIDs[i]).second) {
      out.push_back(orderedIDs[i]);
      anchors.push_back(i);
    }
  }
  const auto n = static_cast<std::ptrdiff_t>(orderedIDs.size());
  // One anchor's neighbours are finished before the next anchor starts, so those around a known
  // selection come first.
  for (const std::size_t anchor : anchors) {
    const auto a = static_cast<std::ptrdiff_t>(anchor);
    for (std::ptrdiff_t k = 1; k <= neighborRadius; ++k) {
      for (const std::ptrdiff_t j : {a - k, a + k}) {
        if (j < 0 || j >= n) continue;
        const auto& id = orderedIDs[static_cast<std::size_t>(j)];
        if (taken.insert(id).second) out.push_back(id);
      }
    }
  }
  return out;
}

std::vector<std::string> initialOpenThumbnailIDs(const std::vector<std::string>& orderedIDs,
                                                 const std::optional<std::string>& selectedID, int window) {
  std::vector<std::string> out;
  if (selectedID && indexOf(orderedIDs, *selectedID)) out.push_back(*selectedID);
  // The window counts positions from the front, not results. With window 8, a selection at index
  // 20 gives 9 IDs, while one at index 3 gives 8 with the selection moved to the front.
  for (int i = 0; i < window && i < static_cast<int>(orderedIDs.size()); ++i) {
    const auto& id = orderedIDs[static_cast<std::size_t>(i)];
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  }
  return out;
}

std::vector<std::string> comparisonLargeIDs(const std::optional<std::string>& favoriteID,
                                            const std::optional<std::string>& challengerID,
                                            const std::optional<std::string>& nextID) {
  std::vector<std::string> out;
  // Iterates over pointers to avoid copying the optionals; empty ones are skipped and a repeated
  // ID keeps its first place.
  for (const auto* id : {&favoriteID, &challengerID, &nextID}) {
    if (*id && std::find(out.begin(), out.end(), **id) == out.end()) out.push_back(**id);
  }
  return out;
}

}  // namespace ShootingPreviewPolicy

// Replaces the earlier focus completely. A selection missing from orderedIDs is still kept and can
// be returned by next, but has no neighbours.
void ShootingPreviewScheduler::focus(const std::vector<std::string>& orderedIDs,
                                     const std::optional<std::string>& selected) {
  selectedID = selected;
  prefetch = selected ? ShootingPreviewPolicy::previewNeighbors(orderedIDs, *selected,
                                                                ShootingPreviewPolicy::prefetchRadius)
                      : std::vector<std::string>{};
  // Neighbours are ordered nearest first, so a cut drops the farthest. Radius 2 yields at most 4,
  // which already fits.
  if (prefetch.size() > maxPrefetch) prefetch.resize(maxPrefetch);
}

std::set<std::string> ShootingPreviewScheduler::focusIDs() const {
  std::set<std::string> ids(prefetch.begin(), prefetch.end());
  if (selectedID) ids.insert(*selectedID);
  return ids;
}

// Records nothing: until the caller adds the returned ID to one of the two sets, the same ID comes
// back.
std::optional<ShootingPreviewScheduler::Next> ShootingPreviewScheduler::next(
    const std::set<std::string>& satisfied, const std::set<std::string>& inflight) const {
  const auto open = [&](const std::string& id) { return !satisfied.contains(id) && !inflight.contains(id); };
  if (selectedID && open(*selectedID)) return Next{*selectedID, false};
  for (const auto& id : prefetch) {
    if (open(id)) return Next{id, true};
  }
  return std::nullopt;
}

namespace ShootingPreviewPrefetchProgress {
std::set<std::string> trimAttempted(const std::set<std::string>& attempted,
                                    const std::set<std::string>& keep) {
  std::set<std::string> out;
  // set_intersection needs both ranges sorted alike, which std::set provides.
  std::set_intersection(attempted.begin(), attempted.end(), keep.begin(), keep.end(),
                        std::inserter(out, out.begin()));
  return out;
}
void recordAttemptIfNeeded(const std::string& id, bool, std::set<std::string>& attempted) {
  attempted.insert(id);
}
// An attempted ID counts even without a cache entry, so passing this set to next keeps it from
// being offered again.
std::set<std::string> satisfied(const std::set<std::string>& cacheKeys,
                                const std::set<std::string>& attempted) {
  std::set<std::string> out = cacheKeys;
  out.insert(attempted.begin(), attempted.end());
  return out;
}
}  // namespace ShootingPreviewPrefetchProgress

namespace ShootingViewerPreviewPlan {
ShootingViewerPreviewSource source(bool nativeReady, bool memoryReady, bool developedDiskValid,
                                   bool portableAvailable) {
  if (nativeReady) return ShootingViewerPreviewSource::native;
  if (memoryReady) return ShootingViewerPreviewSource::memory;
  if (developedDiskValid) return ShootingViewerPreviewSource::developedDisk;
  if (portableAvailable) return ShootingViewerPreviewSource::portableDisk;
  return ShootingViewerPreviewSource::none;
}
// All three identities must match, and a native image already on screen is not replaced by a
// preview.
bool acceptsPreview(std::string_view photoID, std::string_view currentPhotoID, std::int64_t generation,
                    std::int64_t currentGeneration, std::int64_t ticket, std::int64_t currentTicket,
                    bool nativeAlreadyShown) {
  return photoID == currentPhotoID && generation == currentGeneration && ticket == currentTicket &&
         !nativeAlreadyShown;
}
// For waiting 3, 5, 4, 5 and current 5, render is 5 once and skipped is 3, 4. If current is not
// waiting, render stays empty and everything is skipped.
RenderPlan renderPlan(const std::vector<std::int64_t>& waiting, std::int64_t current) {
  RenderPlan plan;
  if (std::find(waiting.begin(), waiting.end(), current) != waiting.end()) plan.render = current;
  for (const auto w : waiting) {
    if (w != current) plan.skipped.push_back(w);
  }
  return plan;
}
}  // namespace ShootingViewerPreviewPlan

std::int64_t ShootingViewerRawTicket::increment() {
  std::lock_guard lock(lock_);
  // Increments and reads under one lock, so concurrent callers cannot receive the same result from
  // a single step.
  return ++value_;
}
void ShootingViewerRawTicket::set(std::int64_t value) {
  std::lock_guard lock(lock_);
  value_ = value;
}
std::int64_t ShootingViewerRawTicket::value() const {
  std::lock_guard lock(lock_);
  return value_;
}

}  // namespace kelmora
