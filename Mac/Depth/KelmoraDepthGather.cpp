#include "Mac/Depth/KelmoraDepthGather.hpp"

#include <algorithm>
#include <cmath>

namespace kelmora {

namespace {

std::uint8_t channelByte(float value) {
  return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

int roundHalfAway(float value) {
  return static_cast<int>(std::round(value));
}

}  // namespace

const std::array<KelmoraDepthTap, KelmoraDepthGather::tapCount>& KelmoraDepthGather::taps() {
  static const std::array<KelmoraDepthTap, tapCount> table = [] {
    std::array<KelmoraDepthTap, tapCount> t{};
    t[0] = {0, 0, 1.0f};
    for (int k = 0; k < 8; ++k) {
      const float angle = static_cast<float>(k) * 0.7853981f;
      const float c = std::cos(angle), s = std::sin(angle);
      t[1 + k] = {0.5f * c, 0.5f * s, 0.62f};
      t[9 + k] = {1.0f * c, 1.0f * s, 0.34f};
    }
    return t;
  }();
  return table;
}

KelmoraDepthGather::PixelBlur KelmoraDepthGather::blurOf(float nearness, const KelmoraDepthBlurParams& p) {
  const float d = std::fabs(nearness - p.focus);
  const float e = d - p.tolerance;
  PixelBlur blur;
  if (!(e < 0)) blur.radius = std::min(e / p.span, 1.0f) * p.maxRadius;
  if (d <= p.tolerance)
    blur.kind = 0;
  else
    blur.kind = nearness - p.focus > 0 ? 1 : -1;
  return blur;
}

float KelmoraDepthGather::bilinearNearness(std::span<const float> nearness, int width, int height, float x,
                                           float y) {
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
  const float tx = x - static_cast<float>(x0), ty = y - static_cast<float>(y0);
  auto at = [&](int px, int py) { return nearness[static_cast<std::size_t>(py) * width + px]; };
  const float a = at(x0, y0), b = at(x1, y0), c = at(x0, y1), d = at(x1, y1);
  const float top = a + (b - a) * tx;
  const float bottom = c + (d - c) * tx;
  return top + (bottom - top) * ty;
}

std::array<float, 3> KelmoraDepthGather::bilinearColor(std::span<const std::uint8_t> color, int width,
                                                       int height, float x, float y) {
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
  const float tx = x - static_cast<float>(x0), ty = y - static_cast<float>(y0);
  auto at = [&](int px, int py, int c) {
    return static_cast<float>(color[(static_cast<std::size_t>(py) * width + px) * 4 + c]);
  };
  std::array<float, 3> out{};
  for (int c = 0; c < 3; ++c) {
    const float a = at(x0, y0, c), b = at(x1, y0, c), cc = at(x0, y1, c), d = at(x1, y1, c);
    const float top = a + (b - a) * tx;
    const float bottom = cc + (d - cc) * tx;
    out[c] = top + (bottom - top) * ty;
  }
  return out;
}

void KelmoraDepthGather::gatherPixel(std::span<const std::uint8_t> color, std::span<const float> nearness,
                                     int width, int height, int x, int y, PixelBlur blur, float tolerance,
                                     std::uint8_t* out) {
  const std::size_t index = static_cast<std::size_t>(y) * width + x;
  const std::uint8_t* source = &color[index * 4];
  std::copy(source, source + 4, out);
  if (blur.kind == 0 || !(blur.radius >= minimumRadius)) return;
  const float r = blur.radius, z = nearness[index];
  const float maxX = static_cast<float>(width - 1), maxY = static_cast<float>(height - 1);
  float sumR = 0, sumG = 0, sumB = 0, sumW = 0;
  for (const KelmoraDepthTap& tap : taps()) {
    const float sx = std::clamp(static_cast<float>(x) + r * tap.dx, 0.0f, maxX);
    const float sy = std::clamp(static_cast<float>(y) + r * tap.dy, 0.0f, maxY);
    const float nb = bilinearNearness(nearness, width, height, sx, sy);
    // A near pixel takes nothing from behind it, a far one nothing from in front of it.
    const bool accepted = blur.kind > 0 ? nb >= z - tolerance : nb <= z + tolerance;
    if (!accepted) continue;
    const auto rgb = bilinearColor(color, width, height, sx, sy);
    sumR += tap.weight * rgb[0];
    sumG += tap.weight * rgb[1];
    sumB += tap.weight * rgb[2];
    sumW += tap.weight;
  }
  if (!(sumW > 0)) return;
  out[0] = channelByte(sumR / sumW);
  out[1] = channelByte(sumG / sumW);
  out[2] = channelByte(sumB / sumW);
  out[3] = 255;
}

void KelmoraDepthGather::splatPixel(std::span<const std::uint8_t> color, std::span<const float> nearness,
                                    int width, int height, int x, int y, PixelBlur blur, float tolerance,
                                    const Spill& spill) {
  if (blur.kind != 1 || !(blur.radius >= minimumRadius)) return;
  const std::size_t index = static_cast<std::size_t>(y) * width + x;
  const float red = color[index * 4], green = color[index * 4 + 1], blue = color[index * 4 + 2];
  const float z = nearness[index], r = blur.radius;
  for (const KelmoraDepthTap& tap : taps()) {
    if (tap.dx == 0 && tap.dy == 0) continue;
    const float tx = static_cast<float>(x) + r * tap.dx, ty = static_cast<float>(y) + r * tap.dy;
    if (tx < 0 || ty < 0 || tx > static_cast<float>(width - 1) || ty > static_cast<float>(height - 1))
      continue;
    const std::size_t target = static_cast<std::size_t>(roundHalfAway(ty)) * width + roundHalfAway(tx);
    if (!(z - tolerance > nearness[target])) continue;
    spill.r[target] += tap.weight * red;
    spill.g[target] += tap.weight * green;
    spill.b[target] += tap.weight * blue;
    spill.w[target] += tap.weight;
  }
}

void KelmoraDepthGather::compositePixel(const Spill& spill, std::size_t index, std::uint8_t* pixel) {
  const float weight = spill.w[index];
  if (!(weight > 0.001f)) return;
  const float a = std::min(weight, 1.0f);
  const float channels[3] = {spill.r[index], spill.g[index], spill.b[index]};
  for (int c = 0; c < 3; ++c)
    pixel[c] = channelByte(a * (channels[c] / weight) + (1 - a) * static_cast<float>(pixel[c]));
  pixel[3] = 255;
}

}  // namespace kelmora
