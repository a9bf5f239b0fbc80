#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "Shared/Crop/PhotoCropGeometry.hpp"

namespace kelmora {

// How a decoded image, its metadata size, its EXIF orientation and its crop become the size the
// viewer lays out. Pure; any thread; every size result is at least 1 on each side.
namespace ShootingViewerDocumentLayout {

struct PixelSize {
  std::int64_t width = 1;
  std::int64_t height = 1;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct LayerScale {
  double scaleX = 1;
  double scaleY = 1;
  bool uniform = true;
};

// The metadata size when it is a uniform scale of the decoded size (within 1 %), else the decoded size.
PixelSize layoutPixels(std::int64_t cgWidth, std::int64_t cgHeight, std::int64_t metaWidth,
                       std::int64_t metaHeight);
LayerScale layerScaleFactors(std::int64_t layoutWidth, std::int64_t layoutHeight, std::int64_t contentsWidth,
                             std::int64_t contentsHeight);
PixelSize layoutFromOrientedMeta(std::int64_t orientedWidth, std::int64_t orientedHeight);
PixelSize layoutFromRawMeta(std::int64_t rawWidth, std::int64_t rawHeight, std::int64_t orientation);
// The full frame, or the crop's shown size in it unless `bakedRevision` says the crop is in the pixels.
PixelSize logicalDocumentSize(PixelSize orientedFullFrame, const std::optional<PhotoCropGeometry>& crop,
                              const std::optional<std::string>& bakedRevision);
double displayAspectRatio(PixelSize document);

// The pixel size a crop shows in a frame of `imageSize` pixels: the turned frame (sides exchanged
// for an odd number of quarter turns) scaled by the crop's width and height, each at least 1.
std::pair<double, double> cropDisplayPixelSize(std::pair<double, double> imageSize,
                                               const PhotoCropGeometry& crop);

}  // namespace ShootingViewerDocumentLayout

// EXIF orientations 5 to 8 exchange width and height; every other value keeps them.
namespace ShootingViewerImageOrientation {
bool swapsAxes(std::int64_t orientation);
ShootingViewerDocumentLayout::PixelSize orientedPixelSize(std::int64_t width, std::int64_t height,
                                                          std::int64_t orientation);
}  // namespace ShootingViewerImageOrientation

}  // namespace kelmora
