#pragma once

#include <cstdint>

#include "Shared/Viewer/ShootingViewerPresentationBudget.hpp"

namespace kelmora {

// How large one layer's contents may be for the current viewport, and where a detail may go. Pure.
namespace ShootingViewerViewportLayerPolicy {

inline constexpr double marginFactor = 1.5;
inline constexpr std::int64_t absoluteMaxEdge = 4096;

// The viewport in device pixels times the margin, capped by the source and the absolute cap.
ShootingViewerPresentationBudget presentationBudget(double viewportLongEdgePoints, double backingScale,
                                                    std::int64_t nativeLongEdge, double marginFactor,
                                                    std::int64_t absoluteCap);
std::int64_t maxLayerLongEdge(double viewportLongEdgePoints, double backingScale, std::int64_t nativeLongEdge,
                              double marginFactor, std::int64_t absoluteCap);
bool shouldAvoidFullBitmapLayerUpload(std::int64_t bitmapLongEdge, std::int64_t layerBudgetLongEdge);
bool shouldAssignDetailToBaseLayer(bool wantsZoomDetail, std::int64_t detailLongEdge,
                                   std::int64_t layerBudgetLongEdge);
bool shouldAssignDetailToBaseLayer(bool wantsZoomDetail, std::int64_t width, std::int64_t height,
                                   const ShootingViewerPresentationBudget& budget);
std::int64_t estimatedRGBABytes(std::int64_t width, std::int64_t height);

}  // namespace ShootingViewerViewportLayerPolicy

// The long edge a crop layer asks for: the fit stage, or a zoom detail.
namespace ShootingViewerCropLayerDemand {

inline constexpr std::int64_t minimumValidMaxEdge = 64;

std::int64_t fitStageMaxEdge(std::int64_t nativeDocumentEdge, std::int64_t screenMaxEdge);
bool isValidMaxEdge(std::int64_t edge, std::int64_t minimum);
std::int64_t maxEdge(bool wantsZoomDetail, bool preferProxy, double documentEdge, double magnification,
                     double backingScale, std::int64_t nativeDocumentEdge, std::int64_t screenMaxEdge);

}  // namespace ShootingViewerCropLayerDemand

}  // namespace kelmora
