// Guards against a reference edge surface that draws or edits the wrong line: clicks stolen from the
// crop surface under the crop tool, an edge from a double click, an end dragged off the photo kept
// there, a zoom that runs away or slides from under the pointer, and the host flooded with view
// reports for sub-point pans.

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <filesystem>

#include "Mac/Crop/Views/ReferenceEdgeSurface.hpp"
#include "tests/Support/Paths/BuildTree.hpp"

namespace kelmora {
namespace {

class ReferenceEdgeSurfaceTest : public ::testing::Test {
 protected:
  ReferenceEdgeSurface surface;
  std::vector<std::optional<StandardizationReferenceEdge>> edges;
  std::vector<std::optional<PhotoCropPoint>> anchors;
  int views = 0;

  void SetUp() override {
    surface.resize(656, 456);  // a 600 x 400 photo at scale 1 inside the 28-point inset
    surface.setModel(CropEditorModel({600, 400}, std::nullopt));
    surface.setTool(ReferenceEdgeTool::manual);
    surface.onEdge = [this](const auto& edge) { edges.push_back(edge); };
    surface.onAnchor = [this](const auto& anchor) { anchors.push_back(anchor); };
    surface.onView = [this](double, QPointF, double) { ++views; };
  }

  static QPointF at(double x, double y) { return {28 + 600 * x, 28 + 400 * y}; }
  void send(QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
    QMouseEvent event(type, p, surface.mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&surface, &event);
  }
  void click(QPointF p) {
    send(QEvent::MouseButtonPress, p, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, p, Qt::NoButton);
  }
  void drag(QPointF from, QPointF to) {
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }
  void wheel(QPoint angle, Qt::KeyboardModifiers modifiers, QPointF p = {328, 228}) {
    QWheelEvent event(p, surface.mapToGlobal(p), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QCoreApplication::sendEvent(&surface, &event);
  }
};

class PressCounter : public QWidget {
 public:
  using QWidget::QWidget;
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST_F(ReferenceEdgeSurfaceTest, TheCropToolLetsEveryClickThroughToTheCropSurface) {
  QWidget window;
  window.resize(656, 456);
  auto* below = new PressCounter(&window);
  below->resize(656, 456);
  auto* over = new ReferenceEdgeSurface(&window);
  over->resize(656, 456);
  over->setModel(CropEditorModel({600, 400}, std::nullopt));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(300, 200));
  EXPECT_EQ(below->presses, 1);
  EXPECT_FALSE(over->anchor());
  over->setTool(ReferenceEdgeTool::manual);
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(300, 200));
  EXPECT_EQ(below->presses, 1);
  EXPECT_TRUE(over->anchor());
}

TEST_F(ReferenceEdgeSurfaceTest, TwoClicksPlaceTheEdgeAndATooShortOneKeepsTheAnchor) {
  click(at(0.2, 0.6));
  ASSERT_TRUE(surface.anchor());
  EXPECT_NEAR(surface.anchor()->x, 0.2, 1e-9);
  click(at(0.205, 0.6));  // 0.005 from the anchor
  EXPECT_FALSE(surface.edge());
  EXPECT_TRUE(surface.anchor());
  click(at(0.8, 0.4));
  ASSERT_TRUE(surface.edge());
  EXPECT_NEAR(surface.edge()->startX, 0.2, 1e-9);
  EXPECT_NEAR(surface.edge()->endY, 0.4, 1e-9);
  EXPECT_FALSE(surface.anchor());
  EXPECT_EQ(anchors.size(), 2u);
  EXPECT_FALSE(anchors.back());
  EXPECT_EQ(edges.size(), 1u);
}

TEST_F(ReferenceEdgeSurfaceTest, EndsAndTheWholeEdgeDragWithinThePhoto) {
  surface.setEdge(StandardizationReferenceEdge{0.2, 0.5, 0.8, 0.5});
  // The end's handle wins over the line near it; past the border the end stops at it.
  drag(at(0.8, 0.5) + QPointF(-5, 3), at(0.95, 1.0) + QPointF(0, 40));
  ASSERT_TRUE(surface.edge());
  EXPECT_NEAR(surface.edge()->startX, 0.2, 1e-9);
  EXPECT_NEAR(surface.edge()->endX, 0.95, 1e-9);
  EXPECT_NEAR(surface.edge()->endY, 1.0, 1e-9);
  // A drag on the line moves both ends; one that would push an end off is clamped by the stored form.
  drag(at(0.5, 0.7), at(0.4, 0.8));
  EXPECT_NEAR(surface.edge()->startX, 0.1, 1e-9);
  EXPECT_NEAR(surface.edge()->startY, 0.6, 1e-9);
  EXPECT_NEAR(surface.edge()->endX, 0.85, 1e-9);
  EXPECT_NEAR(surface.edge()->endY, 1.0, 1e-9);
  // Away from the edge a drag pans and leaves the edge.
  const auto before = *surface.edge();
  drag(at(0.5, 0.1), at(0.5, 0.1) + QPointF(20, 10));
  EXPECT_EQ(*surface.edge(), before);
  EXPECT_EQ(surface.pan(), QPointF(20, 10));
  // The edge follows the pan on screen.
  EXPECT_NEAR(surface.screenPoint({0.5, 0.5}).x(), at(0.5, 0.5).x() + 20, 1e-9);
}

TEST_F(ReferenceEdgeSurfaceTest, ZoomStaysWithinItsLimitsAboutThePointer) {
  const QPointF pointer = at(0.25, 0.25);
  const auto under = surface.imagePoint(pointer);
  wheel({0, 12}, Qt::ControlModifier, pointer);  // 0.1 of a notch: too small
  EXPECT_EQ(surface.zoom(), 1);
  wheel({0, 120}, Qt::ControlModifier, pointer);
  EXPECT_NEAR(surface.zoom(), 1.06, 1e-12);
  const auto still = surface.imagePoint(pointer);
  ASSERT_TRUE(under && still);
  EXPECT_NEAR(still->x, under->x, 1e-9);
  EXPECT_NEAR(still->y, under->y, 1e-9);
  for (int i = 0; i < 100; ++i) wheel({0, 120}, Qt::ControlModifier, pointer);
  EXPECT_EQ(surface.zoom(), ReferenceEdgeSurface::maximumZoom);
  for (int i = 0; i < 200; ++i) wheel({0, -120}, Qt::ControlModifier, pointer);
  EXPECT_EQ(surface.zoom(), ReferenceEdgeSurface::minimumZoom);
  // A plain notch pans 8 points.
  const QPointF pan = surface.pan();
  wheel({120, 120}, Qt::NoModifier);
  EXPECT_EQ(surface.pan(), pan + QPointF(8, -8));
}

TEST_F(ReferenceEdgeSurfaceTest, SubPointPansAreNotReported) {
  surface.setEdge(StandardizationReferenceEdge{0.1, 0.1, 0.2, 0.1});  // a press away from it pans
  const QPointF from = at(0.5, 0.5);
  send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  send(QEvent::MouseMove, from + QPointF(0.3, 0), Qt::LeftButton);
  EXPECT_EQ(views, 1);  // the first view is always news
  send(QEvent::MouseMove, from + QPointF(0.6, 0), Qt::LeftButton);
  EXPECT_EQ(views, 1);
  send(QEvent::MouseMove, from + QPointF(1.0, 0), Qt::LeftButton);
  EXPECT_EQ(views, 2);
  send(QEvent::MouseButtonRelease, from, Qt::NoButton);
}

}  // namespace
}  // namespace kelmora
