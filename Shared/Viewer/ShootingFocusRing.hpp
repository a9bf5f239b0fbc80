#pragma once

#include <optional>

#include "Shared/Crop/PhotoCropDisplaySize.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Viewer/ShootingPresentationViewport.hpp"

namespace kelmora {

// Where the viewer marks a photo's depth focus point, and how large. Pure; any thread.
namespace ShootingFocusRing {

// The ring's radius on a canvas of that size: 14, or 1.8 % of the shorter side when that is larger.
double radius(double canvasWidth, double canvasHeight);

// The focus point (unit coordinates of the upright, uncropped image) in unit coordinates of the canvas.
// Without a crop it is the point itself. With one it is placed where the crop puts that image pixel; none
// when the point lies more than 2 % of the crop outside it, or the image or canvas is 1 point or less.
std::optional<ShootingViewerPoint> drawPoint(const std::optional<ShootingViewerPoint>& focus,
                                             const std::optional<PhotoCropGeometry>& crop,
                                             PhotoCropPixelSize imageSize, double canvasWidth,
                                             double canvasHeight);

// The inverse of drawPoint for a click: `canvasPoint` in unit coordinates of the canvas, answered in unit
// coordinates of the upright, uncropped image. Without a crop the point itself. With one, none when the
// click lies outside the crop frame, or the image or canvas is 1 point or less. None for a point
// outside the image either way.
std::optional<ShootingViewerPoint> focusAt(ShootingViewerPoint canvasPoint,
                                           const std::optional<PhotoCropGeometry>& crop,
                                           PhotoCropPixelSize imageSize, double canvasWidth,
                                           double canvasHeight);

}  // namespace ShootingFocusRing

}  // namespace kelmora
