// Guards against a crop surface that edits the wrong thing or draws the wrong bitmap: handles hit in
// the wrong order or resizing under a lock, a zoom that slides away from the pointer, a wheel that pans
// the wrong way, a full-size bitmap smooth-scaled on every paint instead of a proxy, a detail render
// started while dragging or before the gesture settles, and a late detail drawn for a model that moved on.

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "Mac/Crop/Views/ShootingCropSurface.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/Paths/BuildTree.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

// Fine one-pixel stripes over a colour ramp: a reduced copy blurs them, a native render keeps them.
ImageBitmapRef stripes(int width, int height) {
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * width + x) * 4];
      const bool line = (x % 2 == 0) != (y % 2 == 0);
      p[0] = static_cast<std::uint8_t>(line ? 250 : 40);
      p[1] = static_cast<std::uint8_t>(60 + 150 * y / height);
      p[2] = static_cast<std::uint8_t>(60 + 150 * x / width);
      p[3] = 255;
    }
  }
  return *ImageBitmap::fromPremultipliedBGRA(width, height, static_cast<std::size_t>(width) * 4,
                                             std::move(bgra), {}, false);
}

ShootingDisplayImage display(const ImageBitmapRef& bitmap) {
  return ShootingDisplayGeometry::displayImage(bitmap, nullptr, std::nullopt);
}

void screenshot(QWidget& widget, const std::string& name) {
  const auto folder = test::buildDirectory() / "artifacts" / "screenshots";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(widget.grab().save(QString::fromStdString((folder / (name + ".png")).string()), "PNG"));
}

class ShootingCropSurfaceTest : public ::testing::Test {
 protected:
  ShootingCropSurface surface;
  std::vector<CropEditorModel> reported;

  void SetUp() override {
    surface.resize(656, 556);  // 600 x 500 inside the 28-point inset
    surface.onModel = [this](const CropEditorModel& m) { reported.push_back(m); };
  }

  void useImage(int width, int height) {
    surface.setImage(display(stripes(width, height)));
    surface.setModel(
        CropEditorModel({static_cast<double>(width), static_cast<double>(height)}, std::nullopt));
  }

  void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, surface.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&surface, &event);
  }
  void press(QPointF at) { mouse(QEvent::MouseButtonPress, at, Qt::LeftButton); }
  void move(QPointF at) { mouse(QEvent::MouseMove, at, Qt::LeftButton); }
  void release(QPointF at) { mouse(QEvent::MouseButtonRelease, at, Qt::NoButton); }

  void wheel(QPointF at, QPoint pixelDelta, QPoint angleDelta, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(at, surface.mapToGlobal(at), pixelDelta, angleDelta, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&surface, &event);
  }

  QPointF handle(CropHandle h) const {
    const PhotoCropPoint p = ShootingCropSurface::handlePoint(h, surface.currentLayout().cropFrame);
    return {p.x, p.y};
  }
};

TEST_F(ShootingCropSurfaceTest, HandlesFollowTheLockAndHitInTheirOrder) {
  useImage(4000, 3000);
  EXPECT_EQ(surface.handles().size(), 8u);
  for (const CropHandle h : allCropHandles) EXPECT_EQ(surface.handleAt(handle(h)), h);

  surface.setAspect(CropAspectLock::original());
  ASSERT_EQ(surface.handles().size(), 4u);
  for (const CropHandle edge : {CropHandle::left, CropHandle::right, CropHandle::top, CropHandle::bottom})
    EXPECT_NE(surface.handleAt(handle(edge)), edge);
  EXPECT_EQ(surface.handleAt(handle(CropHandle::topRight)), CropHandle::topRight);
  screenshot(surface, "crop-surface-locked");

  // A crop frame a few points high: left and topLeft both lie within 9 points; left comes first.
  surface.setAspect(CropAspectLock::free());
  surface.setModel(CropEditorModel({4000, 3000}, std::nullopt).withCrop({0.2, 0.2, 0.5, 0.01}));
  const QPointF between = handle(CropHandle::left) + QPointF(0, -2);
  EXPECT_EQ(surface.handleAt(between), CropHandle::left);
  EXPECT_FALSE(surface.handleAt(handle(CropHandle::left) + QPointF(-10, 0)));
}

TEST_F(ShootingCropSurfaceTest, HandleDragsResizeWithTheImageFrameHeldAndEdgesInertUnderALock) {
  useImage(4000, 3000);
  const CropScreenLayout before = surface.currentLayout();
  press(handle(CropHandle::bottomRight));
  move(handle(CropHandle::bottomRight) + QPointF(-150, -100));
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(surface.currentLayout().aabbFrame, before.aabbFrame);  // the photo stays put while dragging
  EXPECT_NEAR(surface.model().crop.width, 1 - 150 / before.aabbFrame.width, 1e-9);
  EXPECT_NEAR(surface.model().crop.height, 1 - 100 / before.aabbFrame.height, 1e-9);
  release(QPointF());
  EXPECT_FALSE(surface.dragging());
  EXPECT_NE(surface.currentLayout().aabbFrame, before.aabbFrame);  // refitted after the drag

  // Under a lock an edge is no handle: the press lands inside the frame and pans; nothing resizes.
  surface.setAspect(CropAspectLock::square());
  surface.setModel(surface.model().withAspect(CropAspectLock::square()));
  const PhotoCropUnitRect square = surface.model().crop;
  press(handle(CropHandle::right) + QPointF(-5, 0));
  move(handle(CropHandle::right) + QPointF(60, 0));
  release(QPointF());
  EXPECT_NEAR(surface.model().crop.width, square.width, 1e-12);
  EXPECT_NEAR(surface.model().crop.height, square.height, 1e-12);

  // Outside the crop and every handle nothing starts.
  reported.clear();
  press({3, 3});
  move({200, 200});
  release({200, 200});
  EXPECT_TRUE(reported.empty());
}

TEST_F(ShootingCropSurfaceTest, PanDragsMoveThePhotoUnderTheCrop) {
  useImage(4000, 3000);
  surface.setModel(surface.model().withCrop({0.3, 0.3, 0.4, 0.4}));
  int horizontal = 0;
  surface.onHorizontalPan = [&] { ++horizontal; };
  const CropScreenLayout layout = surface.currentLayout();
  const QPointF centre(layout.cropFrame.midX(), layout.cropFrame.midY());
  press(centre);
  move(centre + QPointF(2, 30));  // within 2 points horizontally
  EXPECT_EQ(horizontal, 0);
  move(centre + QPointF(-100, 0));
  release(centre);
  EXPECT_EQ(horizontal, 1);
  // The photo followed the pointer left, so the crop moved right over it.
  EXPECT_NEAR(surface.model().crop.x, 0.3 + 100 / layout.aabbFrame.width, 1e-9);
  EXPECT_NEAR(surface.model().crop.y, 0.3, 1e-12);
}

TEST_F(ShootingCropSurfaceTest, PinchAndCtrlWheelZoomAboutThePointerAndTheWheelPans) {
  useImage(4000, 3000);
  surface.setTrackpadPansImage(true);
  const auto anchorFractions = [&](QPointF at) {
    const PhotoCropUnitRect f = surface.currentLayout().cropFrame;
    return QPointF((at.x() - f.x) / f.width, (at.y() - f.y) / f.height);
  };
  const QPointF at = handle(CropHandle::topLeft) + QPointF(150, 100);
  const QPointF fractions = anchorFractions(at);
  const PhotoCropUnitRect start = surface.model().crop;
  const PhotoCropPoint anchor{start.x + fractions.x() * start.width, start.y + fractions.y() * start.height};

  // Ctrl + a precise scroll of 100 points zooms by e^0.4; the anchor keeps its fractions of the crop.
  wheel(at, {0, 100}, {0, 120}, Qt::ControlModifier);
  PhotoCropUnitRect c = surface.model().crop;
  EXPECT_NEAR(c.width, start.width / std::exp(0.4), 1e-9);
  EXPECT_NEAR((anchor.x - c.x) / c.width, fractions.x(), 1e-9);
  EXPECT_NEAR((anchor.y - c.y) / c.height, fractions.y(), 1e-9);

  // A pinch of 0.5 more is a factor 1.5.
  const double before = surface.model().crop.width;
  QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                            surface.mapToGlobal(at), 0.5, QPointF(), 0);
  QApplication::sendEvent(&surface, &pinch);
  EXPECT_NEAR(surface.model().crop.width, before / 1.5, 1e-9);

  // Without Ctrl the wheel pans: right scrolls move the crop left, down scrolls move it down.
  const PhotoCropUnitRect zoomed = surface.model().crop;
  const PhotoCropUnitRect aabb = surface.currentLayout().aabbFrame;
  wheel(at, {20, -10}, {0, 0}, Qt::NoModifier);
  c = surface.model().crop;
  EXPECT_NEAR(c.x, zoomed.x - 20 / aabb.width, 1e-9);
  EXPECT_NEAR(c.y, zoomed.y - 10 / aabb.height, 1e-9);
  // A notch without a pixel delta pans 8 points per line.
  wheel(at, {}, {-120, 0}, Qt::NoModifier);
  EXPECT_NEAR(surface.model().crop.x, c.x + 8 / aabb.width, 1e-9);

  // Nothing for deltas at or below 0.01 and for factors that are no zoom.
  reported.clear();
  wheel(at, {}, {0, 1}, Qt::ControlModifier);  // 1/120 of a line
  surface.applyZoom(0, at);
  surface.applyZoom(-1, at);
  surface.applyZoom(NAN, at);
  EXPECT_TRUE(reported.empty());
}

// Keeps a serial queue busy until released (at the latest when it goes), so what is queued behind it waits.
class QueueHold {
 public:
  explicit QueueHold(const DispatchQueue& queue) : opened_(gate_.get_future().share()) {
    queue.async([opened = opened_] { opened.wait(); });
  }
  ~QueueHold() { release(); }
  QueueHold(const QueueHold&) = delete;
  QueueHold& operator=(const QueueHold&) = delete;
  void release() {
    if (!released_) gate_.set_value();
    released_ = true;
  }

 private:
  std::promise<void> gate_;
  std::shared_future<void> opened_;
  bool released_ = false;
};

// The main queue's clock is the test's, so the 0.12 s wait is stepped, not slept.
class ShootingCropSurfaceDetailTest : public ShootingCropSurfaceTest {
 protected:
  MainQueueTestClock clock;
  int demands = 0;

  void SetUp() override {
    ShootingCropSurfaceTest::SetUp();
    surface.setOnDetailDemand([this] { ++demands; });
    useImage(4000, 3000);
    surface.setGuideGrid(true, 2, 2);
    surface.show();
    // Zoomed in 8x: 1.2 screen points per image pixel, more than the proxy's 0.8 pixels with room to spare.
    surface.setModel(surface.model().zoomed(8, {0.5, 0.5}, CropAspectLock::free()));
  }
  // The largest step between neighbouring pixels across the middle of the surface, in blue.
  int contrast() {
    const QImage shot = surface.grab().toImage();
    const QPoint mid(shot.width() / 2, shot.height() / 2);
    int most = 0;
    for (int x = mid.x(); x < mid.x() + 40; ++x)
      most = std::max(most, std::abs(qBlue(shot.pixel(x, mid.y())) - qBlue(shot.pixel(x + 1, mid.y()))));
    return most;
  }
  // grab() paints at once; repaint() waits for the offscreen window to be exposed.
  void paint() {
    surface.grab();
    MainQueue::runUntilIdle();
  }
};

TEST_F(ShootingCropSurfaceDetailTest, TheProxyIsDrawnAndTheDetailFollowsOnceTheGestureSettles) {
  EXPECT_TRUE(surface.interactiveDrawUsesProxy());
  EXPECT_EQ(surface.interactiveDrawPixelSize(), QSize(3200, 2400));
  paint();
  EXPECT_EQ(demands, 1);  // no detail image yet: the host is asked for one
  paint();
  EXPECT_EQ(demands, 2);
  screenshot(surface, "crop-surface-zoomed-proxy");
  const int blurred = contrast();

  surface.setDetailImage(stripes(4000, 3000));
  // Dragging: only the proxy, no request.
  const PhotoCropUnitRect f = surface.currentLayout().cropFrame;
  press({f.midX(), f.midY()});
  paint();
  EXPECT_FALSE(surface.detailRequestedKey());
  release({f.midX(), f.midY()});

  paint();
  ASSERT_TRUE(surface.detailRequestedKey());
  clock.advance(119ms);
  paint();
  EXPECT_FALSE(surface.hasDetailRender());
  clock.advance(1ms);
  ASSERT_TRUE(MainQueue::runUntil([&] { return surface.hasDetailRender(); }, 10s));
  screenshot(surface, "crop-surface-zoomed-detail");

  // The sharp render shows the one-pixel checks the proxy blurred away.
  EXPECT_GT(contrast(), blurred + 60) << blurred;
}

TEST_F(ShootingCropSurfaceDetailTest, ARenderForAModelThatMovedOnIsDropped) {
  surface.setDetailImage(stripes(4000, 3000));
  paint();
  ASSERT_TRUE(surface.detailRequestedKey());
  const auto first = *surface.detailRequestedKey();
  // The detail queue is held until the crop has moved, so the first render cannot come back before the
  // move, however the threads are scheduled.
  QueueHold hold(ShootingCropSurface::detailQueue());
  clock.advance(120ms);  // the first render is handed to the detail queue
  // Meanwhile the crop moves: a new key is requested before the first result is in.
  surface.setModel(surface.model().panned({0.05, 0}));
  surface.grab();
  ASSERT_TRUE(surface.detailRequestedKey());
  EXPECT_FALSE(*surface.detailRequestedKey() == first);
  hold.release();
  ASSERT_TRUE(MainQueue::runUntil([&] { return surface.staleDetailsDropped() == 1; }, 10s));
  EXPECT_FALSE(surface.hasDetailRender());
  clock.advance(120ms);
  ASSERT_TRUE(MainQueue::runUntil([&] { return surface.hasDetailRender(); }, 10s));
}

TEST_F(ShootingCropSurfaceDetailTest, NoDetailWithoutAWindowOrForAnImageOfAnotherAspect) {
  surface.hide();
  ShootingCropSurface alone;  // never shown: no window
  alone.resize(656, 556);
  alone.setOnDetailDemand([this] { ++demands; });
  alone.setImage(display(stripes(4000, 3000)));
  alone.setModel(surface.model());
  alone.grab();
  MainQueue::runUntilIdle();
  EXPECT_EQ(demands, 0);

  surface.show();
  surface.setDetailImage(stripes(4000, 2000));  // 2:1 against 4:3
  paint();
  clock.advance(120ms);
  ASSERT_TRUE(MainQueue::runUntil([&] { return surface.detailJobsFinished() == 1; }, 10s));
  EXPECT_FALSE(surface.hasDetailRender());
}

TEST_F(ShootingCropSurfaceTest, WithoutAnImageOnlyTheBackgroundIsDrawn) {
  const QImage shot = surface.grab().toImage();
  const QColor middle = shot.pixelColor(shot.width() / 2, shot.height() / 2);
  EXPECT_NEAR(middle.redF(), 0.12, 0.005);
  EXPECT_EQ(middle.red(), middle.blue());
  EXPECT_EQ(shot.pixelColor(5, 5), middle);
}

TEST_F(ShootingCropSurfaceTest, StraightenedWithAGuideGrid) {
  useImage(1200, 900);
  surface.setGuideGrid(true, 2, 2);
  surface.setModel(surface.model().withStraighten(10, CropAspectLock::free()));
  EXPECT_TRUE(surface.model().cropIsInsideImage());
  screenshot(surface, "crop-surface-10-degrees-grid");
}

}  // namespace
}  // namespace kelmora
