// Guards the develop chain against sliders mapped to the wrong parameters, steps that run for values
// that should skip them, tone curves that overshoot, HSL weights that do not add across neighbouring
// channels, crops that cut the wrong pixels, transparent pixels that gain colour, and results that
// change with the core count.
#include "Mac/Develop/ShootingDevelopRender.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Mac/Develop/ShootingDevelopPreviewPolicy.hpp"
#include "Mac/Develop/ShootingDevelopToneCurve.hpp"
#include "Platform/ImageProcessing/SrgbTransfer.hpp"

namespace kelmora {
namespace {

using ShootingDevelopRender::Quality;

// Checks the develop chain at three levels: the plan that turns slider values into step
// parameters, the single formulas for the tone curve and hue weights, and whole renders read back
// pixel by pixel. Render tests mostly build flat colour patches, run them through apply and read
// patch centres, so an expected value follows from one colour. Others compare two renders of the
// same input, such as draft against final or one thread against eight, where agreement matters
// more than the value itself. The remaining checks cover crops, cancelling, bitmaps that need no
// work and the small preview policy.
ShootingDevelopSettings with(const std::function<void(ShootingDevelopSettings&)>& edit) {
  ShootingDevelopSettings s;
  edit(s);
  return s;
}

// Flat patches of the given linear colours side by side, `side` pixels square each.
FloatImage patches(const std::vector<std::array<float, 3>>& colours, int side = 48) {
  FloatImage image(side * static_cast<int>(colours.size()), side, 3);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const auto& c = colours[static_cast<std::size_t>(x / side)];
      for (int ch = 0; ch < 3; ++ch) image.pixel(x, y)[ch] = c[static_cast<std::size_t>(ch)];
    }
  }
  return image;
}

// Reads the pixel furthest from the patch borders, where steps that look at neighbouring pixels
// mix in the least of the next colour. Patch 1 at side 48 is read at x 72, y 24. The side must be
// the one given to patches.
std::array<float, 3> centreOf(const FloatImage& image, int patch, int side = 48) {
  const float* p = image.pixel(patch * side + side / 2, side / 2);
  return {p[0], p[1], p[2]};
}

float spread(const std::array<float, 3>& c) {
  return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

TEST(ShootingDevelopRenderPlanTest, MapsTheSlidersToTheirStepParameters) {
  using Plan = ShootingDevelopRender::Plan;
  const Plan high = ShootingDevelopRender::plan(with([](auto& s) { s.highlights = 100; }));
  ASSERT_TRUE(high.highlightShadow);
  // The highlight amount is neutral at 1 and runs against the slider: 100 gives 0.5 and -100 gives
  // 1.5. The shadow amount keeps the slider's sign.
  EXPECT_DOUBLE_EQ(high.highlightShadow->highlightAmount, 0.5);
  EXPECT_DOUBLE_EQ(ShootingDevelopRender::plan(with([](auto& s) {
                     s.highlights = -100;
                   })).highlightShadow->highlightAmount,
                   1.5);
  EXPECT_DOUBLE_EQ(
      ShootingDevelopRender::plan(with([](auto& s) { s.shadows = -100; })).highlightShadow->shadowAmount,
      -1.0);
  const Plan controls = ShootingDevelopRender::plan(with([](auto& s) {
    s.contrast = 50;
    s.saturation = -20;
  }));
  // Contrast moves by half the slider's fraction, 1 + 50 / 200, and saturation by all of it, 1 -
  // 20 / 100.
  EXPECT_DOUBLE_EQ(controls.colorControls->contrast, 1.25);
  EXPECT_DOUBLE_EQ(controls.colorControls->saturation, 0.8);

  struct ToneCase {
    const char* name;
    double whites, blacks;
    std::array<double, 5> y;
  };
  // A full slider moves its inner point by 0.125 either way, but its end point by 0.25 only
  // inwards, since the end may not leave 0 to 1. Blacks -100 therefore keeps y 0 at x 0, while
  // blacks +100 lifts it to 0.25. The middle point stays at 0.5 throughout.
  for (const ToneCase& c : {ToneCase{"blacks -100", 0, -100, {0, 0.125, 0.5, 0.75, 1}},
                            ToneCase{"blacks +100", 0, 100, {0.25, 0.375, 0.5, 0.75, 1}},
                            ToneCase{"whites +100", 100, 0, {0, 0.25, 0.5, 0.875, 1}},
                            ToneCase{"whites -100", -100, 0, {0, 0.25, 0.5, 0.625, 0.75}}}) {
    SCOPED_TRACE(c.name);
    const Plan p = ShootingDevelopRender::plan(with([&](auto& s) {
      s.whites = c.whites;
      s.blacks = c.blacks;
    }));
    ASSERT_TRUE(p.toneCurve);
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_DOUBLE_EQ((*p.toneCurve)[i].x, 0.25 * static_cast<double>(i));
      EXPECT_DOUBLE_EQ((*p.toneCurve)[i].y, c.y[i]);
    }
  }
  // A value this close to zero must count as no change, so the plan holds no step at all.
  const Plan tiny = ShootingDevelopRender::plan(with([](auto& s) { s.exposure = 1e-7; }));
  EXPECT_FALSE(tiny.exposureEV || tiny.highlightShadow || tiny.colorControls || tiny.toneCurve ||
               tiny.vibranceAmount || tiny.hsl);
}

TEST(ShootingDevelopToneCurveTest, PassesThroughItsPointsWithoutOvershootAndExtendsAlongItsEnds) {
  // The segment slopes are 0.5, 0.5, 1.5 and 0.5. The sudden steep part is where an ordinary
  // smooth spline would swing past its points.
  const ShootingDevelopToneCurve curve({{{0, 0.25}, {0.25, 0.375}, {0.5, 0.5}, {0.75, 0.875}, {1, 1}}});
  EXPECT_DOUBLE_EQ(curve.value(0.25), 0.375);
  EXPECT_DOUBLE_EQ(curve.value(0.75), 0.875);
  double last = curve.value(-0.5);
  for (double x = -0.5; x <= 1.5; x += 0.01) {
    const double v = curve.value(x);
    // An overshoot would show as a falling value somewhere in the sweep. The 1e-12 only absorbs
    // rounding.
    EXPECT_GE(v, last - 1e-12) << x;
    last = v;
  }
  EXPECT_LT(curve.value(0.0), 0.2500001);
  // Input past 1 has to keep rising along the last slope; clamping here would flatten bright
  // values above white.
  EXPECT_GT(curve.value(1.2), 1.0);
}

TEST(ShootingDevelopRenderTest, SlidersMoveThePixelsTheirWay) {
  const std::array<float, 3> grey{0.18f, 0.18f, 0.18f}, dark{0.02f, 0.02f, 0.02f}, light{0.7f, 0.7f, 0.7f},
      dull{0.2f, 0.16f, 0.14f}, vivid{0.6f, 0.05f, 0.04f};
  const FloatImage source = patches({grey, dark, light, dull, vivid});
  const struct Case {
    const char* name;
    ShootingDevelopSettings settings;
    std::function<void(const FloatImage&)> check;
  } cases[] = {
      {"exposure +1 doubles linear values", with([](auto& s) { s.exposure = 1; }),
       [&](const FloatImage& out) {
         // Holds for the light patch too, whose 0.7 becomes 1.4, so the float chain must not clamp
         // at 1.
         for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(centreOf(out, i)[1], 2 * centreOf(source, i)[1]);
       }},
      {"contrast spreads dark and light around the middle", with([](auto& s) { s.contrast = 80; }),
       [&](const FloatImage& out) {
         EXPECT_LT(centreOf(out, 1)[0], dark[0]);
         EXPECT_GT(centreOf(out, 2)[0], light[0]);
       }},
      {"shadows lift the dark and leave the light", with([](auto& s) { s.shadows = 80; }),
       [&](const FloatImage& out) {
         EXPECT_GT(centreOf(out, 1)[0], dark[0] * 1.5f);
         EXPECT_NEAR(centreOf(out, 2)[0], light[0], 0.02f);
       }},
      {"highlights 100 pull the light down and leave the dark", with([](auto& s) { s.highlights = 100; }),
       [&](const FloatImage& out) {
         EXPECT_LT(centreOf(out, 2)[0], light[0] * 0.8f);
         EXPECT_NEAR(centreOf(out, 1)[0], dark[0], 0.002f);
       }},
      {"saturation -100 turns colours grey", with([](auto& s) { s.saturation = -100; }),
       [&](const FloatImage& out) { EXPECT_LT(spread(centreOf(out, 4)), 1e-5f); }},
      {"vibrance lifts dull colours more than vivid ones", with([](auto& s) { s.vibrance = 80; }),
       [&](const FloatImage& out) {
         // Gain is the spread after the step over the spread before. Vibrance weights its push by
         // (1 - chroma) squared: the dull patch has chroma 0.06 / 0.2 = 0.3 and weight 0.49, the
         // vivid one chroma 0.93 and a weight near 0.004.
         const float dullGain = spread(centreOf(out, 3)) / spread(dull);
         const float vividGain = spread(centreOf(out, 4)) / spread(vivid);
         EXPECT_GT(dullGain, 1.3f);
         EXPECT_LT(vividGain, dullGain);
       }},
      {"blacks -100 lowers the dark end only", with([](auto& s) { s.blacks = -100; }),
       [&](const FloatImage& out) {
         // The curve works on encoded values. Linear 0.02 encodes to about 0.15, where the curve
         // is pulled well down, and 0.18 to about 0.46, close to the fixed middle point.
         EXPECT_LT(centreOf(out, 1)[0], dark[0]);
         EXPECT_NEAR(centreOf(out, 0)[0], grey[0], 0.03f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = ShootingDevelopRender::apply(source, c.settings, Quality::final);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width(), source.width());
    c.check(*out);
  }
}

TEST(ShootingDevelopRenderHSLTest, NeighbouringChannelsAddAndGreyIgnoresHue) {
  // Hue 15° sits halfway between red (0°) and orange (30°): each gives half its shift.
  const double s = 0.8, l = 0.5;
  const double c = (1 - std::fabs(2 * l - 1)) * s;
  // With these numbers c is 0.8 and the colour is 0.9, 0.3, 0.1, so the helper below gives 60 *
  // 0.2 / 0.8 = 15.
  const std::array<double, 3> hue15 = {l + c / 2, l - c / 2 + c * 0.25, l - c / 2};
  auto hueOf = [](const std::array<double, 3>& rgb) {
    const double hi = std::max({rgb[0], rgb[1], rgb[2]}), lo = std::min({rgb[0], rgb[1], rgb[2]});
    return 60 * ((rgb[1] - rgb[2]) / (hi - lo));  // red is the maximum here
  };
  ASSERT_NEAR(hueOf(hue15), 15, 1e-9);
  ShootingHSLMixer red, orange, both;
  red.red.hue = 100;
  orange.orange.hue = 100;
  both.red.hue = both.orange.hue = 100;
  // A full hue slider turns a colour by 30° at weight 1. At weight 0.5 each channel adds 15°, so
  // one alone ends at 30° and both together at 45°.
  EXPECT_NEAR(hueOf(ShootingDevelopRender::mixHSL(hue15, red)), 30, 1e-6);
  EXPECT_NEAR(hueOf(ShootingDevelopRender::mixHSL(hue15, orange)), 30, 1e-6);
  EXPECT_NEAR(hueOf(ShootingDevelopRender::mixHSL(hue15, both)), 45, 1e-6) << "the two halves add";
  EXPECT_DOUBLE_EQ(ShootingDevelopRender::softHueWeight(15, 0, 30), 0.5);
  // The distance must wrap round the circle: 350° is 10° from red, not 350°.
  EXPECT_DOUBLE_EQ(ShootingDevelopRender::softHueWeight(350, 0, 30), 1.0 - 10.0 / 30);

  ShootingHSLMixer lum, hue;
  lum.red.luminance = 100;
  hue.red.hue = 100;
  hue.red.saturation = 100;
  const std::array<double, 3> grey = {0.4, 0.4, 0.4};
  // Grey still takes the luminance shift of the red channel, from 0.4 up to 0.75, while hue and
  // saturation must return it exactly unchanged.
  EXPECT_NEAR(ShootingDevelopRender::mixHSL(grey, lum)[0], 0.75, 1e-9);
  EXPECT_EQ(ShootingDevelopRender::mixHSL(grey, hue), grey);
}

TEST(ShootingDevelopRenderHSLTest, InteractiveRunsThePassAt384AndOthersAtFullSize) {
  // The longer edge is brought to 384 and the other follows, 4000 * 384 / 6000 = 256. A picture
  // already smaller, like 300 x 200 below, is not enlarged.
  EXPECT_EQ(ShootingDevelopRender::hslPassSize(6000, 4000, Quality::interactive),
            (std::array<int, 2>{384, 256}));
  EXPECT_EQ(ShootingDevelopRender::hslPassSize(6000, 4000, Quality::final), (std::array<int, 2>{6000, 4000}));
  EXPECT_EQ(ShootingDevelopRender::hslPassSize(300, 200, Quality::interactive),
            (std::array<int, 2>{300, 200}));
  // When both flags are set the first one wins, so the result is a draft and not an export.
  EXPECT_EQ(ShootingDevelopRender::forRender(true, true), Quality::interactive);
  EXPECT_EQ(ShootingDevelopRender::forRender(false, true), Quality::exportQuality);
  EXPECT_EQ(ShootingDevelopRender::forRender(false, false), Quality::final);
  EXPECT_EQ(ShootingDevelopRender::histogramMaxEdge(Quality::interactive), 256);
  // On flat patches a pass at 384 px and one at full size agree away from the patch edges.
  ShootingDevelopSettings s;
  s.hsl.red.saturation = -60;
  // Patches of 400 make the image 800 wide, above the 384 limit, so the draft really runs at a
  // reduced size. At the default side of 48 both renders would use the same size and the
  // comparison would prove nothing.
  const FloatImage source = patches({{0.5f, 0.05f, 0.05f}, {0.1f, 0.1f, 0.4f}}, 400);
  const auto draft = ShootingDevelopRender::apply(source, s, Quality::interactive);
  const auto full = ShootingDevelopRender::apply(source, s, Quality::final);
  ASSERT_TRUE(draft && full);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(centreOf(*draft, 0, 400)[c], centreOf(*full, 0, 400)[c], 1e-3f);
  // The red patch starts with a spread of 0.45. Without this check two renders that both skipped
  // the mixer would also agree.
  EXPECT_LT(spread(centreOf(*full, 0, 400)), 0.4f);
}

TEST(ShootingDevelopRenderHSLTest, FloatPassMatchesTheEightBitReferenceWithinACode) {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < 64; ++i) {
    rgba.insert(rgba.end(),
                {std::uint8_t(i * 4), std::uint8_t(255 - i * 3), std::uint8_t((i * 37) % 256), 255});
  }
  const auto source = *ImageBitmap::fromStraightRGBA(8, 8, rgba);
  ShootingDevelopSettings s;
  s.hsl.red.hue = 40;
  s.hsl.green.saturation = -70;
  s.hsl.blue.luminance = 50;
  const auto floatPass = ShootingDevelopRender::apply(source, s, Quality::final);
  // The reference takes only the mixer settings. The two can be compared because the record above
  // changes nothing else.
  const auto reference = ShootingDevelopRender::applyHSLCPUReference(source, s.hsl);
  ASSERT_TRUE(floatPass && reference);
  for (std::size_t i = 0; i < floatPass->byteCount(); ++i) {
    EXPECT_NEAR(floatPass->pixels()[i], reference->pixels()[i], 1) << i;
  }
}

TEST(ShootingDevelopRenderTest, CropsOutwardToWholePixelsButNotBelowTwo) {
  const FloatImage source = patches({{0.2f, 0.2f, 0.2f}}, 20);
  const auto s = with([](auto& d) { d.exposure = 1e-7; });  // not the identity, adds no step
  // The left and top edges round down and the right and bottom edges round up: x from 2.5 to 12.5
  // becomes 2 to 13, which is 11 wide, and y from 3.2 to 7.8 becomes 3 to 8, which is 5 high.
  const auto cut = ShootingDevelopRender::apply(source, s, Quality::final,
                                                ShootingDevelopRender::SourceExtent{2.5, 3.2, 10, 4.6});
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->width(), 11);
  EXPECT_EQ(cut->height(), 5);
  // This rectangle covers a single pixel after rounding, below the minimum of two, so the crop is
  // ignored and the full 20 pixels come back.
  const auto tiny = ShootingDevelopRender::apply(source, s, Quality::final,
                                                 ShootingDevelopRender::SourceExtent{1, 1, 0.6, 0.6});
  EXPECT_EQ(tiny->width(), 20);
}

TEST(ShootingDevelopRenderTest, BitmapFormKeepsTheInputForNothingToDoAndKeepsAlpha) {
  const std::vector<std::uint8_t> rgba = {200, 40, 40, 255, 0, 0, 0, 0, 90, 90, 90, 255, 10, 200, 10, 128};
  const auto source = *ImageBitmap::fromStraightRGBA(2, 2, rgba);
  // With no settings, or with the identity, the same bitmap comes back rather than an equal copy.
  EXPECT_EQ(ShootingDevelopRender::apply(source, std::nullopt, Quality::final), source);
  EXPECT_EQ(ShootingDevelopRender::apply(source, ShootingDevelopSettings::identity(), Quality::final),
            source);
  EXPECT_EQ(ShootingDevelopRender::apply(nullptr, with([](auto& s) { s.exposure = 1; }), Quality::final),
            nullptr);
  const auto out =
      ShootingDevelopRender::apply(source, with([](auto& s) { s.exposure = 1; }), Quality::final);
  ASSERT_NE(out, source);
  EXPECT_TRUE(out->hasAlpha());
  // Four bytes per pixel, so offset 4 is the second pixel, given with alpha 0. Offsets 15 and 8
  // below are the alpha of the fourth pixel and the red of the third.
  const std::uint8_t* clear = out->pixels().data() + 4;
  EXPECT_EQ(clear[0] + clear[1] + clear[2] + clear[3], 0)
      << "a transparent pixel stays transparent and black";
  EXPECT_EQ(out->pixels()[15], 128);
  EXPECT_GT(out->pixels()[8], 90) << "grey brightened";
}

TEST(ShootingDevelopRenderTest, AFullRecordGivesByteEqualResultsOnOneAndEightThreads) {
  FloatImage source(500, 300, 3);
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 500; ++x) {
      for (int c = 0; c < 3; ++c)
        source.pixel(x, y)[c] = 0.5f + 0.5f * std::sin(x * 0.05f + y * 0.03f * (c + 1));
    }
  }
  ShootingDevelopSettings s{.exposure = 0.4,
                            .contrast = 30,
                            .highlights = 40,
                            .shadows = 35,
                            .whites = -20,
                            .blacks = 15,
                            .vibrance = 25,
                            .saturation = 10};
  s.hsl.aqua.hue = 30;
  ComputePool one(1), eight(8);
  // At 500 pixels wide the draft mixer runs at a reduced size, so the comparison also covers the
  // resizing around it.
  const auto a = ShootingDevelopRender::apply(source, s, Quality::interactive, std::nullopt, one);
  const auto b = ShootingDevelopRender::apply(source, s, Quality::interactive, std::nullopt, eight);
  ASSERT_TRUE(a && b);
  // Compares bytes, which is stricter than comparing floats: even a zero of the other sign would
  // fail.
  EXPECT_EQ(std::memcmp(a->samples().data(), b->samples().data(), a->byteCount()), 0);
  int bands = 0;
  // The callback asks to stop from its third call on. A stopped render must return nothing rather
  // than a half-finished image. The plain counter is enough because the pool has one thread.
  EXPECT_FALSE(ShootingDevelopRender::apply(source, s, Quality::final, std::nullopt, one,
                                            [&] { return ++bands > 2; }));
}

TEST(ShootingDevelopPreviewPolicyTest, FilterOnlyPreviewsAndLateHistograms) {
  EXPECT_TRUE(ShootingDevelopPreviewPolicy::prefersFilterOnlyPreview(true, true));
  EXPECT_FALSE(ShootingDevelopPreviewPolicy::prefersFilterOnlyPreview(true, false));
  EXPECT_FALSE(ShootingDevelopPreviewPolicy::prefersFilterOnlyPreview(false, true));
  // A histogram is taken only if both names and both numbers match. A missing name matches
  // nothing, and a result numbered 2 is refused where 3 is expected.
  EXPECT_TRUE(ShootingDevelopPreviewPolicy::acceptsHistogram("a", std::string("a"), 3, 3));
  EXPECT_FALSE(ShootingDevelopPreviewPolicy::acceptsHistogram("a", std::nullopt, 3, 3));
  EXPECT_FALSE(ShootingDevelopPreviewPolicy::acceptsHistogram("a", std::string("b"), 3, 3));
  EXPECT_FALSE(ShootingDevelopPreviewPolicy::acceptsHistogram("a", std::string("a"), 2, 3));
}

}  // namespace
}  // namespace kelmora
