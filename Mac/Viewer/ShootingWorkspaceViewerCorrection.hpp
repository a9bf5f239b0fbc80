#pragma once

#include <memory>
#include <optional>

#include "Mac/Develop/ShootingDevelopRender.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/ImageIO/ImageRowColour.hpp"
#include "Shared/Develop/ShootingDevelopSettings.hpp"
#include "Shared/Develop/ShootingRenderedWhiteBalance.hpp"

namespace kelmora {

// The rendered-photo correction the viewer and the thumbnails apply to a decoded JPEG or HEIC: the
// stored white-balance shift, as a move of the neutral from 6500 K to the shift's target (a per-channel
// gain in linear light), then the photo's develop settings through the CPU develop render. Pure; any
// thread.
namespace ShootingWorkspaceViewerCorrection {

// The input itself when the shift is neutral (or absent) and the settings are the identity (or absent);
// else a new bitmap of its size. A develop render that fails leaves the white-balanced bitmap.
ImageBitmapRef corrected(const ImageBitmapRef& image,
                         const std::optional<ShootingRenderedWhiteBalance>& balance,
                         const std::optional<ShootingDevelopSettings>& develop,
                         ShootingDevelopRender::Quality quality = ShootingDevelopRender::Quality::final);

// The same correction as a colour step for an opaque photo corrected at `width` x `height` and streamed
// a few rows at a time: the bytes `corrected` gives a bitmap of those pixels (of a profile
// `hasProfile` says), for any rows at once. Null where `corrected` does not work pixel by pixel (the
// highlight and shadow step; a profile that the develop settings alone convert to sRGB first) and
// where it changes nothing.
std::shared_ptr<const ImageRowColour> rowCorrection(
    const std::optional<ShootingRenderedWhiteBalance>& balance,
    const std::optional<ShootingDevelopSettings>& develop, ShootingDevelopRender::Quality quality, int width,
    int height, bool hasProfile);

}  // namespace ShootingWorkspaceViewerCorrection

}  // namespace kelmora
