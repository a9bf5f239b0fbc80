#include "Platform/ImageProcessing/GaussianBlur.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kelmora::GaussianBlur {
namespace {

// Radii of three box filters whose combined variance approximates sigma².
std::array<int, 3> boxRadii(double sigma) {
  constexpr int passes = 3;
  const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
  int lower = static_cast<int>(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  const double m = (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
                   (-4.0 * lower - 4.0);
  const int smaller = static_cast<int>(std::lround(m));
  std::array<int, 3> radii{};
  for (int i = 0; i < passes; ++i)
    radii[static_cast<std::size_t>(i)] = ((i < smaller ? lower : upper) - 1) / 2;
  return radii;
}

void boxAcross(const FloatImage& in, FloatImage& out, int radius, int begin, int end) {
  const int width = in.width();
  const int channels = in.channels();
  const double norm = 1.0 / (2 * radius + 1);
  for (int y = begin; y < end; ++y) {
    const float* s = in.row(y);
    float* d = out.row(y);
    for (int ch = 0; ch < channels; ++ch) {
      auto at = [&](int x) {
        return static_cast<double>(s[static_cast<std::size_t>(std::clamp(x, 0, width - 1)) * channels + ch]);
      };
      double sum = 0.0;
      for (int x = -radius; x <= radius; ++x) sum += at(x);
      for (int x = 0; x < width; ++x) {
        d[static_cast<std::size_t>(x) * channels + ch] = static_cast<float>(sum * norm);
        sum += at(x + radius + 1) - at(x - radius);
      }
    }
  }
}

// Down the columns [begin, end), row by row so memory is read in order.
void boxDown(const FloatImage& in, FloatImage& out, int radius, int begin, int end) {
  const int height = in.height();
  const int channels = in.channels();
  const std::size_t first = static_cast<std::size_t>(begin) * channels;
  const std::size_t count = static_cast<std::size_t>(end - begin) * channels;
  const double norm = 1.0 / (2 * radius + 1);
  std::vector<double> sums(count, 0.0);
  auto row = [&](int y) { return in.row(std::clamp(y, 0, height - 1)) + first; };
  for (int y = -radius; y <= radius; ++y) {
    const float* r = row(y);
    for (std::size_t i = 0; i < count; ++i) sums[i] += r[i];
  }
  for (int y = 0; y < height; ++y) {
    float* d = out.row(y) + first;
    const float* add = row(y + radius + 1);
    const float* drop = row(y - radius);
    for (std::size_t i = 0; i < count; ++i) {
      d[i] = static_cast<float>(sums[i] * norm);
      sums[i] += static_cast<double>(add[i]) - drop[i];
    }
  }
}

}  // namespace

std::optional<FloatImage> apply(const FloatImage& source, float sigma, ComputePool& pool,
                                const CancelCheck& cancel) {
  if (source.empty()) return std::nullopt;
  if (!(sigma >= 0.5f)) return source;
  FloatImage a = source;
  FloatImage b(source.width(), source.height(), source.channels());
  for (const int radius : boxRadii(sigma)) {
    if (!pool.parallelFor(
            source.height(), [&](int begin, int end) { boxAcross(a, b, radius, begin, end); }, cancel)) {
      return std::nullopt;
    }
    if (!pool.parallelFor(
            source.width(), [&](int begin, int end) { boxDown(b, a, radius, begin, end); }, cancel)) {
      return std::nullopt;
    }
  }
  return a;
}

}  // namespace kelmora::GaussianBlur
