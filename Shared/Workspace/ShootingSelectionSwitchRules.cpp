/*
 * Maps a segment of the selection switch to its title key, its active state and the model calls a
 * press asks for. The last two are worked out afresh from the review filter and slice passed in,
 * as nothing is stored here. For chosen and rejected, press puts the other filter back to all
 * before it asks for its own.
 */
#include "Shared/Workspace/ShootingSelectionSwitchRules.hpp"

namespace kelmora::ShootingSelectionSwitchRules {

namespace {
Step review(ShootingReviewFilter filter) {
  return {Step::Kind::updateReviewFilter, filter};
}
Step slice(PhotoSelectionSlice value) {
  return {Step::Kind::updateSelectionFilter, ShootingReviewFilter::all, value};
}
}  // namespace

std::string_view titleKey(Segment segment) {
  switch (segment) {
    case Segment::all:
      return "shooting.selection.viewer.all";
    case Segment::chosen:
      return "shooting.selection.viewer.chosen";
    case Segment::rejected:
      return "shooting.review.rejected";
  }
  return "shooting.selection.viewer.all";
}

// Only the rejected filter is tested, so all can read as active under another review filter;
// pressing it then still yields clearFilters.
bool isActive(Segment segment, ShootingReviewFilter reviewFilter, PhotoSelectionSlice selection) {
  const bool rejectedShown = reviewFilter == ShootingReviewFilter::rejected;
  switch (segment) {
    case Segment::all:
      return !rejectedShown && selection == PhotoSelectionSlice::all;
    case Segment::chosen:
      return !rejectedShown && selection == PhotoSelectionSlice::final;
    case Segment::rejected:
      return rejectedShown;
  }
  return false;
}

std::vector<Step> press(Segment segment, ShootingReviewFilter reviewFilter, PhotoSelectionSlice selection) {
  std::vector<Step> steps;
  switch (segment) {
    case Segment::all:
      if (reviewFilter == ShootingReviewFilter::all && selection == PhotoSelectionSlice::all) {
        steps.push_back(slice(PhotoSelectionSlice::all));
      } else {
        steps.push_back({Step::Kind::clearFilters});
      }
      break;
    case Segment::chosen:
      // Skipped when the review filter is already all: rejected with slice all gives two steps,
      // all with slice all just the slice step.
      if (reviewFilter != ShootingReviewFilter::all) steps.push_back(review(ShootingReviewFilter::all));
      steps.push_back(slice(PhotoSelectionSlice::final));
      break;
    case Segment::rejected:
      if (selection != PhotoSelectionSlice::all) steps.push_back(slice(PhotoSelectionSlice::all));
      steps.push_back(review(ShootingReviewFilter::rejected));
      break;
  }
  return steps;
}

}  // namespace kelmora::ShootingSelectionSwitchRules
