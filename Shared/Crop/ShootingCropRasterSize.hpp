#pragma once

#include <cstdint>

#include "Shared/Crop/PhotoCropDisplaySize.hpp"

namespace kelmora {

// How large a rendered crop is.
namespace ShootingCropRasterSize {

// The long edge of cropped filmstrip thumbnails.
inline constexpr std::int64_t filmstripTargetMaxEdge = 512;

// The bitmap size for `documentSize` capped at `maxEdge` on its longer side, rounded, each side at
// least 1 (sides below 1 count as 1, a limit below 2 as 1).
PhotoCropPixelSize pixels(PhotoCropPixelSize documentSize, std::int64_t maxEdge);

}  // namespace ShootingCropRasterSize

}  // namespace kelmora
