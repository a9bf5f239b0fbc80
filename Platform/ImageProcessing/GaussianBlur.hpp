#pragma once

#include <optional>

#include "Platform/ImageProcessing/ComputePool.hpp"
#include "Platform/ImageProcessing/FloatImage.hpp"

namespace kelmora {

// A Gaussian blur whose cost per pixel does not grow with the radius: three box passes across and
// three down, with box widths chosen so their variance equals sigma² (within the rounding of odd
// widths). Pixels outside the image repeat the edge (clamp to extent), so a blur never darkens the
// border. Every channel alike. Nothing when cancelled between bands or for an empty image; a sigma
// below 0.5 returns a copy.
namespace GaussianBlur {

std::optional<FloatImage> apply(const FloatImage& source, float sigma,
                                ComputePool& pool = ComputePool::shared(), const CancelCheck& cancel = {});

}  // namespace GaussianBlur

}  // namespace kelmora
