#pragma once

#include <optional>

#include "Shared/Viewer/ShootingViewerGeometry.hpp"

namespace kelmora {

// The part of a document the viewer shows, normalised to the document: its centre, its size as
// fractions of the document, and the document's width over height. What the presentation window
// frames. A value; pure.
struct ShootingPresentationViewport {
  ShootingViewerPoint logicalCenter{0.5, 0.5};
  ShootingViewerSize visibleNormalizedSize{1, 1};
  double documentAspect = 1;

  ShootingPresentationViewport() = default;
  // The aspect is kept at 0.0001 or above.
  ShootingPresentationViewport(ShootingViewerPoint logicalCenter, ShootingViewerSize visibleNormalizedSize,
                               double documentAspect);

  bool isPortraitDocument() const { return documentAspect < 1; }
  double visibleRegionAspect() const;
  // The largest rectangle of the visible region's aspect centred in `size`; empty unless both sides > 1.
  ShootingViewerRect imageFrame(ShootingViewerSize size) const;
  ShootingViewerRect documentVisibleTopLeft() const;
  ShootingViewerRect contentsRectBottomLeft() const;
  // The clip rectangle within the document (the whole document when they barely meet).
  static ShootingPresentationViewport fromClip(ShootingViewerRect clipBounds,
                                               ShootingViewerSize documentSize);

  friend bool operator==(const ShootingPresentationViewport&, const ShootingPresentationViewport&) = default;
};

// The visible region of a cropped document as a part of the whole bitmap.
namespace ShootingPresentationCropComposition {
// `bitmapCropTopLeft`: the crop within the full bitmap, normalised, origin top left; ignored when a side
// is 0.0001 or less. The result has its origin bottom left.
ShootingViewerRect contentsRectBottomLeft(const ShootingPresentationViewport& viewport,
                                          const std::optional<ShootingViewerRect>& bitmapCropTopLeft);
// The same with the origin top left.
ShootingViewerRect contentsRectTopLeft(const ShootingPresentationViewport& viewport,
                                       const std::optional<ShootingViewerRect>& bitmapCropTopLeft);
}  // namespace ShootingPresentationCropComposition

}  // namespace kelmora
