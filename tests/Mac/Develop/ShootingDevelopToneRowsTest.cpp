// Guards the fused tone rows against drifting from the step-by-step formulas: the highlight/shadow mask
// made at a reduced size must give the gains of the full-size mask (a visible halo or a darker sky
// otherwise), and a large render must stay byte-equal on one and eight threads and with or without the
// eight-pixel table reads.
#include "Mac/Develop/ShootingDevelopToneRows.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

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
  ShootingDevelopToneRows::allowWideRows(false);
  const auto plain = ShootingDevelopRender::apply(image, s, ShootingDevelopRender::Quality::final);
  ShootingDevelopToneRows::allowWideRows(true);
  const auto wide = ShootingDevelopRender::apply(image, s, ShootingDevelopRender::Quality::final);
  ASSERT_TRUE(plain && wide);
  EXPECT_EQ(std::memcmp(plain->samples().data(), wide->samples().data(), plain->byteCount()), 0);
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
