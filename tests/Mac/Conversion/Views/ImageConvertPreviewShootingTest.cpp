// Guards against a preview of a shooting photo that decodes the whole photo (a 100 MP photo is about
// 400 MB at full size) or rescales it on every paint, a waiting state that stands still, and a window
// that forgets where the user put it.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "Mac/Conversion/ShootingConvertExportRender.hpp"
#include "Mac/Conversion/Views/ImageConvertPreviewWindow.hpp"
#include "Mac/Filmstrip/FilmstripBitmapCache.hpp"
#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "tests/Mac/Workspace/Views/WorkspaceViewTestSupport.hpp"

namespace kelmora {
namespace {

// Kilobytes of a "VmHWM:" or "VmRSS:" line of /proc/self/status.
std::int64_t statusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size()));
  }
  return -1;
}

// Lets the peak resident size start again from the current one (written "5" to clear_refs).
bool resetPeak() {
  std::ofstream refs("/proc/self/clear_refs");
  refs << "5";
  return static_cast<bool>(refs.flush());
}

ImageConvertBatchController::ListedItem listed(const test::WorkspaceShootingFixture& f, const std::string& id,
                                               const std::string& name) {
  ImageConvertBatchController::ListedItem item;
  item.id = "shooting:" + f.shootingID.string() + ":" + id;
  item.origin = {true, f.shootingID, id, "Wedding"};
  item.info.filename = name;
  return item;
}

TEST(ImageConvertPreviewShooting, AHundredMegapixelPhotoIsRenderedForTheScreenAndPaintedFromOneCachedPixmap) {
  test::WorkspaceShootingFixture f;
  auto frames = std::make_shared<Defaults>("app.kelmora", f.sandbox.configHome() / "frames.json",
                                           Defaults::Options{.autoFlushDelay = std::nullopt});
  auto& preview = ImageConvertPreviewController::shared();
  preview.setFrameDefaults(frames);
  const auto big = f.fixtures.path("big.jpg");
  const auto made = testing::runTool({"vips", "black", big.string(), "12000", "8334", "--bands", "3"});
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  const auto bigID = f.commit("big", "IMG_0100.jpg", big);
  ASSERT_TRUE(f.open());
  auto model = f.adapter->workspaceModel();
  ASSERT_TRUE(test::settle([&] {
    const auto& items = model->filmstripItems.value();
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
  ASSERT_TRUE(resetPeak());
  const std::int64_t before = statusKiB("VmRSS:");
  QTest::keyClick(window, Qt::Key_Right);
  EXPECT_TRUE(preview.isLoading());
  EXPECT_TRUE(window->isAnimating()) << "no thumbnail: the waiting state turns";
  ASSERT_TRUE(test::settle([&] { return !preview.isLoading(); }));
  ASSERT_TRUE(preview.displayImage());
  window->grab();
  const qint64 painted = window->paintedPixmap().cacheKey();
  window->grab();
  const std::int64_t grown = (statusKiB("VmHWM:") - before) * 1024;
  // The photo at full size is 12000 x 8334 x 4 bytes (about 400 MB). What the preview holds is its
  // screen-sized image and the painted copy; libvips' own decoder buffers for a photo this wide come
  // on top and are not ours to bound, so the test holds the growth far below one full-size image.
  const std::int64_t fullSize = std::int64_t{12000} * 8334 * 4;
  std::printf("preview peak growth %lld KiB; screen image %lld KiB; full size %lld KiB\n",
              static_cast<long long>(grown / 1024), static_cast<long long>(screenBytes / 1024),
              static_cast<long long>(fullSize / 1024));
  EXPECT_LE(grown, fullSize / 4) << "peak grew by " << grown / 1024 << " KiB";
  EXPECT_EQ(window->paintedPixmap().cacheKey(), painted) << "a repaint reuses the scaled pixmap";
  EXPECT_FALSE(window->isAnimating());
  const auto longest = std::max(preview.displayImage()->width(), preview.displayImage()->height());
  EXPECT_EQ(longest, std::max<std::int64_t>(ImageConvertPreviewController::previewMaxPixel(), 512));
  EXPECT_EQ(preview.dimensionsLabel().toStdString(), std::to_string(preview.displayImage()->width()) +
                                                         "\u00d7" +
                                                         std::to_string(preview.displayImage()->height()));
  test::saveScreenshot(*window, "convert-preview-shooting");

  window->resize(900, 640);
  QCoreApplication::processEvents();
  EXPECT_TRUE(frames->data(ImageConvertPreviewController::frameKey()))
      << "the frame is kept under " << ImageConvertPreviewController::frameAutosaveName;
  preview.close();
  EXPECT_TRUE(window->paintedPixmap().isNull()) << "closing drops the painted copy too";
}

}  // namespace
}  // namespace kelmora
