#pragma once

#include <cstdint>
#include <utility>

#include "Shared/Viewer/ShootingViewerGeometry.hpp"

namespace kelmora {

// Size rules of the viewer's document: the screen stage, zoom detail edges and screen proxies. Pure;
// any thread. Pixel counts are 64-bit, points and scales doubles; size results are at least 1.
namespace ShootingViewerDocumentSize {

// Long edge of the screen-sized stage of a photo (fit bitmaps, screen proxies).
inline constexpr std::int64_t viewerScreenMaxEdge = 3200;
inline constexpr double pixelDocumentContentsScale = 1.0;

// The document size of an image: its source pixel size when known, else its representation's pixels
// unless that is a high-density representation (then the point size).
ShootingViewerSize points(ShootingViewerSize sourcePixels, ShootingViewerSize imagePointSize,
                          ShootingViewerSize representationPixels);

// Long edge in pixels of a zoom detail: 15 % above what the screen shows, never below the fit stage
// when the source is larger than it, never above the source.
std::int64_t zoomDetailMaxEdge(double documentEdge, double magnification, double backingScale,
                               std::int64_t nativeEdge, std::int64_t screenMaxEdge);

bool shouldApplyFit(bool zoomIsFit, bool commandChanged, bool frameChanged, bool selectionChanged,
                    bool imageChanged, bool cropChanged);
bool sourceCoversZoomDetailDemand(std::int64_t sourceLongEdge, std::int64_t requiredMaxEdge);
bool shouldAssignSourceAsFullDocumentLayerContents(std::int64_t sourceLongEdge, std::int64_t requiredMaxEdge,
                                                   std::int64_t layerBudgetLongEdge);

// The size of a screen proxy of width x height with long edge at most `maxEdge`; never enlarged.
std::pair<std::int64_t, std::int64_t> screenProxyPixelSize(std::int64_t width, std::int64_t height,
                                                           std::int64_t maxEdge);

}  // namespace ShootingViewerDocumentSize

}  // namespace kelmora
