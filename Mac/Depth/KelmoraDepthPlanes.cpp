/*
 * Resamples and measures float planes for the refocus pipeline. The functions that return a plane
 * allocate a new one and fill it row by row on the pool, each band writing only its own rows and
 * reading an input that does not change, so the order of bands cannot affect the result. The text
 * helpers walk a plane on the calling thread and format a single number for the logs.
 */
#include "Mac/Depth/KelmoraDepthPlanes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Shared/Depth/KelmoraDisparityMap.hpp"
#include "Shared/Depth/KelmoraMapSample.hpp"

namespace kelmora {

FloatImage KelmoraDepthPlanes::oriented(std::span<const float> values, int gridWidth, int gridHeight,
                                        int orientation, int width, int height, ComputePool& pool) {
  if (gridWidth < 2 || gridHeight < 2 || width < 1 || height < 1) return {};
  // A grid with too few values gives an empty image, since sampling would read past its end;
  // surplus values are ignored.
  if (values.size() < static_cast<std::size_t>(gridWidth) * gridHeight) return {};
  FloatImage out(width, height, 1);
  pool.parallelFor(height, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      float* row = out.row(y);
      for (int x = 0; x < width; ++x) {
        // The half pixel aims at pixel centres: a width of 4 samples at 0.125, 0.375, 0.625 and
        // 0.875, so the picture does not shift when it is scaled.
        const DepthPoint display{(x + 0.5) / width, (y + 0.5) / height};
        row[x] = KelmoraMapSample::bilinear(values, gridWidth, gridHeight,
                                            KelmoraDepthOrientation::storedPoint(display, orientation));
      }
    }
  });
  return out;
}

void KelmoraDepthPlanes::forEachPixel(int width, int height, const std::function<void(int, int)>& body,
                                      ComputePool& pool) {
  // The body is called from several threads at once, so it may write only what belongs to its own
  // pixel.
  pool.parallelFor(height, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      for (int x = 0; x < width; ++x) body(x, y);
    }
  });
}

FloatImage KelmoraDepthPlanes::neighbourDifference(const FloatImage& plane, int stepX, int stepY,
                                                   ComputePool& pool) {
  const int w = plane.width(), h = plane.height();
  FloatImage out(w, h, 1);
  pool.parallelFor(h, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const float* row = plane.row(y);
      float* o = out.row(y);
      for (int x = 0; x < w; ++x) {
        const float v = row[x];
        // The copy shifted right by stepX shows at x the value from x − stepX, and so on.
        auto at = [&](int sx, int sy) -> float {
          if (sx < 0 || sx >= w || sy < 0 || sy >= h) return 0.0f;
          return *plane.pixel(sx, sy);
        };
        // With v = 0.5, a left neighbour of 0.2 and the other three at 0.5, the result is 0.3.
        const float d = std::max(std::max(std::abs(v - at(x - stepX, y)), std::abs(v - at(x + stepX, y))),
                                 std::max(std::abs(v - at(x, y - stepY)), std::abs(v - at(x, y + stepY))));
        o[x] = d;
      }
    }
  });
  return out;
}

FloatImage KelmoraDepthPlanes::boundary(const FloatImage& plane, float softness, ComputePool& pool) {
  const int w = plane.width(), h = plane.height();
  // The floor keeps a softness of 0 from dividing by zero; the scale is then at most about 1000.
  const float scale = 1.0f / std::max(softness, 0.001f);
  FloatImage out(w, h, 1);
  pool.parallelFor(h, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      float* o = out.row(y);
      for (int x = 0; x < w; ++x) {
        auto at = [&](int sx, int sy) -> float {
          if (sx < 0 || sx >= w || sy < 0 || sy >= h) return 0.0f;
          return *plane.pixel(sx, sy);
        };
        // Compares the two neighbours and leaves out the pixel itself, so a single bright pixel on
        // a flat plane gives 0 at its own place. Neighbours of 0.2 and 0.5 with softness 0.5 give
        // 0.6.
        const float dx = std::abs(at(x - 1, y) - at(x + 1, y));
        const float dy = std::abs(at(x, y - 1) - at(x, y + 1));
        o[x] = std::clamp(std::max(dx, dy) * scale, 0.0f, 1.0f);
      }
    }
  });
  return out;
}

std::string KelmoraDepthPlanes::coverage(const FloatImage& plane, int channel) {
  std::size_t samples = 0, above = 0;
  // A 10 × 10 plane is sampled at rows and columns 0, 4 and 8; if 3 of those 9 samples lie above
  // the threshold, the text is "0.333". The channel must exist in the plane, as it is not checked.
  for (int y = 0; y < plane.height(); y += 4) {
    const float* row = plane.row(y);
    for (int x = 0; x < plane.width(); x += 4) {
      ++samples;
      if (row[static_cast<std::size_t>(x) * plane.channels() + channel] > 0.2f) ++above;
    }
  }
  if (samples == 0) return "0.000";
  return fixed(static_cast<double>(above) / static_cast<double>(samples));
}

std::string KelmoraDepthPlanes::mean(const FloatImage& plane) {
  if (plane.empty()) return "nil";
  double sum = 0;
  // Averages the samples of all channels together, adding in double so that large planes lose
  // little precision.
  for (float v : plane.samples()) sum += v;
  return fixed(sum / static_cast<double>(plane.samples().size()));
}

std::string KelmoraDepthPlanes::fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace kelmora
