#include "Platform/ImageProcessing/Morphology.hpp"

#include <algorithm>
#include <limits>
#include <vector>

namespace kelmora::Morphology {
namespace {

// The running maximum of a window of `span` samples over one line, in three comparisons per sample
// whatever the radius (van Herk / Gil-Werman: block-wise prefix and suffix maxima). Every input
// sample is read before the first output is written, so `in` and `out` may be the same line.
void lineMaximum(const float* in, float* out, int length, std::size_t step, int radius,
                 std::vector<float>& prefix, std::vector<float>& suffix) {
  const int span = 2 * radius + 1;
  const int padded = length + 2 * radius;
  const int blocks = (padded + span - 1) / span;
  const int total = blocks * span;
  prefix.resize(static_cast<std::size_t>(total));
  suffix.resize(static_cast<std::size_t>(total));
  auto sample = [&](int i) {
    const int x = i - radius;
    // Outside the image nothing competes: the window is cut to the image.
    return x < 0 || x >= length ? -std::numeric_limits<float>::infinity()
                                : in[static_cast<std::size_t>(x) * step];
  };
  for (int i = 0; i < total; ++i) {
    const float v = sample(i);
    prefix[static_cast<std::size_t>(i)] =
        i % span == 0 ? v : std::max(prefix[static_cast<std::size_t>(i - 1)], v);
  }
  for (int i = total - 1; i >= 0; --i) {
    const float v = sample(i);
    suffix[static_cast<std::size_t>(i)] =
        (i % span == span - 1 || i == total - 1) ? v : std::max(suffix[static_cast<std::size_t>(i + 1)], v);
  }
  for (int x = 0; x < length; ++x) {
    // Window in padded coordinates: [x, x + span - 1].
    out[static_cast<std::size_t>(x) * step] =
        std::max(suffix[static_cast<std::size_t>(x)], prefix[static_cast<std::size_t>(x + span - 1)]);
  }
}

}  // namespace

std::optional<FloatImage> maximum(const FloatImage& source, int radius, ComputePool& pool,
                                  const CancelCheck& cancel) {
  if (source.empty() || radius < 0) return std::nullopt;
  if (radius == 0) return source;
  const int channels = source.channels();
  // Across into the result, then down the result in place (a line's samples are all read before any
  // is written): one new image in all.
  FloatImage out(source.width(), source.height(), channels);
  bool done = pool.parallelFor(
      source.height(),
      [&](int begin, int end) {
        std::vector<float> prefix, suffix;
        for (int y = begin; y < end; ++y) {
          for (int ch = 0; ch < channels; ++ch) {
            lineMaximum(source.row(y) + ch, out.row(y) + ch, source.width(),
                        static_cast<std::size_t>(channels), radius, prefix, suffix);
          }
        }
      },
      cancel);
  if (!done) return std::nullopt;
  const std::size_t rowStep = source.rowLength();
  done = pool.parallelFor(
      source.width(),
      [&](int begin, int end) {
        std::vector<float> prefix, suffix;
        for (int x = begin; x < end; ++x) {
          for (int ch = 0; ch < channels; ++ch) {
            lineMaximum(out.pixel(x, 0) + ch, out.pixel(x, 0) + ch, source.height(), rowStep, radius, prefix,
                        suffix);
          }
        }
      },
      cancel);
  if (!done) return std::nullopt;
  return out;
}

}  // namespace kelmora::Morphology
