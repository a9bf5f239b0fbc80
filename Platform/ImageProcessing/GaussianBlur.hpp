#pragma once

#include <optional>

#include "Platform/ImageProcessing/ComputePool.hpp"
#include "Platform/ImageProcessing/FloatImage.hpp"

namespace kelmora {

// A Gaussian blur of standard deviation sigma whose cost per pixel does not grow with sigma: a
// recursive filter (Deriche's fourth-order fit, run forward and backward) across and down. Against
// the exact sampled Gaussian, normalised to unit sum, it stays within 0.2/255 of full scale on hard
// steps, noise and image corners at sigma 2 to 30 (tested at 1/255). Pixels outside the image
// repeat the edge (clamp to extent), so a blur never darkens the border. Every channel alike;
// byte-equal results on any number of threads. Nothing when cancelled between bands or for an empty
// image; a sigma below 0.5 returns a copy.
namespace GaussianBlur {

std::optional<FloatImage> apply(const FloatImage& source, float sigma,
                                ComputePool& pool = ComputePool::shared(), const CancelCheck& cancel = {});

// The same blur into `out`, whose memory is reused when it already has the source's size and
// channels (a caller blurring frame after frame keeps its planes instead of asking for fresh ones).
// False for an empty source or when cancelled; `out` then holds nothing meaningful. `out` must not be
// `source`.
bool applyInto(const FloatImage& source, float sigma, FloatImage& out,
               ComputePool& pool = ComputePool::shared(), const CancelCheck& cancel = {});

}  // namespace GaussianBlur

}  // namespace kelmora
