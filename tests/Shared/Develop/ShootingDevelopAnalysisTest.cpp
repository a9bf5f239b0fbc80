// Guards the inspector's image analysis and automatic tone: the reduced size the counts are taken at,
// the luminance queries at their edges, HSL saturation, and the auto-tone rule on known inputs.
#include "Shared/Develop/ShootingDevelopAnalysis.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kelmora {
namespace {

// Keeps the bytes next to the view made from them, so that they live as long as the image. Where a
// test takes the view of a temporary, as in filled(...).view, it must use it within the same full
// expression, because the bytes go with the temporary at its end.
struct FilledImage {
  std::vector<std::uint8_t> bytes;
  ShootingDevelopPixelView view;
};

// A w × h image of one premultiplied colour, given as r, g, b (stored B, G, R, A).
FilledImage filled(std::int32_t w, std::int32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  FilledImage image;
  image.bytes.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  // Alpha is 255 throughout, so the premultiplied values equal the plain ones and the expected
  // numbers need no division by alpha.
  for (std::size_t i = 0; i < image.bytes.size(); i += 4) {
    image.bytes[i] = b;
    image.bytes[i + 1] = g;
    image.bytes[i + 2] = r;
    image.bytes[i + 3] = 255;
  }
  // Built only after the resize and the fill, since a resize may move the buffer. The row stride
  // is exactly w * 4, so these images have no padding between rows.
  image.view = {w, h, static_cast<std::size_t>(w) * 4, image.bytes};
  return image;
}

TEST(ShootingDevelopAnalysis, AnalysesAtTheReducedSizeAndNeverEnlarges) {
  struct Row {
    std::int32_t w, h;
    int maxEdge;
    std::int32_t expectW, expectH;
  };
  // The longer edge is brought down to maxEdge and the other follows in proportion: 3000 * 512 /
  // 4000 is 384. An edge never falls to nothing: 1 * 256 / 10000 is far below a pixel and still
  // gives 1. In the last row 3 * 500 / 1001 is about 1.4985 and gives 1. The 100 x 50 image
  // already fits and keeps its size.
  for (const Row row : {Row{4000, 3000, 512, 512, 384}, Row{1, 10000, 256, 1, 256},
                        Row{100, 50, 512, 100, 50}, Row{1001, 3, 500, 500, 1}}) {
    const auto image = filled(row.w, row.h, 10, 20, 30);
    const auto copy = ShootingDevelopAnalysis::reducedCopy(image.view, row.maxEdge);
    ASSERT_TRUE(copy) << row.w << "x" << row.h;
    EXPECT_EQ(copy->width, row.expectW);
    EXPECT_EQ(copy->height, row.expectH);
    EXPECT_EQ(copy->bgra.size(), static_cast<std::size_t>(row.expectW * row.expectH * 4));
    // The sample count must be that of the reduced copy, not of the source: 512 * 384 = 196608 for
    // the first row instead of 12 million. Fractions taken from the counts divide by it.
    EXPECT_EQ(ShootingDevelopAnalysis::histogram(image.view, row.maxEdge).sampleCount,
              row.expectW * row.expectH);
    EXPECT_EQ(ShootingDevelopAnalysis::colorStats(image.view, row.maxEdge).sampleCount,
              row.expectW * row.expectH);
  }
}

// Two ways to have no pixels: a width of 0, and a 10 x 10 view with a proper stride but no bytes
// behind it. The second must be caught by comparing the size with the buffer, or the analysis
// would read past its end.
TEST(ShootingDevelopAnalysis, AnImageWithoutPixelsGivesEmptyResults) {
  const std::vector<std::uint8_t> none;
  for (const ShootingDevelopPixelView view :
       {ShootingDevelopPixelView{0, 10, 0, none}, ShootingDevelopPixelView{10, 10, 40, none}}) {
    const auto histogram = ShootingDevelopAnalysis::histogram(view, 256);
    EXPECT_EQ(histogram, ShootingDevelopHistogram{});
    EXPECT_EQ(ShootingDevelopAnalysis::colorStats(view, 256), ShootingDevelopColorStats::empty());
    EXPECT_FALSE(ShootingDevelopAnalysis::reducedCopy(view, 256));
  }
  // Here the pixels exist but the allowed edge is 0, which leaves no size to reduce to, so there
  // is no copy either.
  const auto image = filled(4, 4, 1, 2, 3);
  EXPECT_FALSE(ShootingDevelopAnalysis::reducedCopy(image.view, 0));
}

TEST(ShootingDevelopAnalysis, CountsChannelsAndRoundedLuminance) {
  // Pure red: luminance 0.2126 × 255 = 54.2 → 54; pure white fills the last bin.
  const auto red = ShootingDevelopAnalysis::histogram(filled(8, 8, 255, 0, 0).view, 256);
  // All 8 * 8 = 64 pixels land in a single bin per channel. The channels without light count in
  // bin 0, so each channel's bins add up to the sample count. A swap of the B, G, R byte order
  // would move the 64 from red to blue.
  EXPECT_EQ(red.red[255], 64);
  EXPECT_EQ(red.green[0], 64);
  EXPECT_EQ(red.blue[0], 64);
  EXPECT_EQ(red.luminance[54], 64);
  const auto white = ShootingDevelopAnalysis::histogram(filled(8, 8, 255, 255, 255).view, 256);
  EXPECT_EQ(white.luminance[255], 64);
  EXPECT_DOUBLE_EQ(white.highlightClipFraction(), 1);
  EXPECT_DOUBLE_EQ(white.shadowClipFraction(), 0);
}

TEST(ShootingDevelopAnalysis, LuminanceQueriesAtTheirEdges) {
  const ShootingDevelopHistogram empty;
  // Without samples there is nothing to divide by: the percentile falls back to the middle, 0.5,
  // and the fractions to 0, so callers get finite numbers.
  EXPECT_DOUBLE_EQ(empty.luminancePercentile(0.3), 0.5);
  EXPECT_DOUBLE_EQ(empty.luminanceFraction(0.5), 0);
  EXPECT_DOUBLE_EQ(empty.shadowClipFraction(), 0);
  EXPECT_DOUBLE_EQ(empty.highlightClipFraction(), 0);

  // Two spikes of 50 make the targets easy to follow. For 0.5 the target is 50 of 100, which bin
  // 10 reaches exactly; for 0.51 it is 51, which only bin 200 reaches. Results are the bin number
  // divided by 255.
  ShootingDevelopHistogram h;
  h.luminance[10] = 50;
  h.luminance[200] = 50;
  h.sampleCount = 100;
  EXPECT_DOUBLE_EQ(h.luminancePercentile(0.5), 10 / 255.0);  // the running sum reaches the target at bin 10
  EXPECT_DOUBLE_EQ(h.luminancePercentile(0.51), 200 / 255.0);
  EXPECT_DOUBLE_EQ(h.luminancePercentile(1.5), 200 / 255.0);  // treated as 1
  EXPECT_DOUBLE_EQ(h.luminanceFraction(-0.2), 1);             // every bin
  EXPECT_DOUBLE_EQ(h.luminanceFraction(0.5), 0.5);            // bins 127…255
  // The bins still hold 100 counts while the target is now 200, so the search runs out of bins and
  // must end at 1.
  h.sampleCount = 200;                                        // counts that never reach the target
  EXPECT_DOUBLE_EQ(h.luminancePercentile(1), 1);
}

TEST(ShootingDevelopAnalysis, SaturationOfGreyAndColouredPixels) {
  // Equal channels have no spread, so the saturation is 0. At 128 / 255, about 0.502, the grey is
  // a mid-tone, so its mid-tone mean of 0 comes from counted pixels and not from an empty group.
  const auto grey = ShootingDevelopAnalysis::colorStats(filled(4, 4, 128, 128, 128).view, 256);
  EXPECT_EQ(grey.meanSaturation, 0);
  EXPECT_EQ(grey.highSaturationFraction, 0);
  EXPECT_EQ(grey.midToneMeanSaturation, 0);
  EXPECT_EQ(grey.sampleCount, 16);

  // The highest channel is 1 and the lowest 0, so the lightness is 0.5 and the saturation (1 - 0)
  // / (1 + 0) = 1.
  const auto red = ShootingDevelopAnalysis::colorStats(filled(4, 4, 255, 0, 0).view, 256);
  EXPECT_DOUBLE_EQ(red.meanSaturation, 1);
  EXPECT_DOUBLE_EQ(red.highSaturationFraction, 1);
  EXPECT_DOUBLE_EQ(red.midToneMeanSaturation, 1);  // lightness 0.5 is a mid-tone

  // Lightness 0.9: bright, weakly saturated, not a mid-tone.
  const auto pale = ShootingDevelopAnalysis::colorStats(filled(2, 2, 255, 204, 204).view, 256);
  // 204 / 255 is 0.8, so the spread of 0.2 is divided by 2 - 1 - 0.8 = 0.2, which gives 1: near
  // white, HSL saturation is high even for a small spread. That is why the pixel counts as highly
  // saturated. With no mid-tone pixel at all, the mid-tone mean must be 0 and not the result of 0
  // / 0.
  EXPECT_NEAR(pale.meanSaturation, (1 - 0.8) / (2 - 1 - 0.8), 1e-12);
  EXPECT_EQ(pale.highSaturationFraction, 1);
  EXPECT_EQ(pale.midToneMeanSaturation, 0);
}

// Every 8-bit colour once (4096 x 4096), counted and weighed by the formulas pixel by pixel: the counts
// and statistics, which take shortcuts for speed, must give the same bins (exact halves included) and the
// same means.
TEST(ShootingDevelopAnalysis, EveryColourIsCountedAsThePerPixelFormulasSay) {
  // 4096 * 4096 equals 256 * 256 * 256, so the image has exactly one pixel for each colour. Its
  // buffer takes 64 MiB.
  constexpr std::int32_t side = 4096;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(side) * side * 4);
  ShootingDevelopHistogram expected;
  double total = 0, midToneSum = 0;
  std::int64_t highlySaturated = 0, midTones = 0;
  for (std::int32_t y = 0; y < side; ++y) {
    for (std::int32_t x = 0; x < side; ++x) {
      const auto r = static_cast<std::uint8_t>(x % 256), g = static_cast<std::uint8_t>(y % 256);
      // The image is a 16 x 16 grid of tiles, each 256 x 256. Red and green run within a tile and
      // blue is the tile's number. Example: x = 300, y = 700 gives r = 44, g = 188 and b = 1 + 2 *
      // 16 = 33.
      const auto b = static_cast<std::uint8_t>(x / 256 + (y / 256) * 16);
      std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * side + x) * 4];
      p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
      ++expected.red[r], ++expected.green[g], ++expected.blue[b];
      // lround takes halves away from zero, so a faster integer sum has to land in the same bin
      // even where the weighted sum is exactly a half.
      const long luma = std::lround(0.2126 * r + 0.7152 * g + 0.0722 * b);
      ++expected.luminance[static_cast<std::size_t>(std::clamp(luma, 0L, 255L))];
      const double rf = r / 255.0, gf = g / 255.0, bf = b / 255.0;
      const double high = std::max({rf, gf, bf}), low = std::min({rf, gf, bf});
      const double l = (high + low) / 2;
      double s = 0;
      // Keeps both divisions below away from 0 / 0: black has high + low = 0 and white has 2 -
      // high - low = 0. Greys keep s = 0 and still enter the total.
      if (high - low > 1e-9) {
        s = l > 0.5 ? (high - low) / (2 - high - low) : (high - low) / (high + low);
        if (s >= 0.55) ++highlySaturated;
      }
      // Both bounds are exclusive. Greys in this range raise the count with s = 0, so they pull
      // the mid-tone mean down.
      if (l > 0.18 && l < 0.82) midToneSum += s, ++midTones;
      total += s;
    }
  }
  expected.sampleCount = static_cast<std::int64_t>(side) * side;
  const ShootingDevelopPixelView view{side, side, static_cast<std::size_t>(side) * 4, bytes};
  // The edge limit equals the image's side, so nothing is reduced and no colour is averaged away
  // before counting.
  EXPECT_EQ(ShootingDevelopAnalysis::histogram(view, side), expected);
  const auto stats = ShootingDevelopAnalysis::colorStats(view, side);
  EXPECT_EQ(stats.sampleCount, expected.sampleCount);
  // The means get a small tolerance because adding millions of doubles in another order changes
  // the last digits. The fraction above 0.55 comes from whole counts and needs no such margin.
  EXPECT_NEAR(stats.meanSaturation, total / static_cast<double>(expected.sampleCount), 1e-12);
  EXPECT_DOUBLE_EQ(stats.highSaturationFraction,
                   static_cast<double>(highlySaturated) / static_cast<double>(expected.sampleCount));
  EXPECT_NEAR(stats.midToneMeanSaturation, midToneSum / static_cast<double>(midTones), 1e-12);
}

TEST(ShootingDevelopAutoTone, AnEmptyHistogramGivesTheBalancedDefault) {
  // Even with nothing to measure the result is not the identity: contrast, whites, blacks,
  // vibrance and saturation keep a base amount, while the values that answer to the image's
  // brightness stay at 0.
  const auto s = ShootingDevelopAutoTone::settings(ShootingDevelopHistogram{}, ShootingDevelopSettings{});
  EXPECT_DOUBLE_EQ(s.exposure, 0);
  EXPECT_DOUBLE_EQ(s.contrast, 28);
  EXPECT_DOUBLE_EQ(s.highlights, 0);
  EXPECT_DOUBLE_EQ(s.shadows, 0);
  EXPECT_DOUBLE_EQ(s.whites, 18);
  EXPECT_DOUBLE_EQ(s.blacks, -10);
  EXPECT_DOUBLE_EQ(s.vibrance, 6);
  EXPECT_DOUBLE_EQ(s.saturation, 1.5);
}

TEST(ShootingDevelopAutoTone, KeepsTheMixerIgnoresTheRestAndFollowsTheImage) {
  // The tone values are set far from the expected 0 and 28, so any that leaked from the current
  // settings into the result would show.
  ShootingDevelopSettings current;
  current.exposure = -3;
  current.contrast = 90;
  current.hsl.aqua.hue = 40;
  current.hsl.red.saturation = 250;  // kept, normalised
  const auto fromEmpty = ShootingDevelopAutoTone::settings(ShootingDevelopHistogram{}, current);
  EXPECT_EQ(fromEmpty.hsl.aqua.hue, 40);
  EXPECT_EQ(fromEmpty.hsl.red.saturation, 100);
  EXPECT_EQ(fromEmpty.exposure, 0);
  EXPECT_EQ(fromEmpty.contrast, 28);

  // A dark photo is brightened and its shadows lifted; a bright one is darkened, in every profile.
  const auto dark = filled(64, 64, 10, 10, 10);  // below every profile's shadow threshold
  const auto bright = filled(64, 64, 235, 235, 235);
  // The checks are only directions and loose bounds, because each profile may choose its own
  // strength. The greys lie near the ends of the scale: 10 / 255 is about 0.04 and 235 / 255 about
  // 0.92.
  for (const auto profile : kShootingDevelopAutoProfiles) {
    const auto up = ShootingDevelopAutoTone::settings(ShootingDevelopAnalysis::histogram(dark.view, 256),
                                                      ShootingDevelopAnalysis::colorStats(dark.view, 256),
                                                      profile, ShootingDevelopSettings{});
    EXPECT_GT(up.exposure, 0.3) << rawValue(profile);
    EXPECT_GT(up.shadows, 0) << rawValue(profile);
    const auto down = ShootingDevelopAutoTone::settings(ShootingDevelopAnalysis::histogram(bright.view, 256),
                                                        ShootingDevelopAnalysis::colorStats(bright.view, 256),
                                                        profile, ShootingDevelopSettings{});
    EXPECT_LT(down.exposure, 0) << rawValue(profile);
  }
}

// Raw values are matched with their exact case; an unknown or empty text gives nothing and does
// not fall back to the default profile.
TEST(ShootingDevelopAutoProfile, RawValuesAndTitles) {
  EXPECT_EQ(kShootingDevelopAutoProfileDefault, ShootingDevelopAutoProfile::product);
  EXPECT_EQ(shootingDevelopAutoProfileFromRaw("vivid"), ShootingDevelopAutoProfile::vivid);
  EXPECT_FALSE(shootingDevelopAutoProfileFromRaw("Vivid"));
  EXPECT_FALSE(shootingDevelopAutoProfileFromRaw(""));
  EXPECT_EQ(titleKey(ShootingDevelopAutoProfile::natural), "shooting.develop.auto.profile.natural");
}

}  // namespace
}  // namespace kelmora
