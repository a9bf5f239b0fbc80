#pragma once

#include <vector>

#include "Shared/Crop/PhotoCropDisplaySize.hpp"

namespace kelmora {

enum class StandardizationLassoAnchorKind { user, automatic };
enum class StandardizationLassoPhase { drawing, closed };

// A lasso outline being drawn, in unit coordinates of the upright photo. Segment i runs from anchor i to
// anchor i + 1 (the closing segment back to anchor 0) and starts and ends exactly on those anchors, which
// the editing surface keeps so that moving an anchor moves both segments that meet there.
struct StandardizationLassoDraft {
  std::vector<PhotoCropPoint> anchors;
  std::vector<bool> straight;
  std::vector<std::vector<PhotoCropPoint>> segments;
  std::vector<StandardizationLassoAnchorKind> kinds;
  StandardizationLassoPhase phase = StandardizationLassoPhase::drawing;

  bool operator==(const StandardizationLassoDraft&) const = default;
};

}  // namespace kelmora
