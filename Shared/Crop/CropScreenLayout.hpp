#pragma once

#include "Shared/Crop/PhotoCropDisplaySize.hpp"

namespace kelmora {

struct CropEditorModel;

// Where a crop editor draws: `cropFrame` is the crop rectangle on screen (y downward), `aabbFrame` the
// whole turned image, not straightened, at the same scale, so the crop occupies `crop` of it. Pure value.
struct CropScreenLayout {
  PhotoCropUnitRect cropFrame{0, 0, 0, 0};
  PhotoCropUnitRect aabbFrame{0, 0, 0, 0};

  // The crop as large as fits in `bounds` less `inset` on every side, centred; both frames are the
  // bounds when less than 1 point is left.
  static CropScreenLayout fitted(const CropEditorModel& model, const PhotoCropUnitRect& bounds, double inset);
  // `fitted`, then shrunk (never grown) and re-centred so the whole straightened image, the aabb frame
  // and the crop handles (`handleOutset` around the crop frame) stay inside the bounds less the inset.
  static CropScreenLayout previewContained(const CropEditorModel& model, const PhotoCropUnitRect& bounds,
                                           double inset, double handleOutset);
  // A screen movement in unit coordinates of an aabb frame of `aabbSize` (sides below 1 count as 1); the
  // pan form is its negation (dragging the image moves the crop the other way).
  static PhotoCropPoint previewNormalizedDelta(PhotoCropPoint screenDelta, PhotoCropPixelSize aabbSize);
  static PhotoCropPoint previewPanDelta(PhotoCropPoint screenDelta, PhotoCropPixelSize aabbSize);

  // Both frames scaled by `factor` about `around`; unchanged for a factor that is not finite and positive.
  CropScreenLayout scaled(double factor, PhotoCropPoint around) const;

  bool operator==(const CropScreenLayout&) const = default;
};

}  // namespace kelmora
