/*
 * Works out the document size in whole pixels: one step chooses between decoded and metadata size,
 * the orientation helpers exchange the sides, and the crop is applied to the oriented full frame.
 * Sides are raised to at least 1 before they divide anything, which keeps the ratios finite. Crop
 * sizes are computed in doubles and rounded once, at the end of logicalDocumentSize.
 */
#include "Shared/Viewer/ShootingViewerDocumentLayout.hpp"

#include <algorithm>
#include <cmath>

#include "Shared/Viewer/ShootingViewerSizeRules.hpp"

namespace kelmora {

using namespace ShootingViewerSizeRules;

namespace {
// The difference is measured against the larger value: 2.0 and 2.01 differ by about 0.5 % and
// agree. The 0.0001 keeps the divisor above zero when both are 0.
bool agreeWithinOnePercent(double a, double b) {
  return std::fabs(a - b) / std::max({a, b, 0.0001}) < 0.01;
}
}  // namespace

namespace ShootingViewerDocumentLayout {

PixelSize layoutPixels(std::int64_t cgWidth, std::int64_t cgHeight, std::int64_t metaWidth,
                       std::int64_t metaHeight) {
  const std::int64_t w = atLeastOne(cgWidth), h = atLeastOne(cgHeight);
  // A metadata side below 2 counts as unknown, and the decoded size stands.
  if (metaWidth < 2 || metaHeight < 2) return {w, h};
  const double rx = static_cast<double>(metaWidth) / static_cast<double>(w);
  const double ry = static_cast<double>(metaHeight) / static_cast<double>(h);
  // For a decoded 3000 x 2000, metadata of 6000 x 4000 gives ratios 2 and 2 and is used. Metadata
  // of 4000 x 6000 gives 1.33 and 3, so exchanged sides fall back to the decoded size.
  if (agreeWithinOnePercent(rx, ry)) return {metaWidth, metaHeight};
  return {w, h};
}

LayerScale layerScaleFactors(std::int64_t layoutWidth, std::int64_t layoutHeight, std::int64_t contentsWidth,
                             std::int64_t contentsHeight) {
  const double lw = static_cast<double>(atLeastOne(layoutWidth));
  const double lh = static_cast<double>(atLeastOne(layoutHeight));
  const double cw = static_cast<double>(atLeastOne(contentsWidth));
  const double ch = static_cast<double>(atLeastOne(contentsHeight));
  // Layout over contents: a 3000 pixel wide bitmap in a 6000 wide layout gets scaleX 2.
  const double sx = lw / cw, sy = lh / ch;
  return {sx, sy, agreeWithinOnePercent(sx, sy)};
}

PixelSize layoutFromOrientedMeta(std::int64_t orientedWidth, std::int64_t orientedHeight) {
  return {atLeastOne(orientedWidth), atLeastOne(orientedHeight)};
}

PixelSize layoutFromRawMeta(std::int64_t rawWidth, std::int64_t rawHeight, std::int64_t orientation) {
  return ShootingViewerImageOrientation::orientedPixelSize(rawWidth, rawHeight, orientation);
}

std::pair<double, double> cropDisplayPixelSize(std::pair<double, double> imageSize,
                                               const PhotoCropGeometry& crop) {
  auto [w, h] = imageSize;
  // The turn comes before the scaling because the crop's width and height refer to the turned
  // frame. With one quarter turn and a crop of 0.5 x 0.25, 6000 x 4000 becomes 4000 x 6000 and
  // then 2000 x 1500.
  if (PhotoCropGeometry::normalizedQuarterTurns(crop.rotationQuarterTurns) % 2 == 1) std::swap(w, h);
  return {std::max(w * crop.width(), 1.0), std::max(h * crop.height(), 1.0)};
}

PixelSize logicalDocumentSize(PixelSize orientedFullFrame, const std::optional<PhotoCropGeometry>& crop,
                              const std::optional<std::string>& bakedRevision) {
  double w = static_cast<double>(atLeastOne(orientedFullFrame.width));
  double h = static_cast<double>(atLeastOne(orientedFullFrame.height));
  if (!crop) return {static_cast<std::int64_t>(w), static_cast<std::int64_t>(h)};
  // A matching token means that the frame passed in already has the crop in its pixels; scaling it
  // again would apply the crop twice. A token of another crop does not match, so the current crop
  // is applied.
  if (bakedRevision && *bakedRevision == crop->cacheToken()) {
    return {static_cast<std::int64_t>(w), static_cast<std::int64_t>(h)};
  }
  // A frame with a side of 1 carries no usable size and keeps its sides uncropped.
  if (w > 1 && h > 1) std::tie(w, h) = cropDisplayPixelSize({w, h}, *crop);
  return {atLeastOne(nearest(w)), atLeastOne(nearest(h))};
}

double displayAspectRatio(PixelSize document) {
  return static_cast<double>(atLeastOne(document.width)) / static_cast<double>(atLeastOne(document.height));
}

}  // namespace ShootingViewerDocumentLayout

namespace ShootingViewerImageOrientation {

bool swapsAxes(std::int64_t orientation) {
  return orientation >= 5 && orientation <= 8;
}

ShootingViewerDocumentLayout::PixelSize orientedPixelSize(std::int64_t width, std::int64_t height,
                                                          std::int64_t orientation) {
  if (swapsAxes(orientation)) return {atLeastOne(height), atLeastOne(width)};
  return {atLeastOne(width), atLeastOne(height)};
}

}  // namespace ShootingViewerImageOrientation

}  // namespace kelmora
