#pragma once

#include <string_view>

#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/ImageIO/Rgb16Image.hpp"
#include "Shared/Crop/PhotoCropDisplaySize.hpp"

namespace kelmora {

// Renders the cropped, turned and straightened part of a bitmap on the CPU.
namespace ShootingCropRasterCore {

// Appended after a "|" to a crop's cache token in the edit tokens and render keys of cropped bitmaps.
inline constexpr std::string_view cropOrientationCacheToken = "cro3";

// The crop of `source` (the upright photo, possibly reduced: the crop's fractions do not depend on its
// size) placed by the cover rule for an image of `bitmapSize`, drawn into a new bitmap of `targetSize`
// (rounded, each side at least 1): the crop frame fitted and centred, anything outside it transparent.
// Sampled bilinearly after halving a much larger source; the source's colour profile is kept. Null when
// `bitmapSize` has a side of 1 or less, the crop frame a side of 1 pixel or less, or no bitmap can
// be made. Any thread; blocking.
ImageBitmapRef cgImage(const ImageBitmapRef& source, PhotoCropPixelSize bitmapSize,
                       const PhotoCropGeometry& crop, PhotoCropPixelSize targetSize);
// The same crop of 16-bit pixels (an export that keeps 16 bits), sampled the same way. Null also
// where the 8-bit form would leave transparent edges or halve the source first: those take that form.
Rgb16ImageRef deepImage(const Rgb16ImageRef& source, PhotoCropPixelSize bitmapSize,
                        const PhotoCropGeometry& crop, PhotoCropPixelSize targetSize);

}  // namespace ShootingCropRasterCore

}  // namespace kelmora
