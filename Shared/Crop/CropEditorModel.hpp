#pragma once

#include <optional>
#include <string>

#include "Shared/Crop/CropAffineTransform.hpp"
#include "Shared/Crop/CropAspectLock.hpp"
#include "Shared/Crop/CropHandle.hpp"
#include "Shared/Crop/CropScreenLayout.hpp"
#include "Shared/Crop/PhotoCropDisplaySize.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"

namespace kelmora {

// The value a crop editor edits and the geometry engine of every crop-aware view: the upright image's
// pixel size, its clockwise quarter turns, the straighten angle and the crop rectangle in unit
// coordinates of the turned image (x right, y down). One invariant, the cover rule: the crop,
// straightened about its own centre, lies inside the turned image, so a crop never shows empty corners.
// Every operation returns a new model that obeys it; the bounded bisection searches that restore it
// cost a few hundred four-corner tests and allocate nothing, so they run on every drag event.
//
// Coordinate spaces: oriented pixels (the upright photo), straightened pixels (the turned image, the
// angle not applied), aabb units (straightened pixels over the turned size: the space of `crop`), view
// units (relative to the crop: (0, 0) its top-left, (1, 1) its bottom-right). Pure value; any thread.
struct CropEditorModel {
  // Tolerance of every cover test, unit coordinates.
  static constexpr double coverTolerance = 1e-6;
  static constexpr double fullFrameSnapTolerance = 1e-6;

  PhotoCropPixelSize imageSize{1, 1};  // each side at least 1
  int quarterTurns = 0;                // clockwise, 0...3
  double straightenAngle = 0;          // degrees, -45...45
  PhotoCropUnitRect crop;              // aabb units
  // Within 1 % of the largest covered crop of its own pixel aspect. Size changes recompute it; moves
  // keep it.
  bool pinnedToCover = true;

  // A 1 by 1 image, the full crop.
  CropEditorModel() = default;
  // The stored crop (normalised) on an image of `imageSize`, fitted only when it is not covered, so an
  // untouched crop saves back exactly as it was read. No crop: the full frame, pinned.
  CropEditorModel(PhotoCropPixelSize imageSize, const std::optional<PhotoCropGeometry>& stored);

  // Whether `rect`, straightened by `angleRadians` about its centre, lies within `tolerance` inside a
  // turned image of `turned`. False for empty or NaN sizes.
  static bool covered(const PhotoCropUnitRect& rect, PhotoCropPixelSize turned, double angleRadians,
                      double tolerance);
  // The nearest covered rectangle to `rect`: itself (normalised), else shrunk about its centre, else
  // moved toward the image centre, else the largest covered rectangle of its pixel aspect.
  PhotoCropUnitRect fit(const PhotoCropUnitRect& rect) const;
  // The largest covered rectangle of `pixelAspect` (width / height in pixels), centred on the image.
  PhotoCropUnitRect maximumCovered(double pixelAspect) const;
  bool isAtCoverLimit() const;
  bool cropIsInsideImage() const;

  // The crop reshaped to the lock's aspect about its centre, as large relative to the new limit as it
  // was to its own; a free lock gives the model unchanged.
  CropEditorModel withAspect(const CropAspectLock& lock) const;
  // Straightened to `angleDegrees` (clamped to -45...45), the crop's centre and its size relative to the
  // largest possible crop kept, held to the lock's aspect (a free lock keeps the crop's own).
  CropEditorModel withStraighten(double angleDegrees, const CropAspectLock& lock) const;
  // One quarter turn more (clockwise) or less; the same part of the photo stays selected.
  CropEditorModel rotated(bool clockwise) const;
  // The crop set to `proposed`, fitted, the pin recomputed.
  CropEditorModel withCrop(const PhotoCropUnitRect& proposed) const;

  // Gestures. None changes the image size, the turns or the angle.
  // Zoom by `factor` about `anchor` (aabb units): above 1 shrinks the crop (zooms in). A step that the
  // cover rule would turn around becomes the strongest step that still goes the asked way; a zoom-out
  // that reaches the full frame within 1e-6 snaps to it exactly.
  CropEditorModel zoomed(double factor, PhotoCropPoint anchor, const CropAspectLock& lock) const;
  // Moved by `normalizedDelta` (aabb units), as far as the cover rule allows.
  CropEditorModel panned(PhotoCropPoint normalizedDelta) const;
  // The crop centred on a point of the upright photo (oriented units), as far as the cover rule allows.
  CropEditorModel centeredOn(PhotoCropPoint orientedUnit) const;
  CropEditorModel centeredHorizontally(PhotoCropPoint orientedUnit) const;
  // `start` dragged by `handle` through `normalizedDelta`, then fitted. Under a lock only corners
  // resize (edges change nothing) and the corner opposite the dragged one stays put.
  CropEditorModel resized(const PhotoCropUnitRect& start, CropHandle handle, PhotoCropPoint normalizedDelta,
                          const CropAspectLock& lock) const;
  CropEditorModel snappedToFullFrame() const;

  // The normalised record to store (a free lock stored as none); none for the identity, whatever the lock.
  std::optional<PhotoCropGeometry> portableCrop(const CropAspectLock& lock) const;
  // The logical pixel size of a cropped photo (viewer document size, export aspect, filmstrip thumbs),
  // each side at least 1, not rounded.
  static PhotoCropPixelSize displayPixelSize(PhotoCropPixelSize imageSize, const PhotoCropGeometry& crop);
  // `displayPixelSize` when a crop is given and both sides exceed 1; else `imageSize`.
  static PhotoCropPixelSize viewerPixelSize(PhotoCropPixelSize imageSize,
                                            const std::optional<PhotoCropGeometry>& crop);
  // The crop's size at a native resolution of `nativePixelSize`, rounded; (0, 0) for an empty or
  // non-finite size.
  PhotoCropPixelSize croppedPixelSize(PhotoCropPixelSize nativePixelSize) const;

  // Conversions between the coordinate spaces.
  PhotoCropPoint straightenedPixel(PhotoCropPoint orientedPixel) const;
  PhotoCropPoint aabbUnit(PhotoCropPoint orientedPixel) const;
  PhotoCropPoint orientedPixel(PhotoCropPoint aabbUnit) const;
  PhotoCropPoint viewUnit(PhotoCropPoint orientedUnit) const;
  PhotoCropPoint orientedUnit(PhotoCropPoint viewUnit) const;

  // Upright photo pixels to view coordinates for `layout`: turned, scaled into the aabb frame, then
  // rotated by the angle about the crop frame's centre (positive turns the picture clockwise).
  CropAffineTransform imageTransform(const CropScreenLayout& layout) const;
  // A photo pixel in the aabb frame, without the straighten rotation.
  PhotoCropPoint screenPoint(PhotoCropPoint orientedPixel, const CropScreenLayout& layout) const;

  PhotoCropPixelSize turnedSize() const;
  // Pixel width over pixel height of `rect` on the turned image (each side at least 1e-4).
  double pixelAspect(const PhotoCropUnitRect& rect) const;
  // The pixel aspect a lock asks for on this image; none for free and for a ratio with a side that is
  // not positive and finite.
  std::optional<double> resolvedPixelAspect(const CropAspectLock& lock) const;
  bool covers(const PhotoCropUnitRect& rect) const;

  // One side of an aspect ratio as text: "1" when not finite, a whole number within 0.001 as that
  // integer, otherwise "%g".
  static std::string ratioText(double value);

  // The five fields; where the model was opened from does not count.
  bool operator==(const CropEditorModel& other) const;

 private:
  // The stored record the model was opened from (normalised), while the crop is still the one read from
  // it. Not every pair of edges is the origin and sum of a rectangle in doubles, so saving an untouched
  // crop writes these edges back rather than the sums.
  std::optional<PhotoCropGeometry> opened_;

  PhotoCropUnitRect normalizedRect(const PhotoCropUnitRect& rect) const;
  PhotoCropUnitRect largestCoveredScale(const PhotoCropUnitRect& rect) const;
  PhotoCropUnitRect movedTowardCenter(const PhotoCropUnitRect& rect) const;
  PhotoCropUnitRect placedPreservingSize(double width, double height, PhotoCropPoint origin,
                                         const PhotoCropUnitRect& limit) const;
  PhotoCropUnitRect fitTranslation(const PhotoCropUnitRect& from, const PhotoCropUnitRect& to) const;
  PhotoCropUnitRect proposedRect(const PhotoCropUnitRect& start, CropHandle handle, PhotoCropPoint delta,
                                 const CropAspectLock& lock) const;
  CropEditorModel appliedZoom(double factor, PhotoCropPoint anchor, const CropAspectLock& lock) const;
  CropEditorModel zoomedPreservingAspect(double factor, PhotoCropPoint anchor,
                                         const CropAspectLock& lock) const;
  bool expands(const PhotoCropUnitRect& rect) const;
  bool contracts(const PhotoCropUnitRect& rect) const;
  CropEditorModel withCropPinned(const PhotoCropUnitRect& rect) const;
};

}  // namespace kelmora
