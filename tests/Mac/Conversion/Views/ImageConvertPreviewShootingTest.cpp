// Guards against a preview of a shooting photo that decodes the whole photo (a 100 MP photo is about
// 400 MB at full size) or holds more than its screen-sized image and the painted copy of it, rescales
// it on every paint, shows a photo the user has already stepped past, a waiting state that stands
// still, and a window that forgets where the user put it.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>

#include "Mac/Conversion/ShootingConvertExportRender.hpp"
#include "Mac/Conversion/Views/ImageConvertPreviewWindow.hpp"
#include "Mac/Filmstrip/FilmstripBitmapCache.hpp"
#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "tests/Mac/Workspace/Views/WorkspaceViewTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Process/PeakMemory.hpp"

namespace kelmora {
namespace {

ImageConvertBatchController::ListedItem listed(const test::WorkspaceShootingFixture& f, const std::string& id,
                                               const std::string& name) {
  ImageConvertBatchController::ListedItem item;
  item.id = "shooting:" + f.shootingID.string() + ":" + id;
  item.origin = {true, f.shootingID, id, "Wedding"};
  item.info.filename = name;
  return item;
}

// The measure counts the whole process, and the workspace's camera service lists USB cameras every 4 s
// where no udev daemon runs (as here): libgphoto2 loads its camera and port drivers for each listing,
// 7-15 MB of peak growth measured on its own, as much as the 9-13 MB growths this test saw on a loaded
// machine, where it runs long enough for a listing to fall inside the measure. The drivers are kept out
// of this process, so a listing costs about 0.1 MB; the preview's own memory is what remains measured.
class CameraDriversOut {
 public:
  CameraDriversOut() {
    ::setenv("CAMLIBS", none_.path().c_str(), 1);
    ::setenv("IOLIBS", none_.path().c_str(), 1);
  }
  ~CameraDriversOut() {
    ::unsetenv("CAMLIBS");
    ::unsetenv("IOLIBS");
  }

 private:
  test::TempDir none_;
};

TEST(ImageConvertPreviewShooting, AHundredMegapixelPhotoIsRenderedForTheScreenAndPaintedFromOneCachedPixmap) {
  CameraDriversOut noCameraDrivers;
  test::WorkspaceShootingFixture f;
  auto frames = std::make_shared<Defaults>("app.kelmora", f.sandbox.configHome() / "frames.json",
                                           Defaults::Options{.autoFlushDelay = std::nullopt});
  auto& preview = ImageConvertPreviewController::shared();
  preview.setFrameDefaults(frames);
  const auto big = f.fixtures.path("big.jpg");
  // Ramps across and down, so the screenshot shows the whole photo the right way up; made small and
  // enlarged, which is quick.
  const auto xy = f.fixtures.path("xy.v"), ramps = f.fixtures.path("ramps.v"),
             small = f.fixtures.path("small.png");
  for (const std::vector<std::string>& step :
       {std::vector<std::string>{"vips", "xyz", xy.string(), "1200", "834"},
        {"vips", "linear", xy.string(), ramps.string(), "0.2125 0.3", "0 0", "--uchar"},
        {"vips", "bandjoin_const", ramps.string(), small.string(), "160"},
        {"vips", "resize", small.string(), big.string(), "10", "--vscale", "9.99281"}}) {
    const auto made = testing::runTool(step);
    ASSERT_EQ(made.exitCode, 0) << step[1] << ": " << made.errors;
  }
  ASSERT_NE(testing::runTool({"vipsheader", big.string()}).output.find("12000x8334"), std::string::npos);
  const auto bigID = f.commit("big", "IMG_0100.jpg", big);
  ASSERT_TRUE(f.open());
  auto model = f.adapter->workspaceModel();
  ASSERT_TRUE(test::settle([&] {
    const auto& items = model->selection().filmstripItems.value();
    return std::any_of(items.begin(), items.end(), [&](const auto& i) { return i.id == bigID; });
  }));
  // The workspace's own filmstrip thumbnail of the big photo is made in the background; it must be
  // done before the measure, which counts the whole process.
  ShootingWorkspaceAssembly* assembly = f.adapter->workspaceAssembly();
  ASSERT_TRUE(test::settle([&] { return assembly->thumbnails()->bitmapCache().get(bigID).has_value(); }));
  test::settle([] { return false; }, std::chrono::seconds(1));
  auto photos = std::make_shared<ShootingConvertExportRender>(model);
  const std::vector<ImageConvertBatchController::ListedItem> items{listed(f, f.photoIDs[0], "IMG_0001.jpg"),
                                                                   listed(f, bigID, "IMG_0100.jpg")};

  // The first open warms the decoders and paints the window once, so the measure below sees only the
  // big photo's own memory.
  preview.open(items, {items[0].id}, std::nullopt, photos);
  ASSERT_TRUE(test::settle([&] { return !preview.isLoading(); }));
  ASSERT_TRUE(preview.displayImage());
  auto* window = preview.window();
  window->grab();

  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const double ratio = screen->devicePixelRatio();
  const std::int64_t screenBytes = static_cast<std::int64_t>(screen->size().width() * ratio) *
                                   static_cast<std::int64_t>(screen->size().height() * ratio) * 4;
  ASSERT_TRUE(testing::resetPeakResidentSize());
  const std::int64_t before = testing::processStatusKiB("VmRSS:");
  QTest::keyClick(window, Qt::Key_Right);
  EXPECT_TRUE(preview.isLoading());
  EXPECT_TRUE(window->isAnimating()) << "no thumbnail: the waiting state turns";
  ASSERT_TRUE(test::settle([&] { return !preview.isLoading(); }));
  ASSERT_TRUE(preview.displayImage());
  // Painted into the window's own backing store: a grab would add a window-sized image of the test's
  // own (3.4 MB here) to what is measured.
  window->repaint();
  const qint64 painted = window->paintedPixmap().cacheKey();
  window->repaint();
  const std::int64_t grown = (testing::processStatusKiB("VmHWM:") - before) * 1024;
  // The photo at full size is 12000 x 8334 x 4 bytes (about 400 MB). What the preview holds is its
  // screen-sized image and the painted copy of it; the whole process is counted, and other threads of a
  // loaded machine (a test run beside others) lift its peak by several MB, so the test only guards
  // against a photo held near its full size. Its bound of two screen images is printed by
  // bench_ImageConvertPreviewMemoryBench, which measures the decode alone.
  const std::int64_t fullSize = std::int64_t{12000} * 8334 * 4;
  // Under ThreadSanitizer the allocator is the sanitizer's: each large block is mapped fresh and
  // unmapped when freed, with shadow memory of its own, where glibc as ImageIORuntime sets it up reuses
  // the blocks the first open freed. There the same step grew 12-14 MB alone and beside other tests (of
  // it 7-9 MB of shadow, 4-6 MB of fresh mappings and under 0.5 MB in the heap) and 35 MB once in a whole
  // run, against 0.2-1.9 MB in the plain build. A quarter of the full size still fails a photo held at
  // full size, which the sanitizer would lift past the photo's 400 MB.
#if defined(__SANITIZE_THREAD__)
  constexpr std::int64_t kBoundDivisor = 4;
#else
  constexpr std::int64_t kBoundDivisor = 16;
#endif
  std::printf("preview peak growth %lld KiB; screen image %lld KiB; full size %lld KiB\n",
              static_cast<long long>(grown / 1024), static_cast<long long>(screenBytes / 1024),
              static_cast<long long>(fullSize / 1024));
  EXPECT_LE(grown, fullSize / kBoundDivisor) << "peak grew by " << grown / 1024 << " KiB";
  EXPECT_EQ(window->paintedPixmap().cacheKey(), painted) << "a repaint reuses the scaled pixmap";
  EXPECT_FALSE(window->isAnimating());
  const auto longest = std::max(preview.displayImage()->width(), preview.displayImage()->height());
  EXPECT_EQ(longest, std::max<std::int64_t>(ImageConvertPreviewController::previewMaxPixel(), 512));
  // The caption gives the size the conversion writes (the profile here keeps the photo's size), not the
  // screen-sized image's.
  EXPECT_EQ(preview.dimensionsLabel().toStdString(), "12000\u00d78334");
  test::saveScreenshot(*window, "convert-preview-shooting");

  window->resize(900, 640);
  QCoreApplication::processEvents();
  EXPECT_TRUE(frames->data(ImageConvertPreviewController::frameKey()))
      << "the frame is kept under " << ImageConvertPreviewController::frameAutosaveName;
  preview.close();
  EXPECT_TRUE(window->paintedPixmap().isNull()) << "closing drops the painted copy too";
}

ImageBitmapRef greyBitmap(std::int32_t width, std::int32_t height) {
  const auto stride = static_cast<std::size_t>(width) * 4;
  return *ImageBitmap::fromPremultipliedBGRA(width, height, stride,
                                             std::vector<std::uint8_t>(stride * height, 200), {}, false);
}

// Renders that the test lets finish: the first photo's waits for `release`, the second's does not. Each
// result is a bitmap of its own size, so the one shown tells which render it came from.
class SteppedPreviewPhotos : public ImageConvertShootingPhotos {
 public:
  std::shared_future<void> release;
  // Written by the slow render before it sets slowDone, read after it.
  bool slowSawCancel = false;
  std::weak_ptr<const ImageBitmap> slowResult;
  std::atomic<bool> slowDone{false};

  bool isAvailable() const override { return true; }
  std::optional<Photo> photo(const std::string&) const override { return std::nullopt; }
  std::optional<ImageConvertExportAspect::PixelSize> exportSize(const std::string&) const override {
    return std::nullopt;
  }
  std::optional<std::string> convertExportFilename(const std::string&) const override { return std::nullopt; }
  std::optional<std::string> convertExportCameraOriginalFilename(const std::string&) const override {
    return std::nullopt;
  }
  ImageBitmapRef convertExportPreviewThumbnail(const std::string&) const override { return nullptr; }
  ImageConvertAttributePairs convertExportAttributePairs(const std::string&) const override { return {}; }
  std::optional<ImageMetadata> convertExportSourceProperties(const std::string&) const override {
    return std::nullopt;
  }
  std::map<std::string, std::string> plannedDestinationNames(const std::vector<std::string>&,
                                                             ImageConvertOutputFormat,
                                                             const std::filesystem::path&) const override {
    return {};
  }
  ImageConvertJobSource::Render makeRender(const std::string&, std::optional<std::int64_t>,
                                           std::optional<std::int64_t>) const override {
    return {};
  }
  ImageConvertJobSource::Render makePreviewRender(const std::string& id, std::int64_t) const override {
    auto* self = const_cast<SteppedPreviewPhotos*>(this);
    if (id == "slow") {
      return [self](const std::function<bool()>& isCancelled, const auto&) -> ImageBitmapRef {
        self->release.wait();
        self->slowSawCancel = isCancelled();
        auto image = greyBitmap(64, 48);
        self->slowResult = image;
        self->slowDone = true;
        return image;
      };
    }
    return [](const auto&, const auto&) -> ImageBitmapRef { return greyBitmap(32, 24); };
  }
};

TEST(ImageConvertPreviewShooting, ARenderThatEndsAfterTheUserSteppedOnIsDropped) {
  test::WorkspaceShootingFixture f;
  auto& preview = ImageConvertPreviewController::shared();
  preview.setFrameDefaults(std::make_shared<Defaults>("app.kelmora", f.sandbox.configHome() / "frames.json",
                                                      Defaults::Options{.autoFlushDelay = std::nullopt}));
  auto photos = std::make_shared<SteppedPreviewPhotos>();
  std::promise<void> release;
  photos->release = release.get_future().share();
  const std::vector<ImageConvertBatchController::ListedItem> items{listed(f, "slow", "IMG_0001.jpg"),
                                                                   listed(f, "fast", "IMG_0002.jpg")};
  preview.open(items, {items[0].id}, std::nullopt, photos);
  ASSERT_TRUE(preview.isLoading());
  QTest::keyClick(preview.window(), Qt::Key_Right);
  ASSERT_TRUE(test::settle([&] { return !preview.isLoading(); }));
  ASSERT_TRUE(preview.displayImage());
  EXPECT_EQ(preview.displayImage()->width(), 32) << "the photo stepped to";

  // The first render ends now; its result reaches the main queue and is let go there, unshown.
  release.set_value();
  ASSERT_TRUE(test::settle([&] { return photos->slowDone.load() && photos->slowResult.expired(); }))
      << "the stepped-past render's image is let go, not kept";
  EXPECT_TRUE(photos->slowSawCancel) << "the stepped-past render is told it is cancelled";
  EXPECT_EQ(preview.index(), 1);
  EXPECT_EQ(preview.displayImage()->width(), 32);
  EXPECT_EQ(preview.dimensionsLabel().toStdString(), "32\u00d724");
  EXPECT_FALSE(preview.isLoading());
  preview.close();
}

}  // namespace
}  // namespace kelmora
