#include "Mac/Develop/ShootingDevelopToneRows.hpp"

#include <algorithm>
#include <cmath>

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

// How far the local tone sliders reach at ±100, in stops, where their weight is full.
constexpr float shadowStops = 1.5f;
constexpr float highlightStops = 2.0f;
// The neighbourhood the highlight/shadow mask averages over, as a fraction of the long edge, so a
// fit preview and a native render get the same look.
constexpr float toneMaskSigmaFraction = 1.0f / 150.0f;
// The reduced mask keeps at least this σ in its own pixels, so its three box passes still make a
// smooth bell.
constexpr float reducedMaskSigma = 4.0f;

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

// Tables of a function of v ≥ 0 over s = √v: entry i holds f((i / perRoot)²), i = 0…steps, and one
// more copy of the last, so a read at the top interpolates with itself.
constexpr int tableSteps = 4096;
constexpr float tableTopRoot = 8.0f;  // v up to 64
constexpr float tablePerRoot = tableSteps / tableTopRoot;
constexpr int tableLength = tableSteps + 2;

template <typename F>
void tabulate(float* table, const F& f) {
  for (int i = 0; i <= tableSteps; ++i) {
    const double s = static_cast<double>(i) / tablePerRoot;
    table[i] = static_cast<float>(f(s * s));
  }
  table[tableSteps + 1] = table[tableSteps];
}

// Linear interpolation in the table at |v| (`offset` picks a table of several); NaN reads the top.
inline float readTable(const float* table, float magnitude, int offset) {
  float u = std::sqrt(magnitude) * tablePerRoot;
  u = u < static_cast<float>(tableSteps) ? u : static_cast<float>(tableSteps);
  const int i = static_cast<int>(u);
  const float f = u - static_cast<float>(i);
  const int at = i + offset;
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

[[gnu::noinline]] void contrastRow(float* __restrict r, float* __restrict g, float* __restrict b,
                                   const float* __restrict table, int n) {
  for (int x = 0; x < n; ++x) {
    const float lum = luminance(r[x], g[x], b[x]);
    const float target = readTable(table, std::fabs(lum), 0);
    const float ratio = target / lum;
    const float gain = lum > 1e-7f ? ratio : 1.0f;
    r[x] *= gain;
    g[x] *= gain;
    b[x] *= gain;
  }
}

[[gnu::noinline]] void toneRow(float* __restrict plane, const float* __restrict table, int n) {
  for (int x = 0; x < n; ++x) {
    const float v = plane[x];
    plane[x] = readTable(table, std::fabs(v), v < 0.0f ? tableLength : 0);
  }
}

}  // namespace

int ShootingDevelopToneRows::maskReduction(int width, int height) {
  return std::max(1, static_cast<int>(toneMaskSigma(width, height) / reducedMaskSigma));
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
      // Y' = dec(0.5 + (enc(Y) − 0.5) · c), at least 0: pivoting at encoded 0.5 on luminance.
      rows.contrastTable_.resize(tableLength);
      tabulate(rows.contrastTable_.data(), [&](double y) {
        const float encoded = 0.5f + (SrgbTransfer::toEncoded(static_cast<float>(y)) - 0.5f) * contrast;
        return std::max(SrgbTransfer::toLinear(encoded), 0.0f);
      });
    }
  }
  if (plan.toneCurve) {
    // dec(curve(enc(v))) for v ≥ 0, then for −v (the curve continues below its first point).
    const ShootingDevelopToneCurve tone(*plan.toneCurve);
    rows.toneTable_.resize(2 * tableLength);
    for (const double sign : {1.0, -1.0}) {
      tabulate(rows.toneTable_.data() + (sign > 0 ? 0 : tableLength), [&](double v) {
        const double encoded = SrgbTransfer::toEncoded(static_cast<float>(sign * v));
        return SrgbTransfer::toLinear(static_cast<float>(tone.value(encoded)));
      });
    }
  }
  if (plan.vibranceAmount) rows.vibrance_ = static_cast<float>(*plan.vibranceAmount);
  if (plan.highlightShadow) {
    rows.highlightShadow_ = true;
    const float shadow = static_cast<float>(plan.highlightShadow->shadowAmount) * shadowStops;
    const float highlight = static_cast<float>(plan.highlightShadow->highlightAmount - 1.0) * highlightStops;
    const int width = image.width(), height = image.height(), channels = image.channels();
    const int f = maskReduction(width, height);
    const int smallWidth = (width + f - 1) / f, smallHeight = (height + f - 1) / f;
    FloatImage luminances(smallWidth, smallHeight, 1);
    const float gain = rows.exposureGain_.value_or(1.0f);
    const bool exposed = rows.exposureGain_.has_value();
    // The block means of max(Y, 0) of the exposed, straight colour.
    if (!pool.parallelFor(
            smallHeight,
            [&](int begin, int end) {
              for (int ys = begin; ys < end; ++ys) {
                float* sums = luminances.row(ys);
                const int y0 = ys * f, y1 = std::min(height, y0 + f);
                for (int y = y0; y < y1; ++y) {
                  const float* p = image.row(y);
                  for (int x = 0, xs = 0, within = 0; x < width; ++x, p += channels) {
                    float r = p[0], g = p[1], b = p[2];
                    if (channels == 4 && p[3] > 0.0f) {
                      r /= p[3];
                      g /= p[3];
                      b /= p[3];
                    }
                    if (exposed) {
                      r *= gain;
                      g *= gain;
                      b *= gain;
                    }
                    sums[xs] += std::max(luminance(r, g, b), 0.0f);
                    if (++within == f) {
                      within = 0;
                      ++xs;
                    }
                  }
                }
                if (f == 1) continue;
                for (int xs = 0; xs < smallWidth; ++xs) {
                  const int cells = (y1 - y0) * (std::min(width, (xs + 1) * f) - xs * f);
                  sums[xs] /= static_cast<float>(cells);
                }
              }
            },
            cancel)) {
      return std::nullopt;
    }
    const float sigma = toneMaskSigma(width, height);
    float smallSigma = sigma;
    if (f > 1) {
      // The block mean and the bilinear read-back widen the bell by about (f² − 1)/12 + f²/6.
      const float widened = (static_cast<float>(f * f) - 1.0f) / 12.0f + static_cast<float>(f * f) / 6.0f;
      smallSigma = std::sqrt(std::max(sigma * sigma - widened, 0.25f)) / static_cast<float>(f);
    }
    auto blurred = GaussianBlur::apply(luminances, smallSigma, pool, cancel);
    if (!blurred) return std::nullopt;
    // The neighbourhood's perceptual level → the step's gain, 2^stops, where the mask is made.
    if (!pool.parallelFor(
            blurred->height(),
            [&](int begin, int end) {
              for (int y = begin; y < end; ++y) {
                float* m = blurred->row(y);
                for (int x = 0; x < blurred->width(); ++x) {
                  const float level = clamp01(PixelMath::toEncoded(m[x]));
                  const float stops = shadow * (1.0f - smoothstep(0.0f, 0.6f, level)) +
                                      highlight * smoothstep(0.4f, 1.0f, level);
                  m[x] = PixelMath::exp2Limited(stops);
                }
              }
            },
            cancel)) {
      return std::nullopt;
    }
    rows.gain_ = std::move(*blurred);
    rows.reduction_ = f;
    rows.gainColumn_.resize(static_cast<std::size_t>(width));
    rows.gainColumnWeight_.resize(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
      const float u = std::clamp((static_cast<float>(x) + 0.5f) / static_cast<float>(f) - 0.5f, 0.0f,
                                 static_cast<float>(smallWidth - 1));
      const int i = std::min(static_cast<int>(u), smallWidth - 1);
      rows.gainColumn_[static_cast<std::size_t>(x)] = i;
      rows.gainColumnWeight_[static_cast<std::size_t>(x)] = u - static_cast<float>(i);
    }
  }
  rows.active_ = rows.exposureGain_ || rows.highlightShadow_ || rows.colorControls_ ||
                 !rows.toneTable_.empty() || rows.vibrance_;
  return rows;
}

void ShootingDevelopToneRows::sampleGain(int y, float* gain, std::vector<float>& gainRow) const {
  const int f = reduction_;
  if (f == 1) {
    std::copy_n(gain_.row(y), width_, gain);
    return;
  }
  const int smallWidth = gain_.width(), smallHeight = gain_.height();
  const float v = std::clamp((static_cast<float>(y) + 0.5f) / static_cast<float>(f) - 0.5f, 0.0f,
                             static_cast<float>(smallHeight - 1));
  const int iy = std::min(static_cast<int>(v), smallHeight - 1);
  const float fy = v - static_cast<float>(iy);
  const float* r0 = gain_.row(iy);
  const float* r1 = gain_.row(std::min(iy + 1, smallHeight - 1));
  gainRow.resize(static_cast<std::size_t>(smallWidth) + 1);
  float* across = gainRow.data();
  for (int xs = 0; xs < smallWidth; ++xs) across[xs] = r0[xs] + (r1[xs] - r0[xs]) * fy;
  across[smallWidth] = across[smallWidth - 1];  // the last column's right neighbour is itself
  const int* column = gainColumn_.data();
  const float* weight = gainColumnWeight_.data();
  for (int x = 0; x < width_; ++x) {
    const float left = across[column[x]];
    const float right = across[column[x] + 1];
    gain[x] = left + (right - left) * weight[x];
  }
}

void ShootingDevelopToneRows::row(const FloatImage& image, int y, float* out, Scratch& scratch) const {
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
  if (!active_) {
    std::copy_n(in, image.rowLength(), out);
    return;
  }
  if (ch == 3) {
    splitRow(in, r, g, b, n, 3);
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
  if (exposureGain_) {
    const float gain = *exposureGain_;
    for (int x = 0; x < n; ++x) {
      r[x] *= gain;
      g[x] *= gain;
      b[x] *= gain;
    }
  }
  if (highlightShadow_) {
    float* __restrict gain = scratch.mask.data();
    sampleGain(y, gain, scratch.maskRow);
    for (int x = 0; x < n; ++x) {
      r[x] *= gain[x];
      g[x] *= gain[x];
      b[x] *= gain[x];
    }
  }
  if (colorControls_) {
    const float contrast = (*colorControls_)[0], saturation = (*colorControls_)[1];
    if (contrast != 1.0f) contrastRow(r, g, b, contrastTable_.data(), n);
    for (int x = 0; x < n; ++x) {
      const float grey = luminance(r[x], g[x], b[x]);
      r[x] = grey + (r[x] - grey) * saturation;
      g[x] = grey + (g[x] - grey) * saturation;
      b[x] = grey + (b[x] - grey) * saturation;
    }
  }
  if (!toneTable_.empty()) {
    for (float* plane : {r, g, b}) toneRow(plane, toneTable_.data(), n);
  }
  if (vibrance_) {
    const float amount = *vibrance_;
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
  if (ch == 4) {
    for (int x = 0; x < n; ++x) {
      const float coverage = a[x] > 0.0f ? a[x] : 0.0f;
      r[x] *= coverage;
      g[x] *= coverage;
      b[x] *= coverage;
    }
    for (int x = 0; x < n; ++x) out[x * ch + 3] = a[x];
  }
  if (ch == 3) {
    joinRow(r, g, b, out, n, 3);
  } else {
    joinRow(r, g, b, out, n, 4);
  }
}

}  // namespace kelmora
