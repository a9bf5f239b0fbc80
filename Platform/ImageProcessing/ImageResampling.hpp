#pragma once

#include <optional>

#include "Platform/ImageProcessing/ComputePool.hpp"
#include "Platform/ImageProcessing/FloatImage.hpp"

namespace kelmora {

// Resampling of float images to an exact size, pixel centres aligned (the corners of the source map
// onto the corners of the result), edges clamped. Every channel is filtered alike, so callers with
// alpha pass premultiplied values. Runs on `pool` over fixed bands; nothing when `cancel` answers
// true between bands, when the source is empty or a side is below 1.
namespace ImageResampling {

// Two-tap interpolation: cheap, for enlarging back a pass made at a smaller size and for proxies
// where sharpness does not matter. Reductions below one half alias.
std::optional<FloatImage> bilinear(const FloatImage& source, int width, int height,
                                   ComputePool& pool = ComputePool::shared(), const CancelCheck& cancel = {});

// Separable Lanczos, three lobes, widened by the reduction factor so a reduction is low-passed. The
// ringing of the kernel can overshoot 0…1 at hard edges; values are not clamped.
std::optional<FloatImage> lanczos3(const FloatImage& source, int width, int height,
                                   ComputePool& pool = ComputePool::shared(), const CancelCheck& cancel = {});

}  // namespace ImageResampling

}  // namespace kelmora
