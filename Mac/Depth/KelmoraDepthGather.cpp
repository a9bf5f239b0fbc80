#include "Mac/Depth/KelmoraDepthGather.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelmora {

namespace {

std::uint8_t channelByte(float value) {
  return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

// The weighted colour sums of one gather: the bilinear colour of each accepted tap, weighted, added in
// tap order. With SSE2 the channels run side by side, each lane doing the scalar arithmetic of its
// channel with nothing fused or reordered (SSE2 rounds every operation as the scalar unit does), so
// both forms give the same bits.
#if defined(__SSE2__)
class ColourSums {
 public:
  void add(const std::uint8_t* p00, const std::uint8_t* p10, const std::uint8_t* p01, const std::uint8_t* p11,
           float tx, float ty, float weight) {
    const __m128 a = texel(p00), b = texel(p10), c = texel(p01), d = texel(p11);
    const __m128 vtx = _mm_set1_ps(tx), vty = _mm_set1_ps(ty);
    const __m128 top = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), vtx));
    const __m128 bottom = _mm_add_ps(c, _mm_mul_ps(_mm_sub_ps(d, c), vtx));
    const __m128 rgb = _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), vty));
    sums_ = _mm_add_ps(sums_, _mm_mul_ps(_mm_set1_ps(weight), rgb));
  }
  std::array<float, 4> values() const {
    std::array<float, 4> out;
    _mm_storeu_ps(out.data(), sums_);
    return out;
  }

 private:
  // The four bytes of a pixel as four floats.
  static __m128 texel(const std::uint8_t* pixel) {
    std::int32_t packed;
    std::memcpy(&packed, pixel, sizeof packed);
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(packed), zero);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
  }
  __m128 sums_ = _mm_setzero_ps();
};
#else
class ColourSums {
 public:
  void add(const std::uint8_t* p00, const std::uint8_t* p10, const std::uint8_t* p01, const std::uint8_t* p11,
           float tx, float ty, float weight) {
    for (int c = 0; c < 3; ++c) {
      const float a = p00[c], b = p10[c], cc = p01[c], d = p11[c];
      const float top = a + (b - a) * tx;
      const float bottom = cc + (d - cc) * tx;
      sums_[c] += weight * (top + (bottom - top) * ty);
    }
  }
  std::array<float, 4> values() const { return sums_; }

 private:
  std::array<float, 4> sums_{};
};
#endif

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
  const float* near = nearness.data();
  const std::uint8_t* rgba = color.data();
  const float r = blur.radius, z = near[index];
  const float maxX = static_cast<float>(width - 1), maxY = static_cast<float>(height - 1);
  ColourSums sums;
  float sumW = 0;
  // The sample position, its four neighbours and weights are worked out once for the nearness and the
  // colour: the same operations, in the same order, as bilinearNearness and bilinearColor.
  for (const KelmoraDepthTap& tap : taps()) {
    const float sx = std::clamp(static_cast<float>(x) + r * tap.dx, 0.0f, maxX);
    const float sy = std::clamp(static_cast<float>(y) + r * tap.dy, 0.0f, maxY);
    const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
    const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    const float tx = sx - static_cast<float>(x0), ty = sy - static_cast<float>(y0);
    const std::size_t i00 = static_cast<std::size_t>(y0) * width + x0;
    const std::size_t i10 = static_cast<std::size_t>(y0) * width + x1;
    const std::size_t i01 = static_cast<std::size_t>(y1) * width + x0;
    const std::size_t i11 = static_cast<std::size_t>(y1) * width + x1;
    const float top = near[i00] + (near[i10] - near[i00]) * tx;
    const float bottom = near[i01] + (near[i11] - near[i01]) * tx;
    const float nb = top + (bottom - top) * ty;
    // A near pixel takes nothing from behind it, a far one nothing from in front of it.
    const bool accepted = blur.kind > 0 ? nb >= z - tolerance : nb <= z + tolerance;
    if (!accepted) continue;
    sums.add(rgba + i00 * 4, rgba + i10 * 4, rgba + i01 * 4, rgba + i11 * 4, tx, ty, tap.weight);
    sumW += tap.weight;
  }
  const auto [sumR, sumG, sumB, unusedAlpha] = sums.values();
  (void)unusedAlpha;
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
