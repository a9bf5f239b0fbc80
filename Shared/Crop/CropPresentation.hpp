#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Shared/Crop/PhotoCropDisplaySize.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"

namespace kelmora {

// How a cropped photo is named and centred where it is presented. Pure; any thread.
namespace CropPresentation {

// "<photoID>|full" without a stored crop; else "<photoID>|" and the stored crop's left, top, width,
// height ("%.6f"), turns and angle ("%.4f"), joined by "|".
std::string stateKey(std::string_view photoID, const std::optional<PhotoCropGeometry>& crop);
// The centre of the crop as the model places it on an image of `imageSize`, in oriented units.
PhotoCropPoint orientedContentCenter(PhotoCropPixelSize imageSize,
                                     const std::optional<PhotoCropGeometry>& crop);

}  // namespace CropPresentation

}  // namespace kelmora
