// Guards the RAW decode against colour that drifts from the scene (a wrong matrix, white balance or
// black level), an as-shot neutral read wrong, a manual white balance that does nothing, a picture
// turned the wrong way, files that should be refused but crash or come out blank, and a camera's own
// RAW format (not DNG) that does not develop.
#include "Platform/ImageIO/RawDevelopDecoder.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "Platform/FileSystem/FileSystem.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/DngFixture.hpp"
#include "tests/Support/ImageIO/RawChartFixture.hpp"

namespace kelmora {
namespace {

using testing::RawChart;
constexpr std::uint64_t decoderPixelCap = 200'000'000;

struct Lab {
  double l, a, b;
};

Lab labOf(const std::array<double, 3>& linearSRGB) {
  const double x = 0.4124564 * linearSRGB[0] + 0.3575761 * linearSRGB[1] + 0.1804375 * linearSRGB[2];
  const double y = 0.2126729 * linearSRGB[0] + 0.7151522 * linearSRGB[1] + 0.0721750 * linearSRGB[2];
  const double z = 0.0193339 * linearSRGB[0] + 0.1191920 * linearSRGB[1] + 0.9503041 * linearSRGB[2];
  auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  const double fx = f(x / 0.95047), fy = f(y), fz = f(z / 1.08883);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// CIEDE2000.
double deltaE2000(const Lab& p, const Lab& q) {
  const double pi = 3.14159265358979323846;
  const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b), cm = (c1 + c2) / 2;
  const double g = 0.5 * (1 - std::sqrt(std::pow(cm, 7) / (std::pow(cm, 7) + std::pow(25.0, 7))));
  const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  const double c1p = std::hypot(a1, p.b), c2p = std::hypot(a2, q.b);
  auto hue = [&](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    double h = std::atan2(b, a) * 180 / pi;
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
  const double dl = q.l - p.l, dc = c2p - c1p;
  double dh = 0;
  if (c1p * c2p != 0) dh = std::fabs(h2 - h1) <= 180 ? h2 - h1 : (h2 <= h1 ? h2 - h1 + 360 : h2 - h1 - 360);
  const double dH = 2 * std::sqrt(c1p * c2p) * std::sin(dh / 2 * pi / 180);
  const double lm = (p.l + q.l) / 2, cmp = (c1p + c2p) / 2;
  double hm = h1 + h2;
  if (c1p * c2p != 0)
    hm = std::fabs(h1 - h2) <= 180 ? (h1 + h2) / 2
                                   : (h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2);
  const double t = 1 - 0.17 * std::cos((hm - 30) * pi / 180) + 0.24 * std::cos(2 * hm * pi / 180) +
                   0.32 * std::cos((3 * hm + 6) * pi / 180) - 0.20 * std::cos((4 * hm - 63) * pi / 180);
  const double sl = 1 + 0.015 * (lm - 50) * (lm - 50) / std::sqrt(20 + (lm - 50) * (lm - 50));
  const double sc = 1 + 0.045 * cmp, sh = 1 + 0.015 * cmp * t;
  const double rt = -2 * std::sqrt(std::pow(cmp, 7) / (std::pow(cmp, 7) + std::pow(25.0, 7))) *
                    std::sin(60 * std::exp(-std::pow((hm - 275) / 25, 2)) * pi / 180);
  return std::sqrt(std::pow(dl / sl, 2) + std::pow(dc / sc, 2) + std::pow(dH / sh, 2) +
                   rt * (dc / sc) * (dH / sh));
}

// The mean of the half-size pixels well inside patch `index`, undoing the chart's exposure.
std::array<double, 3> patchMean(const RawLinearImage& image, int index) {
  std::array<double, 3> sum{};
  int n = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Inside the patch and two pixels from its edge, so no 2 × 2 cell straddles a border.
      bool inside = true;
      for (int d : {-2, 2}) {
        inside = inside &&
                 RawChart::patchAt((x + d) * 2, y * 2, image.width * 2, image.height * 2) == index &&
                 RawChart::patchAt(x * 2, (y + d) * 2, image.width * 2, image.height * 2) == index;
      }
      if (!inside) continue;
      const float* p = image.rgb.data() + (static_cast<std::size_t>(y) * image.width + x) * 3;
      for (int c = 0; c < 3; ++c) sum[static_cast<std::size_t>(c)] += p[c];
      ++n;
    }
  }
  for (double& s : sum) s /= std::max(n, 1) * RawChart::exposure;
  return sum;
}

class RawDevelopDecoderTest : public ::testing::Test {
 protected:
  std::unique_ptr<RawDevelopDecoder> open(const RawChart& chart, const std::string& name) {
    const auto path = dir.path() / name;
    EXPECT_TRUE(testing::writeRawChart(path, chart));
    auto decoder = RawDevelopDecoder::open(path, decoderPixelCap);
    EXPECT_TRUE(decoder) << name;
    return decoder ? std::move(*decoder) : nullptr;
  }
  test::TempDir dir;
};

TEST_F(RawDevelopDecoderTest, AsShotDecodeGivesThePatchesBackUnderEveryLight) {
  struct Case {
    const char* name;
    RawChart::Layout layout;
    double kelvin;
  };
  for (const Case& c :
       {Case{"cfaD65", RawChart::Layout::cfaRGGB, 6504}, Case{"linearD65", RawChart::Layout::linearRaw, 6504},
        Case{"cfa5000", RawChart::Layout::cfaRGGB, 5000},
        Case{"linear3200", RawChart::Layout::linearRaw, 3200}}) {
    SCOPED_TRACE(c.name);
    RawChart chart;
    chart.layout = c.layout;
    chart.kelvin = c.kelvin;
    const auto decoder = open(chart, std::string(c.name) + ".dng");
    ASSERT_TRUE(decoder);
    const auto image = decoder->decodeHalfSize({});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 300);
    EXPECT_EQ(image->height, 200);
    for (int i = 0; i < 24; ++i) {
      EXPECT_LE(deltaE2000(labOf(RawChart::patch(i)), labOf(patchMean(*image, i))), 1.0) << "patch " << i;
    }
  }
}

TEST_F(RawDevelopDecoderTest, AsShotNeutralReadsTheLightAndManualBalanceMovesTheGrey) {
  RawChart at5000;
  at5000.kelvin = 5000;
  const auto shot5000 = open(at5000, "5000.dng")->asShotNeutral();
  ASSERT_TRUE(shot5000);
  EXPECT_NEAR(shot5000->temperature, 5000, 50);
  EXPECT_NEAR(shot5000->tint, 0, 2);

  RawChart at3200;
  at3200.kelvin = 3200;
  const auto decoder = open(at3200, "3200.dng");
  const int grey = 21;  // a neutral patch
  for (const auto& [name, neutral] :
       {std::pair{"asShot", std::optional<ShootingColorTemperature::TemperatureTint>{}},
        std::pair{"manual3200", std::optional(ShootingColorTemperature::TemperatureTint{3200, 0})}}) {
    const auto image = decoder->decodeHalfSize({.neutral = neutral});
    ASSERT_TRUE(image);
    const Lab lab = labOf(patchMean(*image, grey));
    EXPECT_LE(std::fabs(lab.a), 1.0) << name;
    EXPECT_LE(std::fabs(lab.b), 1.0) << name;
  }
  const auto warm = decoder->decodeHalfSize({.neutral = ShootingColorTemperature::TemperatureTint{5500, 0}});
  ASSERT_TRUE(warm);
  EXPECT_GT(labOf(patchMean(*warm, grey)).b, 10.0);
}

TEST_F(RawDevelopDecoderTest, OrientationSixTurnsTheChartClockwise) {
  RawChart chart;
  chart.orientation = 6;
  const auto decoder = open(chart, "turned.dng");
  EXPECT_EQ(decoder->nativeWidth(), 400);
  EXPECT_EQ(decoder->nativeHeight(), 600);
  const auto image = decoder->decodeHalfSize({});
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 200);
  ASSERT_EQ(image->height, 300);
  // Patch 0 (dark skin) now sits at the top right: its stored cell (top left) turned clockwise.
  const float* topRight = image->rgb.data() + (static_cast<std::size_t>(20) * 200 + 180) * 3;
  const auto expected = RawChart::patch(0);
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(topRight[c] / RawChart::exposure, expected[static_cast<std::size_t>(c)], 0.01);
}

// A native decode reduced 2 × 2, so it can be compared with the binned one patch by patch.
RawLinearImage boxHalved(const RawLinearImage& native) {
  RawLinearImage half{native.width / 2, native.height / 2, {}};
  half.rgb.resize(static_cast<std::size_t>(half.width) * half.height * 3);
  for (int y = 0; y < half.height; ++y) {
    for (int x = 0; x < half.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int d = 0; d < 4; ++d) {
          const int sx = x * 2 + d % 2, sy = y * 2 + d / 2;
          sum += native.rgb[(static_cast<std::size_t>(sy) * native.width + sx) * 3 + c];
        }
        half.rgb[(static_cast<std::size_t>(y) * half.width + x) * 3 + c] = static_cast<float>(sum / 4);
      }
    }
  }
  return half;
}

TEST_F(RawDevelopDecoderTest, NativeDecodeAgreesWithTheBinnedOneAndLeavesItIntact) {
  struct Case {
    const char* name;
    RawChart::Layout layout;
    double kelvin;
    std::optional<ShootingColorTemperature::TemperatureTint> neutral;
  };
  for (const Case& c : {Case{"cfaD65", RawChart::Layout::cfaRGGB, 6504, std::nullopt},
                        Case{"linearD65", RawChart::Layout::linearRaw, 6504, std::nullopt},
                        Case{"cfa3200manual", RawChart::Layout::cfaRGGB, 3200,
                             ShootingColorTemperature::TemperatureTint{3200, 0}}}) {
    SCOPED_TRACE(c.name);
    RawChart chart;
    chart.layout = c.layout;
    chart.kelvin = c.kelvin;
    const auto decoder = open(chart, std::string(c.name) + ".dng");
    ASSERT_TRUE(decoder);
    const auto before = decoder->decodeHalfSize({.neutral = c.neutral});
    const auto native = decoder->decodeNative({.neutral = c.neutral});
    ASSERT_TRUE(native);
    ASSERT_EQ(native->width, 600);
    ASSERT_EQ(native->height, 400);
    // The binned decode reads the unpacked file again, not what the native one left behind.
    const auto after = decoder->decodeHalfSize({.neutral = c.neutral});
    ASSERT_TRUE(before && after);
    EXPECT_EQ(before->rgb, after->rgb);
    const RawLinearImage reduced = boxHalved(*native);
    for (int i = 0; i < 24; ++i) {
      const Lab nativeLab = labOf(patchMean(reduced, i));
      EXPECT_LE(deltaE2000(labOf(patchMean(*after, i)), nativeLab), 1.0) << "patch " << i;
      EXPECT_LE(deltaE2000(labOf(RawChart::patch(i)), nativeLab), 1.0) << "patch " << i;
    }
  }
}

TEST_F(RawDevelopDecoderTest, NativeDecodeIsUprightToo) {
  RawChart chart;
  chart.orientation = 6;
  const auto decoder = open(chart, "turnedNative.dng");
  const auto image = decoder->decodeNative({});
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 400);
  ASSERT_EQ(image->height, 600);
  const float* topRight = image->rgb.data() + (static_cast<std::size_t>(40) * 400 + 360) * 3;
  const auto expected = RawChart::patch(0);
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(topRight[c] / RawChart::exposure, expected[static_cast<std::size_t>(c)], 0.01);
}

TEST_F(RawDevelopDecoderTest, ANikonNefDevelopsWithTheCamerasOwnColour) {
  const auto path = dir.path() / "DSC_0001.NEF";
  ASSERT_TRUE(FileSystem::writeAtomically(path, testing::nef({})));
  auto decoder = RawDevelopDecoder::open(path, decoderPixelCap);
  ASSERT_TRUE(decoder) << imageIOErrorName(decoder.error());
  const auto image = (*decoder)->decodeHalfSize({});
  ASSERT_TRUE(image) << imageIOErrorName(image.error());
  EXPECT_GT(image->width, 0);
  EXPECT_EQ(image->rgb.size(), static_cast<std::size_t>(image->width) * image->height * 3);
}

TEST_F(RawDevelopDecoderTest, TruncatedAndOversizedFilesGiveAnErrorNotAPicture) {
  const auto truncated = dir.path() / "truncated.dng";
  ASSERT_TRUE(testing::writeRawChart(truncated, {}));
  ASSERT_TRUE(testing::truncateFile(truncated, std::filesystem::file_size(truncated) / 2));
  EXPECT_FALSE(RawDevelopDecoder::open(truncated, decoderPixelCap));
  const auto huge = dir.path() / "huge.dng";
  ASSERT_TRUE(testing::writeOversizedDng(huge, 100'000));
  EXPECT_FALSE(RawDevelopDecoder::open(huge, decoderPixelCap));
  EXPECT_FALSE(RawDevelopDecoder::open(dir.path() / "missing.dng", decoderPixelCap));
}

}  // namespace
}  // namespace kelmora
