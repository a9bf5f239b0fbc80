// Guards the RAW development service against the faults a user would see: a picture at the wrong
// size or white balance, a slider move that decodes the file again (or stores a draft as final), a
// base booked at a quarter of its bytes, joiners of the as-shot probe left without an answer, more
// files kept open than allowed, rendered-photo corrections cached under the wrong key, and a RAW that
// looks flat (no BaselineExposure, no base curve) beside the picture its camera made.
#include "Mac/Develop/ShootingRawDevelopment.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "Mac/Develop/ShootingRawDevelopScheduler.hpp"
#include "Mac/ImagePipeline/ShootingFileStampReader.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceLedger.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceManager.hpp"
#include "Platform/ImageIO/RawDevelopDecoder.hpp"
#include "Platform/ImageProcessing/FloatBitmapConversion.hpp"
#include "Shared/Viewer/ShootingPreviewPolicy.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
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

}  // namespace
}  // namespace kelmora
