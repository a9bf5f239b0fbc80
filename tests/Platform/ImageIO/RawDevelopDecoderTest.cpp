// Guards the RAW decode against colour that drifts from the scene (a wrong matrix, white balance or
// black level, a per-site black pattern ignored), an as-shot neutral read wrong, a manual white balance
// that does nothing, a picture turned the wrong way, the half-size and native decodes disagreeing
// (clipped highlights pink in one and white in the other, a bright colour cut in one), the default crop
// left out, files that should be refused but crash, come out blank or scrambled, and a camera's own
// RAW format (not DNG) that does not develop.
#include "Platform/ImageIO/RawDevelopDecoder.hpp"

#include <fcntl.h>
#include <omp.h>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "Platform/FileSystem/FileSystem.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/ColourDifference.hpp"
#include "tests/Support/ImageIO/DngFixture.hpp"
#include "tests/Support/ImageIO/RawChartFixture.hpp"
#include "tests/Support/Log/LogCapture.hpp"

namespace kelmora {
namespace {

using testing::deltaE2000;
using testing::Lab;
using testing::RawChart;
constexpr std::uint64_t decoderPixelCap = 200'000'000;

Lab labOf(const std::array<double, 3>& linearSRGB) {
  return testing::labOfLinear(linearSRGB);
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

// Files the decoder cannot read right are refused before anything is developed, each with its reason.
TEST_F(RawDevelopDecoderTest, FilesReadWrongOrTooLargeAreRefusedNotDeveloped) {
  struct Case {
    const char* name;
    std::function<bool(const std::filesystem::path&)> write;
    ImageIOError error;
  };
  const auto chartWith = [](std::function<void(RawChart&)> change) {
    return [change](const std::filesystem::path& path) {
      RawChart chart;
      change(chart);
      return testing::writeRawChart(path, chart);
    };
  };
  const Case cases[] = {
      // LibRaw reads an uncompressed image kept in tiles as rows: a scrambled picture, no error.
      {"tiledUncompressed", chartWith([](RawChart& c) { c.tileSide = 128; }), ImageIOError::unsupported},
      // A 2 × 2 repeat with three entries, one of them no colour at all: LibRaw fills it in.
      {"brokenColourFilter", chartWith([](RawChart& c) {
         c.cfaPattern = {0, 1, 9};
       }),
       ImageIOError::unsupported},
      {"noBayerCell", chartWith([](RawChart& c) {
         c.cfaPattern = {0, 0, 1, 2};
       }),
       ImageIOError::unsupported},
      {"thirtyGigapixels", [](const auto& path) { return testing::writeOversizedDng(path, 173'206); },
       ImageIOError::tooLarge},
      {"truncated",
       [](const auto& path) {
         return testing::writeRawChart(path, {}) &&
                testing::truncateFile(path, std::filesystem::file_size(path) / 2);
       },
       ImageIOError::unsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.path() / (std::string(c.name) + ".dng");
    ASSERT_TRUE(c.write(path));
    const auto opened = RawDevelopDecoder::open(path, decoderPixelCap);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), c.error) << imageIOErrorName(opened.error());
  }
  EXPECT_EQ(RawDevelopDecoder::open(dir.path() / "missing.dng", decoderPixelCap).error(), ImageIOError::io);
}

// Which region of the chart a pixel of it lies in: a patch, the ramp (-2) or the grey between (-1).
int chartRegion(int x, int y, int width, int height) {
  if (const auto patch = RawChart::patchAt(x, y, width, height)) return *patch;
  return y >= height * 4 / 5 ? -2 : -1;
}

// Whether every chart pixel within `margin` of (x, y) lies in one region and inside the chart, so the
// two decodes' different reach (a 2 × 2 cell, the demosaic's neighbours) cannot meet an edge there.
bool insideOneRegion(int x, int y, int width, int height, int margin) {
  if (x < margin || y < margin || x >= width - margin || y >= height - margin) return false;
  const int region = chartRegion(x, y, width, height);
  for (int d = -margin; d <= margin; d += margin) {
    for (int e = -margin; e <= margin; e += margin) {
      if (chartRegion(x + d, y + e, width, height) != region) return false;
    }
  }
  return true;
}

std::array<double, 3> shown(const float* p, double ev) {
  const double gain = std::exp2(ev);
  return {std::clamp(p[0] * gain, 0.0, 1.0), std::clamp(p[1] * gain, 0.0, 1.0),
          std::clamp(p[2] * gain, 0.0, 1.0)};
}

struct Agreement {
  double mean = 0, max = 0;
  int pixels = 0;
};

// ΔE2000 of two half-size images of the chart pixel by pixel, as a view shows them (clamped to white)
// at `ev` stops of exposure, away from the chart's edges; `origin` is where the images start on it.
Agreement agreement(const RawLinearImage& a, const RawLinearImage& b, const RawChart& chart,
                    std::array<int, 2> origin, double ev) {
  Agreement out;
  double sum = 0;
  for (int y = 0; y < std::min(a.height, b.height); ++y) {
    for (int x = 0; x < std::min(a.width, b.width); ++x) {
      if (!insideOneRegion(origin[0] + x * 2 + 1, origin[1] + y * 2 + 1, chart.width, chart.height, 8))
        continue;
      const float* p = a.rgb.data() + (static_cast<std::size_t>(y) * a.width + x) * 3;
      const float* q = b.rgb.data() + (static_cast<std::size_t>(y) * b.width + x) * 3;
      const double e = deltaE2000(labOf(shown(p, ev)), labOf(shown(q, ev)));
      sum += e;
      out.max = std::max(out.max, e);
      ++out.pixels;
    }
  }
  out.mean = sum / std::max(out.pixels, 1);
  return out;
}

// The mean linear value of the pixels of a half-size image deep inside `region`, unscaled by the
// chart's exposure.
std::array<double, 3> regionMean(const RawLinearImage& image, const RawChart& chart,
                                 std::array<int, 2> origin, int region) {
  std::array<double, 3> sum{};
  int n = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const int cx = origin[0] + x * 2 + 1, cy = origin[1] + y * 2 + 1;
      if (chartRegion(cx, cy, chart.width, chart.height) != region ||
          !insideOneRegion(cx, cy, chart.width, chart.height, 4))
        continue;
      const float* p = image.rgb.data() + (static_cast<std::size_t>(y) * image.width + x) * 3;
      for (int c = 0; c < 3; ++c) sum[static_cast<std::size_t>(c)] += p[c];
      ++n;
    }
  }
  for (double& v : sum) v /= std::max(n, 1) * RawChart::exposure;
  return sum;
}

constexpr int windowPatch = 18;  // the chart's white, blown out as a window would be
constexpr int orangePatch = 6;
// A bright orange the sensor records unclipped (its strongest channel at 0.63 of the range) whose red,
// balanced for daylight, lies 1.3 times above white.
constexpr std::array<double, 3> brightOrange = {2.2, 0.75, 0.05};

struct DecodeCase {
  const char* name;
  std::function<void(RawChart&)> change;
};

// Each test DNG through both decodes: the same picture pixel by pixel at 0 and −1.5 EV (highlights
// included), the patches as the scene has them, a blown window neutral white and a bright unclipped
// colour at its own hue in both.
TEST_F(RawDevelopDecoderTest, BothDecodesShowTheSceneAndAgreePixelByPixelOnEveryTestFile) {
  const DecodeCase cases[] = {
      {"plain", [](RawChart&) {}},
      {"blackPattern2x2",
       [](RawChart& c) {
         c.blackRepeatRows = c.blackRepeatCols = 2;
         c.blackPattern = {480, 560, 620, 700};
       }},
      {"blackPattern4x4",
       [](RawChart& c) {
         c.blackRepeatRows = c.blackRepeatCols = 4;
         for (int i = 0; i < 16; ++i) c.blackPattern.push_back(static_cast<std::uint16_t>(400 + 37 * i));
       }},
      {"windowDaylight",
       [](RawChart& c) {
         c.patchOverrides[windowPatch] = {8, 8, 8};
       }},
      {"windowTungsten",
       [](RawChart& c) {
         c.kelvin = 3200;
         c.patchOverrides[windowPatch] = {8, 8, 8};
       }},
      {"brightOrange", [](RawChart& c) { c.patchOverrides[orangePatch] = brightOrange; }},
      {"defaultCropInActiveArea",
       [](RawChart& c) {
         c.activeMargin = 6;
         c.defaultCrop = std::array<int, 4>{31, 17, 500, 340};
         c.patchOverrides[windowPatch] = {8, 8, 8};
       }},
      // A 2 × 2 cell of X-Trans may hold no red or no blue site. (LibRaw demosaics X-Trans in tiles of
      // 512 sites: a smaller sensor it does not develop.)
      {"xtransWithWindow",
       [](RawChart& c) {
         c.width = 1200;
         c.height = 798;
         c.cfaRepeat = {6, 6};
         c.cfaPattern = {1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0, 2, 0, 1, 0, 2, 1,
                         1, 1, 2, 1, 1, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1, 2, 0, 1};
         c.patchOverrides[windowPatch] = {8, 8, 8};
       }},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    RawChart chart;
    c.change(chart);
    const auto decoder = open(chart, std::string(c.name) + ".dng");
    ASSERT_TRUE(decoder);
    const std::array<int, 2> origin =
        chart.defaultCrop ? std::array<int, 2>{(*chart.defaultCrop)[0], (*chart.defaultCrop)[1]}
                          : std::array<int, 2>{0, 0};
    const int width = chart.defaultCrop ? (*chart.defaultCrop)[2] : chart.width;
    const int height = chart.defaultCrop ? (*chart.defaultCrop)[3] : chart.height;
    EXPECT_EQ(decoder->nativeWidth(), width);
    EXPECT_EQ(decoder->nativeHeight(), height);
    const auto half = decoder->decodeHalfSize({});
    const auto native = decoder->decodeNative({});
    ASSERT_TRUE(half && native);
    ASSERT_EQ(half->width, width / 2);
    ASSERT_EQ(native->width, width);
    ASSERT_EQ(native->height, height);
    const RawLinearImage reduced = boxHalved(*native);
    for (const double ev : {0.0, -1.5}) {
      const Agreement agree = agreement(*half, reduced, chart, origin, ev);
      EXPECT_GT(agree.pixels, 1000);
      EXPECT_LE(agree.mean, 1.0) << "at " << ev << " EV";
      EXPECT_LE(agree.max, 2.0) << "at " << ev << " EV";
    }
    for (int i = 0; i < 24; ++i) {
      const bool window = chart.patchOverrides.contains(windowPatch) && i == windowPatch;
      const bool orange = chart.patchOverrides.contains(orangePatch) && i == orangePatch;
      for (const RawLinearImage* image : {&*half, &reduced}) {
        const auto mean = regionMean(*image, chart, origin, i);
        if (window) {
          for (const double ev : {0.0, -1.5}) {
            const double gain = std::exp2(ev) * RawChart::exposure;
            const Lab lab = labOf({std::min(mean[0] * gain, 1.0), std::min(mean[1] * gain, 1.0),
                                   std::min(mean[2] * gain, 1.0)});
            EXPECT_LE(testing::chroma(lab), 1.0) << "a blown window is neutral at " << ev << " EV";
            if (ev == 0) {
              EXPECT_GE(lab.l, 99.0) << "and white";
            }
          }
        } else if (orange) {
          const double expected = testing::hueDegrees(labOf(brightOrange));
          EXPECT_NEAR(testing::hueDegrees(labOf(mean)), expected, 1.0) << "the bright orange keeps its hue";
        } else if (!chart.patchOverrides.contains(i)) {
          EXPECT_LE(deltaE2000(labOf(RawChart::patch(i)), labOf(mean)), 1.0) << "patch " << i;
        }
      }
    }
  }
}

// libgomp sizes LibRaw's demosaic team by the processors the process had when it loaded; a native decode on
// a thread later held to one processor (as by a cgroup quota of one) must not start a team of all of them.
TEST_F(RawDevelopDecoderTest, ADecodeOnAThreadHeldToOneProcessorRunsLibRawsTeamOnOne) {
  const auto decoder = open(RawChart{}, "team.dng");
  ASSERT_TRUE(decoder);
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  int team = 0;
  bool decoded = false;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    if (::sched_setaffinity(0, sizeof one, &one) != 0) return;
    decoded = decoder->decodeNative({}).has_value();
    team = omp_get_max_threads();
  }).join();
  ASSERT_TRUE(decoded);
  EXPECT_EQ(team, 1);
}

// LibRaw says so on standard error, with the file's path, when a file ends early or its data is
// damaged; those lines belong in our log.
TEST_F(RawDevelopDecoderTest, LibRawsMessagesGoToTheLogNotToStandardError) {
  // Its header promises 64 × 48 pixels; only four rows follow.
  const auto path = dir.path() / "short.dng";
  {
    const auto bytes = testing::dng(64, 48, 1, 4);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  test::LogCapture capture;
  const auto stderrPath = dir.path() / "stderr.txt";
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  const int file = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(file, STDERR_FILENO);
  const auto opened = RawDevelopDecoder::open(path, decoderPixelCap);
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(file);
  ::close(saved);
  std::ifstream in(stderrPath);
  const std::string printed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_FALSE(opened);
  EXPECT_EQ(printed.find(path.string()), std::string::npos) << printed;
  EXPECT_TRUE(capture.contains("RAW file ends early") || capture.contains("RAW data damaged"));
}

}  // namespace
}  // namespace kelmora
