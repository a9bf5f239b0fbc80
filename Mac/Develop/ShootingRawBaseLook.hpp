#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <span>

#include "Mac/Develop/ShootingDevelopRender.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/ImageIO/Rgb16Image.hpp"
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
// encoded, curved and rounded through one 65,536-step table, rendered into a layer-ready buffer of its
// own that the image resource manager knows (ShootingCALayerContentsBitmap: rows of 16-byte multiples).
// Null as FloatBitmapConversion::opaqueBitmap.
ImageBitmapRef opaqueBitmap(const FloatImage& image, ComputePool& pool = ComputePool::shared(),
                            const CancelCheck& cancel = {});
// The 8-bit code of linear 0…1 in 65,536 even steps, as opaqueBitmap reads it, for callers that write
// bitmap rows of their own (outputCode8).
std::span<const std::uint8_t> outputCodes();
inline std::uint8_t outputCode8(std::span<const std::uint8_t> codes, float linear) {
  const float clamped = linear > 0 ? (linear < 1 ? linear : 1.0f) : 0.0f;  // NaN reads as 0
  return codes[static_cast<std::size_t>(static_cast<double>(clamped * 65535.0f) + 0.5)];
}
// The 16-bit code of a linear value through the same curve: a table over the square root of the value
// in 65,536 steps, so the shadows keep steps far finer than a 16-bit code.
std::span<const std::uint16_t> outputCodes16();
inline std::uint16_t outputCode16(std::span<const std::uint16_t> codes, float linear) {
  const float clamped = linear > 0 ? (linear < 1 ? linear : 1.0f) : 0.0f;
  return codes[static_cast<std::size_t>(std::sqrt(clamped) * 65535.0f + 0.5f)];
}
// The opaque 16-bit picture of the image through the base curve; null when the image is empty, too
// large or the work was cancelled.
Rgb16ImageRef deepImage(const FloatImage& image, ComputePool& pool = ComputePool::shared(),
                        const CancelCheck& cancel = {});

}  // namespace ShootingRawBaseLook

}  // namespace kelmora
