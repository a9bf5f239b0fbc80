#pragma once

#include <string_view>
#include <vector>

#include "Shared/Selection/PhotoSelectionSlice.hpp"
#include "Shared/Versions/ShootingColorTag.hpp"

namespace kelmora {

// The three segments of the workspace's selection switch (all photos, the chosen ones, the rejected
// ones): when each reads as active and what pressing it asks of the model. Pure.
namespace ShootingSelectionSwitchRules {

enum class Segment { all, chosen, rejected };

// One call on the model, in the order a press makes them.
struct Step {
  enum class Kind { updateReviewFilter, updateSelectionFilter, clearFilters };
  Kind kind;
  ShootingReviewFilter review = ShootingReviewFilter::all;
  PhotoSelectionSlice slice = PhotoSelectionSlice::all;
  bool operator==(const Step&) const = default;
};

// The catalog key of the segment's title.
std::string_view titleKey(Segment segment);
// All and chosen are never active while the rejected photos are shown, whatever the slice.
bool isActive(Segment segment, ShootingReviewFilter review, PhotoSelectionSlice slice);
// The model's setters toggle, so pressing an active chosen or rejected segment switches it off.
std::vector<Step> press(Segment segment, ShootingReviewFilter review, PhotoSelectionSlice slice);

}  // namespace ShootingSelectionSwitchRules

}  // namespace kelmora
