#include "Mac/Develop/ShootingDevelopRender.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Mac/Develop/ShootingDevelopToneCurve.hpp"
#include "Platform/ImageIO/ImageTransform.hpp"
#include "Platform/ImageProcessing/FloatBitmapConversion.hpp"
#include "Platform/ImageProcessing/GaussianBlur.hpp"
#include "Platform/ImageProcessing/ImageResampling.hpp"
#include "Platform/ImageProcessing/SrgbTransfer.hpp"

namespace kelmora::ShootingDevelopRender {
namespace {

constexpr double stepThreshold = 1e-6;
// How far the local tone sliders reach at ±100, in stops, where their weight is full.
constexpr float shadowStops = 1.5f;
constexpr float highlightStops = 2.0f;
// The neighbourhood the highlight/shadow mask averages over, as a fraction of the long edge, so a
// fit preview and a native render get the same look.
constexpr float toneMaskSigmaFraction = 1.0f / 150.0f;

bool triggered(double value) {
  return std::fabs(value) >= stepThreshold;
}

float luminance(const float* p) {
  return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
}

float smoothstep(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// Runs `pixel(p)` on every pixel's colour channels.
template <typename PixelFn>
bool eachPixel(FloatImage& image, ComputePool& pool, const CancelCheck& cancel, PixelFn pixel) {
  const int channels = image.channels();
  return pool.parallelFor(
      image.height(),
      [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
          float* p = image.row(y);
          for (int x = 0; x < image.width(); ++x, p += channels) pixel(p);
        }
      },
      cancel);
}

bool highlightShadow(FloatImage& image, const Plan::HighlightShadow& step, ComputePool& pool,
                     const CancelCheck& cancel) {
  FloatImage lum(image.width(), image.height(), 1);
  const int channels = image.channels();
  if (!pool.parallelFor(
          image.height(),
          [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
              const float* p = image.row(y);
              float* l = lum.row(y);
              for (int x = 0; x < image.width(); ++x, p += channels) l[x] = std::max(luminance(p), 0.0f);
            }
          },
          cancel)) {
    return false;
  }
  const float sigma = std::max(1.0f, std::max(image.width(), image.height()) * toneMaskSigmaFraction);
  const auto mask = GaussianBlur::apply(lum, sigma, pool, cancel);
  if (!mask) return false;
  const float shadow = static_cast<float>(step.shadowAmount) * shadowStops;
  const float highlight = static_cast<float>(step.highlightAmount - 1.0) * highlightStops;
  return pool.parallelFor(
      image.height(),
      [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
          float* p = image.row(y);
          const float* m = mask->row(y);
          for (int x = 0; x < image.width(); ++x, p += channels) {
            const float level = std::clamp(SrgbTransfer::toEncoded(m[x]), 0.0f, 1.0f);
            const float stops =
                shadow * (1.0f - smoothstep(0.0f, 0.6f, level)) + highlight * smoothstep(0.4f, 1.0f, level);
            const float gain = std::exp2(stops);
            p[0] *= gain;
            p[1] *= gain;
            p[2] *= gain;
          }
        }
      },
      cancel);
}

bool colorControls(FloatImage& image, const Plan::ColorControls& step, ComputePool& pool,
                   const CancelCheck& cancel) {
  const float contrast = static_cast<float>(step.contrast);
  const float saturation = static_cast<float>(step.saturation);
  return eachPixel(image, pool, cancel, [&](float* p) {
    const float y = luminance(p);
    if (contrast != 1.0f && y > 1e-7f) {
      const float encoded = 0.5f + (SrgbTransfer::toEncoded(y) - 0.5f) * contrast;
      const float gain = std::max(SrgbTransfer::toLinear(encoded), 0.0f) / y;
      p[0] *= gain;
      p[1] *= gain;
      p[2] *= gain;
    }
    const float grey = luminance(p);
    for (int c = 0; c < 3; ++c) p[c] = grey + (p[c] - grey) * saturation;
  });
}

bool toneCurve(FloatImage& image, const std::array<Plan::Point, 5>& points, ComputePool& pool,
               const CancelCheck& cancel) {
  const ShootingDevelopToneCurve curve(points);
  return eachPixel(image, pool, cancel, [&](float* p) {
    for (int c = 0; c < 3; ++c) {
      p[c] = SrgbTransfer::toLinear(static_cast<float>(curve.value(SrgbTransfer::toEncoded(p[c]))));
    }
  });
}

bool vibrance(FloatImage& image, double amount, ComputePool& pool, const CancelCheck& cancel) {
  const float a = static_cast<float>(amount);
  return eachPixel(image, pool, cancel, [&](float* p) {
    const float hi = std::max({p[0], p[1], p[2]});
    const float lo = std::min({p[0], p[1], p[2]});
    if (hi <= 1e-7f) return;
    const float chroma = std::clamp((hi - lo) / hi, 0.0f, 1.0f);
    // Dull colours move most, saturated ones barely: the point of vibrance next to saturation.
    const float factor = std::max(0.0f, 1.0f + a * (1.0f - chroma) * (1.0f - chroma));
    const float grey = luminance(p);
    for (int c = 0; c < 3; ++c) p[c] = grey + (p[c] - grey) * factor;
  });
}

// The mixer on sRGB-encoded values at the quality's HSL size; the result replaces
// the image at its size. False only when cancelled: a pass that cannot run leaves the image alone.
bool hslPass(FloatImage& image, const ShootingHSLMixer& mixer, Quality quality, ComputePool& pool,
             const CancelCheck& cancel) {
  if (image.width() <= 1 || image.height() <= 1) return true;
  const auto [w, h] = hslPassSize(image.width(), image.height(), quality);
  const bool scaled = w != image.width() || h != image.height();
  std::optional<FloatImage> small;
  if (scaled) {
    if (w <= 1 || h <= 1) return true;
    small = ImageResampling::lanczos3(image, w, h, pool, cancel);
    if (!small) return false;
  }
  FloatImage& work = scaled ? *small : image;
  const int channels = work.channels();
  if (!pool.parallelFor(
          work.height(),
          [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
              float* p = work.row(y);
              for (int x = 0; x < work.width(); ++x, p += channels) {
                const float alpha = channels == 4 ? p[3] : 1.0f;
                if (alpha <= 0.0f) continue;
                std::array<double, 3> rgb{};
                for (int c = 0; c < 3; ++c)
                  rgb[static_cast<std::size_t>(c)] = SrgbTransfer::toEncoded(p[c] / alpha);
                const auto out = mixHSL(rgb, mixer);
                for (int c = 0; c < 3; ++c) {
                  p[c] = SrgbTransfer::toLinear(static_cast<float>(out[static_cast<std::size_t>(c)])) * alpha;
                }
              }
            }
          },
          cancel)) {
    return false;
  }
  if (!scaled) return true;
  auto back = ImageResampling::bilinear(work, image.width(), image.height(), pool, cancel);
  if (!back) return false;
  image = std::move(*back);
  return true;
}

void unpremultiply(FloatImage& image, ComputePool& pool) {
  eachPixel(image, pool, {}, [](float* p) {
    const float a = p[3];
    if (a <= 0.0f) return;
    p[0] /= a;
    p[1] /= a;
    p[2] /= a;
  });
}

void premultiply(FloatImage& image, ComputePool& pool) {
  eachPixel(image, pool, {}, [](float* p) {
    const float a = std::max(p[3], 0.0f);
    p[0] *= a;
    p[1] *= a;
    p[2] *= a;
  });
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
  FloatImage out = image;
  const bool alpha = out.channels() == 4;
  // The tone steps act on colour, not on colour times coverage.
  if (alpha) unpremultiply(out, pool);
  if (steps.exposureEV) {
    const float gain = static_cast<float>(std::exp2(*steps.exposureEV));
    if (!eachPixel(out, pool, cancel, [&](float* p) {
          p[0] *= gain;
          p[1] *= gain;
          p[2] *= gain;
        })) {
      return std::nullopt;
    }
  }
  if (steps.highlightShadow && !highlightShadow(out, *steps.highlightShadow, pool, cancel))
    return std::nullopt;
  if (steps.colorControls && !colorControls(out, *steps.colorControls, pool, cancel)) return std::nullopt;
  if (steps.toneCurve && !toneCurve(out, *steps.toneCurve, pool, cancel)) return std::nullopt;
  if (steps.vibranceAmount && !vibrance(out, *steps.vibranceAmount, pool, cancel)) return std::nullopt;
  if (alpha) premultiply(out, pool);
  if (steps.hsl && !hslPass(out, s.hsl, quality, pool, cancel)) return std::nullopt;

  const int x0 = static_cast<int>(std::floor(extent.x));
  const int y0 = static_cast<int>(std::floor(extent.y));
  const int x1 = static_cast<int>(std::ceil(extent.x + extent.width));
  const int y1 = static_cast<int>(std::ceil(extent.y + extent.height));
  if (x1 - x0 > 1 && y1 - y0 > 1 && (x0 != 0 || y0 != 0 || x1 != out.width() || y1 != out.height())) {
    FloatImage cut = out.cropped(x0, y0, x1 - x0, y1 - y0);
    if (!cut.empty()) return cut;
  }
  return out;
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
  double d = std::fabs(pixelHue - center);
  if (d > 180) d = 360 - d;
  return d >= halfWidth ? 0.0 : 1.0 - d / halfWidth;
}

namespace {

double hueToRGB(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

}  // namespace

std::array<double, 3> mixHSL(const std::array<double, 3>& rgb, const ShootingHSLMixer& mixer) {
  const double r = rgb[0], g = rgb[1], b = rgb[2];
  const double hi = std::max({r, g, b});
  const double lo = std::min({r, g, b});
  const double l = (hi + lo) / 2;
  const double d = hi - lo;
  double h = 0, s = 0;
  if (d > 1e-9) {
    s = l > 0.5 ? d / (2 - hi - lo) : d / (hi + lo);
    if (hi == r) {
      h = (g - b) / d + (g < b ? 6 : 0);
    } else if (hi == g) {
      h = (b - r) / d + 2;
    } else {
      h = (r - g) / d + 4;
    }
    h *= 60;
  }
  double hueShift = 0, satChange = 0, lumChange = 0, weightSum = 0;
  for (const auto channel : kShootingHSLChannels) {
    const auto& adjust = mixer[channel];
    if (std::fabs(adjust.hue) < 1e-9 && std::fabs(adjust.saturation) < 1e-9 &&
        std::fabs(adjust.luminance) < 1e-9) {
      continue;
    }
    const double w = softHueWeight(h, hueCenterDegrees(channel), 30);
    if (w <= 1e-6) continue;
    hueShift += adjust.hue / 100 * 30 * w;
    satChange += adjust.saturation / 100 * w;
    lumChange += adjust.luminance / 100 * w;
    weightSum += w;
  }
  if (weightSum <= 1e-6) return rgb;
  double nh = std::fmod(h + hueShift, 360.0);
  if (nh < 0) nh += 360;
  const double ns = std::clamp(s * (1 + satChange), 0.0, 1.0);
  const double nl = std::clamp(l + 0.35 * lumChange, 0.0, 1.0);
  if (ns <= 1e-9) return {nl, nl, nl};
  const double q = nl < 0.5 ? nl * (1 + ns) : nl + ns - nl * ns;
  const double p = 2 * nl - q;
  const double t = nh / 360;
  return {hueToRGB(p, q, t + 1.0 / 3), hueToRGB(p, q, t), hueToRGB(p, q, t - 1.0 / 3)};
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
