// Guards the road a user takes to trace a reference object in the crop editor of the assembled
// workspace: the Lasso's segments must follow the object's edge in the photo (not the straight chords
// between the anchors, not the edge of another pixel space), the closed outline must land in
// References/<ID>/reference.json and come back when the editor opens again, the brush's add and
// subtract strokes must change the stored mask, and undo and redo must step through those writes.

#include <QMouseEvent>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <array>
#include <cmath>
#include <numbers>

#include "Mac/Crop/ShootingCropSession.hpp"
#include "Mac/Crop/ShootingReferenceEditing.hpp"
#include "Mac/Crop/ShootingReferenceTracing.hpp"
#include "Mac/Crop/Views/ReferenceEdgeSurface.hpp"
#include "Mac/Crop/Views/ShootingReferenceEditor.hpp"
#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Store/StandardizationReferenceLibrary.hpp"
#include "Mac/Viewer/Views/ShootingCropCanvas.hpp"
#include "Mac/Viewer/Views/ShootingInspectorState.hpp"
#include "Mac/Workspace/Views/ShootingLiveViewPanes.hpp"
#include "Shared/Crop/StandardizationLassoDraftEditing.hpp"
#include "tests/Mac/Viewer/Views/ShootingInspectorHarness.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/RawChartFixture.hpp"

namespace kelmora {
namespace {

// The drawn object: a light disc on a dark ground.
constexpr double kWidth = 600, kHeight = 400, kCentreX = 300, kCentreY = 200, kRadius = 110;

PhotoCropPoint onCircle(double degrees, double radius) {
  const double a = degrees * std::numbers::pi / 180;
  return {(kCentreX + radius * std::cos(a)) / kWidth, (kCentreY + radius * std::sin(a)) / kHeight};
}

// Pixels between a unit point of the photo and the disc's edge.
double offEdge(double x, double y) {
  return std::fabs(std::hypot(x * kWidth - kCentreX, y * kHeight - kCentreY) - kRadius);
}

class ReferenceTracingRoadTest : public test::ShootingInspectorHarness {
 protected:
  std::string photo;
  ShootingCropCanvas* canvas = nullptr;

  void SetUp() override {
    ShootingInspectorHarness::SetUp();
    photo = commit("DSCF0007.JPG", fixtures.convert({"-size", "600x400", "xc:#2a3038", "-fill", "#e8dcc0",
                                                     "-draw", "circle 300,200 300,90"},
                                                    "disc.jpg"));
    ASSERT_TRUE(open());
    build();
    select("DSCF0007.JPG");
    ASSERT_TRUE(runUntil([&] { return previewShown("DSCF0007.JPG"); }));
    inspector->tabButton(ShootingInspectorPane::crop)->click();
    settle();
    ASSERT_TRUE(inspector->cropSession().editing());
    canvas = showCropCanvas();
    ASSERT_NE(canvas, nullptr) << "the window was never exposed";
  }

  ShootingReferenceEditor& editor() { return canvas->referenceEditor(); }
  ReferenceEdgeSurface& layer() { return editor().layer(); }
  ShootingReferenceTracing& tracing() { return editor().tracing(); }

  QPoint inWindow(PhotoCropPoint unit) {
    return layer().mapTo(window.get(), layer().screenPoint(unit)).toPoint();
  }
  void hover(PhotoCropPoint unit) { QTest::mouseMove(window->windowHandle(), inWindow(unit)); }
  void click(PhotoCropPoint unit) {
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, inWindow(unit));
  }
  // The live segment the session found for the pointer's last move has come back.
  bool liveSegmentSettled() {
    const auto& session = *tracing().session();
    return !session.hasSearchInFlight() && !session.isCoolingDown() && !session.hasPendingRequest();
  }
  void stroke(PhotoCropPoint from, PhotoCropPoint to) {
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, inWindow(from));
    for (int i = 1; i <= 8; ++i) {
      const double t = i / 8.0;
      QTest::mouseMove(window->windowHandle(),
                       inWindow({from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)}));
    }
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, inWindow(to));
    settle();
  }
  std::optional<StandardizationReference> stored() {
    const auto all = StandardizationReferenceLibrary(library).list();
    for (const auto& r : all)
      if (r.sourcePhotoID == photo) return r;
    return std::nullopt;
  }

  // Traces the disc with the lasso: eight anchors 2 pixels outside its edge, the pointer led along the
  // edge to each, and a click on the first anchor to close.
  void traceTheDisc() {
    editor().lassoButton()->click();
    ASSERT_EQ(layer().tool(), ReferenceEdgeTool::lasso);
    ASSERT_TRUE(runUntil([&] { return tracing().session()->analysis != nullptr; }));
    click(onCircle(0, kRadius + 2));
    for (int k = 1; k <= 8; ++k) {
      for (int step = 1; step <= 4; ++step) hover(onCircle(45.0 * (k - 1) + step * 11.25, kRadius + 2));
      ASSERT_TRUE(runUntil([&] { return liveSegmentSettled(); }));
      if (k == 4) screenshot(*canvas, "reference-lasso-live-segment");
      click(onCircle(45.0 * k, kRadius + 2));
    }
    ASSERT_TRUE(runUntil([&] { return tracing().pendingRoutes() == 0 && stored() && stored()->contour; }));
  }
};

TEST_F(ReferenceTracingRoadTest, TheLassoFollowsTheObjectsEdgeAndTheOutlineIsSavedAndReopened) {
  traceTheDisc();
  const auto& draft = tracing().lasso()->draft;
  ASSERT_EQ(draft.phase, StandardizationLassoPhase::closed);
  ASSERT_EQ(draft.anchors.size(), 8u);
  screenshot(*canvas, "reference-lasso-closed");

  const auto traced = *stored();
  ASSERT_TRUE(traced.contour);
  EXPECT_EQ(traced.contourOrigin, StandardizationContourOrigin::lasso);
  EXPECT_EQ(traced.contour->anchors.size(), 8u);
  // The chords between anchors 45 degrees apart pass up to 8 pixels inside the disc: an outline within
  // 3.5 pixels of the edge everywhere followed it (each segment guided by the pointer's path since its
  // anchor). Points between anchors show it did between them too.
  EXPECT_GT(traced.contour->points.size(), 16u);
  double worst = 0;
  for (const auto& p : traced.contour->points) worst = std::max(worst, offEdge(p.x, p.y));
  EXPECT_LE(worst, 3.5) << "the outline strays from the disc's edge";
  // It goes round the whole disc: every eighth of it holds outline points.
  std::array<int, 8> octants{};
  for (const auto& p : traced.contour->points) {
    const double a = std::atan2(p.y * kHeight - kCentreY, p.x * kWidth - kCentreX);
    ++octants[static_cast<std::size_t>(
                  std::lround(std::floor((a + std::numbers::pi) / (std::numbers::pi / 4)))) %
              8];
  }
  for (int count : octants) EXPECT_GT(count, 0);

  // An anchor dragged along the edge: both its segments are found again along the disc, and the
  // outline is written once they are.
  const auto before = *stored();
  QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, inWindow(onCircle(90, kRadius + 2)));
  for (int step = 1; step <= 5; ++step) hover(onCircle(90 + step * 4, kRadius + 1));
  QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, inWindow(onCircle(110, kRadius + 1)));
  ASSERT_TRUE(
      runUntil([&] { return tracing().pendingRoutes() == 0 && stored()->contour != before.contour; }));
  // The write has answered once the workspace's catalog lists it.
  ASSERT_TRUE(runUntil([&] {
    for (const auto& r : model().history().referenceCatalog.value())
      if (r.sourcePhotoID == photo) return r.contour == stored()->contour;
    return false;
  }));
  const auto dragged = *stored()->contour;
  EXPECT_NEAR(offEdge(dragged.anchors[2].x, dragged.anchors[2].y), 1, 1);
  EXPECT_NEAR(
      std::atan2(dragged.anchors[2].y * kHeight - kCentreY, dragged.anchors[2].x * kWidth - kCentreX) * 180 /
          std::numbers::pi,
      110, 1);
  for (const auto& p : dragged.points) EXPECT_LE(offEdge(p.x, p.y), 3.0);
  const auto& contour = dragged;
  screenshot(*canvas, "reference-lasso-anchor-moved");

  // A crop editor opened anew shows the same closed outline.
  auto* again = makeShootingCropCanvas(context, window.get());
  settle();
  const auto& reopened = again->referenceEditor().tracing().lasso()->draft;
  EXPECT_EQ(reopened.phase, StandardizationLassoPhase::closed);
  ASSERT_EQ(reopened.anchors.size(), contour.anchors.size());
  for (std::size_t i = 0; i < contour.anchors.size(); ++i)
    EXPECT_EQ(reopened.anchors[i], (PhotoCropPoint{contour.anchors[i].x, contour.anchors[i].y}));
  EXPECT_EQ(StandardizationLassoDraftEditing::contour(reopened), contour);
  delete again;

  // The reference folder travels to another library whole, outline included.
  const auto reference = *stored();
  const test::TempDir other;
  const auto copies = StandardizationReferenceLibrary::ensureCopies({reference.id}, library, other.path());
  EXPECT_EQ(copies.at(reference.id), StandardizationReferenceCopy::copied);
  const auto there = StandardizationReferenceLibrary(other.path()).list();
  ASSERT_EQ(there.size(), 1u);
  EXPECT_EQ(there.front(), reference);
}

TEST_F(ReferenceTracingRoadTest, BrushStrokesChangeTheStoredMaskAndUndoAndRedoStepThroughTheEdits) {
  traceTheDisc();
  const auto outlined = *stored();

  editor().brushButton()->click();
  ASSERT_EQ(layer().tool(), ReferenceEdgeTool::brush);
  ASSERT_TRUE(editor().brushDiameterBox()->isVisible());
  editor().brushDiameterBox()->setValue(30);
  stroke({0.42, 0.5}, {0.58, 0.5});
  ASSERT_TRUE(stored()->referenceBrush);
  ASSERT_EQ(stored()->referenceBrush->strokes.size(), 1u);
  const auto added = stored()->referenceBrush->strokes[0];
  EXPECT_EQ(added.mode, StandardizationBrushMode::add);
  // 30 points across, at the scale the photo is shown, as a fraction of its smaller side.
  EXPECT_NEAR(added.radiusNormalized, 15 / layer().displayedScale() / kHeight, 1e-6);
  EXPECT_NEAR(added.points.front().x, 0.42, 0.01);
  EXPECT_NEAR(added.points.back().x, 0.58, 0.01);

  editor().brushEraseButton()->click();
  stroke({0.5, 0.42}, {0.5, 0.58});
  ASSERT_EQ(stored()->referenceBrush->strokes.size(), 2u);
  EXPECT_EQ(stored()->referenceBrush->strokes[1].mode, StandardizationBrushMode::erase);
  EXPECT_EQ(tracing().brush()->mask, *stored()->referenceBrush);
  const auto painted = *stored();
  screenshot(*canvas, "reference-brush-strokes");
  editor().brushOnlyButton()->click();
  settle();
  screenshot(*canvas, "reference-brush-only");

  // Three writes, three steps: the erase, the add, the outline that made the reference.
  ASSERT_TRUE(undo->canUndo());
  EXPECT_EQ(undo->undoActionName(), "Reference");
  undo->undo();
  settle();
  ASSERT_TRUE(stored()->referenceBrush);
  EXPECT_EQ(stored()->referenceBrush->strokes, std::vector{added});
  EXPECT_EQ(tracing().brush()->mask.strokes, std::vector{added});
  undo->undo();
  settle();
  EXPECT_FALSE(stored()->referenceBrush);
  EXPECT_TRUE(tracing().brush()->mask.strokes.empty());
  EXPECT_EQ(stored()->contour, outlined.contour);
  undo->undo();
  settle();
  EXPECT_FALSE(stored()) << "the reference the outline made is gone again";
  EXPECT_TRUE(tracing().lasso()->draft.anchors.empty());
  EXPECT_FALSE(undo->canUndo());

  for (int i = 0; i < 3; ++i) {
    undo->redo();
    settle();
  }
  ASSERT_TRUE(stored());
  EXPECT_EQ(stored()->contour, painted.contour);
  EXPECT_EQ(stored()->referenceBrush, painted.referenceBrush);
  EXPECT_EQ(tracing().brush()->mask, *painted.referenceBrush);
  EXPECT_EQ(tracing().lasso()->draft.phase, StandardizationLassoPhase::closed);
  EXPECT_EQ(undo->undoActionName(), "Reference");
}

// The lasso's keys and clicks through the window: a drag off the outline frames the crop instead of
// placing an anchor or panning the layer away from the photo under it, Shift+click commits a straight
// segment, a click on an anchor and Delete remove it, a double click closes the outline, and
// Alt+click on the closed outline inserts an anchor.
TEST_F(ReferenceTracingRoadTest, TheLassosClicksAndKeysEditTheOutlineAndADragFramesTheCrop) {
  editor().lassoButton()->click();
  ASSERT_TRUE(runUntil([&] { return tracing().session()->analysis != nullptr; }));
  const auto& draft = tracing().lasso()->draft;
  click(onCircle(180, kRadius));
  QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, inWindow({0.1, 0.1}));
  for (int i = 1; i <= 4; ++i) hover({0.1 + 0.02 * i, 0.1});
  QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, inWindow({0.18, 0.1}));
  settle();
  EXPECT_EQ(draft.anchors.size(), 1u) << "a drag places no anchor";
  EXPECT_EQ(layer().pan(), QPointF()) << "the layer stays on the photo the crop surface shows";

  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::ShiftModifier,
                    inWindow(onCircle(270, kRadius)));
  settle();
  ASSERT_EQ(draft.anchors.size(), 2u);
  EXPECT_TRUE(draft.straight[0]);
  EXPECT_EQ(draft.segments[0].size(), 2u);
  click(onCircle(330, kRadius));
  click(onCircle(300, kRadius));
  settle();
  ASSERT_EQ(draft.anchors.size(), 4u);
  click(onCircle(300, kRadius));  // selects the last anchor
  QTest::keyClick(window->windowHandle(), Qt::Key_Delete);
  settle();
  ASSERT_EQ(draft.anchors.size(), 3u);
  EXPECT_NEAR(draft.anchors.back().x, onCircle(330, kRadius).x, 0.005) << "the anchor clicked last went";
  EXPECT_NEAR(draft.anchors.back().y, onCircle(330, kRadius).y, 0.005);

  click(onCircle(60, kRadius));
  QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, inWindow(onCircle(120, kRadius)));
  ASSERT_TRUE(runUntil([&] { return tracing().pendingRoutes() == 0 && stored() && stored()->contour; }));
  EXPECT_EQ(draft.phase, StandardizationLassoPhase::closed);
  const auto anchors = draft.anchors.size();

  // Alt+click on the outline, a little off an anchor-free stretch of it.
  const auto& segment = draft.segments[1];
  const PhotoCropPoint onOutline = segment[segment.size() / 2];
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::AltModifier, inWindow(onOutline));
  ASSERT_TRUE(runUntil([&] { return stored()->contour->anchors.size() == anchors + 1; }));
  EXPECT_EQ(draft.anchors.size(), anchors + 1);
  screenshot(*canvas, "reference-lasso-edited");
}

// A RAW photo is traced on the picture the crop editor shows, developed, not on its embedded preview or
// an undeveloped decode: the lasso's analysis is made from that very bitmap, and its edges lie on the
// borders between the chart's patches.
TEST_F(ReferenceTracingRoadTest, ARawPhotoIsTracedOnItsDevelopedPicture) {
  ShootingRawDevelopment::removeAll();
  inspector->cropSession().cancelCrop();
  settle();
  test::TempDir raw;
  testing::RawChart chart;  // 600 x 400
  ASSERT_TRUE(testing::writeRawChart(raw / "chart.dng", chart));
  commit("chart.dng", raw / "chart.dng");
  ASSERT_TRUE(open());
  select("chart.dng");
  ASSERT_TRUE(runUntil([&] { return previewShown("chart.dng"); }));
  inspector->tabButton(ShootingInspectorPane::crop)->click();
  settle();
  ASSERT_TRUE(inspector->cropSession().editing());
  delete canvas;
  canvas = makeShootingCropCanvas(context, window.get());
  canvas->setGeometry(0, 0, 656, 456);
  canvas->show();
  settle();

  editor().lassoButton()->click();
  ASSERT_TRUE(runUntil([&] { return tracing().session()->analysis != nullptr; }));
  const auto shown = viewerDisplayImage(context);
  ASSERT_TRUE(shown && shown->bitmap);
  EXPECT_EQ(tracing().session()->source(), shown->bitmap) << "traced on another bitmap than the one shown";
  const auto& a = *tracing().session()->analysis;
  ASSERT_EQ(a.width, chart.width);
  ASSERT_EQ(a.height, chart.height);
  // Edge strength on the patches' borders against inside them, two pixels clear of any border.
  double border = 0, inside = 0;
  int borders = 0, insides = 0;
  using testing::RawChart;
  for (int y = 2; y + 2 < chart.height; ++y) {
    for (int x = 2; x + 2 < chart.width; ++x) {
      const auto here = RawChart::patchAt(x, y, chart.width, chart.height);
      bool clear = true;
      for (int d = -2; d <= 2 && clear; ++d)
        clear = RawChart::patchAt(x + d, y, chart.width, chart.height) == here &&
                RawChart::patchAt(x, y + d, chart.width, chart.height) == here;
      const float b = a.boundary[static_cast<std::size_t>(x + chart.width * y)];
      if (here && clear) {
        inside += b, ++insides;
      } else if (here && (RawChart::patchAt(x + 1, y, chart.width, chart.height) != here ||
                          RawChart::patchAt(x, y + 1, chart.width, chart.height) != here)) {
        border += b, ++borders;
      }
    }
  }
  ASSERT_GT(borders, 0);
  ASSERT_GT(insides, 0);
  EXPECT_GT(border / borders, 4 * inside / insides);
  screenshot(*canvas, "reference-lasso-raw");
  ShootingRawDevelopment::removeAll();
}

}  // namespace
}  // namespace kelmora
