#pragma once

#include <vector>

#include "Shared/Crop/PhotoCropDisplaySize.hpp"
#include "Shared/Crop/StandardizationReferenceBrushMask.hpp"

namespace kelmora {

// The brush strokes a reference edge surface shows, shared by the surface and its host: the committed
// `mask`, and the stroke being painted (unit coordinates of the upright photo), which the surface fills
// while the button is down and the host commits on `onCommitBrush`.
struct ReferenceBrushBox {
  StandardizationReferenceBrushMask mask;
  std::vector<PhotoCropPoint> live;
  double liveRadiusNormalized = 0;
  int tick = 0;
};

}  // namespace kelmora
