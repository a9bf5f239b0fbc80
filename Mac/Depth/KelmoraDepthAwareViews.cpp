/*
 * Turns the working planes of a refocus into RGBA bytes for inspection. The first four views walk
 * their planes by flat index and need no image size, so planes passed together must match in
 * length. The three that show radii share one scale on which the largest radius is 255. The
 * alignment picture starts from the photo instead and needs its width and height to compare
 * neighbouring pixels.
 */
#include "Mac/Depth/KelmoraDepthAwareViews.hpp"

#include <algorithm>
#include <cmath>

namespace kelmora {

namespace {

void setPixel(std::uint8_t* p, int r, int g, int b) {
  p[0] = static_cast<std::uint8_t>(r);
  p[1] = static_cast<std::uint8_t>(g);
  p[2] = static_cast<std::uint8_t>(b);
  p[3] = 255;
}

// The floor keeps a render without blur from dividing by zero: radius 0 over 0.001 is still level
// 0, so the view comes out black.
float levelDivisor(float maxRadius) {
  return maxRadius <= 0.001f ? 0.001f : maxRadius;
}

// A radius of 6 with a maximum of 24 gives 0.25 · 255 = 63.75; the casts in cocView and sideView
// make that 63, the rounding in focusBandView 64.
float level(float radius, float divisor) {
  return std::min(radius / divisor, 1.0f) * 255.0f;
}

int byteOf(float value) {
  return static_cast<int>(std::clamp(value, 0.0f, 255.0f));
}

// Scales by count - 1 so that 0 and 1 land on the first and last pixel: 0.5 of 101 gives 50.
// Points outside that range stick to the border.
int roundedIndex(double normalized, int count) {
  return std::clamp(static_cast<int>(std::round(normalized * (count - 1))), 0, std::max(count - 1, 0));
}

}  // namespace

std::vector<std::uint8_t> KelmoraDepthAwareViews::disparityView(std::span<const float> nearness, float focus,
                                                                float span, float tolerance) {
  const float s = span <= 0.02f ? 0.02f : span;
  std::vector<std::uint8_t> out(nearness.size() * 4);
  for (std::size_t i = 0; i < nearness.size(); ++i) {
    const float delta = nearness[i] - focus;
    // With s = 0.5, a sample 0.25 above the focus gives (0.25 / 1 + 0.5) · 255 = 191; one whole
    // span away the ramp ends at 0 or 255.
    const int grey = std::fabs(delta) <= tolerance ? 20 : byteOf((delta / (2 * s) + 0.5f) * 255.0f);
    setPixel(&out[i * 4], grey, grey, grey);
  }
  return out;
}

std::vector<std::uint8_t> KelmoraDepthAwareViews::cocView(std::span<const std::int8_t> kind,
                                                          std::span<const float> radius, float maxRadius) {
  const float divisor = levelDivisor(maxRadius);
  std::vector<std::uint8_t> out(radius.size() * 4);
  for (std::size_t i = 0; i < radius.size(); ++i) {
    const int l = static_cast<int>(level(radius[i], divisor));
    // A level of 200 becomes (200, 40, 0) near and (0, 50, 200) far; kind 0 stays black whatever
    // its radius.
    if (kind[i] > 0)
      setPixel(&out[i * 4], l, static_cast<int>(static_cast<float>(l) * 0.2f), 0);
    else if (kind[i] < 0)
      setPixel(&out[i * 4], 0, l / 4, l);
    else
      setPixel(&out[i * 4], 0, 0, 0);
  }
  return out;
}

std::vector<std::uint8_t> KelmoraDepthAwareViews::sideView(std::span<const std::int8_t> kind,
                                                           std::span<const float> radius, float maxRadius,
                                                           int side) {
  const float divisor = levelDivisor(maxRadius);
  std::vector<std::uint8_t> out(radius.size() * 4);
  for (std::size_t i = 0; i < radius.size(); ++i) {
    const int grey = kind[i] == side ? static_cast<int>(level(radius[i], divisor)) : 0;
    setPixel(&out[i * 4], grey, grey, grey);
  }
  return out;
}

std::vector<std::uint8_t> KelmoraDepthAwareViews::focusBandView(std::span<const float> radius,
                                                                float maxRadius) {
  const float divisor = levelDivisor(maxRadius);
  std::vector<std::uint8_t> out(radius.size() * 4);
  for (std::size_t i = 0; i < radius.size(); ++i) {
    const int grey = static_cast<int>(std::round(level(radius[i], divisor)));
    setPixel(&out[i * 4], grey, grey, grey);
  }
  return out;
}

std::vector<std::uint8_t> KelmoraDepthAwareViews::alignmentImage(
    std::span<const std::uint8_t> color, std::span<const float> nearness, int width, int height,
    const KelmoraDisparityMap& map, const std::optional<KelmoraDepthEdit>& edit) {
  std::vector<std::uint8_t> out(color.begin(), color.end());
  const bool quarterTurn = map.orientation >= 5 && map.orientation <= 8;
  const int shownWidth = quarterTurn ? map.height : map.width;
  const int shownHeight = quarterTurn ? map.width : map.height;
  // One map cell in working pixels: a 400-sample side over 1600 pixels gives 4. Comparing pixels
  // that far apart spans a whole map step rather than a sliver of the upscaled slope.
  const int cellW =
      std::max(1, static_cast<int>(std::round(static_cast<double>(width) / std::max(shownWidth, 1))));
  const int cellH =
      std::max(1, static_cast<int>(std::round(static_cast<double>(height) / std::max(shownHeight, 1))));
  const float threshold = 0.12f * (map.span <= 0.02f ? 0.02f : map.span);
  auto at = [&](int x, int y) { return nearness[static_cast<std::size_t>(y) * width + x]; };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float e = 0;
      if (x >= cellW) {
        e = std::fabs(at(x, y) - at(x - cellW, y));
        // A NaN difference counts as no edge; left in place it would pass the 0.05 cut below and
        // reach the colour.
        if (std::isnan(e)) e = 0;
      }
      if (y >= cellH) {
        const float up = std::fabs(at(x, y) - at(x, y - cellH));
        if (!std::isnan(up)) e = std::max(e, up);
      }
      e = std::min(e / threshold, 1.0f);
      if (e <= 0.05f) continue;
      std::uint8_t* p = &out[(static_cast<std::size_t>(y) * width + x) * 4];
      // At e = 0.5 a grey pixel of 100 becomes (177, 50, 177); at e = 1 it is pure magenta. Alpha
      // stays as the photo had it.
      const float keep = 1 - e;
      p[0] = static_cast<std::uint8_t>(std::min(e * 255.0f + keep * p[0], 255.0f));
      p[1] = static_cast<std::uint8_t>(std::min(keep * p[1], 255.0f));
      p[2] = static_cast<std::uint8_t>(std::min(e * 255.0f + keep * p[2], 255.0f));
    }
  }
  if (!edit) return out;

  auto paint = [&](int x, int y, int r, int g, int b) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    setPixel(&out[(static_cast<std::size_t>(y) * width + x) * 4], r, g, b);
  };
  const int px = roundedIndex(edit->focusPointNormalized.x, width);
  const int py = roundedIndex(edit->focusPointNormalized.y, height);
  for (int dy = -12; dy <= 12; ++dy) {
    for (int dx = -12; dx <= 12; ++dx) {
      const int distance = dx * dx + dy * dy;
      if (distance >= 100 && distance <= 170) paint(px + dx, py + dy, 255, 210, 0);
    }
  }
  DepthPoint stored = KelmoraDepthOrientation::storedPoint(edit->focusPointNormalized, map.orientation);
  // Rounding to a map sample in stored orientation and turning back shows what the map can
  // resolve: on a side of 101 samples, 0.333 becomes 33 / 100 = 0.33. The max keeps a one-sample
  // side from dividing by zero.
  stored.x = std::round(stored.x * (map.width - 1)) / std::max(map.width - 1, 1);
  stored.y = std::round(stored.y * (map.height - 1)) / std::max(map.height - 1, 1);
  const DepthPoint snapped = KelmoraDepthOrientation::displayPoint(stored, map.orientation);
  const int qx = roundedIndex(snapped.x, width), qy = roundedIndex(snapped.y, height);
  for (int j = -10; j <= 10; ++j) {
    paint(qx + j, qy, 0, 210, 255);
    paint(qx, qy + j, 0, 210, 255);
  }
  return out;
}

}  // namespace kelmora
