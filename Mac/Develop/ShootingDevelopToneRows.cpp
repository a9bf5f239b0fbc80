#include "Mac/Develop/ShootingDevelopToneRows.hpp"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

#include "Mac/Develop/ShootingDevelopLanes.hpp"
#include "Mac/Develop/ShootingDevelopToneCurve.hpp"
#include "Platform/ImageProcessing/GaussianBlur.hpp"
#include "Platform/ImageProcessing/PixelMath.hpp"
#include "Platform/ImageProcessing/SrgbTransfer.hpp"

// The loops below are written as selects over whole planes so that they vectorise; this file is
// compiled with -fno-trapping-math and -fno-math-errno, which let the compiler evaluate both sides of
// a select (a division whose result is then discarded) and take a square root without a library call,
// without changing any value.

namespace kelmora {
namespace {

using developLanes::split8;

// How far the local tone sliders reach at ±100, in stops, where their weight is full.
constexpr float shadowStops = 1.5f;
constexpr float highlightStops = 2.0f;
// The neighbourhood the highlight/shadow mask averages over, as a fraction of the long edge, so a
// fit preview and a native render get the same look.
constexpr float toneMaskSigmaFraction = 1.0f / 150.0f;
// The reduced mask keeps at least this σ in its own pixels, so its three box passes still make a
// smooth bell.
constexpr float reducedMaskSigma = 4.0f;
// The reduced mask has few rows, each summing f source rows: its bands hold about this many source
// rows, so every thread gets some.
constexpr int maskBandSourceRows = 32;

float toneMaskSigma(int width, int height) {
  return std::max(1.0f, static_cast<float>(std::max(width, height)) * toneMaskSigmaFraction);
}

inline float clamp01(float v) {
  v = v < 0.0f ? 0.0f : v;
  return v > 1.0f ? 1.0f : v;
}

inline float smoothstep(float edge0, float edge1, float x) {
  const float t = clamp01((x - edge0) / (edge1 - edge0));
  return t * t * (3 - 2 * t);
}

inline float luminance(float r, float g, float b) {
  return 0.2126f * r + 0.7152f * g + 0.0722f * b;
}

inline float larger(float a, float b) {
  return a > b ? a : b;
}

inline float smaller(float a, float b) {
  return a < b ? a : b;
}

// Tables of a function of v ≥ 0 at the floats 2^−24 · (1 + k / 128) · 2^e: 128 steps to each octave
// from 2^−24 (below the contrast's 1e-7 guard) up to 64, beyond which they hold their last value, and
// the bottom value below. A value's place is read from its bits — the exponent and the top 7 bits of
// the mantissa give the step, the rest of the mantissa the position in it, which within an octave is
// linear in v — so a read needs no square root, and the steps are a fixed fraction of the value: the
// error is relative, as small for a deep shadow as for a highlight. Entry i holds values i and i + 1
// side by side: one 64-bit read gives both ends of a step, and the eight-pixel reads gather half as
// many elements.
constexpr float tableBottom = 0x1p-24f;
constexpr float tableTop = 64.0f;
constexpr int tableShift = 23 - 7;  // mantissa bits below the step
constexpr std::int32_t tableBottomBits = std::bit_cast<std::int32_t>(tableBottom);
constexpr int tableSteps = (std::bit_cast<std::int32_t>(tableTop) - tableBottomBits) >> tableShift;
constexpr float tableFractionScale = 1.0f / static_cast<float>(1 << tableShift);
constexpr int tableLength = tableSteps + 2;  // entries
constexpr std::size_t tableFloats = 2 * tableLength;

template <typename F>
void tabulate(float* table, const F& f) {
  std::vector<float> values(tableLength);
  for (int i = 0; i <= tableSteps; ++i) {
    const float v = std::bit_cast<float>(tableBottomBits + (i << tableShift));
    values[static_cast<std::size_t>(i)] = static_cast<float>(f(static_cast<double>(v)));
  }
  values[tableSteps + 1] = values[tableSteps];
  for (int i = 0; i < tableLength; ++i) {
    table[2 * i] = values[static_cast<std::size_t>(i)];
    table[2 * i + 1] = values[static_cast<std::size_t>(std::min(i + 1, tableLength - 1))];
  }
}

// Linear interpolation in the table at |v| (`offset` in entries picks a table of several); NaN reads
// the top.
inline float readTable(const float* table, float magnitude, int offset) {
  float a = magnitude < tableTop ? magnitude : tableTop;
  a = a > tableBottom ? a : tableBottom;
  const std::int32_t place = std::bit_cast<std::int32_t>(a) - tableBottomBits;
  const int i = place >> tableShift;
  const float f = static_cast<float>(place & ((1 << tableShift) - 1)) * tableFractionScale;
  const int at = 2 * (i + offset);
  const float low = table[at], high = table[at + 1];
  return low + (high - low) * f;
}

// The row loops that read tables or mix channels, apart with restrict parameters so that the
// compiler can prove the planes apart and vectorise them.
[[gnu::noinline]] void splitRow(const float* __restrict in, float* __restrict r, float* __restrict g,
                                float* __restrict b, int n, int channels) {
  for (int x = 0; x < n; ++x) {
    r[x] = in[x * channels];
    g[x] = in[x * channels + 1];
    b[x] = in[x * channels + 2];
  }
}

[[gnu::noinline]] void joinRow(const float* __restrict r, const float* __restrict g,
                               const float* __restrict b, float* __restrict out, int n, int channels) {
  for (int x = 0; x < n; ++x) {
    out[x * channels] = r[x];
    out[x * channels + 1] = g[x];
    out[x * channels + 2] = b[x];
  }
}

[[gnu::noinline]] void contrastRowPlain(float* __restrict r, float* __restrict g, float* __restrict b,
                                        const float* __restrict table, int n) {
  for (int x = 0; x < n; ++x) {
    const float lum = luminance(r[x], g[x], b[x]);
    const float curve = readTable(table, std::fabs(lum), 0);
    const float target = curve < 0.0f ? 0.0f : curve;
    const float ratio = target / lum;
    const float gain = lum > 1e-7f ? ratio : 1.0f;
    r[x] *= gain;
    g[x] *= gain;
    b[x] *= gain;
  }
}

[[gnu::noinline]] void toneRowPlain(float* __restrict plane, const float* __restrict table, int n) {
  for (int x = 0; x < n; ++x) {
    const float v = plane[x];
    plane[x] = readTable(table, std::fabs(v), v < 0.0f ? tableLength : 0);
  }
}

// The blurred luminances of a row → the highlight/shadow step's gain, 2^stops, in place.
[[gnu::noinline]] void gainRow(float* __restrict m, int n, float shadow, float highlight) {
  for (int x = 0; x < n; ++x) {
    const float level = clamp01(PixelMath::toEncoded(m[x]));
    const float stops =
        shadow * (1.0f - smoothstep(0.0f, 0.6f, level)) + highlight * smoothstep(0.4f, 1.0f, level);
    m[x] = PixelMath::exp2Limited(stops);
  }
}

// Row `small` read at each of `n` columns: between samples column[x] and column[x] + 1 by weight[x].
[[gnu::noinline]] void widenRow(const float* __restrict small, const int* __restrict column,
                                const float* __restrict weight, int n, float* __restrict out) {
  for (int x = 0; x < n; ++x) {
    const float left = small[column[x]];
    const float right = small[column[x] + 1];
    out[x] = left + (right - left) * weight[x];
  }
}

// Adds `row` to `sums`, sample by sample.
[[gnu::noinline]] void addRow(const float* __restrict row, float* __restrict sums, int n) {
  for (int x = 0; x < n; ++x) sums[x] += row[x];
}

// max(Y, 0) of each pixel of a row, of its straight colour times `gain` when there is one.
[[gnu::noinline]] void maskLuminanceRow(const float* in, int n, int channels, const float* gain,
                                        float* __restrict r, float* __restrict g, float* __restrict b,
                                        float* __restrict lum) {
  if (channels == 3) {
    splitRow(in, r, g, b, n, 3);
  } else {
    splitRow(in, r, g, b, n, 4);
    for (int x = 0; x < n; ++x) {
      const float a = in[x * 4 + 3];
      const float d = a > 0.0f ? a : 1.0f;
      r[x] /= d;
      g[x] /= d;
      b[x] /= d;
    }
  }
  if (gain) {
    const float k = *gain;
    for (int x = 0; x < n; ++x) {
      r[x] *= k;
      g[x] *= k;
      b[x] *= k;
    }
  }
  for (int x = 0; x < n; ++x) {
    const float y = luminance(r[x], g[x], b[x]);
    lum[x] = y < 0.0f ? 0.0f : y;  // as std::max(y, 0): NaN stays
  }
}

// The same two loops eight pixels at a time where the processor has AVX2 and its gathers: the same
// operations in the same order (no fused multiply-add), so the values are those of the plain loops to
// the bit and a render does not depend on the machine it runs on.
[[gnu::target("avx2")]] inline __m256 readTable8(const float* table, __m256 magnitude, __m256i offset) {
  // min(a, top) and max(a, bottom) with a first: NaN reads the top, as there.
  const __m256 bounded =
      _mm256_max_ps(_mm256_min_ps(magnitude, _mm256_set1_ps(tableTop)), _mm256_set1_ps(tableBottom));
  const __m256i place = _mm256_sub_epi32(_mm256_castps_si256(bounded), _mm256_set1_epi32(tableBottomBits));
  const __m256i i = _mm256_srli_epi32(place, tableShift);
  const __m256 f =
      _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(place, _mm256_set1_epi32((1 << tableShift) - 1))),
                    _mm256_set1_ps(tableFractionScale));
  // Eight 64-bit loads rather than gathers, which are slow on the processors we run on; pixels 0, 1,
  // 4, 5 in one register and 2, 3, 6, 7 in the other, so that the lanes' low and high halves come
  // apart in pixel order with one shuffle each.
  alignas(32) std::int32_t at[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm256_add_epi32(i, offset));
  const auto* entries = reinterpret_cast<const double*>(table);
  const auto pair = [entries](std::int32_t first, std::int32_t second) {
    return _mm_loadh_pd(_mm_load_sd(entries + first), entries + second);
  };
  const __m256 a = _mm256_castpd_ps(_mm256_set_m128d(pair(at[4], at[5]), pair(at[0], at[1])));
  const __m256 b = _mm256_castpd_ps(_mm256_set_m128d(pair(at[6], at[7]), pair(at[2], at[3])));
  const __m256 low = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
  const __m256 high = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
  return _mm256_add_ps(low, _mm256_mul_ps(_mm256_sub_ps(high, low), f));
}

[[gnu::target("avx2")]] inline __m256 absolute8(__m256 v) {
  return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v);
}

std::atomic<bool> wideRowsAllowed{true};

bool hasWideGathers() {
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide && wideRowsAllowed.load(std::memory_order_relaxed);
}

// The steps after the split, as `planes` hands them over: what runs and with which values.
struct RowSteps {
  const float* exposure = nullptr;       // the gain, when the step runs
  const float* gain = nullptr;           // the highlight/shadow gain of each pixel
  const float* colorControls = nullptr;  // contrast, saturation
  const float* contrastTable = nullptr;
  const float* toneTable = nullptr;
  const float* vibrance = nullptr;
};

// Every step on planes, one step after the other over the whole row: the reference the eight-pixel
// form is held to, and the tail that form leaves.
void stepsPlain(float* __restrict r, float* __restrict g, float* __restrict b, const RowSteps& steps,
                int start, int n) {
  r += start;
  g += start;
  b += start;
  n -= start;
  if (n <= 0) return;
  if (steps.exposure) {
    const float gain = *steps.exposure;
    for (int x = 0; x < n; ++x) {
      r[x] *= gain;
      g[x] *= gain;
      b[x] *= gain;
    }
  }
  if (steps.gain) {
    const float* __restrict gain = steps.gain + start;
    for (int x = 0; x < n; ++x) {
      r[x] *= gain[x];
      g[x] *= gain[x];
      b[x] *= gain[x];
    }
  }
  if (steps.colorControls) {
    if (steps.contrastTable) contrastRowPlain(r, g, b, steps.contrastTable, n);
    const float saturation = steps.colorControls[1];
    for (int x = 0; x < n; ++x) {
      const float grey = luminance(r[x], g[x], b[x]);
      r[x] = grey + (r[x] - grey) * saturation;
      g[x] = grey + (g[x] - grey) * saturation;
      b[x] = grey + (b[x] - grey) * saturation;
    }
  }
  if (steps.toneTable) {
    for (float* plane : {r, g, b}) toneRowPlain(plane, steps.toneTable, n);
  }
  if (steps.vibrance) {
    const float amount = *steps.vibrance;
    for (int x = 0; x < n; ++x) {
      const float red = r[x], green = g[x], blue = b[x];
      const float hi = larger(larger(red, green), blue);
      const float lo = smaller(smaller(red, green), blue);
      const float chroma = clamp01((hi - lo) / hi);
      // Dull colours move most, saturated ones barely: the point of vibrance next to saturation.
      const float raised = 1.0f + amount * (1.0f - chroma) * (1.0f - chroma);
      const float positive = raised > 0.0f ? raised : 0.0f;
      // A black pixel keeps its colour: a factor of 1 (one select; three would not vectorise).
      const float factor = hi > 1e-7f ? positive : 1.0f;
      const float grey = luminance(red, green, blue);
      r[x] = grey + (red - grey) * factor;
      g[x] = grey + (green - grey) * factor;
      b[x] = grey + (blue - grey) * factor;
    }
  }
}

[[gnu::target("avx2")]] inline __m256 luminance8(__m256 r, __m256 g, __m256 b) {
  return _mm256_add_ps(
      _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.2126f), r), _mm256_mul_ps(_mm256_set1_ps(0.7152f), g)),
      _mm256_mul_ps(_mm256_set1_ps(0.0722f), b));
}

// v < 0 ? 0 : v, then v > 1 ? 1 : v, NaN kept: the operand order of max/min gives clamp01's selects.
[[gnu::target("avx2")]] inline __m256 clamp01x8(__m256 v) {
  return _mm256_min_ps(_mm256_set1_ps(1.0f), _mm256_max_ps(_mm256_setzero_ps(), v));
}

[[gnu::target("avx2")]] inline __m256 toneRead8(const float* table, __m256 v) {
  const __m256i negative = _mm256_castps_si256(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_LT_OQ));
  return readTable8(table, absolute8(v), _mm256_and_si256(negative, _mm256_set1_epi32(tableLength)));
}

constexpr int wideBlockPixels = 256;

[[gnu::target("avx2")]] inline void load8(const float* r, const float* g, const float* b, int x, __m256& red,
                                          __m256& green, __m256& blue) {
  red = _mm256_loadu_ps(r + x);
  green = _mm256_loadu_ps(g + x);
  blue = _mm256_loadu_ps(b + x);
}

[[gnu::target("avx2")]] inline void store8(float* r, float* g, float* b, int x, __m256 red, __m256 green,
                                           __m256 blue) {
  _mm256_storeu_ps(r + x, red);
  _mm256_storeu_ps(g + x, green);
  _mm256_storeu_ps(b + x, blue);
}

// `maskLuminanceRow` of three channels eight pixels at a time, read straight from the interleaved row:
// its operations in its order, the same bits. Returns how many pixels it did.
[[gnu::noinline, gnu::target("avx2")]] int maskLuminanceWide(const float* in, int n, const float* gain,
                                                             float* __restrict lum) {
  const __m256 k = _mm256_set1_ps(gain ? *gain : 1.0f);
  const int wideEnd = n / 8 * 8;
  for (int x = 0; x < wideEnd; x += 8) {
    __m256 red, green, blue;
    split8(in + 3 * x, red, green, blue);
    if (gain) {
      red = _mm256_mul_ps(red, k);
      green = _mm256_mul_ps(green, k);
      blue = _mm256_mul_ps(blue, k);
    }
    // y < 0 ? 0 : y is max(0, y) with 0 first: NaN stays, as there.
    _mm256_storeu_ps(lum + x, _mm256_max_ps(_mm256_setzero_ps(), luminance8(red, green, blue)));
  }
  return wideEnd;
}

// Every step on eight pixels at a time, over blocks of a row small enough to stay in the first-level
// cache, in three short loops (the steps up to contrast, saturation and the tone curve, vibrance):
// the row is read from memory once, and a loop body short enough lets the processor overlap the
// table reads of several iterations, which one long body of every step does not. `interleaved` (three
// channels) is read in place of the planes' input. The operations of `stepsPlain` in its order, without fused
// multiply-add: the same bits. Returns how many pixels it did (a multiple of eight).
[[gnu::noinline, gnu::target("avx2")]] int stepsWide(const float* interleaved, float* __restrict r,
                                                     float* __restrict g, float* __restrict b,
                                                     const RowSteps& steps, int n) {
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), black = _mm256_set1_ps(1e-7f);
  const __m256 exposure = _mm256_set1_ps(steps.exposure ? *steps.exposure : 1.0f);
  const __m256 saturation = _mm256_set1_ps(steps.colorControls ? steps.colorControls[1] : 1.0f);
  const __m256 vibrance = _mm256_set1_ps(steps.vibrance ? *steps.vibrance : 0.0f);
  const int wideEnd = n / 8 * 8;
  for (int start = 0; start < wideEnd; start += wideBlockPixels) {
    const int end = std::min(start + wideBlockPixels, wideEnd);
    for (int x = start; x < end; x += 8) {
      __m256 red, green, blue;
      if (interleaved) {
        split8(interleaved + 3 * x, red, green, blue);
      } else {
        load8(r, g, b, x, red, green, blue);
      }
      if (steps.exposure) {
        red = _mm256_mul_ps(red, exposure);
        green = _mm256_mul_ps(green, exposure);
        blue = _mm256_mul_ps(blue, exposure);
      }
      if (steps.gain) {
        const __m256 gain = _mm256_loadu_ps(steps.gain + x);
        red = _mm256_mul_ps(red, gain);
        green = _mm256_mul_ps(green, gain);
        blue = _mm256_mul_ps(blue, gain);
      }
      if (steps.contrastTable) {
        const __m256 lum = luminance8(red, green, blue);
        // curve < 0 ? 0 : curve is max(0, curve) with 0 first: NaN stays, as there.
        const __m256 target =
            _mm256_max_ps(zero, readTable8(steps.contrastTable, absolute8(lum), _mm256_setzero_si256()));
        const __m256 gain =
            _mm256_blendv_ps(one, _mm256_div_ps(target, lum), _mm256_cmp_ps(lum, black, _CMP_GT_OQ));
        red = _mm256_mul_ps(red, gain);
        green = _mm256_mul_ps(green, gain);
        blue = _mm256_mul_ps(blue, gain);
      }
      store8(r, g, b, x, red, green, blue);
    }
    if (steps.colorControls || steps.toneTable) {
      for (int x = start; x < end; x += 8) {
        __m256 red, green, blue;
        load8(r, g, b, x, red, green, blue);
        if (steps.colorControls) {
          const __m256 grey = luminance8(red, green, blue);
          red = _mm256_add_ps(grey, _mm256_mul_ps(_mm256_sub_ps(red, grey), saturation));
          green = _mm256_add_ps(grey, _mm256_mul_ps(_mm256_sub_ps(green, grey), saturation));
          blue = _mm256_add_ps(grey, _mm256_mul_ps(_mm256_sub_ps(blue, grey), saturation));
        }
        if (steps.toneTable) {
          red = toneRead8(steps.toneTable, red);
          green = toneRead8(steps.toneTable, green);
          blue = toneRead8(steps.toneTable, blue);
        }
        store8(r, g, b, x, red, green, blue);
      }
    }
    if (steps.vibrance) {
      for (int x = start; x < end; x += 8) {
        __m256 red, green, blue;
        load8(r, g, b, x, red, green, blue);
        // larger(a, b) = a > b ? a : b is max(a, b) with a first; smaller likewise.
        const __m256 hi = _mm256_max_ps(_mm256_max_ps(red, green), blue);
        const __m256 lo = _mm256_min_ps(_mm256_min_ps(red, green), blue);
        const __m256 chroma = clamp01x8(_mm256_div_ps(_mm256_sub_ps(hi, lo), hi));
        const __m256 dull = _mm256_sub_ps(one, chroma);
        const __m256 raised = _mm256_add_ps(one, _mm256_mul_ps(_mm256_mul_ps(vibrance, dull), dull));
        const __m256 positive = _mm256_blendv_ps(zero, raised, _mm256_cmp_ps(raised, zero, _CMP_GT_OQ));
        const __m256 factor = _mm256_blendv_ps(one, positive, _mm256_cmp_ps(hi, black, _CMP_GT_OQ));
        const __m256 grey = luminance8(red, green, blue);
        red = _mm256_add_ps(grey, _mm256_mul_ps(_mm256_sub_ps(red, grey), factor));
        green = _mm256_add_ps(grey, _mm256_mul_ps(_mm256_sub_ps(green, grey), factor));
        blue = _mm256_add_ps(grey, _mm256_mul_ps(_mm256_sub_ps(blue, grey), factor));
        store8(r, g, b, x, red, green, blue);
      }
    }
  }
  return wideEnd;
}

// The block means of max(Y, 0) of the exposed, straight colour: one value of `luminances` for each
// f × f block of `image`. False when cancelled.
bool blockMeanLuminances(const FloatImage& image, int f, const std::optional<float>& exposureGain,
                         FloatImage& luminances, ComputePool& pool, const CancelCheck& cancel) {
  const int width = image.width(), height = image.height(), channels = image.channels();
  const int smallWidth = luminances.width(), smallHeight = luminances.height();
  const float gain = exposureGain.value_or(1.0f);
  const bool exposed = exposureGain.has_value();
  return pool.parallelFor(
      smallHeight,
      [&](int begin, int end) {
        std::vector<float> planes(5 * static_cast<std::size_t>(width));
        float* const r = planes.data();
        float* const g = r + width;
        float* const b = g + width;
        float* const lum = b + width;
        float* const columns = lum + width;
        for (int ys = begin; ys < end; ++ys) {
          float* sums = luminances.row(ys);
          const int y0 = ys * f, y1 = std::min(height, y0 + f);
          std::fill_n(columns, width, 0.0f);
          for (int y = y0; y < y1; ++y) {
            const float* in = image.row(y);
            const int done = channels == 3 && hasWideGathers()
                                 ? maskLuminanceWide(in, width, exposed ? &gain : nullptr, lum)
                                 : 0;
            maskLuminanceRow(in + done * channels, width - done, channels, exposed ? &gain : nullptr, r, g, b,
                             lum + done);
            addRow(lum, columns, width);
          }
          // The block's rows summed down each column first (a loop over whole rows, which
          // vectorises), then its columns, once a block row.
          for (int x = 0, xs = 0; x < width; ++xs) {
            float sum = sums[xs];
            for (const int blockEnd = std::min(width, x + f); x < blockEnd; ++x) sum += columns[x];
            sums[xs] = sum;
          }
          if (f == 1) continue;
          for (int xs = 0; xs < smallWidth; ++xs) {
            const int cells = (y1 - y0) * (std::min(width, (xs + 1) * f) - xs * f);
            sums[xs] /= static_cast<float>(cells);
          }
        }
      },
      cancel, std::max(1, maskBandSourceRows / f));
}

}  // namespace

ShootingDevelopToneRows::~ShootingDevelopToneRows() {
  ScratchImages::give(std::move(gain_));
}

void ShootingDevelopToneRows::allowWideRows(bool allowed) {
  wideRowsAllowed.store(allowed, std::memory_order_relaxed);
}

bool ShootingDevelopToneRows::wideRowsInUse() {
  return hasWideGathers();
}

int ShootingDevelopToneRows::maskReduction(int width, int height) {
  return std::max(1, static_cast<int>(toneMaskSigma(width, height) / reducedMaskSigma));
}

bool ShootingDevelopToneRows::makeHighlightShadowGain(ShootingDevelopToneRows& rows, const FloatImage& image,
                                                      const ShootingDevelopRender::Plan& plan,
                                                      ComputePool& pool, const CancelCheck& cancel) {
  rows.highlightShadow_ = true;
  const float shadow = static_cast<float>(plan.highlightShadow->shadowAmount) * shadowStops;
  const float highlight = static_cast<float>(plan.highlightShadow->highlightAmount - 1.0) * highlightStops;
  const int width = image.width(), height = image.height();
  const int f = maskReduction(width, height);
  const int smallWidth = (width + f - 1) / f, smallHeight = (height + f - 1) / f;
  FloatImage luminances = ScratchImages::take(smallWidth, smallHeight, 1);
  std::fill(luminances.samples().begin(), luminances.samples().end(), 0.0f);
  if (!blockMeanLuminances(image, f, rows.exposureGain_, luminances, pool, cancel)) return false;
  const float sigma = toneMaskSigma(width, height);
  float smallSigma = sigma;
  if (f > 1) {
    // The block mean and the bilinear read-back widen the bell by about (f² − 1)/12 + f²/6.
    const float widened = (static_cast<float>(f * f) - 1.0f) / 12.0f + static_cast<float>(f * f) / 6.0f;
    smallSigma = std::sqrt(std::max(sigma * sigma - widened, 0.25f)) / static_cast<float>(f);
  }
  auto blurred = std::make_optional(ScratchImages::take(smallWidth, smallHeight, 1));
  const bool smoothed = GaussianBlur::applyInto(luminances, smallSigma, *blurred, pool, cancel);
  ScratchImages::give(std::move(luminances));
  if (!smoothed) return false;
  // The neighbourhood's perceptual level → the step's gain, 2^stops, where the mask is made; a
  // reduced mask is then read across to the full width once, so that each image row only blends two
  // of its rows, a loop over whole rows, instead of reading two columns for every pixel.
  FloatImage wide = f == 1 ? FloatImage{} : ScratchImages::take(width, smallHeight, 1);
  std::vector<int> column(f == 1 ? 0 : static_cast<std::size_t>(width));
  std::vector<float> columnWeight(column.size());
  for (std::size_t x = 0; x < column.size(); ++x) {
    const float u = std::clamp((static_cast<float>(x) + 0.5f) / static_cast<float>(f) - 0.5f, 0.0f,
                               static_cast<float>(smallWidth - 1));
    const int i = std::min(static_cast<int>(u), smallWidth - 1);
    column[x] = i;
    columnWeight[x] = u - static_cast<float>(i);
  }
  if (!pool.parallelFor(
          blurred->height(),
          [&](int begin, int end) {
            std::vector<float> across(static_cast<std::size_t>(smallWidth) + 1);
            for (int y = begin; y < end; ++y) {
              float* m = blurred->row(y);
              gainRow(m, smallWidth, shadow, highlight);
              if (f == 1) continue;
              std::copy_n(m, smallWidth, across.data());
              // The last column's right neighbour is itself.
              across[static_cast<std::size_t>(smallWidth)] = m[smallWidth - 1];
              widenRow(across.data(), column.data(), columnWeight.data(), width, wide.row(y));
            }
          },
          cancel, std::max(1, maskBandSourceRows / f))) {
    ScratchImages::give(std::move(wide));
    return false;
  }
  if (f == 1) {
    rows.gain_ = std::move(*blurred);
  } else {
    ScratchImages::give(std::move(*blurred));
    rows.gain_ = std::move(wide);
  }
  rows.reduction_ = f;
  return true;
}

std::optional<ShootingDevelopToneRows> ShootingDevelopToneRows::make(const FloatImage& image,
                                                                     const ShootingDevelopRender::Plan& plan,
                                                                     ComputePool& pool,
                                                                     const CancelCheck& cancel) {
  ShootingDevelopToneRows rows;
  rows.width_ = image.width();
  rows.channels_ = image.channels();
  if (plan.exposureEV) rows.exposureGain_ = static_cast<float>(std::exp2(*plan.exposureEV));
  if (plan.colorControls) {
    const float contrast = static_cast<float>(plan.colorControls->contrast);
    rows.colorControls_ = std::array<float, 2>{contrast, static_cast<float>(plan.colorControls->saturation)};
    if (contrast != 1.0f) {
      // Y' = dec(0.5 + (enc(Y) − 0.5) · c), at least 0: pivoting at encoded 0.5 on luminance. The table
      // holds the curve before the floor at 0, which is taken after the read: interpolated across, the
      // floor's corner would be off by far more than the smooth curve, and the step multiplies that by
      // 1 / Y, which is large for the colours whose components cancel in Y.
      rows.contrastTable_.resize(tableFloats);
      tabulate(rows.contrastTable_.data(), [&](double y) {
        const float encoded = 0.5f + (SrgbTransfer::toEncoded(static_cast<float>(y)) - 0.5f) * contrast;
        return SrgbTransfer::toLinear(encoded);
      });
    }
  }
  if (plan.toneCurve) {
    // dec(curve(enc(v))) for v ≥ 0, then for −v (the curve continues below its first point).
    const ShootingDevelopToneCurve tone(*plan.toneCurve);
    rows.toneTable_.resize(2 * tableFloats);
    for (const double sign : {1.0, -1.0}) {
      tabulate(rows.toneTable_.data() + (sign > 0 ? 0 : tableFloats), [&](double v) {
        const double encoded = SrgbTransfer::toEncoded(static_cast<float>(sign * v));
        return SrgbTransfer::toLinear(static_cast<float>(tone.value(encoded)));
      });
    }
  }
  if (plan.vibranceAmount) rows.vibrance_ = static_cast<float>(*plan.vibranceAmount);
  if (plan.highlightShadow && !makeHighlightShadowGain(rows, image, plan, pool, cancel)) return std::nullopt;
  rows.active_ = rows.exposureGain_ || rows.highlightShadow_ || rows.colorControls_ ||
                 !rows.toneTable_.empty() || rows.vibrance_;
  return rows;
}

void ShootingDevelopToneRows::sampleGain(int y, float* __restrict gain) const {
  const int f = reduction_;
  if (f == 1) {
    std::copy_n(gain_.row(y), width_, gain);
    return;
  }
  const int rows = gain_.height();
  const float v = std::clamp((static_cast<float>(y) + 0.5f) / static_cast<float>(f) - 0.5f, 0.0f,
                             static_cast<float>(rows - 1));
  const int iy = std::min(static_cast<int>(v), rows - 1);
  const float fy = v - static_cast<float>(iy);
  const float* __restrict r0 = gain_.row(iy);
  const float* __restrict r1 = gain_.row(std::min(iy + 1, rows - 1));
  for (int x = 0; x < width_; ++x) gain[x] = r0[x] + (r1[x] - r0[x]) * fy;
}

void ShootingDevelopToneRows::row(const FloatImage& image, int y, float* out, Scratch& scratch) const {
  if (!active_) {
    std::copy_n(image.row(y), image.rowLength(), out);
    return;
  }
  planes(image, y, scratch);
  const int n = width_;
  const float* r = scratch.r.data();
  const float* g = scratch.g.data();
  const float* b = scratch.b.data();
  if (channels_ == 3) {
    joinRow(r, g, b, out, n, 3);
  } else {
    for (int x = 0; x < n; ++x) out[x * 4 + 3] = scratch.a[static_cast<std::size_t>(x)];
    joinRow(r, g, b, out, n, 4);
  }
}

void ShootingDevelopToneRows::planes(const FloatImage& image, int y, Scratch& scratch) const {
  const int n = width_;
  const int ch = channels_;
  const std::size_t size = static_cast<std::size_t>(n);
  for (auto* plane : {&scratch.r, &scratch.g, &scratch.b, &scratch.a, &scratch.mask}) {
    if (plane->size() < size) plane->resize(size);
  }
  float* __restrict r = scratch.r.data();
  float* __restrict g = scratch.g.data();
  float* __restrict b = scratch.b.data();
  float* __restrict a = scratch.a.data();
  const float* in = image.row(y);
  // Three channels are split by the eight-pixel steps as they read them; the tail and four channels
  // here.
  const bool wide = hasWideGathers();
  const int wideEnd = wide ? n / 8 * 8 : 0;
  if (ch == 3) {
    splitRow(in + 3 * wideEnd, r + wideEnd, g + wideEnd, b + wideEnd, n - wideEnd, 3);
  } else {
    splitRow(in, r, g, b, n, 4);
  }
  if (ch == 4) {
    // The tone steps act on colour, not on colour times coverage.
    for (int x = 0; x < n; ++x) a[x] = in[x * ch + 3];
    for (int x = 0; x < n; ++x) {
      const bool covered = a[x] > 0.0f;
      const float d = covered ? a[x] : 1.0f;
      r[x] /= d;
      g[x] /= d;
      b[x] /= d;
    }
  }
  RowSteps steps;
  if (exposureGain_) steps.exposure = &*exposureGain_;
  if (highlightShadow_) {
    sampleGain(y, scratch.mask.data());
    steps.gain = scratch.mask.data();
  }
  if (colorControls_) {
    steps.colorControls = colorControls_->data();
    if ((*colorControls_)[0] != 1.0f) steps.contrastTable = contrastTable_.data();
  }
  if (!toneTable_.empty()) steps.toneTable = toneTable_.data();
  if (vibrance_) steps.vibrance = &*vibrance_;
  const int done = wide ? stepsWide(ch == 3 ? in : nullptr, r, g, b, steps, n) : 0;
  stepsPlain(r, g, b, steps, done, n);
  if (ch == 4) {
    for (int x = 0; x < n; ++x) {
      const float coverage = a[x] > 0.0f ? a[x] : 0.0f;
      r[x] *= coverage;
      g[x] *= coverage;
      b[x] *= coverage;
    }
  }
}

}  // namespace kelmora
