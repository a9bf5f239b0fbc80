// Guards against shooting photos that convert with colours other than the viewer shows (the rendered
// white-balance shift left out), crops applied to sideways pixels, phases that say the wrong step, a
// cancelled render that still hands over an image, bounded renders that hold the full photo or
// come out smaller than the bounds they were made for, RAW photos that convert as their small
// embedded preview instead of developed at the sensor's size with their white balance and crop, and
// RAW photos written at 8 bits per channel where the format and settings keep 16, and edited photos
// that convert to other bytes when they stream from their file than when their render is converted.
#include "Mac/Conversion/ShootingConvertExportRender.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "Mac/Conversion/ImageConvertEngine.hpp"
#include "Mac/Conversion/ImageConvertJobSource.hpp"
#include "Mac/Crop/ShootingCropRasterCore.hpp"
#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Develop/ShootingRawDevelopmentCache.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerCorrection.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Platform/ImageIO/ImageTransform.hpp"
#include "Shared/Conversion/ImageConvertBenchmarkProbe.hpp"
#include "Shared/Crop/PhotoCropDisplaySize.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "tests/Mac/Conversion/ConversionTestTools.hpp"
#include "tests/Mac/Workspace/WorkspaceTestSupport.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/ImageIO/DngFixture.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"
#include "tests/Support/ImageIO/RawChartFixture.hpp"
#include "tests/Support/Log/LogCapture.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Phase = ImageConvertExportPhase;

// Channels on the 0 to 255 scale, kept as doubles so that sums and means are not rounded.
struct Rgb {
  double r = 0, g = 0, b = 0;
};

// Rows start at y * stride, since a row may be longer than width * 4 bytes. The bytes lie in the
// order blue, green, red, so index 2 is red. Nothing checks x and y: the caller keeps them inside
// the image.
Rgb pixelAt(const ImageBitmap& image, std::int32_t x, std::int32_t y) {
  const std::uint8_t* px =
      image.pixels().data() + static_cast<std::size_t>(y) * image.stride() + static_cast<std::size_t>(x) * 4;
  return {static_cast<double>(px[2]), static_cast<double>(px[1]), static_cast<double>(px[0])};
}

Rgb meanOf(const ImageBitmap& image) {
  Rgb sum;
  for (std::int32_t y = 0; y < image.height(); ++y) {
    for (std::int32_t x = 0; x < image.width(); ++x) {
      const Rgb p = pixelAt(image, x, y);
      sum.r += p.r;
      sum.g += p.g;
      sum.b += p.b;
    }
  }
  // Multiplied as doubles, so a large image cannot overflow the 32-bit sizes. An empty image would
  // give 0 / 0, which is not a number.
  const double n = static_cast<double>(image.width()) * image.height();
  return {sum.r / n, sum.g / n, sum.b / n};
}

// CIE76 distance of two 8-bit sRGB colours through CIELAB (D65).
double deltaE(const Rgb& a, const Rgb& b) {
  // Goes from 8-bit sRGB to linear light, then to XYZ relative to the white point, then to Lab,
  // where equal distances look roughly equally different.
  auto lab = [](const Rgb& c) {
    auto lin = [](double v) {
      v /= 255.0;
      // Undoes the sRGB curve, which is a straight line near black and a power function above it.
      return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double r = lin(c.r), g = lin(c.g), bl = lin(c.b);
    // Dividing by the D65 white puts neutral colours on the grey axis. For 255, 255, 255 the sum
    // is 0.9505, which over 0.95047 is about 1, so f(x) and f(y) agree and the colour parts come
    // out near 0.
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * bl) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * bl;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * bl) / 1.08883;
    // A straight line replaces the cube root near black, where the root gets too steep. The two
    // meet at 0.008856, where both give about 0.207.
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return std::array<double, 3>{116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
  };
  const auto p = lab(a), q = lab(b);
  return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                   (p[2] - q[2]) * (p[2] - q[2]));
}

// Walks the size of a and reads b at the same coordinates, so b must be at least as large. Compare
// the sizes before calling it.
double meanDeltaE(const ImageBitmap& a, const ImageBitmap& b) {
  double sum = 0;
  for (std::int32_t y = 0; y < a.height(); ++y) {
    for (std::int32_t x = 0; x < a.width(); ++x) sum += deltaE(pixelAt(a, x, y), pixelAt(b, x, y));
  }
  return sum / (static_cast<double>(a.width()) * a.height());
}

class ShootingRenderTest : public ::testing::Test {
 protected:
  LiveShootingSession placed = test::makeShooting("Wedding", 1'000);
  // Built from placed, so it has to stay declared after it.
  test::WorkspaceHarness h{{placed}};
  testing::ImageFixtures fixtures;

  // The cache of RAW develops is static and outlives a single test. A develop left by another test
  // would change the reported phases and the known keys.
  void SetUp() override { ShootingRawDevelopment::removeAll(); }
  void TearDown() override {
    // The thumbnail queue is flushed before the cache is cleared, and while the harness with its
    // files still exists: its destructor runs only after TearDown.
    test::flush(ShootingThumbnailStore::queue());
    ShootingRawDevelopment::removeAll();
  }

  // Brings a file into the store as a received original and returns its photo id, or an empty
  // string after recording a failure. Edits are set with this id, and open() must follow the
  // commits and edits before a photo can be rendered.
  std::string commit(const std::string& identity, const std::string& name, const fs::path& file) {
    // Hands over a copy under a fresh name, so the fixture file stays in place and can be
    // committed again, as the tests that reuse one file do.
    const fs::path staged = h.sandbox.tmpDir() / ("staged-" + UUID::random().string());
    fs::copy_file(file, staged);
    ShootingIntake::CommitRequest r;
    r.sessionID = placed.sessionID;
    r.sourceURL = staged;
    r.sourceDeviceID = "phone-1";
    r.filename = name;
    // The photo id depends on the session, the device and the identity. Two commits of the same
    // file with different identities are therefore two photos, each with edits of its own.
    r.photoID = LiveShootingPhotoIdentity::photoID(r.sessionID, r.sourceDeviceID, identity);
    r.receiptIdentity = identity;
    r.groupIntent = LivePhotoGroupIntent::explicitGroup(std::nullopt);
    r.allowDormant = true;
    auto outcome = h.store->intake().commitOriginal(r);
    // An EXPECT rather than an ASSERT, because GoogleTest's ASSERT macros return without a value
    // and so do not compile in a function that returns one.
    EXPECT_TRUE(outcome) << name;
    return outcome ? outcome->photoID : std::string{};
  }

  // Shows the shooting in the workspace, which is where h.model and fileOf get their photos.
  // Returns false when the store does not know the session.
  bool open() {
    const auto shooting = h.store->session(placed.sessionID);
    if (!shooting) return false;
    return h.topics.history()->presentLiveHistory(*shooting, [&](const LiveShootingPhoto& photo) {
      // Looks the original up by the name the store committed it under, which need not be the name
      // it was received with.
      return h.store->places().originalURL(placed.sessionID, photo.committedName);
    });
  }

  fs::path fileOf(const std::string& id) const { return h.item(id).path; }

  // The photo through a whole conversion job to a full-size JPEG, read back.
  ImageBitmapRef convert(const std::string& id) {
    ShootingConvertExportRender photos(h.model);
    ImageConvertSettings settings;
    settings.format = ImageConvertOutputFormat::jpeg;
    settings.qualityStrategy = ImageConvertQualityStrategy::custom;
    settings.customQuality = 1.0;
    // Both bounds are removed explicitly, so the result has the photo's full size whatever the
    // settings start with.
    settings.maxWidth.reset();
    settings.maxHeight.reset();
    // A random folder for each call, so repeated conversions can all write converted.jpg without
    // meeting an earlier file.
    const fs::path out = h.sandbox.tmpDir() / ("out-" + UUID::random().string());
    fs::create_directories(out);
    auto job = ImageConvertJobSource::shooting(id, "converted.jpg", std::nullopt, nullptr, "converted.jpg",
                                               out, settings, {}, std::nullopt, std::nullopt,
                                               photos.makeRender(id, settings.maxWidth, settings.maxHeight));
    auto result = job.build([] { return false; }, {});
    // Null stands for a failed job here and for an unreadable file below; callers assert on it
    // before they use the image.
    if (result.error || !result.outputURL) return nullptr;
    auto written = ImageReader::decode(*result.outputURL);
    return written ? written->bitmap : nullptr;
  }

  // The photo through a whole conversion job with `settings`, to the written file.
  std::optional<fs::path> convertTo(const std::string& id, ImageConvertSettings settings) {
    ShootingConvertExportRender photos(h.model);
    // settings is a copy, so fixing the quality here does not reach the caller.
    settings.qualityStrategy = ImageConvertQualityStrategy::custom;
    settings.customQuality = 1.0;
    const fs::path out = h.sandbox.tmpDir() / ("out-" + UUID::random().string());
    fs::create_directories(out);
    const std::string name = std::string("converted.") + std::string(pathExtension(settings.format));
    // Unlike convert(), this hands the job the deep render as well as the ordinary one, so the
    // 16-bit cases go through here.
    auto job = ImageConvertJobSource::shooting(
        id, name, std::nullopt, nullptr, name, out, settings, {}, std::nullopt, std::nullopt,
        photos.makeRender(id, settings.maxWidth, settings.maxHeight),
        photos.makeDeepRender(id, settings.maxWidth, settings.maxHeight));
    auto result = job.build([] { return false; }, {});
    if (result.error || !result.outputURL) return std::nullopt;
    return *result.outputURL;
  }

  // Runs only the photo's render, without the engine's scaling to the exact bounds or its
  // compression. Sizes and phases checked through it are the render's own. Null means either that
  // no render could be made or that the render gave no image.
  ImageBitmapRef render(const std::string& id, std::vector<Phase>* phases = nullptr,
                        std::optional<std::int64_t> maxWidth = {},
                        std::optional<std::int64_t> maxHeight = {}) {
    ShootingConvertExportRender photos(h.model);
    auto make = photos.makeRender(id, maxWidth, maxHeight);
    if (!make) return nullptr;
    return make([] { return false; },
                [phases](Phase p) {
                  // Appends without clearing, so a test that reuses one vector has to empty it
                  // between renders.
                  if (phases) phases->push_back(p);
                });
  }
};

TEST_F(ShootingRenderTest, RenderedPhotosConvertToTheViewersCorrectedColours) {
  const auto jpeg =
      commit("id-1", "IMG_0001.jpg", fixtures.convert({"-size", "96x64", "xc:rgb(150,128,110)"}, "flat.jpg"));
  const auto heic = commit("id-2", "IMG_0002.heic", fixtures.twoTone("still.heic"));
  const ShootingRenderedWhiteBalance shift{60, 10};
  // Set for the whole shooting, so it holds for the JPEG and the HEIC alike. That is why the one
  // correction fetched below for the JPEG can serve as the viewer's correction for both files.
  ASSERT_TRUE(h.store->edits().setShootingRenderedWhiteBalance(placed.sessionID, shift));
  ASSERT_TRUE(open());
  const auto correction = h.store->edits().renderedCorrection(jpeg, "IMG_0001.jpg", placed.sessionID);
  ASSERT_TRUE(correction);

  for (const auto& id : {jpeg, heic}) {
    SCOPED_TRACE(fileOf(id).filename().string());
    ShootingConvertExportRender photos(h.model);
    ImageConvertSettings settings;
    settings.format = ImageConvertOutputFormat::jpeg;
    settings.qualityStrategy = ImageConvertQualityStrategy::custom;
    settings.customQuality = 1.0;
    settings.maxWidth.reset();
    settings.maxHeight.reset();
    // Both photos are written as converted.jpg, so each needs its own folder.
    const fs::path out = h.sandbox.tmpDir() / ("out-" + id);
    fs::create_directories(out);
    auto job = ImageConvertJobSource::shooting(id, "converted.jpg", std::nullopt, nullptr, "converted.jpg",
                                               out, settings, {}, std::nullopt, std::nullopt,
                                               photos.makeRender(id, settings.maxWidth, settings.maxHeight));
    auto result = job.build([] { return false; }, {});
    ASSERT_FALSE(result.error);
    ASSERT_TRUE(result.outputURL);

    auto written = ImageReader::decode(*result.outputURL);
    auto source = ImageReader::decode(fileOf(id));
    ASSERT_TRUE(written && source);
    // What the viewer shows of the same file: its correction, at the same code.
    auto viewer = ShootingWorkspaceViewerCorrection::corrected(source->bitmap, correction, std::nullopt);
    // Asserted, not expected: meanDeltaE reads both images at the same coordinates and would run
    // outside the smaller one.
    ASSERT_EQ(written->bitmap->width(), viewer->width());
    ASSERT_EQ(written->bitmap->height(), viewer->height());
    // The file has been through JPEG compression and the viewer's image has not, so a small
    // distance is allowed instead of equal pixels.
    const double fromViewer = meanDeltaE(*written->bitmap, *viewer);
    EXPECT_LE(fromViewer, 2.0);
    // The viewer adapts the white point rather than scaling channels, so a shift moves dark and saturated
    // colours less; the file must still be farther off than the tolerance that makes it the viewer's.
    EXPECT_GT(meanDeltaE(*written->bitmap, *source->bitmap), std::max(2.0, 2 * fromViewer))
        << "the shift is visible";
  }
  const Rgb before = meanOf(*ImageReader::decode(fileOf(jpeg))->bitmap);
  const Rgb after = meanOf(*render(jpeg));
  // Compares the ratio of red to blue, which a mere change of brightness leaves alone. The flat
  // photo starts near 150 / 110 = 1.36, so the result has to exceed about 1.43.
  EXPECT_GT(after.r / after.b, before.r / before.b * 1.05) << "a positive shift warms the photo";
}

TEST_F(ShootingRenderTest, CropsApplyToTheUprightPhotoAndEachEditReportsItsPhase) {
  const fs::path turned = fixtures.quadrants("turned.jpg");  // stored 60 x 40
  // Orientation 6 means the stored pixels are to be turned 90 degrees clockwise for viewing, which
  // makes the 60 x 40 file a 40 x 60 photo. The # makes exiftool take the value as a number.
  fixtures.exiftool({"-Orientation#=6"}, turned);
  const auto cropped = commit("id-1", "IMG_0001.jpg", turned);
  const auto plain = commit("id-2", "IMG_0002.jpg", fixtures.twoTone("plain.jpg"));
  const auto shifted = commit("id-3", "IMG_0003.jpg", fixtures.twoTone("shifted.jpg"));
  // The first four values are the left, top, right and bottom edges as fractions of the upright
  // photo. A right edge of 0.5 on a width of 40 leaves 20 pixels; applied to the stored 60 x 40
  // pixels it would leave 30.
  ASSERT_TRUE(
      h.store->edits().setCrop(placed.sessionID, cropped, PhotoCropGeometry::edges(0, 0, 0.5, 1, 0, 0)));
  ASSERT_TRUE(h.store->edits().setPhotoRenderedWhiteBalance(placed.sessionID, shifted,
                                                            ShootingRenderedWhiteBalance{40, 0}));
  ASSERT_TRUE(open());

  std::vector<Phase> phases;
  auto image = render(cropped, &phases);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 20) << "the left half of the upright 40 x 60 photo";
  EXPECT_EQ(image->height(), 60);
  // Turned clockwise, the stored bottom-left (blue) is the upright top-left, the stored bottom-right
  // (white) its bottom-left.
  const Rgb top = pixelAt(*image, 10, 12), bottom = pixelAt(*image, 10, 48);
  // Blue is high in both blue and white, so the top sample also needs a low red to pass as blue,
  // and the bottom sample needs both channels high to pass as white.
  EXPECT_GT(top.b, 200);
  EXPECT_LT(top.r, 60);
  EXPECT_GT(bottom.r, 200);
  EXPECT_GT(bottom.b, 200);
  EXPECT_EQ(phases, (std::vector<Phase>{Phase::preparing, Phase::editing}));

  phases.clear();
  ASSERT_TRUE(render(plain, &phases));
  EXPECT_EQ(phases, std::vector<Phase>{Phase::preparing}) << "nothing to edit";
  phases.clear();
  ASSERT_TRUE(render(shifted, &phases));
  EXPECT_EQ(phases, (std::vector<Phase>{Phase::preparing, Phase::editing}));

  // Cancelled once the image exists: nothing, never the uncropped image.
  ShootingConvertExportRender photos(h.model);
  // Answers no to the first two polls and yes from the third on, so the render gets past its start
  // before it is cancelled.
  int asked = 0;
  EXPECT_FALSE(photos.makeRender(cropped, std::nullopt, std::nullopt)([&] { return ++asked >= 3; }, {}));
  // A photo that is not listed gives an empty function, so the caller learns it before starting a
  // job. render() above relies on this when it tests make.
  EXPECT_FALSE(photos.makeRender("not-listed", std::nullopt, std::nullopt));
}

TEST_F(ShootingRenderTest, BoundedRendersDecodeSmallButStillCoverTheirBounds) {
  const auto big = commit("id-1", "IMG_0001.jpg",
                          fixtures.convert({"-size", "1200x800", "xc:rgb(90,120,150)"}, "big.jpg"));
  const auto cropped = commit("id-2", "IMG_0002.jpg",
                              fixtures.convert({"-size", "1200x800", "xc:rgb(90,120,150)"}, "big2.jpg"));
  ASSERT_TRUE(h.store->edits().setCrop(placed.sessionID, cropped,
                                       PhotoCropGeometry::edges(0.25, 0.25, 0.5, 0.75, 0, 0)));
  ASSERT_TRUE(open());

  std::vector<Phase> phases;
  auto whole = render(big, &phases, 300, 300);
  ASSERT_TRUE(whole);
  // The render may stay a little above the bounds but not below them, because an image that is too
  // small would have to be enlarged or would come out smaller than asked. 300 is a quarter of the
  // photo's 1200 pixels.
  EXPECT_GE(whole->width(), 300);
  EXPECT_LE(whole->width(), 304) << "decoded near the bounds, not at 1200 px";
  EXPECT_EQ(phases, (std::vector<Phase>{Phase::preparing, Phase::scaling})) << "shrunk, if while decoded";
  // The crop (300 x 400 of the photo) must still fill a 100 x 100 box: the decode grows with the crop.
  phases.clear();
  auto part = render(cropped, &phases, 100, 100);
  ASSERT_TRUE(part);
  // The crop of 300 x 400 fits a 100 x 100 box at a quarter of its size, as 75 x 100. These are
  // the least height and width the render has to deliver. Bounding the whole photo to 100 pixels
  // before the crop would leave only about 25 x 33.
  EXPECT_GE(part->height(), 100);
  EXPECT_LT(part->height(), 400) << "not the full-size crop";
  EXPECT_GE(part->width(), 75);
  EXPECT_EQ(phases, (std::vector<Phase>{Phase::preparing, Phase::editing, Phase::scaling}));
  // No bounds, or bounds the photo fits in: the full size, and nothing scaled.
  phases.clear();
  auto full = render(big, &phases);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->width(), 1200);
  EXPECT_EQ(phases, std::vector<Phase>{Phase::preparing});
  phases.clear();
  // Bounds larger than the photo must not enlarge it, so no scaling step is reported.
  ASSERT_TRUE(render(big, &phases, 2000, 2000));
  EXPECT_EQ(phases, std::vector<Phase>{Phase::preparing});
}

TEST_F(ShootingRenderTest, PerPixelEditsOfABoundedRenderRunOnTheOutputsPixelsWithTheSameColours) {
  const auto id = commit(
      "id-1", "IMG_0001.jpg",
      fixtures.convert({"-size", "1200x800", "radial-gradient:rgb(200,120,60)-rgb(40,90,180)"}, "big.jpg"));
  // Off centre on a gradient that changes along both sides, so a cut from the wrong place of the
  // decoded photo shows.
  const auto crop = PhotoCropGeometry::edges(0.1, 0.3, 0.6, 0.8, 0, 0);
  // On 1200 x 800 pixels this cuts x from 120 to 720 and y from 240 to 640. That is 600 x 400,
  // which the 200 pixel bounds bring down to 200 wide and about 133 high.
  ASSERT_TRUE(h.store->edits().setCrop(placed.sessionID, id, crop));
  ASSERT_TRUE(h.store->edits().setShootingRenderedWhiteBalance(placed.sessionID,
                                                               ShootingRenderedWhiteBalance{50, 10}));
  ShootingDevelopSettings develop;
  develop.exposure = 0.5;
  develop.saturation = 20;
  ASSERT_TRUE(h.store->edits().setDevelopSettings(placed.sessionID, id, develop));
  ASSERT_TRUE(open());

  std::vector<Phase> phases;
  auto bounded = render(id, &phases, 200, 200);
  ASSERT_TRUE(bounded);
  // Here the render meets the bounds exactly, whereas the renders without colour edits in the test
  // above are allowed to stay somewhat larger.
  EXPECT_EQ(std::max(bounded->width(), bounded->height()), 200) << "made at the bounds";
  // A crop alone and a colour edit alone each report one editing step in the tests above; a photo
  // with both reports two.
  EXPECT_EQ(phases, (std::vector<Phase>{Phase::preparing, Phase::editing, Phase::editing, Phase::scaling}));
  // The viewer's order at full size, then cut and scaled the same way: the same colours.
  const auto correction = h.store->edits().renderedCorrection(id, "IMG_0001.jpg", placed.sessionID);
  auto full = ShootingWorkspaceViewerCorrection::corrected(ImageReader::decode(fileOf(id))->bitmap,
                                                           correction, develop.normalized());
  const PhotoCropPixelSize size{static_cast<double>(full->width()), static_cast<double>(full->height())};
  // Cut first and then scaled to the same bounds, from a full-size corrected photo. This is the
  // slow road whose result the bounded render has to match.
  auto expected = ImageConvertEngine::scale(
      ShootingCropRasterCore::cgImage(full, size, crop, PhotoCropDisplaySize::displayPixelSize(size, crop)),
      200, 200);
  // The sizes must agree before the pixels are compared, since meanDeltaE does not check them.
  ASSERT_EQ(expected->width(), bounded->width());
  ASSERT_EQ(expected->height(), bounded->height());
  // Editing reduced pixels and reducing edited pixels are not the same arithmetic, so the two may
  // differ slightly but not visibly.
  EXPECT_LE(meanDeltaE(*bounded, *expected), 2.0);
}

// The mean colour of a 20 × 20 square around (x, y).
Rgb convertedSquare(const ImageBitmap& image, int x, int y) {
  Rgb sum;
  // Runs from -10 to 9 on both axes, which gives the 400 samples divided by below. Averaging evens
  // out noise from compression. The point must lie at least 10 pixels from the left and top edges
  // and more than 9 from the other two.
  for (int dy = -10; dy < 10; ++dy) {
    for (int dx = -10; dx < 10; ++dx) {
      const Rgb p = pixelAt(image, x + dx, y + dy);
      sum.r += p.r / 400;
      sum.g += p.g / 400;
      sum.b += p.b / 400;
    }
  }
  return sum;
}

TEST_F(ShootingRenderTest, RawPhotosConvertDevelopedAtTheSensorSizeWithTheirWhiteBalanceAndCrop) {
  // Writes the same chart under different names, so a difference between the converted photos
  // comes from their edits alone.
  const auto chart = [&](const std::string& name) {
    const fs::path path = h.sandbox.tmpDir() / name;
    EXPECT_TRUE(testing::writeRawChart(path, testing::RawChart{}));  // 600 × 400, lit by daylight
    return path;
  };
  const auto asShot = commit("id-1", "IMG_0001.dng", chart("a.dng"));
  const auto tungsten = commit("id-2", "IMG_0002.dng", chart("b.dng"));
  const auto cropped = commit("id-3", "IMG_0003.dng", chart("c.dng"));
  const auto brighter = commit("id-4", "IMG_0004.dng", chart("d.dng"));
  // The RAW white balance, given as a colour temperature and used while developing. The rendered
  // white balance in the tests above is a shift applied to finished pixels.
  ASSERT_TRUE(h.store->edits().setPhotoWhiteBalance(placed.sessionID, tungsten,
                                                    ShootingWhiteBalance::manual(3200, 0)));
  ASSERT_TRUE(
      h.store->edits().setCrop(placed.sessionID, cropped, PhotoCropGeometry::edges(0, 0, 0.5, 1, 0, 0)));
  ShootingDevelopSettings develop;
  develop.exposure = 1;
  ASSERT_TRUE(h.store->edits().setDevelopSettings(placed.sessionID, brighter, develop));
  ASSERT_TRUE(open());

  // The grey patch of the chart's bottom row (its centre at 350, 280 of 600 × 400).
  const auto plain = convert(asShot);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->width(), 600) << "the sensor's size, not the embedded preview's";
  EXPECT_EQ(plain->height(), 400);
  const Rgb grey = convertedSquare(*plain, 350, 280);
  // Neutral means that red, green and blue are nearly equal; how bright the patch comes out is
  // left open.
  EXPECT_NEAR(grey.r, grey.b, 4) << "as shot, the grey stays grey";
  EXPECT_NEAR(grey.g, grey.b, 4);

  const auto cold = convert(tungsten);
  ASSERT_TRUE(cold);
  const Rgb blue = convertedSquare(*cold, 350, 280);
  EXPECT_GT(blue.b, blue.r + 30) << "daylight developed for 3200 K turns blue";

  const auto left = convert(cropped);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->width(), 300);
  EXPECT_EQ(left->height(), 400);
  // Both points lie in the left half. The crop starts at the photo's top-left corner, so the same
  // coordinates name the same spot in the cropped and the whole picture.
  for (const auto& [x, y] : {std::pair{50, 40}, {250, 200}}) {
    EXPECT_LE(deltaE(convertedSquare(*left, x, y), convertedSquare(*plain, x, y)), 3)
        << "the crop keeps the photo's left half at " << x << ", " << y;
  }

  const auto bright = convert(brighter);
  ASSERT_TRUE(bright);
  // Compared with the same patch of the unedited photo, so the test does not fix an absolute
  // brightness for one more stop of exposure.
  EXPECT_GT(convertedSquare(*bright, 350, 280).g, grey.g + 20) << "its develop settings apply";

  // A conversion never reads its develops again, so a job leaves the viewer's RAW cache as it found it;
  // a develop the viewer made before is used as it is and stays.
  ShootingRawDevelopment::removeAll();
  std::vector<Phase> phases;
  // The cache was emptied just before, so this render has to develop the photo itself and report
  // it.
  ASSERT_TRUE(render(tungsten, &phases));
  EXPECT_EQ(phases, (std::vector<Phase>{Phase::preparing, Phase::developingRAW}));
  EXPECT_TRUE(ShootingRawDevelopment::knownKeys().empty()) << "the job's develop left the cache with it";
  // Puts a develop into the cache as the viewer would, with the photo's own file, white balance
  // and id. These must match what the job asks for, or the next render would develop again.
  ASSERT_TRUE(ShootingRawDevelopment::renderForExport(fileOf(tungsten), ShootingWhiteBalance::manual(3200, 0),
                                                      std::nullopt, tungsten, {}, {}));
  const auto viewers = ShootingRawDevelopment::knownKeys();
  ASSERT_FALSE(viewers.empty());
  phases.clear();
  ASSERT_TRUE(render(tungsten, &phases));
  // No developing step is reported, which shows that the cached develop was used.
  EXPECT_EQ(phases, std::vector<Phase>{Phase::preparing}) << "developed before the job";
  // The same keys as before: the job neither removed the viewer's develop nor added one of its
  // own.
  EXPECT_EQ(ShootingRawDevelopment::knownKeys(), viewers);
  // Emptied again, so that the phases checked next include the developing step.
  ShootingRawDevelopment::removeAll();
  phases.clear();
  ASSERT_TRUE(render(brighter, &phases));
  // Develop settings are applied together with developing, as one step. A crop, checked below, is
  // a separate editing step after it.
  EXPECT_EQ(phases, (std::vector<Phase>{Phase::preparing, Phase::developingAndEditing}));
  phases.clear();
  ASSERT_TRUE(render(cropped, &phases));
  EXPECT_EQ(phases, (std::vector<Phase>{Phase::preparing, Phase::developingRAW, Phase::editing}));
}

// PNG and TIFF write a RAW photo at 16 bits per channel when it keeps its own size; a conversion that
// scales it, and formats of 8 bits, write 8. Either way the picture is the one JPEG shows.
TEST_F(ShootingRenderTest, RawPhotosKeepSixteenBitsWhereTheFormatAndSettingsAllowIt) {
  const fs::path file = h.sandbox.tmpDir() / "chart.dng";
  ASSERT_TRUE(testing::writeRawChart(file, testing::RawChart{}));
  // The same file is committed twice under different identities, which gives one photo to leave
  // whole and one to crop.
  const auto id = commit("id-1", "IMG_0001.dng", file);
  const auto cropped = commit("id-2", "IMG_0002.dng", file);
  ASSERT_TRUE(
      h.store->edits().setCrop(placed.sessionID, cropped, PhotoCropGeometry::edges(0, 0, 0.5, 1, 0, 0)));
  ASSERT_TRUE(open());
  // The full-size JPEG picture, which the uncropped and unbounded cases below are compared with.
  const auto reference = convert(id);
  ASSERT_TRUE(reference);
  struct Case {
    const char* name;
    std::string photo;
    ImageConvertOutputFormat format;
    std::optional<std::int64_t> maxWidth;
    int bits;
    std::int64_t width, height;
  };
  // A bound only costs the 16 bits when it really shrinks the photo. 600 equals the chart's width,
  // so nothing is scaled and 16 bits stay; 300 halves it to 300 x 200 and the file has 8. A crop
  // without scaling keeps 16.
  const Case cases[] = {
      {"tiff", id, ImageConvertOutputFormat::tiff, std::nullopt, 16, 600, 400},
      {"png", id, ImageConvertOutputFormat::png, std::nullopt, 16, 600, 400},
      {"pngWithinItsBounds", id, ImageConvertOutputFormat::png, 600, 16, 600, 400},
      {"pngScaled", id, ImageConvertOutputFormat::png, 300, 8, 300, 200},
      {"tiffCropped", cropped, ImageConvertOutputFormat::tiff, std::nullopt, 16, 300, 400},
      {"jpeg", id, ImageConvertOutputFormat::jpeg, std::nullopt, 8, 600, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageConvertSettings settings;
    settings.format = c.format;
    settings.maxWidth = c.maxWidth;
    // Only the width is bounded in these cases, so the height follows from the photo's
    // proportions.
    settings.maxHeight.reset();
    const auto written = convertTo(c.photo, settings);
    ASSERT_TRUE(written);
    // The depth is read from the written file itself, not from what the job reports.
    const auto info = ImageReader::probe(*written);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->bitDepth, c.bits);
    EXPECT_EQ(info->width, c.width);
    EXPECT_EQ(info->height, c.height);
    // The cropped photo and the scaled one differ in size from the reference and cannot be
    // compared pixel by pixel. The test for a bound also skips the 600 case, whose size would
    // match.
    if (c.photo != id || c.maxWidth) continue;
    const auto decoded = ImageReader::decode(*written);
    ASSERT_TRUE(decoded);
    EXPECT_LE(meanDeltaE(*decoded->bitmap, *reference), 1.0) << "the picture JPEG shows";
  }
}

// A handed-over photo converted as it streams (decode, edits and compression in one pipeline) must be
// the file its render and the engine give: same bytes, result, phases and timed steps, for every edit
// that streams; photos whose edits or settings do not stream take the render's road untouched.
TEST_F(ShootingRenderTest, EditedPhotosStreamedToTheirFileGiveTheFileTheirRenderGives) {
  const auto gradient = fixtures.convert(
      {"-size", "1200x800", "radial-gradient:rgb(220,120,60)-rgb(40,90,180)"}, "gradient.jpg");
  const fs::path turned =
      fixtures.convert({"-size", "800x1200", "gradient:rgb(200,60,90)-rgb(60,200,120)"}, "turned.jpg");
  // A stored 800 x 1200 file that is viewed turned, as 1200 x 800, so a streamed crop has to
  // follow the upright photo and not the stored rows.
  fixtures.exiftool({"-Orientation#=6"}, turned);
  // Embeds an sRGB profile, so this photo has the gradient's picture but carries a colour profile.
  const fs::path profiled = fixtures.write("srgb.icc", ImageTransform::sRGBProfile());
  const fs::path tagged =
      fixtures.convert({gradient.string(), "-profile", profiled.string()}, "profiled.jpg");

  ShootingDevelopSettings look;
  look.exposure = 0.3;
  look.contrast = 12;
  look.saturation = 10;
  ShootingDevelopSettings mixed = look;
  mixed.hsl[ShootingHSLChannel::red].hue = 40;
  mixed.hsl[ShootingHSLChannel::blue].saturation = -30;
  ShootingDevelopSettings local = look;
  // Highlights depend on the pixels around each pixel, unlike the other settings in look, so a
  // photo with them cannot be worked through as it streams.
  local.highlights = -40;
  const auto centre = PhotoCropGeometry::edges(0.1, 0.1, 0.9, 0.9, 0, 0);
  const auto offCentre = PhotoCropGeometry::edges(0.1, 0.3, 0.6, 0.8, 0, 0);
  const ShootingRenderedWhiteBalance warm{40, 10};
  // What the settings change: bounded is JPEG within 300 x 300, unbounded drops the bounds,
  // sizeLimit adds a limit on the file's size, and png changes only the format.
  enum class Variant { bounded, unbounded, sizeLimit, png };
  struct Case {
    const char* name;
    fs::path file;
    std::optional<PhotoCropGeometry> crop;
    std::optional<ShootingRenderedWhiteBalance> balance;
    std::optional<ShootingDevelopSettings> develop;
    Variant variant;
    // Whether the streamed road has to take this case. When it does not, the streamed conversion
    // returns nothing and the job has to fall back on the render.
    bool streams;
  };
  // Each case that must not stream differs in one point from a case that does:
  // profileWithDevelopAlone lacks the balance of profileWithBalance, and the last five change the
  // develop settings, the crop's angle, the size limit, the format or the bounds of
  // balanceDevelopAndCrop. A wrong decision therefore points at its cause.
  const Case cases[] = {
      {"balanceDevelopAndCrop", gradient, centre, warm, look, Variant::bounded, true},
      {"balanceAndOffCentreCrop", gradient, offCentre, warm, std::nullopt, Variant::bounded, true},
      {"developWithoutCrop", gradient, std::nullopt, std::nullopt, look, Variant::bounded, true},
      {"colourMixAtFullSize", gradient, centre, warm, mixed, Variant::bounded, true},
      {"cropAlone", gradient, offCentre, std::nullopt, std::nullopt, Variant::bounded, true},
      {"turnedPhoto", turned, offCentre, warm, look, Variant::bounded, true},
      {"profileWithBalance", tagged, centre, warm, look, Variant::bounded, true},
      {"profileWithDevelopAlone", tagged, centre, std::nullopt, look, Variant::bounded, false},
      {"highlightsReadTheNeighbourhood", gradient, centre, warm, local, Variant::bounded, false},
      {"straightenedCrop", gradient, PhotoCropGeometry::edges(0.1, 0.1, 0.9, 0.9, 3, 0), warm, look,
       Variant::bounded, false},
      {"sizeLimit", gradient, centre, warm, look, Variant::sizeLimit, false},
      {"png", gradient, centre, warm, look, Variant::png, false},
      {"fullSize", gradient, centre, warm, look, Variant::unbounded, false},
  };
  // Filled in the order of cases, so ids[i] belongs to cases[i] in the loop below.
  std::vector<std::string> ids;
  int n = 0;
  for (const Case& c : cases) {
    // Edits are stored per photo, so every case commits its own, even where several share a file.
    ids.push_back(commit("edited-" + std::to_string(n), "IMG_" + std::to_string(1000 + n) + ".jpg", c.file));
    const std::string& id = ids.back();
    ++n;
    if (c.crop) {
      ASSERT_TRUE(h.store->edits().setCrop(placed.sessionID, id, *c.crop));
    }
    if (c.balance) {
      ASSERT_TRUE(h.store->edits().setPhotoRenderedWhiteBalance(placed.sessionID, id, *c.balance));
    }
    if (c.develop) {
      ASSERT_TRUE(h.store->edits().setDevelopSettings(placed.sessionID, id, *c.develop));
    }
  }
  // Opened once, after all photos and edits are in place.
  ASSERT_TRUE(open());

  using Reported = std::tuple<Phase, std::optional<std::int64_t>, std::optional<std::int64_t>>;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    ImageConvertSettings settings;
    settings.format =
        c.variant == Variant::png ? ImageConvertOutputFormat::png : ImageConvertOutputFormat::jpeg;
    settings.qualityStrategy = ImageConvertQualityStrategy::custom;
    settings.customQuality = 0.85;
    settings.maxWidth = settings.maxHeight = 300;
    if (c.variant == Variant::unbounded) settings.maxWidth = settings.maxHeight = std::nullopt;
    if (c.variant == Variant::sizeLimit) {
      settings.sizeLimitEnabled = true;
      settings.sizeLimitValue = 40;
    }
    ShootingConvertExportRender photos(h.model);
    // Set only by the streaming run. The second run passes no streamed conversion and leaves it
    // alone, so it still holds the first run's answer when it is checked.
    bool streamed = false;
    auto run = [&](bool streaming) {
      // The two runs write the same file name, so each gets its own folder, with "s" for streamed
      // and "r" for rendered.
      const fs::path out = h.sandbox.tmpDir() / ("out-" + std::to_string(i) + (streaming ? "s" : "r"));
      fs::create_directories(out);
      const std::string name = std::string("converted.") + std::string(pathExtension(settings.format));
      ImageConvertJobSource::StreamedConvert stream;
      if (streaming) {
        // Wraps the real streamed conversion only to note whether it took the job. The wrapper
        // refers to this loop's variables, so it must not be used after the run.
        stream = [&, inner = photos.makeStreamedConvert(ids[i], settings)](
                     const ImageConvertEngine::Job& job, const std::function<bool()>& isCancelled,
                     const ImageConvertPhaseCallback& onPhase) -> std::optional<ImageConvertEngine::Result> {
          // Returning nothing tells the job to go on with the render. inner is empty when the
          // photo or its settings were already known not to stream.
          if (!inner) return std::nullopt;
          auto result = inner(job, isCancelled, onPhase);
          streamed = result.has_value();
          return result;
        };
      }
      // Both runs build the same job with the same renders; the only difference is the stream,
      // which stays empty in the second run.
      auto job = ImageConvertJobSource::shooting(
          ids[i], name, std::nullopt, nullptr, name, out, settings, {{"Team", "Blue"}},
          photos.convertExportSourceProperties(ids[i]), std::nullopt,
          photos.makeRender(ids[i], settings.maxWidth, settings.maxHeight),
          photos.makeDeepRender(ids[i], settings.maxWidth, settings.maxHeight), std::move(stream));
      std::vector<Reported> phases;
      std::vector<std::string> steps;
      // The probe's callback is set through a static function and writes to the local steps. It
      // therefore has to be cleared after the job, before run returns and steps goes away.
      ImageConvertBenchmarkProbe::setOnEvent(
          [&](const ImageConvertBenchmarkProbe::Event& e) { steps.push_back(e.phase); });
      auto result =
          job.build([] { return false; },
                    [&](Phase p, auto attempt, auto most) { phases.emplace_back(p, attempt, most); });
      ImageConvertBenchmarkProbe::clearOnEvent();
      EXPECT_TRUE(result.outputURL) << (result.error ? rawValue(*result.error) : "");
      auto bytes = result.outputURL ? testing::readFile(*result.outputURL) : std::vector<std::uint8_t>{};
      // Reduced to the file name only after the bytes were read, because the two runs use
      // different folders and their results would otherwise never be equal.
      if (result.outputURL) result.outputURL = result.outputURL->filename();
      return std::tuple{result, phases, steps, bytes};
    };
    const auto [streamResult, streamPhases, streamSteps, streamBytes] = run(true);
    const auto [renderResult, renderPhases, renderSteps, renderBytes] = run(false);
    // Without this check a case could pass by taking the render's road in both runs, which would
    // compare the render with itself.
    EXPECT_EQ(streamed, c.streams);
    EXPECT_EQ(streamResult, renderResult);
    EXPECT_EQ(streamPhases, renderPhases);
    EXPECT_EQ(streamSteps, renderSteps) << "the engine's timed steps";
    EXPECT_FALSE(streamBytes.empty());
    // Compared as a truth value, so a failure prints the two sizes instead of both files byte by
    // byte.
    EXPECT_TRUE(streamBytes == renderBytes) << streamBytes.size() << " bytes against " << renderBytes.size();
  }

  // Cancelled at any of its polls, a streamed job writes nothing and says it was cancelled.
  ImageConvertSettings settings;
  settings.format = ImageConvertOutputFormat::jpeg;
  settings.maxWidth = settings.maxHeight = 300;
  ShootingConvertExportRender photos(h.model);
  // The first case has a balance, develop settings and a crop, and it streams, so the polls of all
  // these steps can be tried.
  const auto stream = photos.makeStreamedConvert(ids[0], settings);
  ASSERT_TRUE(stream);
  const fs::path out = h.sandbox.tmpDir() / "cancelled";
  fs::create_directories(out);
  ImageConvertEngine::Job job;
  job.sourceFilename = "converted.jpg";
  job.destinationDirectory = out;
  job.settings = settings;
  // Runs the conversion again and again, cancelling at the first poll, then at the second, and so
  // on. The loop ends when a run finishes before its poll number comes up; that run has to leave
  // exactly one file.
  for (int point = 1;; ++point) {
    SCOPED_TRACE(point);
    int polls = 0;
    // With >= the answer stays yes on later polls too, as with a real cancelled run.
    const auto result = stream(job, [&] { return ++polls >= point; }, {});
    // A cancelled conversion must return a result that carries the error. Returning nothing would
    // mean that it did not take the job, and the job would then start the render.
    ASSERT_TRUE(result);
    if (!result->error) {
      EXPECT_EQ(testing::folderNames(out), std::vector<std::string>{"converted.jpg"});
      break;
    }
    EXPECT_EQ(result->error, ImageConvertError::cancelled);
    // No partial or temporary file may stay behind either. All passes share this folder, so a
    // leftover would also show up in the passes that follow.
    EXPECT_TRUE(testing::folderNames(out).empty());
    // Stops the loop if the conversion keeps reporting a cancellation: at most 11 passes may end
    // cancelled.
    ASSERT_LT(point, 12);
  }
}

TEST_F(ShootingRenderTest, AnUndevelopableRawConvertsItsEmbeddedPreviewAndSaysWhy) {
  const auto preview = fixtures.convert({"-size", "120x80", "xc:rgb(40,160,90)"}, "preview.jpg");
  std::ifstream in(preview, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being read as the declaration
  // of a function.
  const std::vector<std::uint8_t> jpeg((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
  // Its header promises 120 × 80 pixels; only four rows follow.
  const auto id =
      commit("id-1", "IMG_0001.dng",
             fixtures.write("broken.dng", testing::dng(120, 80, 1, 4, "Kelmora", "Test Body", jpeg)));
  ASSERT_TRUE(open());
  // Has to exist before the conversion, since it is the conversion that logs the reason.
  test::LogCapture log;
  const auto image = convert(id);
  ASSERT_TRUE(image) << "never a failed photo where the file carries a picture";
  // The preview has the size the broken header promises, so the size alone does not tell the two
  // apart; the colour check below does.
  EXPECT_EQ(image->width(), 120);
  EXPECT_EQ(image->height(), 80);
  const Rgb shown = convertedSquare(*image, 60, 40);
  // The distance leaves room for the preview's own JPEG compression and that of the converted
  // file.
  EXPECT_LE(deltaE(shown, Rgb{40, 160, 90}), 4) << "the embedded preview";
  // The missing rows may be noticed when the file is opened or when it is decoded; either message
  // gives the reason.
  EXPECT_TRUE(log.contains("RAW open failed") || log.contains("RAW decode failed")) << "the decoder's reason";
  EXPECT_TRUE(log.contains("converting its embedded preview"));
}

}  // namespace
}  // namespace kelmora
