#pragma once

#include <optional>

#include "Platform/ImageProcessing/ColorMatrix.hpp"
#include "Platform/ImageProcessing/ComputePool.hpp"
#include "Platform/ImageProcessing/FloatImage.hpp"

namespace kelmora {

// Per-pixel arithmetic on float images, on `pool` over fixed bands. The in-place forms return false
// when cancelled between bands (the image is then partly changed and should be dropped) or when the
// image does not fit the operation.
namespace PixelOperations {

// a × (1 − t) + b × t per sample; nothing when the two differ in size or channels.
std::optional<FloatImage> mix(const FloatImage& a, const FloatImage& b, float t,
                              ComputePool& pool = ComputePool::shared(), const CancelCheck& cancel = {});
// The same with t taken per pixel from a one-channel `mask` of the same size.
std::optional<FloatImage> mix(const FloatImage& a, const FloatImage& b, const FloatImage& mask,
                              ComputePool& pool = ComputePool::shared(), const CancelCheck& cancel = {});

// Every sample limited to lo…hi (NaN becomes lo).
bool clamp(FloatImage& image, float lo, float hi, ComputePool& pool = ComputePool::shared(),
           const CancelCheck& cancel = {});

// The colour channels of each pixel replaced by matrix · (r, g, b); alpha is left alone. Needs 3 or 4
// channels.
bool applyColorMatrix(FloatImage& image, const ColorMatrix& matrix, ComputePool& pool = ComputePool::shared(),
                      const CancelCheck& cancel = {});

}  // namespace PixelOperations

}  // namespace kelmora
