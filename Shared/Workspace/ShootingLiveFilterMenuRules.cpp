/*
 * Reduces the review filter, the selection slice and the attribute filter to a cleared flag, label
 * pieces and a count. The functions share no state, so they agree only when the caller passes the
 * same values to each.
 */
#include "Shared/Workspace/ShootingLiveFilterMenuRules.hpp"

#include "Shared/Filmstrip/ShootingReviewFilterRules.hpp"

namespace kelmora::ShootingLiveFilterMenuRules {

bool isCleared(bool includesSelection, ShootingReviewFilter review, PhotoSelectionSlice slice) {
  if (review != ShootingReviewFilter::all) return false;
  // Without the slice in the menu its value is ignored: `rejected` still counts as cleared.
  return !includesSelection || slice == PhotoSelectionSlice::all;
}

std::string_view sliceTitleKey(PhotoSelectionSlice slice) {
  switch (slice) {
    case PhotoSelectionSlice::all:
      return "shooting.review.filter.all";
    case PhotoSelectionSlice::preselection:
      return "shooting.selection.filter.preselection";
    case PhotoSelectionSlice::final:
      return "shooting.selection.viewer.chosen";
    case PhotoSelectionSlice::rejected:
      return "shooting.selection.filter.rejected";
    case PhotoSelectionSlice::unreviewed:
      return "shooting.selection.filter.unreviewed";
  }
  return "shooting.review.filter.all";
}

std::vector<TitlePart> titleParts(bool includesSelection, ShootingReviewFilter review,
                                  PhotoSelectionSlice slice) {
  std::vector<TitlePart> parts;
  // `final` adds no piece, so with no review filter the list is empty although isCleared answers
  // false for that slice.
  if (includesSelection &&
      (slice == PhotoSelectionSlice::preselection || slice == PhotoSelectionSlice::rejected ||
       slice == PhotoSelectionSlice::unreviewed)) {
    parts.push_back({sliceTitleKey(slice), true});
  }
  if (review != ShootingReviewFilter::all) {
    const auto title = shootingReviewFilterTitle(review);
    parts.push_back({title.text, title.isCatalogKey});
  }
  return parts;
}

std::int64_t activeBrowseFilterCount(const LiveShootingAttributeBrowseFilter& browse,
                                     ShootingReviewFilter review) {
  std::int64_t count = 0;
  // An attribute whose choices are empty adds nothing: one attribute with three choices, one with
  // none and a review filter give 2, not 4.
  for (const auto& [attribute, choices] : browse.constraints) {
    if (!choices.empty()) ++count;
  }
  if (review != ShootingReviewFilter::all) ++count;
  return count;
}

}  // namespace kelmora::ShootingLiveFilterMenuRules
