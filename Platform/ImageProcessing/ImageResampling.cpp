#include "Platform/ImageProcessing/ImageResampling.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kelmora::ImageResampling {
namespace {

// Contributions of source samples to one destination sample.
struct Taps {
  int first = 0;
  std::vector<float> weights;
};

double sinc(double x) {
  if (std::fabs(x) < 1e-12) return 1.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

double lanczos(double x) {
  return std::fabs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

// Lanczos taps for mapping `source` samples onto `destination`; the source index is clamped at the
// edges by folding the weights of outside taps onto the edge sample.
std::vector<Taps> lanczosTaps(int source, int destination) {
  const double scale = static_cast<double>(source) / destination;
  const double stretch = std::max(scale, 1.0);
  const double support = 3.0 * stretch;
  std::vector<Taps> taps(static_cast<std::size_t>(destination));
  for (int d = 0; d < destination; ++d) {
    const double centre = (d + 0.5) * scale - 0.5;
    const int lo = static_cast<int>(std::floor(centre - support)) + 1;
    const int hi = static_cast<int>(std::ceil(centre + support)) - 1;
    const int first = std::clamp(lo, 0, source - 1);
    const int last = std::clamp(hi, 0, source - 1);
    Taps& t = taps[static_cast<std::size_t>(d)];
    t.first = first;
    t.weights.assign(static_cast<std::size_t>(last - first + 1), 0.0f);
    std::vector<double> w(t.weights.size(), 0.0);
    double sum = 0.0;
    for (int s = lo; s <= hi; ++s) {
      const double weight = lanczos((s - centre) / stretch);
      const int clamped = std::clamp(s, 0, source - 1);
      w[static_cast<std::size_t>(clamped - first)] += weight;
      sum += weight;
    }
    for (std::size_t i = 0; i < w.size(); ++i) t.weights[i] = static_cast<float>(w[i] / sum);
  }
  return taps;
}

}  // namespace

std::optional<FloatImage> bilinear(const FloatImage& source, int width, int height, ComputePool& pool,
                                   const CancelCheck& cancel) {
  if (source.empty() || width < 1 || height < 1) return std::nullopt;
  FloatImage out(width, height, source.channels());
  const int channels = source.channels();
  const double sx = static_cast<double>(source.width()) / width;
  const double sy = static_cast<double>(source.height()) / height;
  std::vector<int> x0(static_cast<std::size_t>(width));
  std::vector<int> x1(static_cast<std::size_t>(width));
  std::vector<float> fx(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    const double c = std::clamp((x + 0.5) * sx - 0.5, 0.0, static_cast<double>(source.width() - 1));
    const int i = static_cast<int>(c);
    x0[static_cast<std::size_t>(x)] = i;
    x1[static_cast<std::size_t>(x)] = std::min(i + 1, source.width() - 1);
    fx[static_cast<std::size_t>(x)] = static_cast<float>(c - i);
  }
  const bool done = pool.parallelFor(
      height,
      [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
          const double c = std::clamp((y + 0.5) * sy - 0.5, 0.0, static_cast<double>(source.height() - 1));
          const int iy = static_cast<int>(c);
          const float fy = static_cast<float>(c - iy);
          const float* r0 = source.row(iy);
          const float* r1 = source.row(std::min(iy + 1, source.height() - 1));
          float* o = out.row(y);
          for (int x = 0; x < width; ++x) {
            const std::size_t a = static_cast<std::size_t>(x0[static_cast<std::size_t>(x)]) * channels;
            const std::size_t b = static_cast<std::size_t>(x1[static_cast<std::size_t>(x)]) * channels;
            const float f = fx[static_cast<std::size_t>(x)];
            for (int ch = 0; ch < channels; ++ch) {
              const float top = r0[a + ch] + (r0[b + ch] - r0[a + ch]) * f;
              const float bottom = r1[a + ch] + (r1[b + ch] - r1[a + ch]) * f;
              o[static_cast<std::size_t>(x) * channels + ch] = top + (bottom - top) * fy;
            }
          }
        }
      },
      cancel);
  if (!done) return std::nullopt;
  return out;
}

std::optional<FloatImage> lanczos3(const FloatImage& source, int width, int height, ComputePool& pool,
                                   const CancelCheck& cancel) {
  if (source.empty() || width < 1 || height < 1) return std::nullopt;
  const int channels = source.channels();
  const std::vector<Taps> across = lanczosTaps(source.width(), width);
  const std::vector<Taps> down = lanczosTaps(source.height(), height);
  FloatImage wide(width, source.height(), channels);
  bool done = pool.parallelFor(
      source.height(),
      [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
          const float* in = source.row(y);
          float* o = wide.row(y);
          for (int x = 0; x < width; ++x) {
            const Taps& t = across[static_cast<std::size_t>(x)];
            float acc[4] = {0, 0, 0, 0};
            const float* p = in + static_cast<std::size_t>(t.first) * channels;
            for (const float w : t.weights) {
              for (int ch = 0; ch < channels; ++ch) acc[ch] += p[ch] * w;
              p += channels;
            }
            for (int ch = 0; ch < channels; ++ch) o[static_cast<std::size_t>(x) * channels + ch] = acc[ch];
          }
        }
      },
      cancel);
  if (!done) return std::nullopt;
  FloatImage out(width, height, channels);
  const std::size_t rowLength = out.rowLength();
  done = pool.parallelFor(
      height,
      [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
          const Taps& t = down[static_cast<std::size_t>(y)];
          float* o = out.row(y);
          for (std::size_t k = 0; k < t.weights.size(); ++k) {
            const float w = t.weights[k];
            const float* in = wide.row(t.first + static_cast<int>(k));
            for (std::size_t i = 0; i < rowLength; ++i) o[i] += in[i] * w;
          }
        }
      },
      cancel);
  if (!done) return std::nullopt;
  return out;
}

}  // namespace kelmora::ImageResampling
