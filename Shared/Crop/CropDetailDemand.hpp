#pragma once

#include <optional>

#include "Shared/Crop/PhotoCropDisplaySize.hpp"

namespace kelmora {

// When the crop editor needs a sharper render than its interactive bitmap, and which part of the
// native image covers what is visible. Pure; any thread.
namespace CropDetailDemand {

inline constexpr double threshold = 1.2;

// True when the bitmap on screen has fewer than `threshold` source pixels per device pixel
// (s * t < p * b), all of them positive.
bool needsDetail(double screenPointsPerUnit, double backingScale, double sourcePixelsPerUnit,
                 double threshold = CropDetailDemand::threshold);

struct Region {
  PhotoCropUnitRect pixels;  // whole pixels of the native image
  PhotoCropUnitRect units;   // the same in geometry units
  bool operator==(const Region&) const = default;
};
// The native pixels behind `visible` (geometry units of an image of `geometrySize`); none unless all
// sizes are positive, the two aspects agree within 1 % and something is visible.
std::optional<Region> nativeRegion(const PhotoCropUnitRect& visible, PhotoCropPixelSize geometrySize,
                                   PhotoCropPixelSize nativePixelSize);

}  // namespace CropDetailDemand

// The bitmap the crop editor draws while the user works: the screen proxy when there is one, else the
// image itself fitted into `screenMaxEdge` (3200 in the editor). Pure; any thread.
namespace ShootingCropInteractiveDrawSource {

struct Choice {
  int pixelWidth = 1;
  int pixelHeight = 1;
  bool usesProxy = false;
  bool operator==(const Choice&) const = default;
};

Choice resolve(const std::optional<PhotoCropPixelSize>& proxyPixelSize, PhotoCropPixelSize fallbackPixelSize,
               int screenMaxEdge);

}  // namespace ShootingCropInteractiveDrawSource

}  // namespace kelmora
