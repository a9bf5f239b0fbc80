// Guards the depth preview view against drawing into a drawable sized before the viewer's viewport is
// known, retrying without end when it cannot draw, showing a frame after its gate closed, catching
// clicks meant for the canvas, and dying with a viewer's canvas while its display surface lives on.
#include "Mac/Depth/Views/KelmoraDepthMetalPreview.hpp"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include "Mac/Viewer/Views/ShootingImageCanvas.hpp"

namespace kelmora {
namespace {

// Drives the depth preview view in an exposed Qt window and reads back its log lines, present
// count and pixels. The fixture wires the view's callbacks to its own fields, so a test opens the
// gate, queues a frame, lets the event loop run and then checks what was recorded. Changing
// viewportKnown alters what the placement callback answers from its next call on. The last test
// works without the fixture and passes one view between two canvases through a display surface.
struct PreviewFixture {
  std::shared_ptr<const KelmoraDepthDevice> device = KelmoraDepthDevice::systemDefault();
  QWidget window;
  KelmoraDepthMetalPreview* view = nullptr;
  std::vector<std::string> lines;
  int presented = 0;
  bool viewportKnown = true;

  explicit PreviewFixture(QSize size = {400, 300}) {
    window.resize(size);
    view = new KelmoraDepthMetalPreview(
        {0, 0, static_cast<double>(size.width()), static_cast<double>(size.height())}, device, &window);
    const auto& library = *device->defaultLibrary();
    view->setCommandQueue(device->makeCommandQueue());
    view->setPresentPipeline(KelmoraDepthRenderPipeline::make(library.function("kelmoraDepthPresentVertex"),
                                                              library.function("kelmoraDepthPresentFragment"),
                                                              KelmoraDepthPixelFormat::bgra8Unorm));
    view->onLog = [this](const std::string& line) { lines.push_back(line); };
    view->onPresented = [this] { ++presented; };
    // Reads viewportKnown at call time, while the size is a copy. The 1600 x 1200 document times
    // the 0.25 in the scroll geometry is 400 x 300, which fills the default window and, at backing
    // scale 1, gives the drawable size the first test expects.
    view->placement = [this, size]() -> KelmoraDepthPreviewPlacement {
      KelmoraDepthPreviewPlacement p;
      const KelmoraDepthSize viewport{static_cast<double>(size.width()), static_cast<double>(size.height())};
      if (viewportKnown) p.scroll = KelmoraDepthScrollGeometry{true, viewport, viewport, 0.25};
      p.document = {1600, 1200};
      p.documentRect = {0, 0, 400, 300};
      p.backingScale = 1;
      return p;
    };
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  KelmoraDepthTextureRef frame() {
    std::vector<std::uint8_t> rgba(64 * 48 * 4, 255);
    for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i + 1] = 0;  // magenta
    return KelmoraDepthTexture::wrapping(*ImageBitmap::fromStraightRGBA(64, 48, rgba), device->registryID());
  }
  int count(std::string_view line) const {
    return static_cast<int>(std::ranges::count_if(lines, [&](const auto& l) { return l == line; }));
  }
  // Runs a fixed number of event passes instead of waiting for a signal, because several tests
  // must show that nothing was presented, and that gives no event to wait for.
  void settle() {
    for (int i = 0; i < 200; ++i) QApplication::processEvents();
  }
};

TEST(KelmoraDepthMetalPreview, AFrameQueuedBeforeTheViewportIsKnownIsDrawnOnceItIs) {
  PreviewFixture f;
  f.viewportKnown = false;
  f.view->setPresentationGate(true, 0);
  f.view->queue(f.frame());
  f.settle();
  EXPECT_FALSE(f.view->viewportReady());
  EXPECT_GE(f.count("MAC DEPTH DISPLAY waiting reason=viewportPending"), 1);
  EXPECT_EQ(f.presented, 0);

  f.viewportKnown = true;
  // No second queue call is made: the frame held since before must be drawn by the geometry update
  // alone.
  f.view->applyAttachedGeometry(true, true);
  f.settle();
  EXPECT_EQ(f.presented, 1);
  EXPECT_TRUE(f.view->hasPresented());
  EXPECT_EQ(f.view->drawableSize(), (KelmoraDepthSize{400, 300}));
  EXPECT_EQ(f.count("MAC DEPTH DISPLAY mode=metalDirect"), 1);
  // What the window shows is the frame.
  const QColor shown = f.window.grab().toImage().pixelColor(200, 150);
  EXPECT_EQ(shown, QColor(255, 0, 255));
  EXPECT_TRUE(f.view->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(KelmoraDepthMetalPreview, ADrawThatCannotRunRetriesTwelveTimesAndANewFrameRestartsTheCount) {
  PreviewFixture f(QSize(400, 300));
  f.view->setFrame({0, 0, 1, 1});  // collapsed bounds: invalidDimensions, retried
  f.view->setPresentationGate(true, 0);
  f.view->queue(f.frame());
  f.settle();
  EXPECT_EQ(f.view->retries(), 12);
  EXPECT_EQ(f.count("MAC DEPTH DISPLAY waiting reason=invalidDimensions"),
            13);  // the first draw and 12 retries
  EXPECT_EQ(f.presented, 0);
  f.lines.clear();
  // The count stood at 12, so another 13 lines can come only if the new frame sets it back.
  // Without the clear above, the total would be 26.
  f.view->queue(f.frame());
  f.settle();
  EXPECT_EQ(f.count("MAC DEPTH DISPLAY waiting reason=invalidDimensions"), 13);
}

TEST(KelmoraDepthMetalPreview, ClosingTheGateHidesTheViewAndDropsTheWaitingFrame) {
  PreviewFixture f;
  f.view->setPresentationGate(false, 0);
  f.view->queue(f.frame());
  // Checked before any events run, so hiding must take effect inside the calls above.
  EXPECT_TRUE(f.view->isHidden());
  f.view->setPresentationGate(true, 1);
  f.settle();
  EXPECT_EQ(f.presented, 0);  // reopening does not draw until a frame is queued
  f.view->queue(f.frame());
  f.settle();
  EXPECT_EQ(f.presented, 1);
  f.view->setPresentationGate(false, 2);
  EXPECT_TRUE(f.view->isHidden());
  EXPECT_FALSE(f.view->wantsPresent());
  f.view->dropFrame();
  EXPECT_FALSE(f.view->hasPresented());
}

TEST(KelmoraDepthMetalPreview, TheViewOutlivesACanvasAndMovesToTheNextOneBelowItsFocusRing) {
  const auto device = KelmoraDepthDevice::systemDefault();
  // Declared before the window, so at the end of the test the window and its canvas go first,
  // while the surface still holds the view.
  KelmoraDepthDisplaySurface surface(device, device->makeCommandQueue());
  QWidget window;
  window.resize(500, 400);
  auto* first = new ShootingImageCanvas(&window);
  first->resize(500, 400);
  window.show();
  surface.attach(first->depthCanvasPort());
  KelmoraDepthMetalPreview* view = first->depthPreview();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->parentWidget(), first);
  EXPECT_EQ(KelmoraDepthResourceLedger::views(), 1);
  // Qt deletes a widget's children with it, so the view must lose its parent before the canvas's
  // base destructor reaches the child list.
  delete first;
  EXPECT_EQ(surface.preview().get(), static_cast<KelmoraDepthPreviewPort*>(view));
  EXPECT_EQ(view->parentWidget(), nullptr);

  auto* second = new ShootingImageCanvas(&window);
  second->resize(500, 400);
  surface.attach(second->depthCanvasPort());
  EXPECT_EQ(second->depthPreview(), view);
  EXPECT_EQ(view->parentWidget(), second);
  const auto children = second->children();
  // Qt keeps sibling widgets in stacking order with later ones on top, so the next index means
  // directly beneath the overlay, with no widget between them.
  EXPECT_EQ(children.indexOf(view) + 1, children.indexOf(second->focusOverlay()));
  EXPECT_EQ(view->geometry(), second->rect());
  EXPECT_EQ(KelmoraDepthResourceLedger::views(), 1);
}

}  // namespace
}  // namespace kelmora
