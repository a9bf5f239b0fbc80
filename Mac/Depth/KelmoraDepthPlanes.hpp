#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "Platform/ImageProcessing/ComputePool.hpp"
#include "Platform/ImageProcessing/FloatImage.hpp"

namespace kelmora {

// Small image steps of the refocus pipeline on one-channel and RGBA float planes, each over fixed row
// bands of the compute pool. Pure apart from the pool; any thread.
namespace KelmoraDepthPlanes {

// A grid in stored orientation turned upright and scaled onto width × height: each pixel centre is
// mapped to the stored grid (KelmoraDepthOrientation) and sampled bilinearly there (holes filled as
// KelmoraMapSample does). Empty for a grid below 2 × 2.
FloatImage oriented(std::span<const float> values, int gridWidth, int gridHeight, int orientation, int width,
                    int height, ComputePool& pool = ComputePool::shared());

// Runs body(x, y) for every pixel of a width × height image, row bands in parallel.
void forEachPixel(int width, int height, const std::function<void(int x, int y)>& body,
                  ComputePool& pool = ComputePool::shared());

// The largest absolute difference between the plane and itself shifted by (±stepX, 0) and (0, ±stepY);
// where a shifted copy does not reach, it counts as 0, so the difference there is the value itself.
FloatImage neighbourDifference(const FloatImage& plane, int stepX, int stepY,
                               ComputePool& pool = ComputePool::shared());

// max(|I(x−1) − I(x+1)|, |I(y−1) − I(y+1)|) / softness, limited to 0…1; 0 stands in beyond the border.
FloatImage boundary(const FloatImage& plane, float softness, ComputePool& pool = ComputePool::shared());

// The share, as "%.3f", of samples of `channel` above 0.2 on every fourth row and column; "0.000" for
// no samples.
std::string coverage(const FloatImage& plane, int channel = 0);
// The mean of a plane as "%.3f".
std::string mean(const FloatImage& plane);

using Clock = std::chrono::steady_clock;
// Whole milliseconds since `start`, truncated.
inline std::int64_t since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// "%.Nf" of a number.
std::string fixed(double value, int decimals = 3);

}  // namespace KelmoraDepthPlanes

}  // namespace kelmora
