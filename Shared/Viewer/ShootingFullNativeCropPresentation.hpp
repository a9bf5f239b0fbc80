#pragma once

#include <optional>

#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Viewer/ShootingPresentationViewport.hpp"

namespace kelmora {

// A crop without quarter turns or straightening needs no raster: the viewer shows the part of the full
// bitmap it keeps. Pure; any thread.
namespace ShootingFullNativeCropPresentation {
// The kept part in unit coordinates, origin top left (each side at least 0.01); none for a turned or
// straightened crop.
std::optional<ShootingViewerRect> contentsRect(const PhotoCropGeometry& crop);
}  // namespace ShootingFullNativeCropPresentation

}  // namespace kelmora
