#pragma once

#include <optional>

#include "Platform/ImageProcessing/ComputePool.hpp"
#include "Platform/ImageProcessing/FloatImage.hpp"

namespace kelmora {

// Grey-scale morphology on float images, per channel.
namespace Morphology {

// The largest value in the square of side 2 × radius + 1 around each pixel (a dilation), the window
// cut to the image at its edges. Radius 0 gives a copy; nothing for an empty image, a negative radius
// or when cancelled between bands.
std::optional<FloatImage> maximum(const FloatImage& source, int radius,
                                  ComputePool& pool = ComputePool::shared(), const CancelCheck& cancel = {});

}  // namespace Morphology

}  // namespace kelmora
