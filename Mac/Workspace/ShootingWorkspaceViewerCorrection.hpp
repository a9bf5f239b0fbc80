#pragma once

#include <optional>

#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Shared/Develop/ShootingDevelopSettings.hpp"
#include "Shared/Develop/ShootingRenderedWhiteBalance.hpp"

namespace kelmora {

// The rendered-photo correction the viewer applies to a decoded JPEG or HEIC: the stored white-balance
// shift, as a move of the neutral from 6500 K to the shift's target (a per-channel gain in linear
// light). Develop settings are applied by the develop chain, which this program does not have yet: they
// leave the bitmap unchanged. Pure; any thread.
namespace ShootingWorkspaceViewerCorrection {

// The input itself when both shifts clamp to 0 (nothing to render); else a new bitmap of its size.
ImageBitmapRef corrected(const ImageBitmapRef& image,
                         const std::optional<ShootingRenderedWhiteBalance>& balance,
                         const std::optional<ShootingDevelopSettings>& develop);

}  // namespace ShootingWorkspaceViewerCorrection

}  // namespace kelmora
