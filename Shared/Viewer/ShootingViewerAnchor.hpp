#pragma once

#include "Shared/Viewer/ShootingPresentationViewport.hpp"

namespace kelmora {

// Keeping the same part of a photo in view when the bitmap behind it changes size. Sizes of 1 or less
// count as 1. Pure; any thread.
namespace ShootingViewerAnchor {

ShootingViewerPoint logicalCenter(ShootingViewerRect clipBounds, ShootingViewerSize documentSize);
ShootingViewerPoint clipOrigin(ShootingViewerPoint logicalCenter, ShootingViewerSize visibleSize,
                               ShootingViewerSize documentSize);
// The magnification that keeps the photo's size on screen when the bitmap's width changes.
double magnificationPreservingScale(double previousMagnification, double previousDocumentWidth,
                                    double nextDocumentWidth);
ShootingViewerPoint delta(ShootingViewerPoint before, ShootingViewerPoint after);

struct Resized {
  double magnification = 1;
  ShootingViewerPoint logicalCenter;
};
Resized visibleCenterAfterDocumentResize(ShootingViewerPoint focus, double previousMagnification,
                                         ShootingViewerSize previousDocument, ShootingViewerSize nextDocument,
                                         ShootingViewerSize viewport);

}  // namespace ShootingViewerAnchor

}  // namespace kelmora
