#pragma once

#include <array>
#include <cstdint>

#include "Mac/Develop/ShootingDevelopRender.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/ImageProcessing/ComputePool.hpp"
#include "Platform/ImageProcessing/FloatImage.hpp"

namespace kelmora {

// The look of a RAW photo developed with no settings: a colorimetric decode of a sensor looks flat
// beside the picture the camera rendered (its embedded preview), so every RAW render ends with the
// file's BaselineExposure (applied to the decode, before the develop chain) and one fixed base curve
// (applied on output, after it). The same for every file and every size, so a series never changes
// look between photos, and the develop sliders act on scene values below the curve. Any thread.
namespace ShootingRawBaseLook {

// The base curve's five points on encoded values, a gentle S that keeps black, mid grey and white.
const std::array<ShootingDevelopRender::Plan::Point, 5>& curvePoints();
// The encoded output of an encoded input through the base curve, clamped to 0…1.
double curve(double encoded);

// The factor BaselineExposure `ev` raises the decoded linear values by: 2^ev (the decoder folds it
// into its colour matrix).
double baselineGain(double ev);

// The opaque sRGB bitmap of the image through the base curve: each colour component clamped to 0…1,
// encoded, curved and rounded through one 65,536-step table. Null as FloatBitmapConversion::opaqueBitmap.
ImageBitmapRef opaqueBitmap(const FloatImage& image, ComputePool& pool = ComputePool::shared(),
                            const CancelCheck& cancel = {});

}  // namespace ShootingRawBaseLook

}  // namespace kelmora
