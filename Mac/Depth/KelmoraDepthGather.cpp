#include "Mac/Depth/KelmoraDepthGather.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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

#if defined(__SSE2__)
namespace {

// The nearness bounds of every tile that a run of pixels' taps and their neighbours can touch.
struct WindowBounds {
  float low = -std::numeric_limits<float>::infinity();
  float high = std::numeric_limits<float>::infinity();
  float margin = 0;
  bool bounded = false;  // false: no bound is known, every tap is tested
};

WindowBounds windowBounds(const KelmoraDepthGather::NearnessTiles& tiles, int width, int height, int y,
                          int xBegin, int xEnd, float largestRadius) {
  WindowBounds bounds;
  if (!(largestRadius <= 4 * KelmoraDepthGather::radiusLimit)) return bounds;
  constexpr int side = KelmoraDepthGather::NearnessTiles::tileSide;
  const int reach = static_cast<int>(std::ceil(largestRadius)) + 1;
  const int c0 = std::max(xBegin - reach, 0) / side, c1 = std::min(xEnd - 1 + reach, width - 1) / side;
  const int r0 = std::max(y - reach, 0) / side, r1 = std::min(y + reach, height - 1) / side;
  float low = std::numeric_limits<float>::infinity(), high = -low;
  for (int r = r0; r <= r1; ++r) {
    const std::size_t row = static_cast<std::size_t>(r) * tiles.columns;
    for (int c = c0; c <= c1; ++c) {
      low = std::min(low, tiles.low[row + c]);
      high = std::max(high, tiles.high[row + c]);
    }
  }
  bounds.low = low;
  bounds.high = high;
  // A bilinear blend of values within [low, high] strays outside by a few units in the last place of
  // their magnitude at most; the margin is far wider.
  bounds.margin = 1e-5f * std::max(std::fabs(low), std::fabs(high)) + 1e-30f;
  bounds.bounded = std::isfinite(low) && std::isfinite(high);
  return bounds;
}

// The four values of a plane at four indices; one load when they lie side by side.
__m128 planeQuad(const float* plane, const std::size_t* index, bool adjacent) {
  if (adjacent) return _mm_loadu_ps(plane + index[0]);
  return _mm_setr_ps(plane[index[0]], plane[index[1]], plane[index[2]], plane[index[3]]);
}

__m128 bilinearQuad(__m128 a, __m128 b, __m128 c, __m128 d, __m128 tx, __m128 ty) {
  const __m128 top = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), tx));
  const __m128 bottom = _mm_add_ps(c, _mm_mul_ps(_mm_sub_ps(d, c), tx));
  return _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), ty));
}

// Per lane of a quad: blurred or not, its radius, nearness and side. A lane that is not blurred (or past
// the row's end) borrows a blurred lane's radius, so the quad's taps still lie side by side; its
// result is dropped. None is blurred when `anyBlurred` is negative.
struct QuadLanes {
  QuadLanes(const float* radius, const std::int8_t* kind, const float* near, std::size_t rowStart, int x,
            int lanes, const WindowBounds& run, float tolerance)
      : lanes(lanes) {
    for (int l = 0; l < lanes; ++l) {
      const float radiusHere = radius[x + l];
      const std::int8_t side = kind[x + l];
      if (side == 0 || !(radiusHere >= KelmoraDepthGather::minimumRadius)) continue;
      blurred[l] = true;
      if (anyBlurred < 0) anyBlurred = l;
      r[l] = radiusHere;
      z[l] = near[rowStart + x + l];
      nearer[l] = side > 0 ? -1 : 0;
      // Every tap's nearness lies within the run's bounds, so when those pass the test so do the taps.
      const bool all = run.bounded && (side > 0 ? run.low - run.margin >= z[l] - tolerance
                                                : run.high + run.margin <= z[l] + tolerance);
      takesAll[l] = all ? -1 : 0;
    }
    if (anyBlurred < 0) return;
    for (int l = 0; l < 4; ++l) {
      if (!blurred[l]) r[l] = r[anyBlurred];
    }
  }

  // The blurred lanes' weighted sums as their pixels, into the quad's four pixels at `out`; a lane
  // whose taps were all refused keeps its own colour.
  void store(__m128 sumR, __m128 sumG, __m128 sumB, __m128 sumW, std::uint8_t* out) const {
    alignas(16) float sr[4], sg[4], sb[4], sw[4];
    _mm_store_ps(sr, sumR);
    _mm_store_ps(sg, sumG);
    _mm_store_ps(sb, sumB);
    _mm_store_ps(sw, sumW);
    for (int l = 0; l < lanes; ++l) {
      if (!blurred[l] || !(sw[l] > 0)) continue;
      std::uint8_t* pixel = out + 4 * static_cast<std::size_t>(l);
      pixel[0] = channelByte(sr[l] / sw[l]);
      pixel[1] = channelByte(sg[l] / sw[l]);
      pixel[2] = channelByte(sb[l] / sw[l]);
      pixel[3] = 255;
    }
  }

  int lanes;
  bool blurred[4] = {false, false, false, false};
  float r[4] = {0, 0, 0, 0}, z[4] = {0, 0, 0, 0};
  std::int32_t nearer[4] = {0, 0, 0, 0}, takesAll[4] = {-1, -1, -1, -1};
  int anyBlurred = -1;
};

// Four neighbouring pixels at a time, one per lane, each lane doing gatherPixel's scalar arithmetic
// for its pixel, tap after tap. A tap a lane refuses adds +0 there, which leaves its sums (never -0:
// they start at +0 and add products of non-negative colours) as they were.
void gatherRowPlanes(const std::uint8_t* rgba, const float* red, const float* green, const float* blue,
                     const float* near, const KelmoraDepthGather::NearnessTiles* tiles, int width, int height,
                     int y, const float* radius, const std::int8_t* kind, float tolerance,
                     std::uint8_t* out) {
  const auto& taps = KelmoraDepthGather::taps();
  const __m128 zero = _mm_setzero_ps();
  const __m128 lastXf = _mm_set1_ps(static_cast<float>(width - 1));
  const __m128 lastYf = _mm_set1_ps(static_cast<float>(height - 1));
  const __m128i lastX = _mm_set1_epi32(width - 1), lastY = _mm_set1_epi32(height - 1);
  const __m128i one = _mm_set1_epi32(1), rowStep = _mm_set1_epi32(width);
  const __m128i laneOffsets = _mm_setr_epi32(0, 1, 2, 3);
  const __m128 vy = _mm_set1_ps(static_cast<float>(y));
  const std::size_t rowStart = static_cast<std::size_t>(y) * width;
  constexpr int runLength = KelmoraDepthGather::NearnessTiles::tileSide;
  static_assert(runLength % 4 == 0);
  WindowBounds run;
  for (int x = 0; x < width; x += 4) {
    if (x % runLength == 0 && tiles) {
      const int runEnd = std::min(x + runLength, width);
      float largest = 0;
      for (int i = x; i < runEnd; ++i) largest = std::max(largest, radius[i]);
      run = windowBounds(*tiles, width, height, y, x, runEnd, largest);
    }
    const int lanes = std::min(4, width - x);
    std::memcpy(out + 4 * static_cast<std::size_t>(x), rgba + (rowStart + x) * 4, 4 * lanes);
    const QuadLanes quad(radius, kind, near, rowStart, x, lanes, run, tolerance);
    if (quad.anyBlurred < 0) continue;
    const __m128 vr = _mm_loadu_ps(quad.r), vz = _mm_loadu_ps(quad.z);
    const __m128 nearLanes = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(quad.nearer)));
    const __m128 sureLanes =
        _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(quad.takesAll)));
    const bool testsNone = _mm_movemask_ps(sureLanes) == 0xf;
    const __m128 lowBound = _mm_sub_ps(vz, _mm_set1_ps(tolerance));
    const __m128 highBound = _mm_add_ps(vz, _mm_set1_ps(tolerance));
    const __m128 vx = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x), laneOffsets));
    __m128 sumR = zero, sumG = zero, sumB = zero, sumW = zero;
    for (const KelmoraDepthTap& tap : taps) {
      // max/min equal std::clamp here: the positions are never NaN and never -0.
      const __m128 sx =
          _mm_min_ps(_mm_max_ps(_mm_add_ps(vx, _mm_mul_ps(vr, _mm_set1_ps(tap.dx))), zero), lastXf);
      const __m128 sy =
          _mm_min_ps(_mm_max_ps(_mm_add_ps(vy, _mm_mul_ps(vr, _mm_set1_ps(tap.dy))), zero), lastYf);
      const __m128i x0 = _mm_cvttps_epi32(sx), y0 = _mm_cvttps_epi32(sy);
      const __m128 tx = _mm_sub_ps(sx, _mm_cvtepi32_ps(x0)), ty = _mm_sub_ps(sy, _mm_cvtepi32_ps(y0));
      // x1 − x0 and (y1 − y0) · width: 0 on the last column or row.
      const __m128i stepX = _mm_and_si128(_mm_cmplt_epi32(x0, lastX), one);
      const __m128i stepY = _mm_and_si128(_mm_cmplt_epi32(y0, lastY), rowStep);
      // Side by side: one row, consecutive columns, none on the last column.
      const __m128i sameRow = _mm_cmpeq_epi32(y0, _mm_shuffle_epi32(y0, 0));
      const __m128i nextColumn = _mm_cmpeq_epi32(x0, _mm_add_epi32(_mm_shuffle_epi32(x0, 0), laneOffsets));
      const __m128i inside = _mm_cmpeq_epi32(stepX, one);
      const bool adjacent =
          _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(_mm_and_si128(sameRow, nextColumn), inside))) == 0xf;
      std::size_t i00[4], i10[4], i01[4], i11[4];
      if (adjacent) {
        // Only the first lane's indices are read.
        i00[0] = static_cast<std::size_t>(_mm_cvtsi128_si32(y0)) * width + _mm_cvtsi128_si32(x0);
        i10[0] = i00[0] + 1;
        i01[0] = i00[0] + _mm_cvtsi128_si32(stepY);
        i11[0] = i01[0] + 1;
      } else {
        alignas(16) std::int32_t xs[4], ys[4], dxs[4], dys[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(xs), x0);
        _mm_store_si128(reinterpret_cast<__m128i*>(ys), y0);
        _mm_store_si128(reinterpret_cast<__m128i*>(dxs), stepX);
        _mm_store_si128(reinterpret_cast<__m128i*>(dys), stepY);
        for (int l = 0; l < 4; ++l) {
          i00[l] = static_cast<std::size_t>(ys[l]) * width + xs[l];
          i10[l] = i00[l] + dxs[l];
          i01[l] = i00[l] + dys[l];
          i11[l] = i01[l] + dxs[l];
        }
      }
      __m128 accepted = _mm_castsi128_ps(_mm_set1_epi32(-1));
      if (!testsNone) {
        const __m128 nb =
            bilinearQuad(planeQuad(near, i00, adjacent), planeQuad(near, i10, adjacent),
                         planeQuad(near, i01, adjacent), planeQuad(near, i11, adjacent), tx, ty);
        // A near pixel takes nothing from behind it, a far one nothing from in front of it.
        const __m128 nearTest = _mm_and_ps(nearLanes, _mm_cmpge_ps(nb, lowBound));
        const __m128 farTest = _mm_andnot_ps(nearLanes, _mm_cmple_ps(nb, highBound));
        accepted = _mm_or_ps(sureLanes, _mm_or_ps(nearTest, farTest));
      }
      const __m128 weight = _mm_and_ps(accepted, _mm_set1_ps(tap.weight));
      const __m128 vr0 = bilinearQuad(planeQuad(red, i00, adjacent), planeQuad(red, i10, adjacent),
                                      planeQuad(red, i01, adjacent), planeQuad(red, i11, adjacent), tx, ty);
      sumR = _mm_add_ps(sumR, _mm_and_ps(accepted, _mm_mul_ps(_mm_set1_ps(tap.weight), vr0)));
      const __m128 vg0 =
          bilinearQuad(planeQuad(green, i00, adjacent), planeQuad(green, i10, adjacent),
                       planeQuad(green, i01, adjacent), planeQuad(green, i11, adjacent), tx, ty);
      sumG = _mm_add_ps(sumG, _mm_and_ps(accepted, _mm_mul_ps(_mm_set1_ps(tap.weight), vg0)));
      const __m128 vb0 = bilinearQuad(planeQuad(blue, i00, adjacent), planeQuad(blue, i10, adjacent),
                                      planeQuad(blue, i01, adjacent), planeQuad(blue, i11, adjacent), tx, ty);
      sumB = _mm_add_ps(sumB, _mm_and_ps(accepted, _mm_mul_ps(_mm_set1_ps(tap.weight), vb0)));
      sumW = _mm_add_ps(sumW, weight);
    }
    quad.store(sumR, sumG, sumB, sumW, out + 4 * static_cast<std::size_t>(x));
  }
}

}  // namespace
#endif

void KelmoraDepthGather::NearnessTiles::build(std::span<const float> nearness, int width, int height) {
  columns = (width + tileSide - 1) / tileSide;
  rows = (height + tileSide - 1) / tileSide;
  const std::size_t count = static_cast<std::size_t>(columns) * rows;
  const float infinity = std::numeric_limits<float>::infinity();
  low.assign(count, infinity);
  high.assign(count, -infinity);
  // A value that is not finite opens its tile to −∞ … +∞, which the values after it cannot narrow.
  for (int y = 0; y < height; ++y) {
    const std::size_t tileRow = static_cast<std::size_t>(y / tileSide) * columns;
    for (int x = 0; x < width; ++x) {
      const float v = nearness[static_cast<std::size_t>(y) * width + x];
      const std::size_t t = tileRow + x / tileSide;
      const bool finite = std::isfinite(v);
      low[t] = std::min(low[t], finite ? v : -infinity);
      high[t] = std::max(high[t], finite ? v : infinity);
    }
  }
}

void KelmoraDepthGather::gatherRow(std::span<const std::uint8_t> color, std::span<const float> nearness,
                                   std::span<const float> colorPlanes, const NearnessTiles* tiles, int width,
                                   int height, int y, const float* radius, const std::int8_t* kind,
                                   float tolerance, std::uint8_t* out) {
  // Bounds of another size than this image's bound nothing here.
  if (tiles && (tiles->columns != (width + NearnessTiles::tileSide - 1) / NearnessTiles::tileSide ||
                tiles->rows != (height + NearnessTiles::tileSide - 1) / NearnessTiles::tileSide ||
                tiles->low.size() != static_cast<std::size_t>(tiles->columns) * tiles->rows ||
                tiles->high.size() != tiles->low.size()))
    tiles = nullptr;
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
#if defined(__SSE2__)
  if (colorPlanes.size() == 3 * pixels) {
    gatherRowPlanes(color.data(), colorPlanes.data(), colorPlanes.data() + pixels,
                    colorPlanes.data() + 2 * pixels, nearness.data(), tiles, width, height, y, radius, kind,
                    tolerance, out);
    return;
  }
#endif
  (void)colorPlanes;
  (void)pixels;
  for (int x = 0; x < width; ++x)
    gatherPixel(color, nearness, width, height, x, y, {radius[x], kind[x]}, tolerance, out + 4 * x);
}

void KelmoraDepthGather::splatPixel(std::span<const std::uint8_t> color, std::span<const float> nearness,
                                    int width, int height, int x, int y, PixelBlur blur, float tolerance,
                                    const Spill& spill, int targetBegin, int targetEnd) {
  if (blur.kind != 1 || !(blur.radius >= minimumRadius)) return;
  const std::size_t index = static_cast<std::size_t>(y) * width + x;
  const float red = color[index * 4], green = color[index * 4 + 1], blue = color[index * 4 + 2];
  const float z = nearness[index], r = blur.radius;
  for (const KelmoraDepthTap& tap : taps()) {
    if (tap.dx == 0 && tap.dy == 0) continue;
    const float tx = static_cast<float>(x) + r * tap.dx, ty = static_cast<float>(y) + r * tap.dy;
    if (tx < 0 || ty < 0 || tx > static_cast<float>(width - 1) || ty > static_cast<float>(height - 1))
      continue;
    const int row = roundHalfAway(ty);
    if (row < targetBegin || row >= targetEnd) continue;
    const std::size_t target = static_cast<std::size_t>(row) * width + roundHalfAway(tx);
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
