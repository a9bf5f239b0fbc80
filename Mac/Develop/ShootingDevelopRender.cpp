#include "Mac/Develop/ShootingDevelopRender.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace kelmora::ShootingDevelopRender {
namespace {

constexpr int encodeSteps = 4096;

struct Tables {
  std::array<float, 256> decode{};
  std::array<std::uint8_t, encodeSteps + 1> encode{};
  Tables() {
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      decode[static_cast<std::size_t>(i)] =
          static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    for (int i = 0; i <= encodeSteps; ++i) {
      const double l = static_cast<double>(i) / encodeSteps;
      const double e = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
      encode[static_cast<std::size_t>(i)] =
          static_cast<std::uint8_t>(std::lround(std::clamp(e, 0.0, 1.0) * 255));
    }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

float smoothstep(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// Luminance in a perceptual scale (gamma 2.2), reshaped by the tone sliders.
float toneCurve(float t, const ShootingDevelopSettings& s) {
  t += static_cast<float>(s.whites / 100.0 * 0.15) * t * t;
  t += static_cast<float>(s.blacks / 100.0 * 0.15) * (1 - t) * (1 - t);
  t += static_cast<float>(s.highlights / 100.0 * 0.25) * smoothstep(0.5f, 1.0f, t) * (t > 1 ? 1 : t);
  t += static_cast<float>(s.shadows / 100.0 * 0.25) * (1 - smoothstep(0.0f, 0.5f, t)) * std::max(0.0f, 1 - t);
  t = 0.5f + (t - 0.5f) * static_cast<float>(1 + s.contrast / 100.0 * 0.5);
  return std::max(0.0f, t);
}

struct Mixer {
  struct Channel {
    float center, hue, saturation, luminance;
  };
  std::vector<Channel> channels;
  explicit Mixer(const ShootingHSLMixer& mixer) {
    for (const auto channel : kShootingHSLChannels) {
      const auto& adjust = mixer[channel];
      if (adjust.isIdentity()) continue;
      channels.push_back(
          {static_cast<float>(hueCenterDegrees(channel)), static_cast<float>(adjust.hue / 100.0 * 30),
           static_cast<float>(adjust.saturation / 100.0), static_cast<float>(adjust.luminance / 100.0)});
    }
  }

  // On encoded (display) values, in HSV.
  void apply(float& r, float& g, float& b) const {
    if (channels.empty()) return;
    const float maxC = std::max({r, g, b}), minC = std::min({r, g, b});
    const float delta = maxC - minC;
    if (delta <= 1e-5f || maxC <= 1e-5f) return;  // grey has no hue
    float hue;
    if (maxC == r) {
      hue = 60 * std::fmod((g - b) / delta, 6.0f);
    } else if (maxC == g) {
      hue = 60 * ((b - r) / delta + 2);
    } else {
      hue = 60 * ((r - g) / delta + 4);
    }
    if (hue < 0) hue += 360;
    float sat = delta / maxC, val = maxC;
    float hueShift = 0, satScale = 0, lumScale = 0;
    for (const auto& c : channels) {
      float d = std::fabs(hue - c.center);
      d = std::min(d, 360 - d);
      const float w = std::max(0.0f, 1 - d / 45);
      hueShift += w * c.hue;
      satScale += w * c.saturation;
      lumScale += w * c.luminance;
    }
    hue = std::fmod(hue + hueShift + 360, 360.0f);
    sat = std::clamp(sat * (1 + satScale), 0.0f, 1.0f);
    val = std::max(0.0f, val * (1 + 0.5f * lumScale * sat));
    const float chroma = val * sat;
    const float hp = hue / 60;
    const float x = chroma * (1 - std::fabs(std::fmod(hp, 2.0f) - 1));
    float r1 = 0, g1 = 0, b1 = 0;
    switch (static_cast<int>(hp) % 6) {
      case 0:
        r1 = chroma, g1 = x;
        break;
      case 1:
        r1 = x, g1 = chroma;
        break;
      case 2:
        g1 = chroma, b1 = x;
        break;
      case 3:
        g1 = x, b1 = chroma;
        break;
      case 4:
        r1 = x, b1 = chroma;
        break;
      default:
        r1 = chroma, b1 = x;
        break;
    }
    const float m = val - chroma;
    r = r1 + m, g = g1 + m, b = b1 + m;
  }
};

struct Pass {
  const ShootingDevelopSettings& s;
  float gain;
  Mixer mixer;
  bool tone, color;

  std::uint8_t encode(float linear) const {
    const auto& t = tables();
    const int i = static_cast<int>(std::clamp(linear, 0.0f, 1.0f) * encodeSteps + 0.5f);
    return t.encode[static_cast<std::size_t>(i)];
  }
  float toLinear(float encoded) const { return std::pow(std::max(0.0f, encoded), 2.2f); }

  void pixel(std::uint8_t* px) const {
    const auto& t = tables();
    const std::uint8_t alpha = px[3];
    if (alpha == 0) return;
    const float unpremultiply = alpha == 255 ? 1.0f : 255.0f / alpha;
    auto channel = [&](std::uint8_t v) {
      const int straight = std::min(255, static_cast<int>(std::lround(v * unpremultiply)));
      return t.decode[static_cast<std::size_t>(straight)];
    };
    float b = channel(px[0]) * gain, g = channel(px[1]) * gain, r = channel(px[2]) * gain;
    if (tone) {
      const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
      const float shaped = toLinear(toneCurve(std::pow(std::max(y, 0.0f), 1 / 2.2f), s));
      if (y > 1e-6f) {
        const float ratio = shaped / y;
        r *= ratio, g *= ratio, b *= ratio;
      } else {
        r = g = b = shaped;
      }
    }
    if (color) {
      const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
      const float maxC = std::max({r, g, b});
      const float currentSat = maxC > 1e-6f ? (maxC - std::min({r, g, b})) / maxC : 0;
      const float factor = static_cast<float>(1 + s.saturation / 100.0) *
                           static_cast<float>(1 + s.vibrance / 100.0 * (1 - currentSat));
      r = y + (r - y) * factor, g = y + (g - y) * factor, b = y + (b - y) * factor;
      if (!mixer.channels.empty()) {
        float er = std::pow(std::max(r, 0.0f), 1 / 2.2f), eg = std::pow(std::max(g, 0.0f), 1 / 2.2f),
              eb = std::pow(std::max(b, 0.0f), 1 / 2.2f);
        mixer.apply(er, eg, eb);
        r = toLinear(er), g = toLinear(eg), b = toLinear(eb);
      }
    }
    const float premultiply = alpha / 255.0f;
    auto out = [&](float linear) {
      const std::uint8_t encoded = encode(linear);
      return alpha == 255 ? encoded : static_cast<std::uint8_t>(std::lround(encoded * premultiply));
    };
    px[0] = out(b), px[1] = out(g), px[2] = out(r);
  }
};

}  // namespace

ImageBitmapRef apply(const ImageBitmapRef& image, const std::optional<ShootingDevelopSettings>& settings,
                     Quality) {
  if (!image) return nullptr;
  if (!settings) return image;
  const ShootingDevelopSettings s = settings->normalized();
  if (s.isIdentity()) return image;
  const Pass pass{s, static_cast<float>(std::exp2(s.exposure)), Mixer(s.hsl), s.hasToneAdjustments(),
                  s.hasColorAdjustments() || !s.hsl.isIdentity()};
  const std::size_t stride = image->stride();
  const auto height = image->height();
  const auto width = image->width();
  std::vector<std::uint8_t> pixels(image->pixels().begin(), image->pixels().end());
  auto rows = [&](std::int32_t from, std::int32_t to) {
    for (std::int32_t y = from; y < to; ++y) {
      std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * stride;
      for (std::int32_t x = 0; x < width; ++x) pass.pixel(row + static_cast<std::size_t>(x) * 4);
    }
  };
  const std::int64_t area = static_cast<std::int64_t>(width) * height;
  const int workers =
      area < 1'000'000 ? 1 : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  if (workers == 1) {
    rows(0, height);
  } else {
    std::vector<std::thread> threads;
    const std::int32_t band = (height + workers - 1) / workers;
    for (int i = 0; i < workers; ++i) {
      const std::int32_t from = i * band, to = std::min(height, from + band);
      if (from < to) threads.emplace_back(rows, from, to);
    }
    for (auto& thread : threads) thread.join();
  }
  std::vector<std::uint8_t> icc(image->iccProfile().begin(), image->iccProfile().end());
  auto made = ImageBitmap::fromPremultipliedBGRA(width, height, stride, std::move(pixels), std::move(icc),
                                                 image->hasAlpha());
  return made ? *made : nullptr;
}

}  // namespace kelmora::ShootingDevelopRender
