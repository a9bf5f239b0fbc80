/*
 * Derives pixel limits for layer contents from the viewport, the screen and the source, and tests
 * bitmaps against them. presentationBudget does the main calculation, maxLayerLongEdge returns
 * just its edge, and the upload and assignment rules compare a bitmap with such a limit. The crop
 * demand rules choose between the fit stage size and a zoom detail size.
 */
#include "Shared/Viewer/ShootingViewerViewportLayerPolicy.hpp"

#include <algorithm>

#include "Shared/Viewer/ShootingViewerDocumentSize.hpp"
#include "Shared/Viewer/ShootingViewerSizeRules.hpp"

namespace kelmora {

using namespace ShootingViewerSizeRules;

namespace ShootingViewerViewportLayerPolicy {

ShootingViewerPresentationBudget presentationBudget(double viewportLongEdgePoints, double backingScale,
                                                    std::int64_t nativeLongEdge, double margin,
                                                    std::int64_t absoluteCap) {
  double v = 0;
  // A viewport of 1 point or less is treated as one point, so the backing scale alone sets the
  // size. A scale below 1 counts as 1 in both branches.
  if (viewportLongEdgePoints <= 1) {
    v = backingScale < 1 ? 1.0 : backingScale;
  } else {
    v = backingScale > 1 ? viewportLongEdgePoints * backingScale : viewportLongEdgePoints;
  }
  const std::int64_t g = nearest(v * (margin < 1 ? 1.0 : margin));
  std::int64_t edge = 1;
  // The edge stays 1 when any limit is below 2, for example a native edge of 0. Otherwise the
  // smallest wins: 1000 points at scale 2 and margin 1.5 give 3000, which a native edge of 6000
  // and a cap of 4096 leave as it is. The pixel limit is then 9,000,000 and the byte limit
  // 36,000,000.
  if (nativeLongEdge >= 2 && g >= 2 && absoluteCap >= 2) edge = std::min({nativeLongEdge, g, absoluteCap});
  return {edge, std::max<std::int64_t>(edge * edge, 1), std::max<std::int64_t>(4 * edge * edge, 4)};
}

std::int64_t maxLayerLongEdge(double viewportLongEdgePoints, double backingScale, std::int64_t nativeLongEdge,
                              double margin, std::int64_t absoluteCap) {
  return presentationBudget(viewportLongEdgePoints, backingScale, nativeLongEdge, margin, absoluteCap)
      .maxLongEdge;
}

bool shouldAvoidFullBitmapLayerUpload(std::int64_t bitmapLongEdge, std::int64_t layerBudgetLongEdge) {
  return bitmapLongEdge > atLeastOne(layerBudgetLongEdge);
}

// Without zoom, detail of any size goes to the base layer; the budget limits it only while zoom
// detail is wanted.
bool shouldAssignDetailToBaseLayer(bool wantsZoomDetail, std::int64_t detailLongEdge,
                                   std::int64_t layerBudgetLongEdge) {
  return !wantsZoomDetail || detailLongEdge <= atLeastOne(layerBudgetLongEdge);
}

bool shouldAssignDetailToBaseLayer(bool wantsZoomDetail, std::int64_t width, std::int64_t height,
                                   const ShootingViewerPresentationBudget& budget) {
  return !wantsZoomDetail || budget.contains(width, height);
}

std::int64_t estimatedRGBABytes(std::int64_t width, std::int64_t height) {
  return rgbaBytes(width, height);
}

}  // namespace ShootingViewerViewportLayerPolicy

namespace ShootingViewerCropLayerDemand {

// Each edge is raised to at least 1 before the smaller is taken, so a screen edge of 0 gives 1,
// not 0.
std::int64_t fitStageMaxEdge(std::int64_t nativeDocumentEdge, std::int64_t screenMaxEdge) {
  return std::min(atLeastOne(nativeDocumentEdge), atLeastOne(screenMaxEdge));
}

bool isValidMaxEdge(std::int64_t edge, std::int64_t minimum) {
  return edge >= minimum;
}

std::int64_t maxEdge(bool wantsZoomDetail, bool preferProxy, double documentEdge, double magnification,
                     double backingScale, std::int64_t nativeDocumentEdge, std::int64_t screenMaxEdge) {
  // The proxy preference overrides a wanted zoom detail, and magnification then has no effect on
  // the size.
  if (preferProxy || !wantsZoomDetail) return fitStageMaxEdge(nativeDocumentEdge, screenMaxEdge);
  return ShootingViewerDocumentSize::zoomDetailMaxEdge(documentEdge, magnification, backingScale,
                                                       nativeDocumentEdge, screenMaxEdge);
}

}  // namespace ShootingViewerCropLayerDemand

}  // namespace kelmora
