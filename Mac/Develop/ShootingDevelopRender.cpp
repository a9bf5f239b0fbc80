#include "Mac/Develop/ShootingDevelopRender.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Mac/Develop/ShootingDevelopToneRows.hpp"
#include "Platform/ImageIO/ImageTransform.hpp"
#include "Platform/ImageProcessing/FloatBitmapConversion.hpp"
#include "Platform/ImageProcessing/ImageResampling.hpp"
#include "Platform/ImageProcessing/PixelMath.hpp"
#include "Platform/ImageProcessing/SrgbTransfer.hpp"

namespace kelmora::ShootingDevelopRender {
namespace {

constexpr double stepThreshold = 1e-6;
// An interactive mix of a reduction by r boxes k = ⌊r / this⌋ first, leaving Lanczos a factor of 2 to 3.
constexpr double hslBoxHeadroom = 2.0;
// Bands of the passes at the HSL size and of the reduction feeding it, in source rows: the small
// image has few rows, so the fixed bands are short enough to reach every thread.
constexpr int smallBandRows = 16;
constexpr int reductionBandSourceRows = 32;

bool triggered(double value) {
  return std::fabs(value) >= stepThreshold;
}

template <typename T>
T hueWeight(T pixelHue, T center, T halfWidth) {
  T d = std::fabs(pixelHue - center);
  if (d > 180) d = 360 - d;
  return d >= halfWidth ? T(0) : T(1) - d / halfWidth;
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
  const T hi = std::max({r, g, b});
  const T lo = std::min({r, g, b});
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
  T nh = std::fmod(h + hueShift, T(360));
  if (nh < 0) nh += 360;
  const T ns = std::clamp(s * (1 + satChange), T(0), T(1));
  const T nl = std::clamp(l + T(0.35) * lumChange, T(0), T(1));
  if (ns <= T(1e-9)) return {nl, nl, nl};
  const T q = nl < T(0.5) ? nl * (1 + ns) : nl + ns - nl * ns;
  const T p = 2 * nl - q;
  const T t = nh / 360;
  return {hueToRGB(p, q, t + T(1) / 3), hueToRGB(p, q, t), hueToRGB(p, q, t - T(1) / 3)};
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
          float* p = work.row(y);
          for (int x = 0; x < work.width(); ++x, p += channels) {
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
      cancel);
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
