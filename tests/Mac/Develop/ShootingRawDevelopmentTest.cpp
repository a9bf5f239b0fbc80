// Guards the RAW development service against the faults a user would see: a picture at the wrong
// size or white balance, a slider move that decodes the file again (or stores a draft as final), a
// base booked at a quarter of its bytes, joiners of the as-shot probe left without an answer, more
// files kept open than allowed, rendered-photo corrections cached under the wrong key, a RAW that
// looks flat (no BaselineExposure, no base curve) beside the picture its camera made, and a photo that
// looks different in the fit view, its thumbnail, at 100 % and in its export (the blacks, highlights or
// default crop of one road left out), or loses precision in a 16-bit export.
#include "Mac/Develop/ShootingRawDevelopment.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <set>
#include <thread>

#include "Mac/Develop/ShootingRawDevelopScheduler.hpp"
#include "Mac/ImagePipeline/ShootingFileStampReader.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceLedger.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceManager.hpp"
#include "Platform/ImageIO/ImageTransform.hpp"
#include "Platform/ImageIO/RawDevelopDecoder.hpp"
#include "Platform/ImageProcessing/FloatBitmapConversion.hpp"
#include "Shared/Viewer/ShootingPreviewPolicy.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/ColourDifference.hpp"
#include "tests/Support/ImageIO/RawChartFixture.hpp"

namespace kelmora {
namespace {

namespace R = ShootingRawDevelopment;
using testing::RawChart;

// The mean sRGB-encoded colour (0…255, R G B) of the bitmap's pixels well inside chart patch `index`.
std::array<double, 3> patchColour(const ImageBitmap& image, int index) {
  std::array<double, 3> sum{};
  int n = 0;
  const int w = image.width(), h = image.height();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int cx = x * 600 / w, cy = y * 400 / h;
      bool inside = true;
      for (int d : {-6, 6}) {
        inside = inside && RawChart::patchAt(cx + d, cy, 600, 400) == index &&
                 RawChart::patchAt(cx, cy + d, 600, 400) == index;
      }
      if (!inside) continue;
      const std::uint8_t* p = image.pixels().data() + std::size_t(y) * image.stride() + std::size_t(x) * 4;
      sum[0] += p[2];
      sum[1] += p[1];
      sum[2] += p[0];
      ++n;
    }
  }
  for (double& s : sum) s /= std::max(n, 1);
  return sum;
}

constexpr int greyPatch = 21;

ImageBitmapRef opaque(int width, int height, std::uint8_t level) {
  std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4, level);
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return *ImageBitmap::fromStraightRGBA(width, height, rgba);
}

class ShootingRawDevelopmentTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    R::removeAll();
    ShootingRawDevelopScheduler::shared().resetForTests();
    ShootingImageResourceLedger::shared().resetForTests();
    ShootingImageResourceManager::shared().resetForTests();
  }
  std::filesystem::path chart(const std::string& name, const RawChart& chart = {}) {
    const auto path = dir.path() / name;
    EXPECT_TRUE(testing::writeRawChart(path, chart));
    return path;
  }
  static std::string identity(const std::filesystem::path& path) {
    return ShootingPreviewPolicy::cacheIdentity(path.filename().string(),
                                                *ShootingFileStampReader::read(path));
  }
  static ShootingRawRenderRequest request(
      int maxPixel, bool draft = false, bool native = false,
      const ShootingWhiteBalance& balance = ShootingWhiteBalance::asShot(),
      const std::optional<ShootingDevelopSettings>& develop = std::nullopt) {
    return *ShootingRawRenderRequest::make("a.dng", balance, maxPixel, draft, native, develop);
  }
  static ImageBitmapRef develop(const std::filesystem::path& path, const ShootingRawRenderRequest& r,
                                const std::string& fileIdentity) {
    return R::image(path, r, fileIdentity, ShootingRawDevelopPriority::interactiveFit, "photo", 1, 0, false);
  }
  test::TempDir dir;
};

TEST(ShootingRawDevelopmentScaleTest, TheBudgetSetsTheScaleWithinItsLimits) {
  struct Case {
    int maxPixel;
    bool native;
    double factor;
    int width, height;
  };
  for (const Case& c : {Case{2048, false, 2048.0 / 6000, 2048, 1365}, Case{8000, false, 1, 6000, 4000},
                        Case{10, false, 0.01, 60, 40}, Case{3200, true, 1, 6000, 4000},
                        Case{3200, false, 3200.0 / 6000, 3200, 2133}}) {
    SCOPED_TRACE(c.maxPixel);
    const auto r = *ShootingRawRenderRequest::make("a.dng", ShootingWhiteBalance::asShot(), c.maxPixel, false,
                                                   c.native, std::nullopt);
    const auto scale = R::scaleFor(6000, 4000, r);
    EXPECT_DOUBLE_EQ(scale.factor, c.factor);
    EXPECT_EQ(scale.width, c.width);
    EXPECT_EQ(scale.height, c.height);
  }
}

TEST_F(ShootingRawDevelopmentTest, FitSizeAndNativeBitmapsShowTheChartAsShotAndManual) {
  RawChart at3200;
  at3200.kelvin = 3200;
  const auto path = chart("warm.dng", at3200);
  const std::string id = identity(path);
  const auto fit = develop(path, request(300), id);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->width(), 300);
  EXPECT_EQ(fit->height(), 200);
  const auto grey = patchColour(*fit, greyPatch);
  EXPECT_NEAR(grey[0], grey[2], 3);  // as shot, the grey is grey

  const auto native = develop(path, request(300, false, true), id);
  ASSERT_TRUE(native);
  EXPECT_EQ(native->width(), 600);
  EXPECT_EQ(native->height(), 400);
  const auto nativeGrey = patchColour(*native, greyPatch);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(nativeGrey[std::size_t(c)], grey[std::size_t(c)], 3);

  const ShootingWhiteBalance daylight{ShootingWhiteBalance::Mode::manual, 5500, 0};
  const auto warm = develop(path, request(300, false, false, daylight), id);
  ASSERT_TRUE(warm);
  const auto warmGrey = patchColour(*warm, greyPatch);
  EXPECT_GT(warmGrey[0] - warmGrey[2], 20);  // a tungsten scene at 5500 K looks orange
}

TEST_F(ShootingRawDevelopmentTest, ASliderMoveDevelopsTheKeptFloatBaseWithoutTheFile) {
  const auto path = chart("base.dng");
  const std::string id = identity(path);
  const auto undeveloped = develop(path, request(300), id);
  ASSERT_TRUE(undeveloped);
  const auto baseKey = R::baseKeyFor(request(300), id);
  ASSERT_TRUE(R::cachedBase(baseKey));
  EXPECT_TRUE(baseKey.ends_with("|d0|linear"));
  // Booked at its real bytes: three floats a pixel.
  EXPECT_EQ(R::trackedBytes(), 300 * 200 * 12 + 300 * 200 * 4);

  // The file is gone, so only the kept base can answer.
  std::filesystem::remove(path);
  ShootingDevelopSettings brighter;
  brighter.exposure = 1;
  const auto draftRequest = request(300, true, false, ShootingWhiteBalance::asShot(), brighter);
  const auto draft = develop(path, draftRequest, id);  // a draft takes the final base as well
  ASSERT_TRUE(draft);
  EXPECT_FALSE(R::cachedImage(draftRequest.cacheKey(id)));
  const auto finalRequest = request(300, false, false, ShootingWhiteBalance::asShot(), brighter);
  const auto developed = develop(path, finalRequest, id);
  ASSERT_TRUE(developed);
  EXPECT_GT(patchColour(*developed, greyPatch)[1], patchColour(*undeveloped, greyPatch)[1] + 20);
  EXPECT_EQ(R::cachedImage(finalRequest.cacheKey(id)), developed);
}

TEST_F(ShootingRawDevelopmentTest, ADraftKeepsItsBaseButNoDevelopedPicture) {
  const auto path = chart("draft.dng");
  const std::string id = identity(path);
  ShootingDevelopSettings brighter;
  brighter.exposure = 1;
  const auto draft = request(300, true, false, ShootingWhiteBalance::asShot(), brighter);
  ASSERT_TRUE(develop(path, draft, id));
  EXPECT_TRUE(draft.whiteBalanceCacheKey(id).ends_with("|d1"));
  EXPECT_TRUE(R::cachedBase(R::baseKeyFor(draft, id)));
  EXPECT_FALSE(R::cachedImage(draft.cacheKey(id)));
  EXPECT_FALSE(R::cachedBase(R::baseKeyFor(request(300), id)));
}

TEST_F(ShootingRawDevelopmentTest, AtMostTwoFilesStayOpenAndMissingFilesGiveNothing) {
  for (const char* name : {"one.dng", "two.dng", "three.dng"}) {
    const auto path = chart(name);
    ASSERT_TRUE(develop(path, request(100), identity(path)));
  }
  EXPECT_EQ(R::debugPreparedCount(), 2);
  EXPECT_FALSE(develop(dir.path() / "missing.dng", request(100), "missing"));
  EXPECT_FALSE(R::fileNeutral(dir.path() / "missing.dng", "", 0));
  EXPECT_EQ(ShootingRawDevelopScheduler::shared().debugQueuedCount(), 0);
}

TEST_F(ShootingRawDevelopmentTest, EveryCallerOfTheAsShotProbeGetsTheFilesNeutral) {
  RawChart at5000;
  at5000.kelvin = 5000;
  const auto path = chart("neutral.dng", at5000);
  std::vector<std::optional<ShootingColorTemperature::TemperatureTint>> answers(4);
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < answers.size(); ++i)
    callers.emplace_back([&, i] { answers[i] = R::fileNeutral(path, "p", 1); });
  for (auto& caller : callers) caller.join();
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer);
    EXPECT_NEAR(answer->temperature, 5000, 50);
    EXPECT_NEAR(answer->tint, 0, 2);
  }
}

TEST_F(ShootingRawDevelopmentTest, RenderedCorrectionsAreKeyedByTheirClampedShiftAndQuality) {
  const auto grey = opaque(8, 8, 128);
  EXPECT_EQ(R::corrected(grey, {0, 0}, "F", std::nullopt, ShootingDevelopRender::Quality::final), grey);
  EXPECT_TRUE(R::knownKeys().empty());

  const auto warm = R::corrected(grey, {150, -3}, "F", std::nullopt, ShootingDevelopRender::Quality::final);
  ASSERT_NE(warm, grey);
  EXPECT_EQ(R::knownKeys(), std::vector<std::string>{"F|rendered|100|-3|8x8"});
  const auto* p = warm->pixels().data();
  EXPECT_GT(p[2], p[0] + 10);  // a warmer target neutral warms the picture (BGRA)

  ShootingDevelopSettings brighter;
  brighter.exposure = 1;
  R::corrected(grey, {150, -3}, "F", brighter, ShootingDevelopRender::Quality::interactive);
  EXPECT_EQ(R::knownKeys().size(), 1u);  // interactive results are not kept
  const auto final = R::corrected(grey, {150, -3}, "F", brighter, ShootingDevelopRender::Quality::final);
  EXPECT_EQ(R::knownKeys().size(), 2u);
  EXPECT_EQ(R::corrected(grey, {150, -3}, "F", brighter, ShootingDevelopRender::Quality::final), final);
}

TEST_F(ShootingRawDevelopmentTest, AScreenProxyFitsTheEdgeAndASmallSRGBSourceIsItsOwnProxy) {
  const auto small = opaque(40, 20, 200);
  EXPECT_EQ(R::makeScreenProxyCGImageUninstrumented(small, 40), small);
  const auto proxy = R::makeScreenProxyCGImageUninstrumented(small, 10);
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->width(), 10);
  EXPECT_EQ(proxy->height(), 5);
  EXPECT_NEAR(proxy->pixels()[0], 200, 1);
  EXPECT_FALSE(R::makeScreenProxyCGImageUninstrumented(small, 0));
}

TEST_F(ShootingRawDevelopmentTest, ExportRendersTheSensorSizeAndSaysWhenItMustDevelop) {
  const auto path = chart("export.dng");
  int developing = 0;
  const auto count = [&] { ++developing; };
  const auto whole = R::renderForExport(path, ShootingWhiteBalance::asShot(), std::nullopt, "p", {}, count);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->width(), 600);
  EXPECT_EQ(whole->height(), 400);
  EXPECT_EQ(developing, 1);
  // The same render again comes from the cache: nothing to develop, the same picture.
  EXPECT_EQ(R::renderForExport(path, ShootingWhiteBalance::asShot(), std::nullopt, "p", {}, count), whole);
  EXPECT_EQ(developing, 1);
  R::removeAll();
  EXPECT_FALSE(
      R::renderForExport(path, ShootingWhiteBalance::asShot(), std::nullopt, "p", [] { return true; }));
}

TEST_F(ShootingRawDevelopmentTest, AnIdentityDevelopTakesTheFilesBaselineExposureAndTheBaseCurve) {
  const auto plain = chart("plain.dng");
  RawChart raised;
  raised.baselineExposure = 1;
  const auto brighter = chart("raised.dng", raised);
  // The colorimetric decode, without the look.
  auto decoder = RawDevelopDecoder::open(plain, std::uint64_t{1} << 28);
  ASSERT_TRUE(decoder);
  EXPECT_EQ((*decoder)->baselineExposure(), 0);
  RawDevelopDecoder::Options options;
  options.maxPixel = 300;
  auto linear = (*decoder)->decodeHalfSize(options);
  ASSERT_TRUE(linear);
  FloatImage pixels(linear->width, linear->height, 3);
  std::copy(linear->rgb.begin(), linear->rgb.end(), pixels.samples().begin());
  const auto flat = FloatBitmapConversion::opaqueBitmap(pixels);
  ASSERT_TRUE(flat);

  const auto looked = develop(plain, request(300), identity(plain));
  ASSERT_TRUE(looked);
  // The base curve is an S on the chart's neutral row: dark greys darker, light greys lighter, the
  // middle kept, neutrals still neutral.
  const int light = 19, dark = 23;
  EXPECT_GT(patchColour(*looked, light)[1], patchColour(*flat, light)[1] + 2);
  EXPECT_LT(patchColour(*looked, dark)[1], patchColour(*flat, dark)[1] - 2);
  EXPECT_NEAR(patchColour(*looked, greyPatch)[1], patchColour(*flat, greyPatch)[1], 6);
  for (int index : {light, greyPatch, dark}) {
    const auto c = patchColour(*looked, index);
    EXPECT_NEAR(c[0], c[2], 3) << "patch " << index;
  }

  // BaselineExposure +1 raises the file's linear values before the curve.
  auto raisedDecoder = RawDevelopDecoder::open(brighter, std::uint64_t{1} << 28);
  ASSERT_TRUE(raisedDecoder);
  EXPECT_DOUBLE_EQ((*raisedDecoder)->baselineExposure(), 1);
  const auto lifted = develop(brighter, request(300), identity(brighter));
  ASSERT_TRUE(lifted);
  EXPECT_GT(patchColour(*lifted, greyPatch)[1], patchColour(*looked, greyPatch)[1] + 25);
}

// Which region of a chart a pixel of it lies in: a patch, the ramp (-2) or the grey between (-1).
int rawChartRegion(const RawChart& chart, int x, int y) {
  if (const auto patch = RawChart::patchAt(x, y, chart.width, chart.height)) return *patch;
  return y >= chart.height * 4 / 5 ? -2 : -1;
}

struct RoadAgreement {
  double mean = 0, max = 0;
  int pixels = 0;
};

// ΔE2000 pixel by pixel of two bitmaps of one size showing `chart` (from `origin`, its default crop's
// origin, over `span` chart pixels), at pixels whose surroundings of `margin` chart pixels lie in one
// region of the chart: the resamplings of the roads differ at its sharp edges, nowhere else.
RoadAgreement roadAgreement(const ImageBitmap& a, const ImageBitmap& b, const RawChart& chart,
                            std::array<int, 2> origin, std::array<int, 2> span, int margin) {
  RoadAgreement out;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const int cx = origin[0] + int((x + 0.5) * span[0] / a.width());
      const int cy = origin[1] + int((y + 0.5) * span[1] / a.height());
      if (cx < margin || cy < margin || cx >= chart.width - margin || cy >= chart.height - margin) continue;
      const int region = rawChartRegion(chart, cx, cy);
      bool inside = true;
      for (int d = -margin; d <= margin && inside; d += margin) {
        for (int e = -margin; e <= margin && inside; e += margin)
          inside = rawChartRegion(chart, cx + d, cy + e) == region;
      }
      if (!inside) continue;
      const auto colour = [&](const ImageBitmap& image) {
        const std::uint8_t* p = image.pixels().data() + std::size_t(y) * image.stride() + std::size_t(x) * 4;
        return testing::labOfEncoded8({double(p[2]), double(p[1]), double(p[0])});
      };
      const double e = testing::deltaE2000(colour(a), colour(b));
      sum += e;
      out.max = std::max(out.max, e);
      ++out.pixels;
    }
  }
  out.mean = sum / std::max(out.pixels, 1);
  return out;
}

// Every view of a RAW photo shows one picture: the fit view and the thumbnail (the binned decode,
// resampled), the 100 % view and the export (the native demosaic), on each test file, highlights and
// develop settings included.
TEST_F(ShootingRawDevelopmentTest, TheFitViewThumbnailAnd100PercentAgreeWithTheExportPixelByPixel) {
  struct Case {
    const char* name;
    std::function<void(RawChart&)> change;
    std::optional<ShootingDevelopSettings> develop;
  };
  ShootingDevelopSettings darker;
  darker.exposure = -1.5;
  const auto window = [](RawChart& c) { c.patchOverrides[18] = {8, 8, 8}; };
  const Case cases[] = {
      {"plain", [](RawChart&) {}, std::nullopt},
      {"blackPattern2x2",
       [](RawChart& c) {
         c.blackRepeatRows = c.blackRepeatCols = 2;
         c.blackPattern = {480, 560, 620, 700};
       },
       std::nullopt},
      {"blackPattern4x4",
       [](RawChart& c) {
         c.blackRepeatRows = c.blackRepeatCols = 4;
         for (int i = 0; i < 16; ++i) c.blackPattern.push_back(std::uint16_t(400 + 37 * i));
       },
       std::nullopt},
      {"windowDaylight", window, std::nullopt},
      {"windowTungsten",
       [&](RawChart& c) {
         window(c);
         c.kelvin = 3200;
       },
       std::nullopt},
      {"windowAtMinus1.5EV", window, darker},
      {"brightOrange",
       [](RawChart& c) {
         c.patchOverrides[6] = {2.2, 0.75, 0.05};
       },
       std::nullopt},
      {"defaultCropInActiveArea",
       [&](RawChart& c) {
         window(c);
         c.activeMargin = 8;
         c.defaultCrop = std::array<int, 4>{61, 35, 1000, 680};
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    RawChart spec;
    spec.width = 1200;
    spec.height = 800;
    c.change(spec);
    const auto path = chart(std::string(c.name) + ".dng", spec);
    const std::string id = identity(path);
    const std::array<int, 2> origin = spec.defaultCrop
                                          ? std::array<int, 2>{(*spec.defaultCrop)[0], (*spec.defaultCrop)[1]}
                                          : std::array<int, 2>{0, 0};
    const std::array<int, 2> span = spec.defaultCrop
                                        ? std::array<int, 2>{(*spec.defaultCrop)[2], (*spec.defaultCrop)[3]}
                                        : std::array<int, 2>{spec.width, spec.height};
    const auto exported = R::renderForExport(path, ShootingWhiteBalance::asShot(), c.develop, "photo");
    ASSERT_TRUE(exported);
    EXPECT_EQ(exported->width(), span[0]);
    EXPECT_EQ(exported->height(), span[1]);
    const auto hundred =
        develop(path, request(640, false, true, ShootingWhiteBalance::asShot(), c.develop), id);
    ASSERT_TRUE(hundred);
    EXPECT_EQ(roadAgreement(*hundred, *exported, spec, origin, span, 4).max, 0) << "100 % is the export";
    // The fit view takes the binned decode (half of 1200 is within its 10 % enlargement of 640).
    for (const int edge : {640, 256}) {
      SCOPED_TRACE(edge);
      const auto fit =
          develop(path, request(edge, false, false, ShootingWhiteBalance::asShot(), c.develop), id);
      ASSERT_TRUE(fit);
      EXPECT_EQ(fit->width(), edge);
      EXPECT_EQ(fit->height(), int(std::lround(double(edge) * span[1] / span[0])));
      const auto reduced = ImageTransform::resize(*exported, fit->width(), fit->height());
      ASSERT_TRUE(reduced);
      const RoadAgreement agree = roadAgreement(*fit, **reduced, spec, origin, span, 12);
      EXPECT_GT(agree.pixels, edge * 10);
      EXPECT_LE(agree.mean, 1.0);
      EXPECT_LE(agree.max, 2.0);
    }
  }
}

// A 16-bit export is the 8-bit one with finer steps: each sample rounds to the 8-bit export's code.
TEST_F(ShootingRawDevelopmentTest, TheSixteenBitExportIsTheExportWithFinerSteps) {
  ShootingDevelopSettings brighter;
  brighter.exposure = 0.5;
  for (const auto& develop : {std::optional<ShootingDevelopSettings>{}, std::optional(brighter)}) {
    SCOPED_TRACE(develop ? "developed" : "identity");
    RawChart spec;
    spec.patchOverrides[18] = {8, 8, 8};
    const auto path = chart(develop ? "deepDeveloped.dng" : "deep.dng", spec);
    int developing = 0;
    const auto deep =
        R::renderForExportDeep(path, ShootingWhiteBalance::asShot(), develop, "p", {}, [&] { ++developing; });
    const auto eight = R::renderForExport(path, ShootingWhiteBalance::asShot(), develop, "p");
    ASSERT_TRUE(deep && eight);
    EXPECT_EQ(developing, 1);
    ASSERT_EQ(deep->width(), eight->width());
    ASSERT_EQ(deep->height(), eight->height());
    int off = 0, between = 0;
    std::set<std::uint16_t> levels;
    for (int y = 0; y < deep->height(); ++y) {
      for (int x = 0; x < deep->width(); ++x) {
        const std::uint16_t* d = deep->samples().data() + (std::size_t(y) * deep->width() + x) * 3;
        const std::uint8_t* e =
            eight->pixels().data() + std::size_t(y) * eight->stride() + std::size_t(x) * 4;
        for (int ch = 0; ch < 3; ++ch) {
          const int difference = std::abs(int(std::lround(d[ch] / 257.0)) - int(e[2 - ch]));
          off += difference > 1;
          between += d[ch] % 257 != 0;
          if (ch == 1) levels.insert(d[ch]);
        }
      }
    }
    EXPECT_EQ(off, 0) << "no sample further than one 8-bit step from the 8-bit export";
    EXPECT_GT(between, deep->width() * deep->height()) << "the samples use the steps between 8-bit codes";
    EXPECT_GT(levels.size(), 256u);
  }
}

}  // namespace
}  // namespace kelmora
