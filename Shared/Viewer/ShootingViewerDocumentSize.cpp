/*
 * Decides how large the document is, how many pixels a zoomed view needs and whether the source
 * bitmap can serve that need. The edge from zoomDetailMaxEdge is in source pixels, so it can be
 * compared with a source's long edge in the two source checks. The functions share no state, and
 * the fit decision depends on its flags alone.
 */
#include "Shared/Viewer/ShootingViewerDocumentSize.hpp"

#include <algorithm>

#include "Shared/Viewer/ShootingViewerSizeRules.hpp"

namespace kelmora::ShootingViewerDocumentSize {

using namespace ShootingViewerSizeRules;

ShootingViewerSize points(ShootingViewerSize sourcePixels, ShootingViewerSize imagePointSize,
                          ShootingViewerSize representationPixels) {
  if (sourcePixels.width > 1 && sourcePixels.height > 1) return sourcePixels;
  if (imagePointSize.width > 1 && representationPixels.width > 1) {
    // 2000 pixels over 1000 points is a ratio of 2, which selects the point size; 1000 over 1000
    // selects the pixels.
    return representationPixels.width / imagePointSize.width > 1.5 ? imagePointSize : representationPixels;
  }
  if (representationPixels.width > 1 && representationPixels.height > 1) return representationPixels;
  return imagePointSize;
}

std::int64_t zoomDetailMaxEdge(double documentEdge, double magnification, double backingScale,
                               std::int64_t nativeEdge, std::int64_t screenMaxEdge) {
  const double m = magnification <= 0.001 ? 0.001 : magnification;
  const double d = documentEdge <= 1 ? 1.0 : documentEdge;
  const double s = backingScale <= 1 ? 1.0 : backingScale;
  // A 6000 edge at magnification 0.25 and backing scale 2 shows 3000 pixels and asks for 3450.
  const std::int64_t detail = nearest(s * d * m * 1.15);
  const std::int64_t native = atLeastOne(nativeEdge);
  // With a native edge of 6000 and a screen edge of 3200, a demand of 1380 is raised to 3200. A
  // source no larger than the screen edge gets a floor of 1, so its demand may go below the fit
  // stage.
  const std::int64_t floor = screenMaxEdge < native ? screenMaxEdge : 1;
  return std::min(native, std::max(floor, detail));
}

bool shouldApplyFit(bool zoomIsFit, bool commandChanged, bool frameChanged, bool selectionChanged,
                    bool imageChanged, bool cropChanged) {
  if (!zoomIsFit) return false;
  if (commandChanged) return true;
  // A frame change alone does not refit, nor does a new image, selection or crop without a frame
  // change.
  if (frameChanged) return selectionChanged || imageChanged || cropChanged;
  return false;
}

bool sourceCoversZoomDetailDemand(std::int64_t sourceLongEdge, std::int64_t requiredMaxEdge) {
  return atLeastOne(sourceLongEdge) >= requiredMaxEdge;
}

bool shouldAssignSourceAsFullDocumentLayerContents(std::int64_t sourceLongEdge, std::int64_t requiredMaxEdge,
                                                   std::int64_t layerBudgetLongEdge) {
  const std::int64_t s = atLeastOne(sourceLongEdge);
  // The source must both carry the demanded detail and fit the layer budget; either one failing
  // rules it out.
  return s >= requiredMaxEdge && atLeastOne(layerBudgetLongEdge) >= s;
}

std::pair<std::int64_t, std::int64_t> screenProxyPixelSize(std::int64_t width, std::int64_t height,
                                                           std::int64_t maxEdge) {
  const std::int64_t longEdge = std::max(width, height);
  if (maxEdge >= longEdge || longEdge < 1) return {atLeastOne(width), atLeastOne(height)};
  // One factor for both sides keeps the shape: 6000 x 4000 at a maximum of 3200 becomes 3200 x
  // 2133.
  const double f = static_cast<double>(maxEdge) / static_cast<double>(longEdge);
  return {atLeastOne(nearest(static_cast<double>(width) * f)),
          atLeastOne(nearest(static_cast<double>(height) * f))};
}

}  // namespace kelmora::ShootingViewerDocumentSize
