#pragma once

#include <cstdint>
#include <optional>

#include "Shared/Crop/PhotoCropDisplaySize.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Viewer/ShootingPresentationViewport.hpp"

namespace kelmora {

// A crop without quarter turns or straightening needs no raster: the viewer shows the part of the full
// bitmap it keeps. Pure; any thread.
namespace ShootingFullNativeCropPresentation {
// Whether the normalised crop has no quarter turn and no straightening (|angle| < 1e-9).
bool canUseContentsRect(const PhotoCropGeometry& crop);
// The kept part in unit coordinates, origin top left (each side at least 0.01); none for a turned or
// straightened crop.
std::optional<ShootingViewerRect> contentsRect(const PhotoCropGeometry& crop);
// The long edge, rounded and at least 1, of the cropped photo shown from `sourceBitmap` pixels: the
// crop's display size when both sides of the bitmap exceed 1, else the bitmap's own.
std::int64_t nativeCropMaxEdge(PhotoCropPixelSize sourceBitmap, const PhotoCropGeometry& crop);
}  // namespace ShootingFullNativeCropPresentation

}  // namespace kelmora
