#pragma once

#include <optional>

#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Shared/Develop/ShootingDevelopSettings.hpp"

namespace kelmora {

// The develop step on the CPU: exposure, the tone sliders (contrast, highlights, shadows, whites,
// blacks), vibrance, saturation and the HSL mixer over an 8-bit sRGB bitmap, in that order. Exposure
// works on linear light; the tone sliders reshape the luminance (the colour of a pixel keeps its hue);
// the mixer weighs each pixel's hue against the eight channel centres. Quality is accepted for the
// callers' sake and renders alike for now. Pure; any thread (large bitmaps use a few threads).
namespace ShootingDevelopRender {

enum class Quality { interactive, final, exportQuality };

// The image itself for no settings or the identity; a new bitmap otherwise; null when `image` is null
// or the result cannot be made.
ImageBitmapRef apply(const ImageBitmapRef& image, const std::optional<ShootingDevelopSettings>& settings,
                     Quality quality);

}  // namespace ShootingDevelopRender

}  // namespace kelmora
