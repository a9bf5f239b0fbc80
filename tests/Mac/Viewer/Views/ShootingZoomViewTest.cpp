// Guards against a zoom viewer that shows the wrong pixels: a fit that misses the viewport, a "100%"
// that resamples or drifts off the point it was on when the native bitmap arrives, zoom gestures that
// ignore their steps or upgrade on every step instead of once when they settle, crops shown from the
// wrong part of the bitmap, and a late crop raster replacing a newer one.
#include "Mac/Viewer/Views/ShootingZoomView.hpp"

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "Mac/Viewer/Views/ShootingImageCanvas.hpp"
#include "Mac/Viewer/Views/ShootingZoomScrollView.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/Log/LogSettings.hpp"
#include "tests/Mac/Viewer/Views/ViewerTestFixtures.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"
#include "tests/Support/Log/LogCapture.hpp"

namespace kelmora {
namespace {

using namespace viewer_test;
using namespace std::chrono_literals;

void settle() {
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    MainQueue::runUntilIdle();
  }
}

struct Harness {
  QWidget window;
  ShootingZoomView* view = new ShootingZoomView(&window);
  ShootingZoomViewInputs inputs;
  std::vector<double> scales;
  explicit Harness(QSize size = {1200, 900}) {
    window.resize(size);
    view->setGeometry(0, 0, size.width(), size.height());
    window.show();
    inputs.onDisplayedScale = [this](double s) { scales.push_back(s); };
  }
  void apply() {
    view->apply(inputs);
    settle();
  }
  void command(ShootingZoomKind kind) {
    inputs.command = inputs.command.next(kind);
    apply();
  }
  ShootingZoomScrollView& scroll() { return *view->scrollView(); }
  ShootingImageCanvas& canvas() { return *view->canvas(); }
};

TEST(ShootingZoomViewTest, FitsThenHundredShowsTheFilesPixelsAroundTheSamePoint) {
  const auto& files = viewerFixtures();
  ASSERT_TRUE(testing::toolsInstalled({"vips", "exiftool", "heif-enc"}));
  ASSERT_TRUE(files.ok()) << "the viewer's fixture files could not be made";
  Harness h;
  const auto viewport = h.scroll().viewport()->size();
  h.inputs.photoID = "p1";
  h.inputs.image = decodedDisplayImage(files.detail24, 2400, 2400);
  LogSettings::setMinimumLevel(LogLevel::debug);
  std::optional<test::LogCapture> capture(std::in_place);
  h.apply();
  LogSettings::setMinimumLevel(LogLevel::info);
  EXPECT_EQ(h.canvas().displaySize(), (ShootingViewerSize{6000, 4000}));
  EXPECT_NEAR(h.scroll().magnification(), std::min(viewport.width() / 6000.0, viewport.height() / 4000.0),
              1e-9);
  // The fit says what it did: the width limits a 6000 x 4000 picture in a 1200 x 900 area.
  ASSERT_EQ(viewport, QSize(1200, 900));
  EXPECT_TRUE(
      capture->contains("MAC SHOOT GEOMETRY bitmap=6000x4000 sourcePx=6000x4000 viewport=1200x900 "
                        "fitScale=0.2000 rendered=1200x800 limitingAxis=width backingScale=1.00 "
                        "layerScale=1.00"));
  capture.reset();
  saveScreenshot(h.window.grab().toImage(), "viewer-zoom-fit.png");

  h.command(ShootingZoomCommand::hundred());
  const double ratio = h.scroll().backingScale();
  EXPECT_NEAR(h.scroll().magnification(), 1 / ratio, 1e-9);
  EXPECT_EQ(h.scales.back(), 1.0);
  // Look at a point off the centre, then the native bitmap arrives: same magnification, same point.
  h.scroll().horizontalScrollBar()->setValue(1700);
  h.scroll().verticalScrollBar()->setValue(900);
  const auto before = h.scroll().captureLogicalAnchor();
  h.inputs.image = decodedDisplayImage(files.detail24, std::nullopt, 3200);
  h.apply();
  const auto after = h.scroll().captureLogicalAnchor();
  EXPECT_NEAR(after.centerFraction.x, before.centerFraction.x, 1e-9);
  EXPECT_NEAR(after.centerFraction.y, before.centerFraction.y, 1e-9);
  EXPECT_NEAR(h.scroll().magnification(), 1 / ratio, 1e-9);
  EXPECT_EQ(h.canvas().layerBitmap()->width(), 6000);

  const auto origin = h.scroll().clipOrigin();
  const QImage shot = h.canvas().grab().toImage();
  const QImage expected = vipsCrop(files.detail24, static_cast<int>(std::lround(origin.x)),
                                   static_cast<int>(std::lround(origin.y)), shot.width(), shot.height());
  EXPECT_LT(meanDifference(shot, expected), 1.0);
  saveScreenshot(h.window.grab().toImage(), "viewer-zoom-100.png");

  // The same command value again does nothing; a new token of kind none only records it.
  h.scroll().horizontalScrollBar()->setValue(100);
  h.apply();
  EXPECT_NEAR(h.scroll().clipOrigin().x, 100 / h.scroll().magnification(), 1);
  h.command(ShootingZoomCommand::none());
  EXPECT_NEAR(h.scroll().magnification(), 1 / ratio, 1e-9);
  h.command(ShootingZoomCommand::fit());
  EXPECT_EQ(h.scroll().zoomMode, ShootingZoomScrollView::ZoomMode::fit);
  EXPECT_FALSE(h.canvas().wantsZoomDetail());
}

TEST(ShootingZoomViewTest, GesturesStepTheMagnificationAndUpgradeOnceTheySettle) {
  const auto& files = viewerFixtures();
  ASSERT_TRUE(testing::toolsInstalled({"vips", "exiftool", "heif-enc"}));
  ASSERT_TRUE(files.ok()) << "the viewer's fixture files could not be made";
  MainQueueTestClock clock;
  Harness h({1600, 1200});  // the 2400-pixel source fits the budget of 1.5 x the viewport
  h.inputs.photoID = "p2";
  h.inputs.editRevision = "none|asShot|r0|dev0";
  h.inputs.image = decodedDisplayImage(files.jpeg2400, std::nullopt, 1200, "none|asShot|r0|dev0");
  h.apply();
  const double fit = h.scroll().magnification();
  QWidget* viewport = h.scroll().viewport();
  const QPointF centre(viewport->width() / 2.0, viewport->height() / 2.0);
  const auto wheel = [&](int dy, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(centre, viewport->mapToGlobal(centre), QPoint(0, dy), QPoint(0, dy * 8), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
  };
  wheel(10, Qt::ControlModifier);
  EXPECT_NEAR(h.scroll().magnification(), fit * 1.06, 1e-9);
  EXPECT_EQ(h.scroll().zoomMode, ShootingZoomScrollView::ZoomMode::manual);
  const std::string firstKey = h.canvas().zoomDetailCacheKey();
  EXPECT_FALSE(firstKey.empty());  // the first step upgrades at once
  for (int i = 0; i < 4; ++i) wheel(10, Qt::ControlModifier);
  wheel(-10, Qt::ControlModifier);
  EXPECT_NEAR(h.scroll().magnification(), fit * std::pow(1.06, 5) * 0.94, 1e-9);
  wheel(0, Qt::ControlModifier);  // a step of 0.1 or less does nothing
  EXPECT_NEAR(h.scroll().magnification(), fit * std::pow(1.06, 5) * 0.94, 1e-9);
  clock.advance(79ms);
  EXPECT_EQ(h.canvas().zoomDetailCacheKey(), firstKey);
  clock.advance(1ms);
  const double m = h.scroll().magnification();
  const auto edge = std::lround(h.scroll().backingScale() * m * 2400 * 1.15);
  EXPECT_EQ(h.canvas().zoomDetailCacheKey(), "p2|2400x1600|o1|none|asShot|r0|dev0|e" + std::to_string(edge));

  // A pinch zooms by its own factor; plain scrolling never changes the magnification.
  QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, centre,
                            centre, viewport->mapToGlobal(centre), 0.5, QPointF());
  QApplication::sendEvent(viewport, &pinch);
  EXPECT_NEAR(h.scroll().magnification(), m * 1.5, 1e-9);
  wheel(-40, Qt::NoModifier);
  EXPECT_NEAR(h.scroll().magnification(), m * 1.5, 1e-9);
  // A scale command at the top clamps to 64.
  h.command(ShootingZoomCommand::scale(1000));
  EXPECT_EQ(h.scroll().magnification(), ShootingZoomScrollView::maximumMagnification);
}

TEST(ShootingZoomViewTest, CropsShowThroughTheSourceOrAsARasterAndALateRasterIsDropped) {
  const auto& files = viewerFixtures();
  ASSERT_TRUE(testing::toolsInstalled({"vips", "exiftool", "heif-enc"}));
  ASSERT_TRUE(files.ok()) << "the viewer's fixture files could not be made";
  Harness h;
  h.inputs.photoID = "p3";
  h.inputs.image = decodedDisplayImage(files.jpeg2400, std::nullopt, 1200);
  h.apply();

  // A plain crop needs no raster: the source through a contents rectangle.
  h.inputs.displayedCrop = PhotoCropGeometry::edges(0.25, 0.5, 0.75, 1, 0, 0);
  h.apply();
  ASSERT_TRUE(h.canvas().fullNativeCropContentsRect());
  EXPECT_EQ(*h.canvas().fullNativeCropContentsRect(), (ShootingViewerRect{0.25, 0.5, 0.5, 0.5}));
  EXPECT_EQ(h.canvas().layerBitmap()->width(), 2400);
  EXPECT_EQ(h.canvas().displaySize(), (ShootingViewerSize{1200, 800}));
  EXPECT_EQ(h.canvas().cropRenderSequence(), 0);
  const QImage shot = h.canvas().grab().toImage();
  const auto origin = h.scroll().clipOrigin();
  const double m = h.scroll().magnification();
  // The canvas point of the crop's middle shows the file's pixel there.
  const QPoint middle(static_cast<int>((600 - origin.x) * m), static_cast<int>((400 - origin.y) * m));
  const QImage pixel = vipsCrop(files.jpeg2400, 1200, 1200, 1, 1);
  EXPECT_LT(std::abs(qGray(shot.pixel(middle)) - qGray(pixel.pixel(0, 0))), 48);

  // A straightened crop is rendered; a second crop while the first renders makes the first stale.
  const auto straightened = PhotoCropGeometry::edges(0.1, 0.1, 0.9, 0.9, 7.5, 0);
  const auto other = PhotoCropGeometry::edges(0.2, 0.2, 0.8, 0.8, -4, 0);
  h.inputs.displayedCrop = straightened;
  h.view->apply(h.inputs);
  h.inputs.displayedCrop = other;
  h.view->apply(h.inputs);
  // The edit revision moved with the crop, so the old crop was asked for once more before the new one.
  EXPECT_EQ(h.canvas().cropRenderSequence(), 3);
  ASSERT_TRUE(MainQueue::runUntil([&] { return h.canvas().zoomDetailImage() != nullptr; }, 20s));
  settle();
  EXPECT_FALSE(h.canvas().fullNativeCropContentsRect());
  EXPECT_EQ(h.canvas().displayedCrop(), other);
  EXPECT_EQ(h.canvas().cropRenderSequence(), 3);  // the stale results asked for nothing new
  EXPECT_TRUE(h.canvas().zoomDetailCacheKey().ends_with(other.cacheToken() + "|cro3|e1440"));
  const auto size = h.canvas().displaySize();
  EXPECT_EQ(h.canvas().zoomDetailImage()->width(), std::lround(size.width));
  EXPECT_EQ(h.canvas().layerBitmap()->id(), h.canvas().zoomDetailImage()->id());
  EXPECT_FALSE(h.canvas().awaitingPresentation());
}

TEST(ShootingZoomViewTest, ContentRevisionNamesSizeOrientationAndEdits) {
  std::vector<std::uint8_t> pixels(6 * 4 * 4, 0);
  auto bitmap = *ImageBitmap::fromPremultipliedBGRA(6, 4, 24, pixels, {}, false);
  auto image = ShootingDisplayGeometry::displayImage(bitmap, nullptr, ShootingDisplaySize{6000, 4000});
  EXPECT_EQ(ShootingZoomView::contentRevision(image, 1, "", std::nullopt), "6000x4000|o1|none");
  EXPECT_EQ(ShootingZoomView::contentRevision(std::nullopt, 6, "", std::nullopt), "0x0|o6|none");
  const auto crop = PhotoCropGeometry::edges(0.1, 0, 1, 1, 0, 0);
  EXPECT_EQ(ShootingZoomView::contentRevision(image, 1, "", crop),
            "6000x4000|o1|" + crop.cacheToken() + "|cro3");
  EXPECT_EQ(ShootingZoomView::contentRevision(image, 1, "x|y", crop), "6000x4000|o1|x|y");
}

}  // namespace
}  // namespace kelmora
