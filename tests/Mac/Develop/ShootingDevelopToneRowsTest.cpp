// Guards the fused tone rows against drifting from the step-by-step formulas: the highlight/shadow mask
// made at a reduced size must give the gains of the full-size mask (a visible halo or a darker sky
// otherwise), every other step run together must give what the formulas give one after the other, and
// a large render must stay byte-equal on one and eight threads and with or without the eight-pixel
// steps.
#include "Mac/Develop/ShootingDevelopToneRows.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "Mac/Develop/ShootingDevelopToneCurve.hpp"
#include "Platform/ImageProcessing/GaussianBlur.hpp"
#include "Platform/ImageProcessing/SrgbTransfer.hpp"

namespace kelmora {
namespace {

// A bright sky over a dark field, with fine stripes in both and a soft gradient across.
FloatImage landscape(int width, int height) {
  FloatImage image(width, height, 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool sky = y < height * 2 / 5 + static_cast<int>(40 * std::sin(x * 0.01));
      const float base = sky ? 0.75f : 0.025f;
      const float stripe = ((x / 7 + y / 11) % 2 == 0) ? 1.0f : 0.8f;
      const float ramp = 0.6f + 0.4f * static_cast<float>(x) / static_cast<float>(width);
      float* p = image.pixel(x, y);
      p[0] = base * stripe * ramp;
      p[1] = base * stripe * ramp * 0.95f;
      p[2] = base * stripe * (sky ? 1.1f : 0.8f);
    }
  }
  return image;
}

float smooth(float a, float b, float x) {
  const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

TEST(ShootingDevelopToneRowsTest, AReducedMaskGivesTheGainsOfTheFullSizeOne) {
  const int width = 1800, height = 1200;  // σ 12: the mask is made at a third of the size
  ASSERT_EQ(ShootingDevelopToneRows::maskReduction(width, height), 3);
  ASSERT_EQ(ShootingDevelopToneRows::maskReduction(600, 400), 1);
  const FloatImage image = landscape(width, height);
  ShootingDevelopSettings s;
  s.highlights = 80;
  s.shadows = 60;
  const auto out = ShootingDevelopRender::apply(image, s, ShootingDevelopRender::Quality::final);
  ASSERT_TRUE(out);

  // The step as written: the full-size blurred luminance, its encoded level, 2^stops.
  FloatImage lum(width, height, 1);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float* p = image.pixel(x, y);
      lum.pixel(x, y)[0] = std::max(0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2], 0.0f);
    }
  }
  const auto mask = GaussianBlur::apply(lum, 12.0f);
  ASSERT_TRUE(mask);
  const auto plan = ShootingDevelopRender::plan(s.normalized());
  const float shadow = static_cast<float>(plan.highlightShadow->shadowAmount) * 1.5f;
  const float highlight = static_cast<float>(plan.highlightShadow->highlightAmount - 1.0) * 2.0f;
  double worst = 0, sum = 0;
  int count = 0;
  for (int y = 0; y < height; y += 3) {
    for (int x = 0; x < width; x += 3) {
      const float level = std::clamp(SrgbTransfer::toEncoded(mask->pixel(x, y)[0]), 0.0f, 1.0f);
      const float stops = shadow * (1 - smooth(0, 0.6f, level)) + highlight * smooth(0.4f, 1, level);
      const double expected = image.pixel(x, y)[1] * std::exp2(stops);
      const double error = std::fabs(out->pixel(x, y)[1] - expected) / expected;
      worst = std::max(worst, error);
      sum += error;
      ++count;
    }
  }
  // A halo or a mask of the wrong width shows as tens of percent along the horizon; 2 % is 0.03 stops.
  EXPECT_LT(worst, 0.02) << "the gain within 2 % everywhere, the horizon included";
  EXPECT_LT(sum / count, 0.002) << "and within 0.2 % on average";
}

double luminanceOf(const std::array<double, 3>& v) {
  return 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
}

// Exposure, contrast and saturation, tone curve and vibrance on one straight pixel, one step after the
// other in double precision, as the chain's page writes them.
std::array<double, 3> stepByStep(std::array<double, 3> v, const ShootingDevelopRender::Plan& plan) {
  const auto enc = [](double x) {
    return static_cast<double>(SrgbTransfer::toEncoded(static_cast<float>(x)));
  };
  const auto dec = [](double x) {
    return static_cast<double>(SrgbTransfer::toLinear(static_cast<float>(x)));
  };
  for (double& c : v) c *= std::exp2(*plan.exposureEV);
  const double y = luminanceOf(v);
  const double toned = std::max(dec(0.5 + (enc(y) - 0.5) * plan.colorControls->contrast), 0.0);
  if (y > 1e-7) {
    for (double& c : v) c *= toned / y;
  }
  const double grey = luminanceOf(v);
  for (double& c : v) c = grey + (c - grey) * plan.colorControls->saturation;
  const ShootingDevelopToneCurve curve(*plan.toneCurve);
  for (double& c : v) c = dec(curve.value(enc(c)));
  const double hi = std::max({v[0], v[1], v[2]}), lo = std::min({v[0], v[1], v[2]});
  if (hi > 1e-7) {
    const double chroma = std::clamp((hi - lo) / hi, 0.0, 1.0);
    const double factor = std::max(1 + *plan.vibranceAmount * (1 - chroma) * (1 - chroma), 0.0);
    const double g = luminanceOf(v);
    for (double& c : v) c = g + (c - g) * factor;
  }
  return v;
}

TEST(ShootingDevelopToneRowsTest, TheFusedStepsGiveTheStepByStepFormulasWithinOneOutputStep) {
  // Every colour of a coarse cube from below black to past white, each at full and at partial
  // coverage; a width that leaves a tail of plain pixels after the eight-pixel blocks.
  const std::array<float, 6> levels{-0.05f, 0.0f, 0.02f, 0.2f, 0.7f, 1.3f};
  const int width = 6 * 6 * 6 + 3, height = 2;
  ShootingDevelopSettings s{
      .exposure = 0.4, .contrast = 30, .whites = 20, .blacks = -15, .vibrance = 35, .saturation = 15};
  const auto plan = ShootingDevelopRender::plan(s.normalized());
  struct Case {
    int channels;
    bool wide;
  };
  for (const Case c : {Case{3, true}, Case{3, false}, Case{4, true}, Case{4, false}}) {
    FloatImage image(width, height, c.channels);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int i = x % 216;
        const float alpha = c.channels == 4 && y == 1 ? 0.5f : 1.0f;
        float* p = image.pixel(x, y);
        p[0] = levels[static_cast<std::size_t>(i / 36)] * alpha;
        p[1] = levels[static_cast<std::size_t>(i / 6 % 6)] * alpha;
        p[2] = levels[static_cast<std::size_t>(i % 6)] * alpha;
        if (c.channels == 4) p[3] = alpha;
      }
    }
    ShootingDevelopToneRows::allowWideRows(c.wide);
    const auto out = ShootingDevelopRender::apply(image, s, ShootingDevelopRender::Quality::final);
    ShootingDevelopToneRows::allowWideRows(true);
    ASSERT_TRUE(out);
    double worst = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const float* in = image.pixel(x, y);
        const float* got = out->pixel(x, y);
        const float alpha = c.channels == 4 ? in[3] : 1.0f;
        const auto expected = stepByStep({in[0] / alpha, in[1] / alpha, in[2] / alpha}, plan);
        for (int k = 0; k < 3; ++k) {
          // Compared as the 8-bit output shows them: encoded, within 0…1.
          const auto shown = [](double v) {
            return std::clamp(SrgbTransfer::toEncoded(static_cast<float>(v)), 0.0f, 1.0f) * 255.0;
          };
          worst = std::max(worst,
                           std::fabs(shown(got[k] / alpha) - shown(expected[static_cast<std::size_t>(k)])));
        }
      }
    }
    EXPECT_LT(worst, 1.0) << c.channels << " channels, wide " << c.wide;
  }
}

TEST(ShootingDevelopToneRowsTest, AColourOfAlmostNoLuminanceTakesTheContrastOfTheFormula) {
  // Out-of-gamut colours whose components cancel in the luminance: the step multiplies them by Y' / Y,
  // so what the table gets wrong in Y' comes out divided by a tiny Y, and most where the formula's
  // clamp at 0 sets in (a strong contrast darkening these colours into the steep foot of the curve).
  const std::array<std::array<float, 3>, 6> colours{{{-0.07f, -0.07f, 0.91f},
                                                     {-0.06f, -0.06f, 0.82f},
                                                     {-0.0475f, -0.0475f, 0.65f},
                                                     {-0.0475f, -0.0475f, 0.86f},
                                                     {-0.05f, -0.05f, 0.97f},
                                                     {0.1f, -0.03f, 0.01f}}};
  const int width = 8 * static_cast<int>(colours.size()) + 3;  // eight-pixel blocks and a plain tail
  FloatImage image(width, 1, 3);
  for (int x = 0; x < width; ++x) {
    const auto& c = colours[static_cast<std::size_t>(x) % colours.size()];
    std::copy(c.begin(), c.end(), image.pixel(x, 0));
  }
  const auto shown = [](double v) {
    return std::clamp(SrgbTransfer::toEncoded(static_cast<float>(v)), 0.0f, 1.0f) * 255.0;
  };
  for (const double contrast : {4.0, 8.0, 16.0, 20.0, 72.0, 80.0, 100.0, -40.0, -100.0}) {
    const ShootingDevelopSettings s{.contrast = contrast};
    const double c = ShootingDevelopRender::plan(s.normalized()).colorControls->contrast;
    for (const bool wide : {true, false}) {
      ShootingDevelopToneRows::allowWideRows(wide);
      const auto out = ShootingDevelopRender::apply(image, s, ShootingDevelopRender::Quality::final);
      ShootingDevelopToneRows::allowWideRows(true);
      ASSERT_TRUE(out);
      for (int x = 0; x < width; ++x) {
        const float* in = image.pixel(x, 0);
        const double y = luminanceOf({in[0], in[1], in[2]});
        const double toned = std::max(static_cast<double>(SrgbTransfer::toLinear(static_cast<float>(
                                          0.5 + (SrgbTransfer::toEncoded(static_cast<float>(y)) - 0.5) * c))),
                                      0.0);
        for (int k = 0; k < 3; ++k) {
          EXPECT_LT(std::fabs(shown(out->pixel(x, 0)[k]) - shown(in[k] * toned / y)), 1.0)
              << "contrast " << contrast << " colour " << x % colours.size() << " channel " << k << " wide "
              << wide;
        }
      }
    }
  }
}

TEST(ShootingDevelopToneRowsTest, ALargeFullRecordIsByteEqualOnOneAndEightThreads) {
  const FloatImage image = landscape(1600, 1000);
  ShootingDevelopSettings s{.exposure = 0.3,
                            .contrast = 25,
                            .highlights = -30,
                            .shadows = 40,
                            .whites = 20,
                            .blacks = -10,
                            .vibrance = 30,
                            .saturation = -15};
  s.hsl.orange.saturation = 20;
  for (const auto quality :
       {ShootingDevelopRender::Quality::interactive, ShootingDevelopRender::Quality::final}) {
    ComputePool one(1), eight(8);
    const auto a = ShootingDevelopRender::apply(image, s, quality, std::nullopt, one);
    const auto b = ShootingDevelopRender::apply(image, s, quality, std::nullopt, eight);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(std::memcmp(a->samples().data(), b->samples().data(), a->byteCount()), 0);
  }
}

TEST(ShootingDevelopToneRowsTest, TheEightPixelTableReadsGiveThePlainLoopsBytes) {
  // Values on both sides of every table edge: negatives (the tone table's other half), zeros and
  // blacks below the contrast's 1e-7 guard, values past the tables' top (64), and a width that leaves
  // a tail of plain pixels on each row.
  const int width = 1003, height = 300;
  FloatImage image(width, height, 3);
  std::mt19937 random(37);
  std::uniform_real_distribution<float> spread(-0.2f, 1.4f);
  const float specials[] = {0.0f, -0.0f, 1e-8f, -1e-8f, 64.0f, 80.0f, -70.0f, 1.0f};
  for (float& v : image.samples()) v = spread(random);
  for (std::size_t i = 0; i < image.samples().size(); i += 97) image.samples()[i] = specials[(i / 97) % 8];
  ShootingDevelopSettings s{.exposure = 0.5,
                            .contrast = 40,
                            .highlights = -50,
                            .shadows = 50,
                            .whites = 30,
                            .blacks = 20,
                            .vibrance = 40,
                            .saturation = 10};
  // Also with the mixer: a draft's reduction reads the steps' planes rather than whole rows, and a final
  // render mixes every pixel eight at a time, across neighbouring channels whose weights add.
  struct Case {
    bool mixed;
    ShootingDevelopRender::Quality quality;
  };
  for (const Case c : {Case{false, ShootingDevelopRender::Quality::final},
                       Case{true, ShootingDevelopRender::Quality::interactive},
                       Case{true, ShootingDevelopRender::Quality::final}}) {
    s.hsl = ShootingHSLMixer{};
    if (c.mixed) {
      s.hsl.red.hue = -60;
      s.hsl.orange.saturation = 25;
      s.hsl.orange.luminance = -30;
      s.hsl.green.luminance = 40;
      s.hsl.blue.hue = 80;
      s.hsl.blue.saturation = -45;
      s.hsl.purple.saturation = 100;
    }
    ShootingDevelopToneRows::allowWideRows(false);
    const auto plain = ShootingDevelopRender::apply(image, s, c.quality);
    ShootingDevelopToneRows::allowWideRows(true);
    const auto wide = ShootingDevelopRender::apply(image, s, c.quality);
    ASSERT_TRUE(plain && wide);
    EXPECT_EQ(std::memcmp(plain->samples().data(), wide->samples().data(), plain->byteCount()), 0)
        << c.mixed << " " << static_cast<int>(c.quality);
  }
}

TEST(ShootingDevelopToneRowsTest, ARenderAfterAnotherPhotoOfTheSameSizeIsTheRenderOfAFreshProcess) {
  // The working images of a draft are kept for the next one: nothing of the first photo may show in
  // the second (a mask summed onto the old one, an HSL copy read before it is written).
  ShootingDevelopSettings s{
      .exposure = 0.2, .contrast = 15, .highlights = -40, .shadows = 35, .vibrance = 20};
  s.hsl.blue.luminance = -25;
  FloatImage other = landscape(1500, 1000);
  for (float& v : other.samples()) v = 1.5f - v;
  const FloatImage image = landscape(1500, 1000);
  for (const auto quality :
       {ShootingDevelopRender::Quality::interactive, ShootingDevelopRender::Quality::final}) {
    ScratchImages::releaseAll();
    const auto fresh = ShootingDevelopRender::apply(image, s, quality);
    ASSERT_TRUE(ShootingDevelopRender::apply(other, s, quality));
    const auto after = ShootingDevelopRender::apply(image, s, quality);
    ASSERT_TRUE(fresh && after);
    EXPECT_EQ(std::memcmp(fresh->samples().data(), after->samples().data(), fresh->byteCount()), 0);
  }
}

}  // namespace
}  // namespace kelmora
