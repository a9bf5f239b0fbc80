/*
 * Estimates what decoded images cost in memory and picks which to give up when they exceed a
 * budget. recommendEvictions totals the materialized records, filters out what must stay, sorts
 * the rest by evictionRank, last use and size, and takes from the front until the excess is
 * covered. It only returns recommendations; the records are left unchanged. Buffers shared by
 * several records are counted once, both in the total and in what is freed. A separate
 * classification tells full-size preview bitmaps from fit ones by their long edge.
 */
#include "Shared/Viewer/ShootingImageResourceBudgetPolicy.hpp"

#include <algorithm>
#include <unordered_set>

#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

namespace kelmora {

namespace ShootingImageResourceBudgetPolicy {

std::int64_t estimatedBytes(std::int64_t width, std::int64_t height,
                            std::optional<std::int64_t> bytesPerRow) {
  const std::int64_t h = std::max<std::int64_t>(height, 0);
  // The row length wins because it includes padding: 10 rows of 4096 bytes are 40,960, though 1000
  // pixels of 4 bytes would give 40,000.
  if (bytesPerRow && *bytesPerRow > 0) return *bytesPerRow * h;
  return std::max<std::int64_t>(width, 0) * h * 4;
}

int evictionRank(ShootingImageResourceKind kind, ShootingImageResourceRetention retention) {
  using K = ShootingImageResourceKind;
  // Tested before the kind, so pinning outranks every kind, even a transient one.
  if (retention == ShootingImageResourceRetention::pinned) return pinnedRank;
  // Active and transient retention are treated alike here: for the kinds that look at this flag,
  // both give 90 instead of the lower reusable rank.
  const bool reusable = retention == ShootingImageResourceRetention::reusable;
  switch (kind) {
    case K::transientMaterialize:
      return 10;
    case K::zoomDetailLocal:
      return 25;
    case K::nativeInspection:
      return reusable ? 30 : 90;
    case K::fullNativeDisplay:
      return 35;
    case K::zoomDetailCache:
      return 40;
    case K::rawDevelopCache:
      return reusable ? 50 : 90;
    case K::fitPreview:
      return reusable ? 60 : 90;
    case K::thumbnail:
      return 70;
    case K::displayReference:
    case K::preparedCIRAW:
      return 80;
  }
  // The switch names all ten kinds, so only a value outside the enum gets here; it ranks late.
  return 90;
}

namespace {
// The protection test with the protected IDs' photo keys computed once.
class Protection {
 public:
  // Keeps a reference to the set, not a copy, so the set has to outlive this object.
  explicit Protection(const std::set<std::string>& ids) : ids_(ids) {
    for (const auto& id : ids) keys_.push_back(ShootingPreviewPolicy::photoKey(id));
  }
  bool covers(std::string_view photoID) const {
    if (ids_.empty() || photoID.empty()) return false;
    if (ids_.contains(std::string(photoID))) return true;
    for (const auto& key : keys_) {
      if (photoID == key) return true;
      // The underscore has to follow the key directly, so that one key is not taken for the start
      // of a longer one: key "ab" covers "ab_2" but not "abc".
      if (photoID.size() > key.size() && photoID.starts_with(key) && photoID[key.size()] == '_') return true;
    }
    return false;
  }

 private:
  const std::set<std::string>& ids_;
  std::vector<std::string> keys_;
};
}  // namespace

bool isPhotoProtected(std::string_view photoID, const std::set<std::string>& protectPhotoIDs) {
  return Protection(protectPhotoIDs).covers(photoID);
}

std::string boundPhotoID(const std::optional<std::string>& knownPhotoID, std::string_view cacheKey) {
  if (knownPhotoID && !knownPhotoID->empty()) return *knownPhotoID;
  std::size_t start = 0;
  // Finds the first non-empty piece between bars: "|img7|fit" gives "img7". The test allows start
  // to equal the size, as after a trailing bar, where substr still yields an empty piece. A key
  // made of bars alone, or an empty one, is returned whole.
  while (start <= cacheKey.size()) {
    const auto bar = cacheKey.find('|', start);
    const auto piece =
        cacheKey.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
    if (!piece.empty()) return std::string(piece);
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return std::string(cacheKey);
}

std::int64_t dedupedMaterializedBytes(const std::vector<ShootingImageResourceRecord>& records) {
  std::unordered_set<std::uint64_t> seen;
  std::int64_t total = 0;
  for (const auto& r : records) {
    if (!r.materialized) continue;
    // A record without an identity is counted on its own. Among records sharing a buffer, the
    // first in the list supplies the byte count.
    if (r.bufferIdentity && !seen.insert(*r.bufferIdentity).second) continue;
    total += r.estimatedBytes;
  }
  return total;
}

std::vector<ShootingImageResourceEvictionCandidate> recommendEvictions(
    const std::vector<ShootingImageResourceRecord>& records, std::int64_t softBudgetBytes,
    const std::set<std::string>& protectPhotoIDs) {
  using K = ShootingImageResourceKind;
  std::vector<const ShootingImageResourceRecord*> kept;
  kept.reserve(records.size());
  std::unordered_set<std::uint64_t> seen;
  std::int64_t controlled = 0;
  for (const auto& r : records) {
    if (!r.materialized) continue;
    // Kept before the duplicate test, so every materialized record can still become a candidate;
    // only the byte total skips repeats.
    kept.push_back(&r);
    if (r.bufferIdentity && !seen.insert(*r.bufferIdentity).second) continue;
    controlled += r.estimatedBytes;
  }
  if (softBudgetBytes >= controlled) return {};
  const std::int64_t need = controlled - softBudgetBytes;

  const Protection protection(protectPhotoIDs);
  struct Candidate {
    const ShootingImageResourceRecord* record;
    int rank;
  };
  std::vector<Candidate> candidates;
  for (const auto* r : kept) {
    if (r->retention == ShootingImageResourceRetention::pinned) continue;
    // These kinds are not offered even when unpinned, so the ranks evictionRank gives them play no
    // part here.
    if (r->kind == K::fullNativeDisplay || r->kind == K::displayReference || r->kind == K::preparedCIRAW)
      continue;
    if (protection.covers(r->photoID)) continue;
    candidates.push_back({r, evictionRank(r->kind, r->retention)});
  }
  // Lowest rank first, then the longest unused, then the largest, which covers the need with fewer
  // evictions. Full ties keep the order of the records, so equal input gives equal output.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.record->lastUsedAt != b.record->lastUsedAt) return a.record->lastUsedAt < b.record->lastUsedAt;
    return a.record->estimatedBytes > b.record->estimatedBytes;
  });

  std::vector<ShootingImageResourceEvictionCandidate> out;
  std::unordered_set<std::uint64_t> freeing;
  std::int64_t freed = 0;
  for (const auto& c : candidates) {
    // Stops at the first candidate that covers the need: with 500 held, a budget of 300 and
    // candidates of 150, 100 and 80, the first two go and free 250. If the candidates run out
    // first, the list frees less than needed.
    if (freed >= need) break;
    const auto& r = *c.record;
    if (r.bufferIdentity && !freeing.insert(*r.bufferIdentity).second) continue;
    out.push_back({r.id, r.kind, r.photoID, r.estimatedBytes, "softBudget"});
    freed += r.estimatedBytes;
  }
  return out;
}

bool respectsPresentationBudget(std::int64_t width, std::int64_t height,
                                const ShootingViewerPresentationBudget& budget) {
  const std::int64_t w = std::max<std::int64_t>(width, 0), h = std::max<std::int64_t>(height, 0);
  // All three limits have to hold, and reaching one exactly is allowed. A 4000 x 3000 image needs
  // a long edge of 4000, 12,000,000 pixels and 48,000,000 bytes.
  return budget.maxLongEdge >= std::max(w, h) && budget.maxPixels >= w * h && budget.maxBytes >= w * h * 4;
}

}  // namespace ShootingImageResourceBudgetPolicy

namespace ShootingImageResourceLedgerClassification {
ShootingImageResourceKind kindForPreviewBitmap(std::int64_t bitmapWidth, std::int64_t bitmapHeight,
                                               std::int64_t expectedOrientedWidth,
                                               std::int64_t expectedOrientedHeight) {
  using K = ShootingImageResourceKind;
  if (bitmapWidth < 1 || bitmapHeight < 1) return K::fitPreview;
  const std::int64_t b = std::max(bitmapWidth, bitmapHeight);
  const std::int64_t e = std::max(expectedOrientedWidth, expectedOrientedHeight);
  // For a photo with a long edge of 6000 the threshold is 5400.
  const std::int64_t t = e > 0 ? e * 9 / 10 : 0;  // floor(E x 0.9) without rounding error
  if (e > 3200) {
    if (b <= 3200) return K::fitPreview;
    // The bitmap's edge is at least 3201 here, so any threshold below 3202 is already met. This
    // concerns photos with a long edge of 3201 to 3557.
    if (t < 3202) return K::fullNativeDisplay;
    return b >= t ? K::fullNativeDisplay : K::fitPreview;
  }
  // Without an expected size there is nothing to compare with, so a fixed edge decides: 512 is
  // still a fit preview, 513 is not.
  if (e <= 0) return b > 512 ? K::fullNativeDisplay : K::fitPreview;
  if (t < 2) return K::fullNativeDisplay;
  return b >= t ? K::fullNativeDisplay : K::fitPreview;
}
}  // namespace ShootingImageResourceLedgerClassification

}  // namespace kelmora
