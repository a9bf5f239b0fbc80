/*
 * Blends, limits and recolours float images row by row, with the pool splitting the rows into
 * bands. Each function checks shapes or channel counts before it takes a row pointer, because the
 * inner loops do no bounds checks. The two blends fill a new image and hand it back only if the
 * pool reports that it finished. The other two overwrite their input and return the pool's answer
 * directly.
 */
#include "Platform/ImageProcessing/PixelOperations.hpp"

#include <algorithm>

namespace kelmora::PixelOperations {
namespace {

bool sameShape(const FloatImage& a, const FloatImage& b) {
  return a.width() == b.width() && a.height() == b.height() && a.channels() == b.channels();
}

}  // namespace

std::optional<FloatImage> mix(const FloatImage& a, const FloatImage& b, float t, ComputePool& pool,
                              const CancelCheck& cancel) {
  if (a.empty() || !sameShape(a, b)) return std::nullopt;
  FloatImage out(a.width(), a.height(), a.channels());
  const std::size_t length = a.rowLength();
  const bool done = pool.parallelFor(
      a.height(),
      [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
          const float* pa = a.row(y);
          const float* pb = b.row(y);
          float* o = out.row(y);
          // t is not limited to 0…1: with a = 0.2, b = 0.6 and t = 1.5 the result is 0.8. The
          // two-product form gives exactly b at t = 1 for finite samples.
          for (std::size_t i = 0; i < length; ++i) o[i] = pa[i] * (1.0f - t) + pb[i] * t;
        }
      },
      cancel);
  if (!done) return std::nullopt;
  return out;
}

std::optional<FloatImage> mix(const FloatImage& a, const FloatImage& b, const FloatImage& mask,
                              ComputePool& pool, const CancelCheck& cancel) {
  // The mask must have one channel because it is indexed by pixel, without a channel stride.
  if (a.empty() || !sameShape(a, b) || mask.channels() != 1 || mask.width() != a.width() ||
      mask.height() != a.height()) {
    return std::nullopt;
  }
  FloatImage out(a.width(), a.height(), a.channels());
  const int channels = a.channels();
  const bool done = pool.parallelFor(
      a.height(),
      [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
          const float* pa = a.row(y);
          const float* pb = b.row(y);
          const float* pm = mask.row(y);
          float* o = out.row(y);
          for (int x = 0; x < a.width(); ++x) {
            const float t = pm[x];
            for (int ch = 0; ch < channels; ++ch) {
              // With 3 channels, pixel 5, channel 2 is sample 17, while its weight is mask sample
              // 5.
              const std::size_t i = static_cast<std::size_t>(x) * channels + ch;
              o[i] = pa[i] * (1.0f - t) + pb[i] * t;
            }
          }
        }
      },
      cancel);
  if (!done) return std::nullopt;
  return out;
}

bool clamp(FloatImage& image, float lo, float hi, ComputePool& pool, const CancelCheck& cancel) {
  if (image.empty()) return false;
  const std::size_t length = image.rowLength();
  return pool.parallelFor(
      image.height(),
      [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
          float* p = image.row(y);
          // The comparison comes first because it is false for NaN, which std::min(p[i], hi) would
          // let through.
          for (std::size_t i = 0; i < length; ++i) p[i] = p[i] >= lo ? std::min(p[i], hi) : lo;
        }
      },
      cancel);
}

bool applyColorMatrix(FloatImage& image, const ColorMatrix& matrix, ComputePool& pool,
                      const CancelCheck& cancel) {
  if (image.channels() < 3) return false;
  const int channels = image.channels();
  std::array<float, 9> m{};
  // Row-major: elements 0 to 2 make the new first channel.
  for (std::size_t i = 0; i < 9; ++i) m[i] = static_cast<float>(matrix.m[i]);
  return pool.parallelFor(
      image.height(),
      [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
          float* p = image.row(y);
          for (int x = 0; x < image.width(); ++x, p += channels) {
            // Copied first, since each output needs all three old values.
            const float r = p[0], g = p[1], b = p[2];
            p[0] = m[0] * r + m[1] * g + m[2] * b;
            p[1] = m[3] * r + m[4] * g + m[5] * b;
            p[2] = m[6] * r + m[7] * g + m[8] * b;
          }
        }
      },
      cancel);
}

}  // namespace kelmora::PixelOperations
