#include "Mac/Develop/ShootingDevelopRender.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Mac/Develop/ShootingDevelopLanes.hpp"
#include "Mac/Develop/ShootingDevelopToneRows.hpp"
#include "Platform/ImageIO/ImageTransform.hpp"
#include "Platform/ImageProcessing/FloatBitmapConversion.hpp"
#include "Platform/ImageProcessing/ImageResampling.hpp"
#include "Platform/ImageProcessing/PixelMath.hpp"
#include "Platform/ImageProcessing/SrgbTransfer.hpp"

namespace kelmora::ShootingDevelopRender {
namespace {

using developLanes::join8;
using developLanes::split8;

constexpr double stepThreshold = 1e-6;
// An interactive mix of a reduction by r boxes k = ⌊r / this⌋ first, leaving Lanczos a factor of 2 to 3.
constexpr double hslBoxHeadroom = 2.0;
// Bands of the passes at the HSL size and of the reduction feeding it, in source rows: the small
// image has few rows, so the fixed bands are short enough to reach every thread.
constexpr int smallBandRows = 16;
constexpr int reductionBandSourceRows = 32;
// Bands of the full-size tone pass: 128 rows would leave a 2,000-row fit preview 17 bands, five for
// one of four threads and four for the others; short bands even the threads out.
constexpr int toneBandRows = 32;

bool triggered(double value) {
  return std::fabs(value) >= stepThreshold;
}

template <typename T>
T hueWeight(T pixelHue, T center, T halfWidth) {
  T d = std::fabs(pixelHue - center);
  if (d > 180) d = 360 - d;
  return d >= halfWidth ? T(0) : T(1) - d / halfWidth;
}

// a > b ? a : b and a < b ? a : b: the largest and smallest as the eight-pixel pass's max and min give
// them (the second operand on a tie, so the sign of a zero is theirs).
template <typename T>
T larger(T a, T b) {
  return a > b ? a : b;
}

template <typename T>
T smaller(T a, T b) {
  return a < b ? a : b;
}

// The shifted hue back into 0…360. The shift is at most 30° either way, so single precision takes 360
// off once or adds it once, as the eight-pixel pass does; double precision keeps the general form.
inline float wrapHue(float hue) {
  const float once = hue >= 360.0f ? hue - 360.0f : hue;
  return once < 0.0f ? once + 360.0f : once;
}

inline double wrapHue(double hue) {
  const double wrapped = std::fmod(hue, 360.0);
  return wrapped < 0 ? wrapped + 360 : wrapped;
}

template <typename T>
T hueToRGB(T p, T q, T t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < T(1) / 6) return p + (q - p) * 6 * t;
  if (t < T(0.5)) return q;
  if (t < T(2) / 3) return p + (q - p) * (T(2) / 3 - t) * 6;
  return p;
}

// The channels of a mixer that change anything, with their centres, as T: made once a pass, so the
// per-pixel loop reads a short array instead of looking each channel up in the record.
template <typename T>
struct ActiveChannels {
  struct Channel {
    T center, hue, saturation, luminance;
  };
  std::array<Channel, kShootingHSLChannels.size()> channels{};
  std::size_t count = 0;

  explicit ActiveChannels(const ShootingHSLMixer& mixer) {
    for (const auto channel : kShootingHSLChannels) {
      const auto& adjust = mixer[channel];
      const Channel c{static_cast<T>(hueCenterDegrees(channel)), static_cast<T>(adjust.hue),
                      static_cast<T>(adjust.saturation), static_cast<T>(adjust.luminance)};
      if (std::fabs(c.hue) < T(1e-9) && std::fabs(c.saturation) < T(1e-9) &&
          std::fabs(c.luminance) < T(1e-9)) {
        continue;
      }
      channels[count++] = c;
    }
  }
};

// The mixer's arithmetic in T: double for the reference, float for the chain's pass, whose parameters
// are 32-bit as the kernel's are and whose result is within a small part of an output step of it.
template <typename T>
std::array<T, 3> mixHSLIn(const std::array<T, 3>& rgb, const ActiveChannels<T>& mixer) {
  const T r = rgb[0], g = rgb[1], b = rgb[2];
  const T hi = larger(larger(r, g), b);
  const T lo = smaller(smaller(r, g), b);
  const T l = (hi + lo) / 2;
  const T d = hi - lo;
  T h = 0, s = 0;
  if (d > T(1e-9)) {
    s = l > T(0.5) ? d / (2 - hi - lo) : d / (hi + lo);
    if (hi == r) {
      h = (g - b) / d + (g < b ? 6 : 0);
    } else if (hi == g) {
      h = (b - r) / d + 2;
    } else {
      h = (r - g) / d + 4;
    }
    h *= 60;
  }
  T hueShift = 0, satChange = 0, lumChange = 0, weightSum = 0;
  for (std::size_t i = 0; i < mixer.count; ++i) {
    const auto& c = mixer.channels[i];
    const T w = hueWeight(h, c.center, T(30));
    if (w <= T(1e-6)) continue;
    hueShift += c.hue / 100 * 30 * w;
    satChange += c.saturation / 100 * w;
    lumChange += c.luminance / 100 * w;
    weightSum += w;
  }
  if (weightSum <= T(1e-6)) return rgb;
  const T nh = wrapHue(h + hueShift);
  const T ns = std::clamp(s * (1 + satChange), T(0), T(1));
  const T nl = std::clamp(l + T(0.35) * lumChange, T(0), T(1));
  if (ns <= T(1e-9)) return {nl, nl, nl};
  const T q = nl < T(0.5) ? nl * (1 + ns) : nl + ns - nl * ns;
  const T p = 2 * nl - q;
  const T t = nh / 360;
  return {hueToRGB(p, q, t + T(1) / 3), hueToRGB(p, q, t), hueToRGB(p, q, t - T(1) / 3)};
}

// The mixer on eight three-channel pixels at a time where the processor has AVX2: the operations of
// `mixHSLIn<float>` and of PixelMath's curves in their order, without fused multiply-add, each branch
// a select, so the values are the scalar loop's to the bit. Returns how many pixels it did (a multiple
// of eight); the scalar loop does the rest.
// c + x · inner: one step of a polynomial in Horner's order.
[[gnu::target("avx2")]] inline __m256 horner8(__m256 x, float c, __m256 inner) {
  return _mm256_add_ps(_mm256_set1_ps(c), _mm256_mul_ps(x, inner));
}

[[gnu::target("avx2")]] inline __m256 log2Positive8(__m256 x) {
  const __m256i bits = _mm256_castps_si256(x);
  const __m256i offset = _mm256_sub_epi32(bits, _mm256_set1_epi32(0x3f3504f3));
  const __m256i exponent = _mm256_srai_epi32(offset, 23);
  const __m256 m = _mm256_castsi256_ps(_mm256_sub_epi32(bits, _mm256_slli_epi32(exponent, 23)));
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 t = _mm256_div_ps(_mm256_sub_ps(m, one), _mm256_add_ps(m, one));
  const __m256 t2 = _mm256_mul_ps(t, t);
  const __m256 series = _mm256_mul_ps(
      t, horner8(t2, 2.8853900817779268f,
                 horner8(t2, 0.9617966939259756f,
                         horner8(t2, 0.5770780163555854f,
                                 horner8(t2, 0.4121985831111324f, _mm256_set1_ps(0.3205988979753252f))))));
  return _mm256_add_ps(_mm256_cvtepi32_ps(exponent), series);
}

[[gnu::target("avx2")]] inline __m256 exp2Limited8(__m256 y) {
  y = _mm256_max_ps(_mm256_set1_ps(-126.0f), y);
  y = _mm256_min_ps(_mm256_set1_ps(127.0f), y);
  const __m256i whole =
      _mm256_sub_epi32(_mm256_cvttps_epi32(_mm256_add_ps(y, _mm256_set1_ps(128.0f))), _mm256_set1_epi32(128));
  const __m256 g = _mm256_sub_ps(_mm256_sub_ps(y, _mm256_cvtepi32_ps(whole)), _mm256_set1_ps(0.5f));
  const __m256 p =
      horner8(g, 1.0f,
              horner8(g, 0.6931471805599453f,
                      horner8(g, 0.2402265069591007f,
                              horner8(g, 0.05550410866482158f,
                                      horner8(g, 0.009618129107628477f,
                                              horner8(g, 0.0013333558146428443f,
                                                      horner8(g, 0.00015403530393381606f,
                                                              _mm256_set1_ps(1.525273380405984e-05f))))))));
  const __m256 scale =
      _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(whole, _mm256_set1_epi32(127)), 23));
  return _mm256_mul_ps(_mm256_mul_ps(p, _mm256_set1_ps(1.4142135623730951f)), scale);
}

[[gnu::target("avx2")]] inline __m256 copySign8(__m256 magnitude, __m256 sign) {
  const __m256 bit = _mm256_set1_ps(-0.0f);
  return _mm256_or_ps(_mm256_andnot_ps(bit, magnitude), _mm256_and_ps(bit, sign));
}

[[gnu::target("avx2")]] inline __m256 toEncoded8(__m256 linear) {
  const __m256 a = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), linear);
  const __m256 curved =
      _mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(1.055f),
                                  exp2Limited8(_mm256_mul_ps(_mm256_set1_ps(1.0f / 2.4f), log2Positive8(a)))),
                    _mm256_set1_ps(0.055f));
  const __m256 straight = _mm256_mul_ps(a, _mm256_set1_ps(12.92f));
  const __m256 encoded =
      _mm256_blendv_ps(curved, straight, _mm256_cmp_ps(a, _mm256_set1_ps(0.0031308f), _CMP_LE_OQ));
  return copySign8(encoded, linear);
}

[[gnu::target("avx2")]] inline __m256 toLinear8(__m256 encoded) {
  const __m256 a = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), encoded);
  const __m256 base = _mm256_div_ps(_mm256_add_ps(a, _mm256_set1_ps(0.055f)), _mm256_set1_ps(1.055f));
  const __m256 curved = exp2Limited8(_mm256_mul_ps(_mm256_set1_ps(2.4f), log2Positive8(base)));
  const __m256 straight = _mm256_mul_ps(a, _mm256_set1_ps(1.0f / 12.92f));
  const __m256 linear =
      _mm256_blendv_ps(curved, straight, _mm256_cmp_ps(a, _mm256_set1_ps(0.04045f), _CMP_LE_OQ));
  return copySign8(linear, encoded);
}

// `hueToRGB` eight at a time.
[[gnu::target("avx2")]] inline __m256 hueToRGB8(__m256 p, __m256 q, __m256 t) {
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  t = _mm256_blendv_ps(t, _mm256_add_ps(t, one), _mm256_cmp_ps(t, zero, _CMP_LT_OQ));
  t = _mm256_blendv_ps(t, _mm256_sub_ps(t, one), _mm256_cmp_ps(t, one, _CMP_GT_OQ));
  const __m256 span = _mm256_sub_ps(q, p);
  const __m256 rising = _mm256_add_ps(p, _mm256_mul_ps(_mm256_mul_ps(span, _mm256_set1_ps(6.0f)), t));
  const __m256 falling =
      _mm256_add_ps(p, _mm256_mul_ps(_mm256_mul_ps(span, _mm256_sub_ps(_mm256_set1_ps(2.0f / 3.0f), t)),
                                     _mm256_set1_ps(6.0f)));
  __m256 out = _mm256_blendv_ps(p, falling, _mm256_cmp_ps(t, _mm256_set1_ps(2.0f / 3.0f), _CMP_LT_OQ));
  out = _mm256_blendv_ps(out, q, _mm256_cmp_ps(t, _mm256_set1_ps(0.5f), _CMP_LT_OQ));
  return _mm256_blendv_ps(out, rising, _mm256_cmp_ps(t, _mm256_set1_ps(1.0f / 6.0f), _CMP_LT_OQ));
}

[[gnu::noinline, gnu::target("avx2")]] int mixRowWide(float* row, int n, const ActiveChannels<float>& mixer) {
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), two = _mm256_set1_ps(2.0f);
  const __m256 half = _mm256_set1_ps(0.5f), tiny = _mm256_set1_ps(1e-9f), faint = _mm256_set1_ps(1e-6f);
  const __m256 degrees = _mm256_set1_ps(60.0f), circle = _mm256_set1_ps(360.0f),
               halfWidth = _mm256_set1_ps(30.0f);
  // Each channel's hue, saturation and luminance per unit of weight, as the scalar loop forms them.
  struct Wide {
    __m256 center, hue, saturation, luminance;
  };
  std::array<Wide, kShootingHSLChannels.size()> channels{};
  for (std::size_t i = 0; i < mixer.count; ++i) {
    const auto& c = mixer.channels[i];
    channels[i] = {_mm256_set1_ps(c.center), _mm256_set1_ps(c.hue / 100 * 30),
                   _mm256_set1_ps(c.saturation / 100), _mm256_set1_ps(c.luminance / 100)};
  }
  const int wideEnd = n / 8 * 8;
  for (int x = 0; x < wideEnd; x += 8) {
    float* p = row + 3 * x;
    __m256 r, g, b;
    split8(p, r, g, b);
    r = toEncoded8(r);
    g = toEncoded8(g);
    b = toEncoded8(b);
    const __m256 hi = _mm256_max_ps(_mm256_max_ps(r, g), b);
    const __m256 lo = _mm256_min_ps(_mm256_min_ps(r, g), b);
    const __m256 l = _mm256_div_ps(_mm256_add_ps(hi, lo), two);
    const __m256 d = _mm256_sub_ps(hi, lo);
    const __m256 chromatic = _mm256_cmp_ps(d, tiny, _CMP_GT_OQ);
    const __m256 s =
        _mm256_and_ps(chromatic, _mm256_blendv_ps(_mm256_div_ps(d, _mm256_add_ps(hi, lo)),
                                                  _mm256_div_ps(d, _mm256_sub_ps(_mm256_sub_ps(two, hi), lo)),
                                                  _mm256_cmp_ps(l, half, _CMP_GT_OQ)));
    const __m256 fromRed =
        _mm256_add_ps(_mm256_div_ps(_mm256_sub_ps(g, b), d),
                      _mm256_and_ps(_mm256_cmp_ps(g, b, _CMP_LT_OQ), _mm256_set1_ps(6.0f)));
    const __m256 fromGreen = _mm256_add_ps(_mm256_div_ps(_mm256_sub_ps(b, r), d), two);
    const __m256 fromBlue = _mm256_add_ps(_mm256_div_ps(_mm256_sub_ps(r, g), d), _mm256_set1_ps(4.0f));
    __m256 h = _mm256_blendv_ps(fromBlue, fromGreen, _mm256_cmp_ps(hi, g, _CMP_EQ_OQ));
    h = _mm256_blendv_ps(h, fromRed, _mm256_cmp_ps(hi, r, _CMP_EQ_OQ));
    h = _mm256_and_ps(chromatic, _mm256_mul_ps(h, degrees));
    __m256 hueShift = zero, satChange = zero, lumChange = zero, weightSum = zero;
    for (std::size_t i = 0; i < mixer.count; ++i) {
      const Wide& c = channels[i];
      __m256 distance = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), _mm256_sub_ps(h, c.center));
      distance = _mm256_blendv_ps(distance, _mm256_sub_ps(circle, distance),
                                  _mm256_cmp_ps(distance, _mm256_set1_ps(180.0f), _CMP_GT_OQ));
      const __m256 near = _mm256_sub_ps(one, _mm256_div_ps(distance, halfWidth));
      const __m256 w = _mm256_andnot_ps(_mm256_cmp_ps(distance, halfWidth, _CMP_GE_OQ), near);
      // A weight of at most 1e-6 adds nothing: +0 where the scalar loop skips the channel (not ≤, so
      // NaN counts, as there).
      const __m256 counts = _mm256_cmp_ps(w, faint, _CMP_NLE_UQ);
      hueShift = _mm256_add_ps(hueShift, _mm256_and_ps(counts, _mm256_mul_ps(c.hue, w)));
      satChange = _mm256_add_ps(satChange, _mm256_and_ps(counts, _mm256_mul_ps(c.saturation, w)));
      lumChange = _mm256_add_ps(lumChange, _mm256_and_ps(counts, _mm256_mul_ps(c.luminance, w)));
      weightSum = _mm256_add_ps(weightSum, _mm256_and_ps(counts, w));
    }
    const __m256 moved = _mm256_cmp_ps(weightSum, faint, _CMP_NLE_UQ);
    if (_mm256_movemask_ps(moved) != 0) {
      const __m256 shifted = _mm256_add_ps(h, hueShift);
      const __m256 once = _mm256_blendv_ps(shifted, _mm256_sub_ps(shifted, circle),
                                           _mm256_cmp_ps(shifted, circle, _CMP_GE_OQ));
      const __m256 nh =
          _mm256_blendv_ps(once, _mm256_add_ps(once, circle), _mm256_cmp_ps(once, zero, _CMP_LT_OQ));
      const __m256 ns =
          _mm256_min_ps(one, _mm256_max_ps(zero, _mm256_mul_ps(s, _mm256_add_ps(one, satChange))));
      const __m256 nl = _mm256_min_ps(
          one, _mm256_max_ps(zero, _mm256_add_ps(l, _mm256_mul_ps(_mm256_set1_ps(0.35f), lumChange))));
      const __m256 q =
          _mm256_blendv_ps(_mm256_sub_ps(_mm256_add_ps(nl, ns), _mm256_mul_ps(nl, ns)),
                           _mm256_mul_ps(nl, _mm256_add_ps(one, ns)), _mm256_cmp_ps(nl, half, _CMP_LT_OQ));
      const __m256 pp = _mm256_sub_ps(_mm256_mul_ps(two, nl), q);
      const __m256 t = _mm256_div_ps(nh, circle);
      const __m256 third = _mm256_set1_ps(1.0f / 3.0f);
      const __m256 grey = _mm256_cmp_ps(ns, tiny, _CMP_LE_OQ);
      const __m256 nr = _mm256_blendv_ps(hueToRGB8(pp, q, _mm256_add_ps(t, third)), nl, grey);
      const __m256 ng = _mm256_blendv_ps(hueToRGB8(pp, q, t), nl, grey);
      const __m256 nb = _mm256_blendv_ps(hueToRGB8(pp, q, _mm256_sub_ps(t, third)), nl, grey);
      r = _mm256_blendv_ps(r, nr, moved);
      g = _mm256_blendv_ps(g, ng, moved);
      b = _mm256_blendv_ps(b, nb, moved);
    }
    join8(p, toLinear8(r), toLinear8(g), toLinear8(b));
  }
  return wideEnd;
}

// The mixer on every pixel of `work`, on sRGB-encoded values with alpha divided out. False only when
// cancelled.
bool mixPixels(FloatImage& work, const ShootingHSLMixer& mixer, ComputePool& pool,
               const CancelCheck& cancel) {
  const int channels = work.channels();
  const ActiveChannels<float> active(mixer);
  return pool.parallelFor(
      work.height(),
      [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
          const int done = channels == 3 && ShootingDevelopToneRows::wideRowsInUse()
                               ? mixRowWide(work.row(y), work.width(), active)
                               : 0;
          float* p = work.row(y) + static_cast<std::size_t>(done) * channels;
          for (int x = done; x < work.width(); ++x, p += channels) {
            const float alpha = channels == 4 ? p[3] : 1.0f;
            if (alpha <= 0.0f) continue;
            // Single precision and the branch-free transfer curves: within a small part of an output
            // step of the double-precision mixer, at a fraction of its cost on a full-size render.
            std::array<float, 3> rgb{};
            for (int c = 0; c < 3; ++c) rgb[static_cast<std::size_t>(c)] = PixelMath::toEncoded(p[c] / alpha);
            const auto out = mixHSLIn(rgb, active);
            for (int c = 0; c < 3; ++c) p[c] = PixelMath::toLinear(out[static_cast<std::size_t>(c)]) * alpha;
          }
        }
      },
      cancel, smallBandRows);
}

// Adds each run of k samples of `plane` to every third sample of `sums` (one channel of a row of
// three-channel boxes), in the order of the samples.
void boxPlane(const float* __restrict plane, float* __restrict sums, int boxes, int k) {
  for (int xb = 0; xb < boxes; ++xb) {
    float sum = sums[static_cast<std::size_t>(xb) * 3];
    for (int dx = 0; dx < k; ++dx) sum += plane[static_cast<std::size_t>(xb) * k + dx];
    sums[static_cast<std::size_t>(xb) * 3] = sum;
  }
}

// Adds `plane` to `sums`, sample by sample.
void addPlane(const float* __restrict plane, float* __restrict sums, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) sums[i] += plane[i];
}

// The tone steps alone, row by row into a new image.
std::optional<FloatImage> toneOnly(const FloatImage& image, const ShootingDevelopToneRows& tone,
                                   ComputePool& pool, const CancelCheck& cancel) {
  FloatImage out(image.width(), image.height(), image.channels(), FloatImage::uninitialized);
  const bool done = pool.parallelFor(
      image.height(),
      [&](int begin, int end) {
        ShootingDevelopToneRows::Scratch scratch;
        for (int y = begin; y < end; ++y) tone.row(image, y, out.row(y), scratch);
      },
      cancel, toneBandRows);
  if (!done) return std::nullopt;
  return out;
}

// The tone steps, then the mixer at the quality's HSL size: when that is smaller, each toned row goes
// straight into the Lanczos reduction (the full-size toned image is never kept) and the mixed image is
// enlarged back bilinearly. A pass that cannot run (a side of 1) leaves the toned image alone.
std::optional<FloatImage> toneAndMix(const FloatImage& image, const ShootingDevelopToneRows& tone,
                                     const ShootingHSLMixer& mixer, Quality quality, ComputePool& pool,
                                     const CancelCheck& cancel) {
  const int width = image.width(), height = image.height(), channels = image.channels();
  const auto [w, h] = hslPassSize(width, height, quality);
  const bool scaled = w != width || h != height;
  if (width <= 1 || height <= 1 || (scaled && (w <= 1 || h <= 1))) return toneOnly(image, tone, pool, cancel);
  if (!scaled) {
    auto out = toneOnly(image, tone, pool, cancel);
    if (!out || !mixPixels(*out, mixer, pool, cancel)) return std::nullopt;
    return out;
  }
  // A large reduction first averages k × k blocks, as a box shrink, and leaves Lanczos a factor of two
  // to three: at 3200 → 384 its taps would otherwise be fifty a pixel in each direction.
  const int k =
      std::max(1, static_cast<int>(std::min(static_cast<double>(width) / w, static_cast<double>(height) / h) /
                                   hslBoxHeadroom));
  const int boxWidth = width / k, boxHeight = height / k;
  const ImageResampling::Lanczos3Passes passes(boxWidth, boxHeight, w, h, channels);
  FloatImage wide = ScratchImages::take(w, boxHeight, channels);
  const float blockScale = 1.0f / static_cast<float>(k * k);
  const bool across = pool.parallelFor(
      boxHeight,
      [&](int begin, int end) {
        ShootingDevelopToneRows::Scratch scratch;
        std::vector<float> toned(image.rowLength());
        std::vector<float> boxed(static_cast<std::size_t>(boxWidth) * channels);
        const std::size_t boxedColumns = static_cast<std::size_t>(boxWidth) * k;
        std::vector<float> columns(channels == 3 ? 3 * boxedColumns : 0);
        for (int yb = begin; yb < end; ++yb) {
          if (k == 1) {
            tone.row(image, yb, toned.data(), scratch);
            passes.across(toned.data(), wide.row(yb));
            continue;
          }
          std::fill(boxed.begin(), boxed.end(), 0.0f);
          if (channels == 3) {
            // Straight from the toned planes: the k rows summed down each column first (whole planes,
            // a loop the compiler vectorises), then each box's k columns, once a box row.
            std::fill(columns.begin(), columns.end(), 0.0f);
            for (int y = yb * k; y < (yb + 1) * k; ++y) {
              tone.planes(image, y, scratch);
              addPlane(scratch.r.data(), columns.data(), boxedColumns);
              addPlane(scratch.g.data(), columns.data() + boxedColumns, boxedColumns);
              addPlane(scratch.b.data(), columns.data() + 2 * boxedColumns, boxedColumns);
            }
            for (int c = 0; c < 3; ++c)
              boxPlane(columns.data() + static_cast<std::size_t>(c) * boxedColumns, boxed.data() + c,
                       boxWidth, k);
          } else {
            for (int y = yb * k; y < (yb + 1) * k; ++y) {
              tone.row(image, y, toned.data(), scratch);
              const float* t = toned.data();
              for (int xb = 0; xb < boxWidth; ++xb) {
                float* o = boxed.data() + static_cast<std::size_t>(xb) * channels;
                for (int dx = 0; dx < k; ++dx, t += channels) {
                  for (int c = 0; c < channels; ++c) o[c] += t[c];
                }
              }
            }
          }
          for (float& v : boxed) v *= blockScale;
          passes.across(boxed.data(), wide.row(yb));
        }
      },
      cancel, std::max(1, reductionBandSourceRows / k));
  if (!across) return std::nullopt;
  auto small = passes.down(wide, pool, cancel);
  ScratchImages::give(std::move(wide));
  if (!small || !mixPixels(*small, mixer, pool, cancel)) return std::nullopt;
  FloatImage out(width, height, channels, FloatImage::uninitialized);
  const bool enlarged = ImageResampling::bilinearInto(*small, out, pool, cancel);
  ScratchImages::give(std::move(*small));
  if (!enlarged) return std::nullopt;
  return out;
}

}  // namespace

Quality forRender(bool draft, bool nativeResolution) {
  if (draft) return Quality::interactive;
  return nativeResolution ? Quality::exportQuality : Quality::final;
}

int hslMaxEdge(Quality quality) {
  return quality == Quality::interactive ? 384 : std::numeric_limits<int>::max();
}

std::array<int, 2> hslPassSize(int width, int height, Quality quality) {
  const double scale = std::min(1.0, static_cast<double>(hslMaxEdge(quality)) / std::max({width, height, 1}));
  if (std::fabs(scale - 1.0) <= 1e-6) return {width, height};
  return {std::max(1, static_cast<int>(std::lround(width * scale))),
          std::max(1, static_cast<int>(std::lround(height * scale)))};
}

int histogramMaxEdge(Quality quality) {
  return quality == Quality::interactive ? 256 : 512;
}

Plan plan(const ShootingDevelopSettings& s) {
  Plan p;
  if (triggered(s.exposure)) p.exposureEV = s.exposure;
  if (triggered(s.highlights) || triggered(s.shadows)) {
    p.highlightShadow = Plan::HighlightShadow{1.0 - s.highlights / 200.0, s.shadows / 100.0};
  }
  if (triggered(s.contrast) || triggered(s.saturation)) {
    p.colorControls = Plan::ColorControls{1.0 + s.contrast / 200.0, 1.0 + s.saturation / 100.0};
  }
  if (triggered(s.whites) || triggered(s.blacks)) {
    p.toneCurve = std::array<Plan::Point, 5>{{{0.0, std::max(s.blacks / 400.0, 0.0)},
                                              {0.25, 0.25 + s.blacks / 800.0},
                                              {0.5, 0.5},
                                              {0.75, 0.75 + s.whites / 800.0},
                                              {1.0, std::min(1.0 + s.whites / 400.0, 1.0)}}};
  }
  if (triggered(s.vibrance)) p.vibranceAmount = s.vibrance / 100.0;
  p.hsl = !s.hsl.isIdentity();
  return p;
}

std::optional<FloatImage> apply(const FloatImage& image, const ShootingDevelopSettings& settings,
                                Quality quality, std::optional<SourceExtent> sourceExtent, ComputePool& pool,
                                const CancelCheck& cancel) {
  if (image.empty() || image.channels() < 3) return std::nullopt;
  const ShootingDevelopSettings s = settings.normalized();
  if (s.isIdentity()) return image;
  const SourceExtent extent = sourceExtent.value_or(
      SourceExtent{0, 0, static_cast<double>(image.width()), static_cast<double>(image.height())});
  const Plan steps = plan(s);
  const auto tone = ShootingDevelopToneRows::make(image, steps, pool, cancel);
  if (!tone) return std::nullopt;
  auto developed = steps.hsl ? toneAndMix(image, *tone, s.hsl, quality, pool, cancel)
                             : toneOnly(image, *tone, pool, cancel);
  if (!developed) return std::nullopt;
  FloatImage& out = *developed;

  const int x0 = static_cast<int>(std::floor(extent.x));
  const int y0 = static_cast<int>(std::floor(extent.y));
  const int x1 = static_cast<int>(std::ceil(extent.x + extent.width));
  const int y1 = static_cast<int>(std::ceil(extent.y + extent.height));
  if (x1 - x0 > 1 && y1 - y0 > 1 && (x0 != 0 || y0 != 0 || x1 != out.width() || y1 != out.height())) {
    FloatImage cut = out.cropped(x0, y0, x1 - x0, y1 - y0);
    if (!cut.empty()) return cut;
  }
  return developed;
}

ImageBitmapRef apply(const ImageBitmapRef& image, const std::optional<ShootingDevelopSettings>& settings,
                     Quality quality) {
  if (!image || !settings) return image;
  const ShootingDevelopSettings s = settings->normalized();
  if (s.isIdentity()) return image;
  ImageBitmapRef source = image;
  if (!image->iccProfile().empty()) {
    auto converted = ImageTransform::convertToSRGB(image);
    if (!converted) return image;
    source = *converted;
  }
  auto& pool = ComputePool::shared();
  const auto linear = FloatBitmapConversion::linearFromBitmap(*source, pool);
  if (!linear) return image;
  const auto developed = apply(*linear, s, quality, std::nullopt, pool);
  if (!developed) return image;
  ImageBitmapRef out = FloatBitmapConversion::bitmap(*developed, pool);
  return out ? out : image;
}

double softHueWeight(double pixelHue, double center, double halfWidth) {
  return hueWeight(pixelHue, center, halfWidth);
}

std::array<double, 3> mixHSL(const std::array<double, 3>& rgb, const ShootingHSLMixer& mixer) {
  return mixHSLIn(rgb, ActiveChannels<double>(mixer));
}

ImageBitmapRef applyHSLCPUReference(const ImageBitmapRef& image, const ShootingHSLMixer& mixer) {
  if (!image) return nullptr;
  const ShootingHSLMixer m = mixer.normalized();
  std::vector<std::uint8_t> bytes(image->pixels().begin(), image->pixels().end());
  for (int y = 0; y < image->height(); ++y) {
    std::uint8_t* p = bytes.data() + static_cast<std::size_t>(y) * image->stride();
    for (int x = 0; x < image->width(); ++x, p += 4) {
      const auto out = mixHSL({p[2] / 255.0, p[1] / 255.0, p[0] / 255.0}, m);
      for (int c = 0; c < 3; ++c) {
        p[2 - c] = static_cast<std::uint8_t>(
            std::clamp(std::round(out[static_cast<std::size_t>(c)] * 255), 0.0, 255.0));
      }
    }
  }
  auto made = ImageBitmap::fromPremultipliedBGRA(
      image->width(), image->height(), image->stride(), std::move(bytes),
      {image->iccProfile().begin(), image->iccProfile().end()}, image->hasAlpha());
  return made ? *made : nullptr;
}

}  // namespace kelmora::ShootingDevelopRender
