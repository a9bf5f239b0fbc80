#include "Shared/Crop/StandardizationLassoAnalysis.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelmora::StandardizationLassoAnalysis {

namespace {

bool hasPixels(const Pixels& image) {
  if (image.width <= 0 || image.height <= 0) return false;
  const auto rowBytes = static_cast<std::size_t>(image.width) * 4;
  if (image.stride < rowBytes) return false;
  return image.bytes.size() >= image.stride * static_cast<std::size_t>(image.height - 1) + rowBytes;
}

// The half-open source span [first, last) each target index averages: every source index lands in
// exactly one target, so no edge is lost between two samples as nearest-pixel sampling would lose it.
std::vector<std::int32_t> spanStarts(std::int32_t source, std::int32_t target) {
  std::vector<std::int32_t> starts(static_cast<std::size_t>(target) + 1);
  for (std::int32_t i = 0; i <= target; ++i)
    starts[static_cast<std::size_t>(i)] =
        static_cast<std::int32_t>(static_cast<std::int64_t>(i) * source / target);
  return starts;
}

// Sobel of one plane at (x, y) with the border repeated, as (horizontal, vertical).
std::pair<float, float> sobel(const std::vector<float>& plane, std::int64_t w, std::int64_t h, std::int64_t x,
                              std::int64_t y) {
  const auto at = [&](std::int64_t cx, std::int64_t cy) {
    cx = std::clamp<std::int64_t>(cx, 0, w - 1);
    cy = std::clamp<std::int64_t>(cy, 0, h - 1);
    return plane[static_cast<std::size_t>(cx + w * cy)];
  };
  const float gx = (at(x + 1, y - 1) + 2 * at(x + 1, y) + at(x + 1, y + 1)) -
                   (at(x - 1, y - 1) + 2 * at(x - 1, y) + at(x - 1, y + 1));
  const float gy = (at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1)) -
                   (at(x - 1, y - 1) + 2 * at(x, y - 1) + at(x + 1, y - 1));
  return {gx / 4, gy / 4};
}

}  // namespace

std::optional<StandardizationMagneticLasso::Analysis> make(const Pixels& image, int maxEdge) {
  if (!hasPixels(image) || maxEdge < 2) return std::nullopt;
  const double scale = std::min(1.0, static_cast<double>(maxEdge) / std::max(image.width, image.height));
  const auto w = static_cast<std::int32_t>(std::max(1L, std::lround(scale * image.width)));
  const auto h = static_cast<std::int32_t>(std::max(1L, std::lround(scale * image.height)));
  const auto columns = spanStarts(image.width, w);
  const auto rows = spanStarts(image.height, h);

  StandardizationMagneticLasso::Analysis a;
  a.width = w;
  a.height = h;
  const auto n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  a.luma.resize(n);
  a.chromaB.resize(n);
  a.chromaR.resize(n);
  // Box average, one target row at a time: the row's source rows summed per column, then per span.
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(image.width) * 3);
  for (std::int32_t ty = 0; ty < h; ++ty) {
    std::fill(sums.begin(), sums.end(), 0u);
    const std::int32_t y0 = rows[static_cast<std::size_t>(ty)], y1 = rows[static_cast<std::size_t>(ty) + 1];
    for (std::int32_t y = y0; y < y1; ++y) {
      const std::uint8_t* p = image.bytes.data() + image.stride * static_cast<std::size_t>(y);
      for (std::int32_t x = 0; x < image.width; ++x, p += 4) {
        std::uint32_t* s = &sums[static_cast<std::size_t>(x) * 3];
        s[0] += p[0], s[1] += p[1], s[2] += p[2];
      }
    }
    for (std::int32_t tx = 0; tx < w; ++tx) {
      const std::int32_t x0 = columns[static_cast<std::size_t>(tx)];
      const std::int32_t x1 = columns[static_cast<std::size_t>(tx) + 1];
      double b = 0, g = 0, r = 0;
      for (std::int32_t x = x0; x < x1; ++x) {
        const std::uint32_t* s = &sums[static_cast<std::size_t>(x) * 3];
        b += s[0], g += s[1], r += s[2];
      }
      const double count = 255.0 * (x1 - x0) * (y1 - y0);
      r /= count, g /= count, b /= count;
      const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
      const auto i =
          static_cast<std::size_t>(tx) + static_cast<std::size_t>(w) * static_cast<std::size_t>(ty);
      a.luma[i] = static_cast<float>(luma);
      a.chromaB[i] = static_cast<float>((b - luma) / 1.8556);
      a.chromaR[i] = static_cast<float>((r - luma) / 1.5748);
    }
  }

  a.gradient.resize(n);
  a.gradX.resize(n);
  a.gradY.resize(n);
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      const auto i = static_cast<std::size_t>(x + w * y);
      const auto [lx, ly] = sobel(a.luma, w, h, x, y);
      const auto [bx, by] = sobel(a.chromaB, w, h, x, y);
      const auto [rx, ry] = sobel(a.chromaR, w, h, x, y);
      // A colour edge between two equally bright areas still counts.
      a.gradient[i] = std::sqrt(lx * lx + ly * ly + bx * bx + by * by + rx * rx + ry * ry);
      // The direction in 8-bit luma steps, as the search compares it across the edge.
      a.gradX[i] = static_cast<std::int16_t>(std::lround(std::clamp(lx * 255.0f, -32767.0f, 32767.0f)));
      a.gradY[i] = static_cast<std::int16_t>(std::lround(std::clamp(ly * 255.0f, -32767.0f, 32767.0f)));
    }
  }

  // Normalised by a high percentile rather than the maximum, so one hot pixel does not flatten the rest.
  std::vector<float> sorted = a.gradient;
  const auto at = sorted.begin() + static_cast<std::ptrdiff_t>((sorted.size() - 1) * 99 / 100);
  std::nth_element(sorted.begin(), at, sorted.end());
  float reference = *at;
  if (!(reference > 1e-6f)) reference = *std::max_element(a.gradient.begin(), a.gradient.end());
  a.boundary.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    a.boundary[i] = reference > 1e-6f ? std::min(1.0f, a.gradient[i] / reference) : 0.0f;
  return a;
}

}  // namespace kelmora::StandardizationLassoAnalysis
