#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "Shared/Attributes/LiveShootingAttributeBrowseFilter.hpp"
#include "Shared/Selection/PhotoSelectionSlice.hpp"
#include "Shared/Versions/ShootingColorTag.hpp"

namespace kelmora {

// The review filter menu's state and label, and the count of filters in force that the workspace's
// badge shows. Pure; titles are given as ShootingReviewFilterTitle values or catalog keys.
namespace ShootingLiveFilterMenuRules {

// Cleared: no review filter, and no selection slice when the menu covers the slice too.
bool isCleared(bool includesSelection, ShootingReviewFilter review, PhotoSelectionSlice slice);

// The catalog key of a selection slice's title.
std::string_view sliceTitleKey(PhotoSelectionSlice slice);

// The pieces of the menu's label, joined by " · ": with the slice, first the slice title when it is
// preselection, rejected or unreviewed, then the review filter when it is not `all`; without it, the
// review filter alone. Empty: the view shows its fallback title.
struct TitlePart {
  std::string_view text;
  bool isCatalogKey = true;
  bool operator==(const TitlePart&) const = default;
};
std::vector<TitlePart> titleParts(bool includesSelection, ShootingReviewFilter review,
                                  PhotoSelectionSlice slice);

// Attributes with at least one chosen value, plus one for a review filter other than `all`. The
// selection slice does not count.
std::int64_t activeBrowseFilterCount(const LiveShootingAttributeBrowseFilter& browse,
                                     ShootingReviewFilter review);

}  // namespace ShootingLiveFilterMenuRules

}  // namespace kelmora
