// Guards the depth mask and the focus lines against telling the tuner something other than what the
// render did: a mask whose blur does not follow the distance from the focus, the aperture or the span,
// a grid that ignores the map's orientation, and focus and calibration lines whose shares, median or
// tapped band are not those of the map.
#include "Mac/Depth/KelmoraDepthDiagnostics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace kelmora {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

KelmoraDisparityMap uniformMap(int width, int height, float value, float span) {
  KelmoraDisparityMap map;
  map.width = width;
  map.height = height;
  map.values.assign(static_cast<std::size_t>(width) * height, value);
  map.span = span;
  return map;
}

struct MaskCase {
  const char* name;
  float value, focus, aperture, span;
  int code;  // the mask's byte at every pixel
};

void PrintTo(const MaskCase& c, std::ostream* os) {
  *os << c.name;
}

class DepthMaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(DepthMaskTest, BlurFollowsTheDistanceFromTheFocus) {
  const MaskCase& c = GetParam();
  const FloatImage mask =
      KelmoraDepthDiagnostics::depthMaskGrid(uniformMap(4, 4, c.value, c.span), c.focus, c.aperture);
  ASSERT_EQ(mask.width(), 4);
  ASSERT_EQ(mask.height(), 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_FLOAT_EQ(*mask.pixel(x, y), c.code / 255.0f) << x << "," << y;
  }
}

// Gain 4 / f / span: at f/4 over a span of 0.5 it is 2.
INSTANTIATE_TEST_SUITE_P(Cases, DepthMaskTest,
                         ::testing::Values(MaskCase{"InFocusIsSharp", 0.5f, 0.5f, 4, 0.5f, 0},
                                           MaskCase{"AQuarterOffIsHalfBlurred", 0.75f, 0.5f, 4, 0.5f, 128},
                                           MaskCase{"HalfOffIsFullyBlurred", 1.0f, 0.5f, 4, 0.5f, 255},
                                           MaskCase{"FarBeyondStaysFullyBlurred", 0.0f, 2.0f, 4, 0.5f, 255},
                                           MaskCase{"F40CountsAsF16", 1.5f, 0.5f, 40, 0.5f, 128},
                                           MaskCase{"F1CountsAsF1_4", 0.57f, 0.5f, 1, 0.5f, 102},
                                           MaskCase{"NaNApertureCountsAsF1_4", 0.57f, 0.5f, kNaN, 0.5f, 102},
                                           MaskCase{"ASpanBelowTwoHundredthsCountsAsThat", 0.52f, 0.5f, 4,
                                                    0.001f, 255},
                                           MaskCase{"AHoleSamplesAsZero", kNaN, 0.25f, 4, 0.5f, 128}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DepthMaskGrid, IsLaidOutAsThePhotoIsShown) {
  KelmoraDisparityMap map = uniformMap(320, 240, 0.5f, 0.5f);
  map.orientation = 6;
  const FloatImage turned = KelmoraDepthDiagnostics::depthMaskGrid(map, 0.5f, 4);
  EXPECT_EQ(turned.width(), 240);
  EXPECT_EQ(turned.height(), 320);
  map.orientation = 1;
  const FloatImage upright = KelmoraDepthDiagnostics::depthMaskGrid(map, 0.5f, 4);
  EXPECT_EQ(upright.width(), 320);
  EXPECT_EQ(upright.height(), 240);
}

// The focus lines of a map sampled at every fourth row and column; its columns are laid out so that each
// column sampled falls in one class (the sampler reads between two columns), one class in four.
TEST(FocusDiagnostics, ReportTheSharesTheMedianAndTheTappedBand) {
  struct Case {
    const char* name;
    KelmoraDisparityMap map;
    DepthPoint tap;
    std::string check, sample;
  };
  KelmoraDisparityMap columns = uniformMap(16, 8, 0, 0.2f);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      // gain 5 from the focus 0.5: 0.6 medium, 0.54 mild, 0.3 strong, 0.5 sharp.
      columns.values[static_cast<std::size_t>(y) * 16 + x] = x < 2    ? 0.6f
                                                             : x < 6  ? 0.54f
                                                             : x < 10 ? 0.3f
                                                                      : 0.5f;
    }
  }
  columns.percentileLow = 0.3f;
  columns.percentileHigh = 0.6f;
  KelmoraDisparityMap level = uniformMap(8, 8, 0.5f, 0.2f);
  level.percentileLow = 0.4f;
  level.percentileHigh = 0.6f;
  KelmoraDisparityMap holes = uniformMap(8, 8, kNaN, 0.2f);
  const Case cases[] = {
      {"EverySampleInFocus",
       level,
       {0.5, 0.5},
       "MAC DEPTH FOCUS CHECK mode=depthOnly focusDisparity=0.500 mapP05=0.400 mapP50=0.500 mapP95=0.600 "
       "gain=5.000 aperture=4.0 sharpCoverage=1.000 mildBlurCoverage=0.000 mediumBlurCoverage=0.000 "
       "strongBlurCoverage=0.000",
       "MAC DEPTH FOCUS SAMPLE tappedDisparity=0.500 renderedBand=sharp expectedSharp=true delta=0.000"},
      {"OneSampleInEachClass",
       columns,
       {1.0 / 32, 0.5},
       "MAC DEPTH FOCUS CHECK mode=depthOnly focusDisparity=0.500 mapP05=0.300 mapP50=0.540 mapP95=0.600 "
       "gain=5.000 aperture=4.0 sharpCoverage=0.250 mildBlurCoverage=0.250 mediumBlurCoverage=0.250 "
       "strongBlurCoverage=0.250",
       "MAC DEPTH FOCUS SAMPLE tappedDisparity=0.600 renderedBand=medium expectedSharp=false delta=0.100"},
      // Every hole samples as 0, 0.5 from the focus: all strongly blurred.
      {"AMapOfHolesSamplesAsZero",
       holes,
       {0.5, 0.5},
       "MAC DEPTH FOCUS CHECK mode=depthOnly focusDisparity=0.500 mapP05=0.000 mapP50=0.000 mapP95=0.020 "
       "gain=5.000 aperture=4.0 sharpCoverage=0.000 mildBlurCoverage=0.000 mediumBlurCoverage=0.000 "
       "strongBlurCoverage=1.000",
       "MAC DEPTH FOCUS SAMPLE tappedDisparity=0.000 renderedBand=strong expectedSharp=false delta=0.500"},
  };
  for (const auto& c : cases) {
    const KelmoraDepthEdit edit{c.tap, 0.5f, 4, 1};
    const auto lines = KelmoraDepthDiagnostics::focusDiagnostics("depthOnly", c.map, edit);
    ASSERT_EQ(lines.size(), 2u) << c.name;
    EXPECT_EQ(lines[0], c.check) << c.name;
    EXPECT_EQ(lines[1], c.sample) << c.name;
  }
}

TEST(CalibrationLine, ReportsTheLargestRadiusAndTheSharesAroundTheFocus) {
  struct Case {
    const char* name;
    float aperture, strength;
    std::vector<float> nearness;
    std::string line;
  };
  const Case cases[] = {
      // Within 0.05 of 0.5 is sharp, above it nearer, below it farther; f/2.8 gives a radius of 9.
      {"SharesAroundTheFocus",
       2.8f,
       1,
       {0.5f, 0.54f, 0.7f, 0.9f, 0.1f},
       "MAC DEPTH CALIBRATION focus=portrait aperture=2.8 blurStrengthScale=1.00 nearMaxRadius=9.00 "
       "farMaxRadius=9.00 sharpCoverage=0.400 nearCoverage=0.400 farCoverage=0.200"},
      // f/1 counts as f/1.4 (16), and a strength of 3 as 1.5.
      {"ApertureAndStrengthAreLimited",
       1.0f,
       3,
       {0.2f},
       "MAC DEPTH CALIBRATION focus=portrait aperture=1.0 blurStrengthScale=3.00 nearMaxRadius=24.00 "
       "farMaxRadius=24.00 sharpCoverage=0.000 nearCoverage=0.000 farCoverage=1.000"},
      {"NoSamples",
       2.8f,
       1,
       {},
       "MAC DEPTH CALIBRATION focus=portrait aperture=2.8 blurStrengthScale=1.00 nearMaxRadius=9.00 "
       "farMaxRadius=9.00 sharpCoverage=0.000 nearCoverage=0.000 farCoverage=0.000"},
  };
  for (const auto& c : cases) {
    const KelmoraDepthEdit edit{{0.5, 0.5}, 0.5f, c.aperture, c.strength};
    EXPECT_EQ(KelmoraDepthDiagnostics::calibrationLine("portrait", edit, c.nearness, 0.5f, 0.05f), c.line)
        << c.name;
  }
}

}  // namespace
}  // namespace kelmora
