#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/Viewer/ShootingImageResourceRecord.hpp"
#include "Shared/Viewer/ShootingViewerPresentationBudget.hpp"

namespace kelmora {

// Byte budgets of decoded images and the order in which they are given up. Pure; any thread; runs on
// a copy of the ledger's records, outside its lock.
namespace ShootingImageResourceBudgetPolicy {

inline constexpr std::int64_t rawCacheByteLimit = 536'870'912;                // 512 MiB
inline constexpr std::int64_t zoomDetailByteLimit = 402'653'184;              // 384 MiB
inline constexpr std::int64_t previewCacheSoftByteLimit = 134'217'728;        // 128 MiB
inline constexpr std::int64_t presentationActiveSoftByteLimit = 100'663'296;  // 96 MiB
inline constexpr std::int64_t transientSoftByteLimit = 67'108'864;            // 64 MiB, not in the soft total
inline constexpr std::int64_t softControlledTotalBytes =
    rawCacheByteLimit + zoomDetailByteLimit + previewCacheSoftByteLimit + presentationActiveSoftByteLimit;
inline constexpr int pinnedRank = 1000;

// bytesPerRow x height when the row length is known and positive, else width x height x 4.
std::int64_t estimatedBytes(std::int64_t width, std::int64_t height, std::optional<std::int64_t> bytesPerRow);
// Lower ranks are given up first; pinned records rank 1000.
int evictionRank(ShootingImageResourceKind kind, ShootingImageResourceRetention retention);
// A photo is protected by its own ID in the set, or by a cache identity that begins with the photo key
// of a protected ID followed by "_". An empty set protects nothing; an empty ID is never protected.
bool isPhotoProtected(std::string_view photoID, const std::set<std::string>& protectPhotoIDs);
std::string boundPhotoID(const std::optional<std::string>& knownPhotoID, std::string_view cacheKey);
// Materialized bytes, records sharing a buffer identity counted once.
std::int64_t dedupedMaterializedBytes(const std::vector<ShootingImageResourceRecord>& records);
// What to evict, in order, to bring the controlled total down to the budget; empty when within it.
std::vector<ShootingImageResourceEvictionCandidate> recommendEvictions(
    const std::vector<ShootingImageResourceRecord>& records, std::int64_t softBudgetBytes,
    const std::set<std::string>& protectPhotoIDs);
bool respectsPresentationBudget(std::int64_t width, std::int64_t height,
                                const ShootingViewerPresentationBudget& budget);

}  // namespace ShootingImageResourceBudgetPolicy

namespace ShootingImageResourceLedgerClassification {
// `fullNativeDisplay` when the bitmap's long edge reaches 90 % of the photo's oriented long edge (a
// bitmap of at most 3200 never does for a larger photo), else `fitPreview`.
ShootingImageResourceKind kindForPreviewBitmap(std::int64_t bitmapWidth, std::int64_t bitmapHeight,
                                               std::int64_t expectedOrientedWidth,
                                               std::int64_t expectedOrientedHeight);
}  // namespace ShootingImageResourceLedgerClassification

}  // namespace kelmora
