/*
 * Converts a focus point between the uncropped image and the viewer's canvas, and sizes the ring
 * that marks it. Without a crop the two share unit coordinates and the point passes straight
 * through. With a crop, both directions build the same crop model and fitted layout, then apply
 * its image transform forwards for drawing or inverted for a click. The two layouts have to be
 * built alike, or a click would set a focus that is drawn somewhere else.
 */
#include "Shared/Viewer/ShootingFocusRing.hpp"

#include <algorithm>

#include "Shared/Crop/CropEditorModel.hpp"

namespace kelmora {

namespace ShootingFocusRing {

// The floor applies until the shorter side passes about 778: a side of 600 gives 10.8 and so 14, a
// side of 800 gives 14.4.
double radius(double canvasWidth, double canvasHeight) {
  return std::max(14.0, 0.018 * std::min(canvasWidth, canvasHeight));
}

std::optional<ShootingViewerPoint> drawPoint(const std::optional<ShootingViewerPoint>& focus,
                                             const std::optional<PhotoCropGeometry>& crop,
                                             PhotoCropPixelSize imageSize, double canvasWidth,
                                             double canvasHeight) {
  if (!focus) return std::nullopt;
  // Returned as given, with no range check, and before the size test, so an uncropped photo needs
  // no valid image or canvas size.
  if (!crop) return focus;
  if (imageSize.width <= 1 || imageSize.height <= 1 || canvasWidth <= 1 || canvasHeight <= 1) {
    return std::nullopt;
  }
  const CropEditorModel model(imageSize, crop);
  const auto layout = CropScreenLayout::fitted(model, {0, 0, canvasWidth, canvasHeight}, 0);
  const auto& frame = layout.cropFrame;
  // The frame's sides are divisors below, so a collapsed frame has to leave here.
  if (frame.width <= 1 || frame.height <= 1) return std::nullopt;
  // The image pixel under the focus, carried through the crop's turns and straightening onto the canvas.
  const auto at = model.imageTransform(layout).map(focus->x * imageSize.width, focus->y * imageSize.height);
  // Position within the crop frame: 0 is its left or top edge, 1 its right or bottom edge.
  const double a = (at.x - frame.x) / frame.width, b = (at.y - frame.y) / frame.height;
  // The margin scales with the frame: on one 500 wide, a point up to 10 beyond the left or right
  // edge is still drawn.
  if (a < -0.02 || a > 1.02 || b < -0.02 || b > 1.02) return std::nullopt;
  // Divided by the canvas, not the frame, since the caller draws in canvas units. The margin can
  // put the result slightly outside 0 to 1 when the frame touches the canvas edge.
  return ShootingViewerPoint{at.x / canvasWidth, at.y / canvasHeight};
}

std::optional<ShootingViewerPoint> focusAt(ShootingViewerPoint canvasPoint,
                                           const std::optional<PhotoCropGeometry>& crop,
                                           PhotoCropPixelSize imageSize, double canvasWidth,
                                           double canvasHeight) {
  // The borders count as inside, so a click exactly on 0 or 1 is kept.
  const auto inside = [](ShootingViewerPoint p) -> std::optional<ShootingViewerPoint> {
    if (p.x < 0 || p.x > 1 || p.y < 0 || p.y > 1) return std::nullopt;
    return p;
  };
  if (!crop) return inside(canvasPoint);
  if (imageSize.width <= 1 || imageSize.height <= 1 || canvasWidth <= 1 || canvasHeight <= 1) {
    return std::nullopt;
  }
  const CropEditorModel model(imageSize, crop);
  const auto layout = CropScreenLayout::fitted(model, {0, 0, canvasWidth, canvasHeight}, 0);
  const auto& frame = layout.cropFrame;
  if (frame.width <= 1 || frame.height <= 1) return std::nullopt;
  const double x = canvasPoint.x * canvasWidth, y = canvasPoint.y * canvasHeight;
  const double a = (x - frame.x) / frame.width, b = (y - frame.y) / frame.height;
  // Stricter than drawPoint, with no margin: a ring centred just outside the frame can be visible
  // where a click is refused.
  if (a < 0 || a > 1 || b < 0 || b > 1) return std::nullopt;
  // Back through the straightening and the turns onto the image pixel that was clicked.
  const auto at = model.imageTransform(layout).inverted().map(x, y);
  // Being inside the crop frame does not prove that the mapped point is inside the image, so the
  // range is tested again in image units.
  return inside({at.x / imageSize.width, at.y / imageSize.height});
}

}  // namespace ShootingFocusRing

}  // namespace kelmora
