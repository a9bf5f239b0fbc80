#pragma once

#include <optional>
#include <string>

#include "Shared/Crop/CropAspectLock.hpp"
#include "Shared/Crop/PhotoCropDisplaySize.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"

namespace kelmora {

struct CropEditorModel;

// An affine map (x, y) -> (a x + c y + tx, b x + d y + ty).
struct CropAffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  PhotoCropUnitRect map(double x, double y) const { return {a * x + c * y + tx, b * x + d * y + ty, 0, 0}; }
};

// Where a crop editor's crop sits on screen: `cropFrame` is the rectangle the cropped image fills, in
// screen points; `scale` screen points per pixel of the turned image.
struct CropScreenLayout {
  PhotoCropUnitRect cropFrame{0, 0, 0, 0};
  double scale = 0;

  // The crop fitted and centred in `bounds` shrunk by `inset` on every side.
  static CropScreenLayout fitted(const CropEditorModel& model, const PhotoCropUnitRect& bounds, double inset);
};

// The value a crop editor edits: the image's pixel size, its quarter turns and straighten angle, and the
// crop rectangle in unit coordinates of the turned image. The crop is always covered: straightened about
// its centre it lies inside the turned image. Pure value; any thread.
struct CropEditorModel {
  PhotoCropPixelSize imageSize{1, 1};  // each side at least 1
  int quarterTurns = 0;                // clockwise, 0...3
  double straightenAngle = 0;          // degrees, -45...45
  PhotoCropUnitRect crop;              // unit coordinates of the turned image
  bool pinnedToCover = true;           // the crop cannot grow about its centre and stay covered

  // A 1 by 1 image, the full crop.
  CropEditorModel() = default;
  // The stored crop placed on an image of `imageSize` (the full frame without one), fitted into the
  // covered area when needed.
  CropEditorModel(PhotoCropPixelSize imageSize, const std::optional<PhotoCropGeometry>& stored);

  // The crop reshaped to the lock's pixel aspect about its centre, its size kept relative to the largest
  // covered crop of that aspect; `free` gives the model unchanged.
  CropEditorModel withAspect(const CropAspectLock& lock) const;
  // Straightened by `angleDegrees` (clamped to -45...45), the crop kept covered and held to `lock`; a
  // pinned crop grows back to the cover limit.
  CropEditorModel withStraighten(double angleDegrees, const CropAspectLock& lock) const;
  // One quarter turn more (clockwise) or less, the same part of the image still selected.
  CropEditorModel rotated(bool clockwise) const;
  // The crop moved to `proposed` and fitted into the covered area (moved inward, else shrunk about its
  // centre, so its aspect is kept). What the canvas sets while a frame is dragged.
  CropEditorModel withCrop(const PhotoCropUnitRect& proposed) const;

  // The normalised stored form (a free lock stored as none); none for the full frame without turns or
  // angle, whatever the lock.
  std::optional<PhotoCropGeometry> portableCrop(const CropAspectLock& lock) const;
  // The output pixel size of the crop for a native image of `native`; (0, 0) when a side is not
  // positive or not finite.
  PhotoCropPixelSize croppedPixelSize(PhotoCropPixelSize native) const;
  // Image pixels (upright) to screen points for `layout`: turned, straightened about the crop centre,
  // and scaled into the crop frame.
  CropAffineTransform imageTransform(const CropScreenLayout& layout) const;

  PhotoCropPixelSize turnedSize() const;
  // The pixel aspect (width / height) a lock asks for on this image; none for `free`.
  std::optional<double> lockAspect(const CropAspectLock& lock) const;
  bool covers(const PhotoCropUnitRect& rect) const;

  // One ratio number as text: non-finite "1", within 0.001 of a whole number that integer, else "%g".
  static std::string ratioText(double value);

  bool operator==(const CropEditorModel&) const = default;

 private:
  PhotoCropUnitRect fit(const PhotoCropUnitRect& rect) const;
  // The largest rectangle of pixel aspect `aspect` centred at (cx, cy) that is covered.
  PhotoCropUnitRect largestCovered(double aspect, double cx, double cy) const;
  void updatePinned();
};

// A crop session's start: the model and lock for a photo, and the region carried over from the last one.
namespace CropEditorSessionRestore {

struct Opened {
  CropEditorModel model;
  CropAspectLock lock;
};

// Model and lock from the stored crop; a photo without a real crop takes the carried region (when
// `carriedRegion` accepts it) and then the carried aspect (when set and not free).
Opened open(PhotoCropPixelSize imageSize, const std::optional<PhotoCropGeometry>& stored,
            const std::optional<CropAspectLock>& carriedAspect,
            const std::optional<PhotoCropUnitRect>& carriedRegion);
// The rectangle standardised and clipped to the unit square; none when that is empty, narrower or lower
// than 0.01, or the whole frame within 1e-6.
std::optional<PhotoCropUnitRect> carriedRegion(const std::optional<PhotoCropUnitRect>& rect);

}  // namespace CropEditorSessionRestore

}  // namespace kelmora
