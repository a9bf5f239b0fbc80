#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/ImageProcessing/ComputePool.hpp"
#include "Platform/ImageProcessing/FloatImage.hpp"

namespace kelmora {

// Between the 8-bit bitmaps of ImageIO and linear float images. The bitmap's pixels are taken as sRGB
// whatever its profile: a caller with another profile converts first (ImageTransform::convertToSRGB).
namespace FloatBitmapConversion {

// Linear values of the bitmap: three channels for an opaque bitmap; four for one with alpha, the
// colour premultiplied by alpha in linear light (so resampling and blurring do not bleed colour from
// transparent pixels). Nothing when cancelled.
std::optional<FloatImage> linearFromBitmap(const ImageBitmap& bitmap,
                                           ComputePool& pool = ComputePool::shared(),
                                           const CancelCheck& cancel = {});

// An opaque sRGB bitmap (no profile) of the image's colour channels, each clamped to 0…1 and encoded
// through the sRGB table; a fourth channel is ignored (premultiplied values read as composited over
// black). Null when the image is empty, too large for a bitmap or the work was cancelled.
ImageBitmapRef opaqueBitmap(const FloatImage& image, ComputePool& pool = ComputePool::shared(),
                            const CancelCheck& cancel = {});
// The same with an output curve of the caller's: `codes` holds the 8-bit value of linear 0…1 in
// codes.size() even steps (a component is clamped to 0…1 and rounded to the nearest step). Null also
// for fewer than two codes.
ImageBitmapRef opaqueBitmap(const FloatImage& image, std::span<const std::uint8_t> codes,
                            ComputePool& pool = ComputePool::shared(), const CancelCheck& cancel = {});
// The same pixels written into a buffer of the caller's, rows `rowBytes` apart (at least width * 4;
// the bytes past each row's pixels are left as they are), so a caller that owns the buffer renders
// straight into it. False, the buffer perhaps partly written, for an image opaqueBitmap refuses, a
// buffer too small for the rows, fewer than two codes, or cancelled work.
bool writeOpaque(const FloatImage& image, std::span<const std::uint8_t> codes, std::span<std::uint8_t> bgra,
                 std::size_t rowBytes, ComputePool& pool = ComputePool::shared(),
                 const CancelCheck& cancel = {});

// A bitmap of a four-channel image whose colour is premultiplied by alpha in linear light (the form
// `linearFromBitmap` gives), encoded straight and premultiplied again in 8 bits, with alpha; a
// three-channel image gives the opaque bitmap. Null as above.
ImageBitmapRef bitmap(const FloatImage& image, ComputePool& pool = ComputePool::shared(),
                      const CancelCheck& cancel = {});

}  // namespace FloatBitmapConversion

}  // namespace kelmora
