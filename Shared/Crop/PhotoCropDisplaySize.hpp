#pragma once

#include <cstdint>
#include <optional>

#include "Shared/Crop/PhotoCropGeometry.hpp"

namespace kelmora {

// A size or a rectangle in pixels or unit coordinates.
struct PhotoCropPixelSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const PhotoCropPixelSize&, const PhotoCropPixelSize&) = default;
};

struct PhotoCropPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const PhotoCropPoint&, const PhotoCropPoint&) = default;
};

struct PhotoCropUnitRect {
  double x = 0;
  double y = 0;
  double width = 1;
  double height = 1;
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  double midX() const { return x + width / 2; }
  double midY() const { return y + height / 2; }
  friend bool operator==(const PhotoCropUnitRect&, const PhotoCropUnitRect&) = default;
};

// A stored crop as it applies to one upright image: the image turned by its quarter turns, and the
// crop rectangle in unit coordinates of the turned image, moved or shrunk by the cover rule (the crop,
// straightened by its angle about its own centre, lies wholly inside the turned image, so it never
// shows empty corners).
struct PhotoCropPlacement {
  PhotoCropPixelSize imageSize;   // the upright image, each side at least 1
  std::int64_t quarterTurns = 0;  // clockwise, 0...3
  double straightenAngle = 0;     // degrees
  PhotoCropUnitRect crop;

  // The turned image's size: the sides exchanged for an odd number of quarter turns.
  PhotoCropPixelSize turnedSize() const;
};

// The pixel sizes of cropped photos. Pure, any thread.
namespace PhotoCropDisplaySize {

// The cover tolerance of every cover test, in unit coordinates.
inline constexpr double coverTolerance = 1e-6;

// How `stored` applies to an image of `imageSize` (no crop: the full frame, no turns, no angle).
PhotoCropPlacement placement(PhotoCropPixelSize imageSize, const std::optional<PhotoCropGeometry>& stored);
// The logical pixel size of the cropped, turned and straightened photo: the placed crop's size in
// pixels of the turned image, each side at least 1, not rounded.
PhotoCropPixelSize displayPixelSize(PhotoCropPixelSize imageSize, const PhotoCropGeometry& crop);
// displayPixelSize with a crop when both sides of `imageSize` exceed 1, else `imageSize`.
PhotoCropPixelSize viewerPixelSize(PhotoCropPixelSize imageSize,
                                   const std::optional<PhotoCropGeometry>& crop);
// Whether `rect` (turned unit coordinates), straightened by `angleRadians` about its centre, lies
// inside the turned image of `turned` within `tolerance`.
bool covered(const PhotoCropUnitRect& rect, PhotoCropPixelSize turned, double angleRadians, double tolerance);

}  // namespace PhotoCropDisplaySize

}  // namespace kelmora
