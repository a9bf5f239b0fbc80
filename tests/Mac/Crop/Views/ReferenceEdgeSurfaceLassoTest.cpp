// Guards the lasso and brush tools of the reference edge surface: a click that wanders placing an anchor
// instead of panning, an outline that closes with too few anchors or never on its first anchor, system
// anchors picked by the user, a dragged anchor that leaves its segments behind, brush strokes swollen
// with sub-pixel points, an erase stroke that does not clear, and pointer moves that never reach the
// lasso session.

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "Mac/Crop/Views/ReferenceEdgeSurface.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/Paths/BuildTree.hpp"

namespace kelmora {
namespace {

using Kind = StandardizationLassoAnchorKind;

// Drives the lasso and brush tools with hand-built Qt events and checks what the surface hands its
// host. The callbacks only record their arguments, so a placed anchor or a close never changes the
// draft here; a dragged anchor does, because the surface moves it in the shared draft itself.
// Tests set a draft through setDraft, send events at positions from at(), then compare the
// recorded lists. Events are delivered synchronously, so results can be read on the next line,
// except for lasso searches, which need a wait.
class ReferenceLassoToolTest : public ::testing::Test {
 protected:
  ReferenceEdgeSurface surface;
  std::vector<std::pair<PhotoCropPoint, bool>> placed;
  std::vector<bool> closes;
  std::vector<std::pair<int, PhotoCropPoint>> moves, inserts;
  std::vector<std::optional<int>> selections;
  int deletes = 0, commits = 0, draftChanges = 0;

  void SetUp() override {
    // 656 - 2 * 28 = 600 and 456 - 2 * 28 = 400, so one photo pixel is one widget point. at() and
    // the point offsets in the tests depend on this size.
    surface.resize(656, 456);  // a 600 x 400 photo at scale 1 inside the 28-point inset
    surface.setModel(CropEditorModel({600, 400}, std::nullopt));
    surface.setImageSize({600, 400});
    surface.setTool(ReferenceEdgeTool::lasso);
    surface.onPlaceLasso = [this](PhotoCropPoint p, bool shift) { placed.emplace_back(p, shift); };
    surface.onCloseLasso = [this](bool shift) { closes.push_back(shift); };
    surface.onMoveLasso = [this](int i, PhotoCropPoint p) { moves.emplace_back(i, p); };
    surface.onDraftChanged = [this] { ++draftChanges; };
    surface.onInsertLasso = [this](int i, PhotoCropPoint p) { inserts.emplace_back(i, p); };
    surface.onSelectLasso = [this](std::optional<int> i) { selections.push_back(i); };
    surface.onDeleteLasso = [this] { ++deletes; };
    surface.onCommitBrush = [this] { ++commits; };
  }

  // Maps a unit position on the photo to widget points, for example (0.5, 0.5) to (328, 228). It
  // knows nothing of pan, zoom or another widget size, so it is exact only while the view is as
  // SetUp left it.
  static QPointF at(double x, double y) { return {28 + 600 * x, 28 + 400 * y}; }
  // The event's own button is the left one for every type, moves included; `buttons` says what is
  // held, and that is what tells a drag from a hover.
  void send(QEvent::Type type, QPointF p, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {}) {
    QMouseEvent event(type, p, surface.mapToGlobal(p), Qt::LeftButton, buttons, modifiers);
    QCoreApplication::sendEvent(&surface, &event);
  }
  void click(QPointF p, Qt::KeyboardModifiers modifiers = {}) {
    send(QEvent::MouseButtonPress, p, Qt::LeftButton, modifiers);
    send(QEvent::MouseButtonRelease, p, Qt::NoButton, modifiers);
  }
  // Sends the sequence Qt delivers for a real double click: a whole single click, then the
  // double-click press and its release. The first click takes effect by itself, so it can place an
  // anchor before the double click is seen.
  void doubleClick(QPointF p) {
    click(p);
    send(QEvent::MouseButtonDblClick, p, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, p, Qt::NoButton);
  }
  void drag(QPointF from, QPointF to) {
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }
  void hover(QPointF p) { send(QEvent::MouseMove, p, Qt::NoButton); }

  // An outline through the given anchors, each segment the straight pair of its ends.
  void setDraft(std::vector<PhotoCropPoint> anchors, StandardizationLassoPhase phase,
                std::vector<Kind> kinds = {}) {
    // A new box for each call, so no anchors or segments carry over between the cases of a table
    // test.
    auto box = std::make_shared<ReferenceLassoBox>();
    auto& d = box->draft;
    d.anchors = anchors;
    d.phase = phase;
    d.kinds = kinds.empty() ? std::vector<Kind>(anchors.size(), Kind::user) : kinds;
    d.straight.assign(anchors.size(), true);
    // A closed outline has one segment per anchor, the last one running back to anchor 0; an open
    // one has one fewer. Three anchors give 0-1, 1-2 and 2-0 when closed, but only 0-1 and 1-2
    // while drawing. `anchors` must not be empty: the unsigned size() - 1 would wrap around.
    const std::size_t n = phase == StandardizationLassoPhase::closed ? anchors.size() : anchors.size() - 1;
    for (std::size_t i = 0; i < n; ++i) d.segments.push_back({anchors[i], anchors[(i + 1) % anchors.size()]});
    surface.setLassoStore(box);
  }
  // Read through the surface's store on each call, so it shows the surface's own edits and follows
  // a later setDraft.
  const StandardizationLassoDraft& draft() { return surface.lassoStore()->draft; }
};

// The tolerance takes up the rounding of a trip from unit coordinates to widget points and back.
void expectNear(PhotoCropPoint actual, PhotoCropPoint expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

TEST_F(ReferenceLassoToolTest, AClickPlacesAnAnchorAndOneThatWandersPansInstead) {
  setDraft({{0.1, 0.1}}, StandardizationLassoPhase::drawing);
  send(QEvent::MouseButtonPress, at(0.5, 0.5), Qt::LeftButton);
  // The move is 2.83 points long and the drag further down is 4, so the two lie on either side of
  // the slop.
  send(QEvent::MouseMove, at(0.5, 0.5) + QPointF(2, 2), Qt::LeftButton);  // within the slop: still a click
  EXPECT_EQ(surface.pan(), QPointF());
  // Shift is absent at the press and present only here, so the flag can only come from the
  // release. The anchor too is expected where the button came up, not where it went down.
  send(QEvent::MouseButtonRelease, at(0.5, 0.5) + QPointF(2, 2), Qt::NoButton, Qt::ShiftModifier);
  ASSERT_EQ(placed.size(), 1u);
  expectNear(placed[0].first, {0.5 + 2.0 / 600, 0.5 + 2.0 / 400});
  EXPECT_TRUE(placed[0].second) << "Shift at mouse-up";

  // The pan is the full 4 points: the distance that turned the click into a drag is not taken off.
  drag(at(0.5, 0.5), at(0.5, 0.5) + QPointF(4, 0));
  EXPECT_EQ(placed.size(), 1u);
  EXPECT_EQ(surface.pan(), QPointF(4, 0));
  // The pan has moved the photo's left edge from x = 28 to 32; this click is at x = -72.
  click(at(0.5, 0.5) + QPointF(-400, 0));  // outside the photo: nothing to place
  EXPECT_EQ(placed.size(), 1u);
}

TEST_F(ReferenceLassoToolTest, AClickOnTheFirstAnchorClosesAnOutlineOfThreeOrMore) {
  struct Case {
    const char* name;
    std::vector<PhotoCropPoint> anchors;
    bool doubleClick;
    QPointF offset;
    bool closes;
  };
  const std::vector<PhotoCropPoint> three{{0.2, 0.2}, {0.6, 0.2}, {0.6, 0.6}};
  // The 10 and 20 point offsets bracket the closing distance, and the two-anchor rows show that
  // neither gesture closes an outline that has no area yet. The offset (200, 150) lands at (348,
  // 258), some 41 points from the nearest anchor, so that row closes by the double click alone.
  const Case cases[] = {
      {"three anchors, a click 10 points from the first", three, false, {10, 0}, true},
      {"two anchors, the same click places a third", {{0.2, 0.2}, {0.6, 0.2}}, false, {10, 0}, false},
      {"three anchors, a click 20 points from the first", three, false, {20, 0}, false},
      {"three anchors, a double click anywhere", three, true, {200, 150}, true},
      {"two anchors, a double click", {{0.2, 0.2}, {0.6, 0.2}}, true, {200, 150}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    placed.clear();
    closes.clear();
    setDraft(c.anchors, StandardizationLassoPhase::drawing);
    // Anchor 0 is picked directly under the pointer, so the closing click lands just off its centre.
    const QPointF p = at(0.2, 0.2) + c.offset;
    if (c.doubleClick)
      doubleClick(p);
    else
      click(p);
    EXPECT_EQ(closes.size(), c.closes ? 1u : 0u);
    // A click that does not close must not be lost: it has to arrive as a placement. For the
    // double click, its first click is enough.
    if (!c.closes) {
      EXPECT_FALSE(placed.empty());
    }
  }
}

TEST_F(ReferenceLassoToolTest, OnlyTheUsersAnchorsArePickedButTheFirstWhileDrawing) {
  const std::vector<PhotoCropPoint> anchors{{0.2, 0.2}, {0.6, 0.2}, {0.6, 0.6}};
  // Anchor 0 is automatic on purpose. While drawing it must still answer the pointer, since a
  // click on it closes the outline; once closed, it is picked no more than any other automatic
  // anchor.
  const std::vector<Kind> kinds{Kind::automatic, Kind::automatic, Kind::user};
  struct Case {
    const char* name;
    StandardizationLassoPhase phase;
    PhotoCropPoint press;
    std::optional<int> selected;
  };
  const Case cases[] = {
      {"automatic anchor 1 while drawing", StandardizationLassoPhase::drawing, {0.6, 0.2}, std::nullopt},
      {"automatic anchor 0 while drawing", StandardizationLassoPhase::drawing, {0.2, 0.2}, 0},
      {"automatic anchor 0 once closed", StandardizationLassoPhase::closed, {0.2, 0.2}, std::nullopt},
      {"the user's anchor", StandardizationLassoPhase::closed, {0.6, 0.6}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    selections.clear();
    setDraft(anchors, c.phase, kinds);
    // 4.2 points off the anchor's centre, so the pick has to work by distance. The release is at
    // the same place, which keeps this from being a drag.
    send(QEvent::MouseButtonPress, at(c.press.x, c.press.y) + QPointF(3, 3), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at(c.press.x, c.press.y) + QPointF(3, 3), Qt::NoButton);
    if (c.selected) {
      // Only the first entry is compared, so selections reported later in the same click do not
      // affect the case.
      ASSERT_FALSE(selections.empty());
      EXPECT_EQ(selections.front(), c.selected);  // at the press
    } else {
      EXPECT_TRUE(selections.empty());
    }
  }
}

TEST_F(ReferenceLassoToolTest, ADraggedAnchorCarriesBothSegmentEndsAndIsReportedAtRelease) {
  // In a closed outline anchor 0 is both the front of segment 0 and the back of segment 2. A drag
  // has to move all three copies of the point, or the drawn outline comes apart.
  setDraft({{0.2, 0.2}, {0.6, 0.2}, {0.6, 0.6}}, StandardizationLassoPhase::closed);
  send(QEvent::MouseButtonPress, at(0.2, 0.2), Qt::LeftButton);
  send(QEvent::MouseMove, at(0.15, 0.25), Qt::LeftButton);
  send(QEvent::MouseMove, at(0.1, 0.3), Qt::LeftButton);
  EXPECT_EQ(draftChanges, 2) << "the host hears of each move the surface makes in the shared draft";
  expectNear(draft().anchors[0], {0.1, 0.3});
  expectNear(draft().segments[0].front(), {0.1, 0.3});
  expectNear(draft().segments[2].back(), {0.1, 0.3});  // the closing segment ends on anchor 0
  // The two moves changed the draft, but onMoveLasso is expected only now, once, with the final
  // position.
  send(QEvent::MouseButtonRelease, at(0.1, 0.3), Qt::NoButton);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].first, 0);
  expectNear(moves[0].second, {0.1, 0.3});

  send(QEvent::MouseButtonPress, at(0.6, 0.6), Qt::LeftButton);
  // Anchor 2 is at y = 268, so this goes to y = 468, below the photo's bottom edge at 428.
  send(QEvent::MouseMove, at(0.6, 0.6) + QPointF(0, 200), Qt::LeftButton);  // dragged off the photo
  send(QEvent::MouseButtonRelease, at(0.6, 0.6) + QPointF(0, 200), Qt::NoButton);
  EXPECT_EQ(moves.size(), 1u) << "a drop outside the photo is not reported";
  EXPECT_EQ(draftChanges, 3);
  // Compared with the draft's own anchor, not with a fixed position: wherever the drop leaves the
  // anchor, the segment must still end on it.
  expectNear(draft().segments[1].back(), draft().anchors[2]);
}

TEST_F(ReferenceLassoToolTest, AltClickOrADoubleClickOnAClosedOutlineInsertsIntoTheNearestSegment) {
  setDraft({{0.2, 0.2}, {0.6, 0.2}, {0.6, 0.6}}, StandardizationLassoPhase::drawing);
  // Segment 0 runs along y = 108 and the click is at y = 114. The new point is expected under the
  // pointer, at 0.2 + 6 / 400 = 0.215, not projected onto the segment; the index reported is the
  // segment's.
  click(at(0.4, 0.2) + QPointF(0, 6), Qt::AltModifier);
  ASSERT_EQ(inserts.size(), 1u);
  EXPECT_EQ(inserts[0].first, 0);
  expectNear(inserts[0].second, {0.4, 0.2 + 6.0 / 400});
  EXPECT_TRUE(placed.empty());

  click(at(0.6, 0.4) + QPointF(30, 0), Qt::AltModifier);  // 30 points from every segment
  EXPECT_EQ(inserts.size(), 1u);
  EXPECT_EQ(placed.size(), 1u) << "without a segment near, the click places an anchor";

  setDraft({{0.2, 0.2}, {0.6, 0.2}, {0.6, 0.6}}, StandardizationLassoPhase::closed);
  // Halfway between anchors 2 and 0, so the segment hit is the wrapping one, index 2. One new
  // insert in all shows that the plain click leading the double click inserts nothing.
  doubleClick(at(0.4, 0.4));  // on the closing diagonal
  ASSERT_EQ(inserts.size(), 2u);
  EXPECT_EQ(inserts[1].first, 2);
}

TEST_F(ReferenceLassoToolTest, DeleteKeysRemoveTheSelectedAnchorOnlyUnderTheLassoTool) {
  // Key_A is the control: three keys are sent and two deletes expected. No draft is set here, so
  // the surface passes the key on without an outline to act on.
  for (const auto key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_A}) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&surface, &event);
  }
  EXPECT_EQ(deletes, 2);
  surface.setTool(ReferenceEdgeTool::brush);
  QKeyEvent event(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(&surface, &event);
  EXPECT_EQ(deletes, 2);
}

TEST_F(ReferenceLassoToolTest, ABrushStrokeKeepsPointsAtLeastItsSpacingApartAndCommitsAtRelease) {
  surface.setTool(ReferenceEdgeTool::brush);
  send(QEvent::MouseButtonPress, at(0.5, 0.5), Qt::LeftButton);
  // A reference into the shared store, so the size checks below see the stroke grow without
  // fetching it again.
  const auto& live = surface.brushStore()->live;
  ASSERT_EQ(live.size(), 1u);
  // 48 points across at scale 1 on a photo 400 high: 24 / 400.
  EXPECT_NEAR(surface.brushStore()->liveRadiusNormalized, 0.06, 1e-12);
  // The spacing is in unit coordinates and lies between 0.5 / 600 and 1 / 600. This point is
  // dropped, and the next one, a full point from the press, is kept.
  send(QEvent::MouseMove, at(0.5, 0.5) + QPointF(0.5, 0), Qt::LeftButton);  // 0.00083 across
  EXPECT_EQ(live.size(), 1u);
  send(QEvent::MouseMove, at(0.5, 0.5) + QPointF(1, 0), Qt::LeftButton);  // 0.00167
  EXPECT_EQ(live.size(), 2u);
  // A point off the photo is skipped without ending the stroke, which still commits once at the
  // release.
  send(QEvent::MouseMove, at(0.5, 0.5) + QPointF(0, -400), Qt::LeftButton);  // off the photo
  EXPECT_EQ(live.size(), 2u);
  send(QEvent::MouseButtonRelease, at(0.5, 0.5), Qt::NoButton);
  EXPECT_EQ(commits, 1);

  drag(at(0.5, 0.5) + QPointF(0, -400), at(0.5, 0.5) + QPointF(10, -400));  // starting off the photo pans
  EXPECT_EQ(commits, 1);
  // Exactly 10 also shows that the brush stroke before it did not pan the view.
  EXPECT_EQ(surface.pan(), QPointF(10, 0));
}

TEST_F(ReferenceLassoToolTest, AnEraseStrokeClearsOnlyTheBrushLayer) {
  surface.setTool(ReferenceEdgeTool::brush);
  auto box = std::make_shared<ReferenceBrushBox>();
  // The order matters: the erase dot comes after the added bar and sits on its right end. The test
  // samples the left end at 0.3, which stays painted, and the right end at 0.7, which is cleared.
  box->mask.strokes = {{{{0.3, 0.5}, {0.7, 0.5}}, 0.05, StandardizationBrushMode::add},
                       {{{0.7, 0.5}}, 0.05, StandardizationBrushMode::erase}};
  surface.setBrushStore(box);
  QImage heat(2, 2, QImage::Format_ARGB32_Premultiplied);
  heat.fill(QColor(255, 0, 0));
  surface.setHeatmap(heat);

  QWidget host;
  host.resize(656, 456);
  host.setStyleSheet("background: white");
  surface.setParent(&host);
  surface.setDisplay({.brushOnly = true});  // no heat map: the layer alone over white
  const QImage shot = host.grab().toImage();
  const QColor painted = shot.pixelColor(at(0.3, 0.5).toPoint());
  EXPECT_LT(painted.red(), 200) << "teal over white";
  EXPECT_GT(painted.blue(), painted.red());
  // Exact white, without tolerance: an erase that painted a colour or left a faint remainder would
  // fail.
  EXPECT_EQ(shot.pixelColor(at(0.7, 0.5).toPoint()), QColor(Qt::white)) << "erased down to what lies below";

  surface.setDisplay({});
  const QImage withHeat = host.grab().toImage();
  // White has equal red and blue, so more red than blue means the heat map shows through the
  // erased spot: the erase cut the brush layer, not what is under it.
  EXPECT_GT(withHeat.pixelColor(at(0.7, 0.5).toPoint()).red(),
            withHeat.pixelColor(at(0.7, 0.5).toPoint()).blue());
  // The surface is a member of the fixture, not a heap object. Left as a child of `host`, it would
  // be deleted by the host's destructor and then destroyed again with the fixture. Checks between
  // the two setParent calls must be EXPECT, since a failing ASSERT would return before this line.
  surface.setParent(nullptr);
}

TEST_F(ReferenceLassoToolTest, PointerMovesOverThePhotoFeedTheTrailAndTheSession) {
  MainQueueTestClock clock;
  auto session = ReferenceLassoSession::make();
  auto analysis = std::make_shared<ReferenceLassoSession::Analysis>();
  analysis->width = 600;
  analysis->height = 400;
  // Each map holds one value per pixel, width * height in all. All zeros is a photo without edges,
  // enough here because only the start and end of a search are checked.
  analysis->boundary.assign(600 * 400, 0);
  analysis->gradX.assign(600 * 400, 0);
  analysis->gradY.assign(600 * 400, 0);
  session->analysis = analysis;
  surface.setLassoSession(session);
  setDraft({{0.2, 0.2}}, StandardizationLassoPhase::drawing);

  hover(at(0.3, 0.3));
  EXPECT_EQ(session->ledger().generation, 1);
  ASSERT_TRUE(session->closePoint);
  expectNear(*session->closePoint, {0.3, 0.3});
  // The search finishes later, through the main queue, so the live points can be read only once no
  // search is active; ten seconds is the limit.
  ASSERT_TRUE(
      MainQueue::runUntil([&] { return session->ledger().activeSearches == 0; }, std::chrono::seconds(10)));
  EXPECT_TRUE(session->livePoints({0.2, 0.2}, {0.3, 0.3}));

  // Leaving the photo marks the trail as outside but adds no point, and the cursor keeps its last
  // place on the photo.
  hover(at(0.3, 0.3) + QPointF(0, -200));  // left the photo
  EXPECT_TRUE(surface.pointerTrail().outside);
  EXPECT_EQ(surface.pointerTrail().points.size(), 1u);
  expectNear(*surface.cursor(), {0.3, 0.3});

  setDraft({{0.2, 0.2}, {0.3, 0.3}, {0.2, 0.4}}, StandardizationLassoPhase::closed);
  hover(at(0.5, 0.5));
  EXPECT_EQ(session->ledger().generation, 1) << "a closed outline has no live segment";
}

TEST_F(ReferenceLassoToolTest, ViewerCommandsZoomByAFactorToOnePixelPerPointAndBackToTheFit) {
  surface.resize(356, 256);  // the 600 x 400 photo fitted at scale 0.5
  surface.apply(ReferenceViewerCommand::hundred());
  EXPECT_NEAR(surface.displayedScale(), 1, 1e-9);
  // The fit is 300 / 600 = 0.5, so 100 % needs zoom 2, and 1.5 times that is 3. The zoom is
  // relative to the fit; displayedScale() is the one in points per pixel.
  surface.apply(ReferenceViewerCommand::multiply(1.5));
  EXPECT_NEAR(surface.zoom(), 3, 1e-9);
  EXPECT_EQ(surface.appliedCommand(), ReferenceViewerCommand::multiply(1.5));
  // 3 * 100 is far past the limit, so the zoom stops at the maximum.
  surface.apply(ReferenceViewerCommand::multiply(100));
  EXPECT_EQ(surface.zoom(), ReferenceEdgeSurface::maximumZoom);
  // none() is not a no-op: it returns to the fitted view, with zoom 1 and no pan.
  surface.apply(ReferenceViewerCommand::none());
  EXPECT_EQ(surface.zoom(), 1);
  EXPECT_EQ(surface.pan(), QPointF());
}

// A test host: a photo of a bright square drawn under the surface, its edge analysis in the session.
class BrightSquarePhoto : public QWidget {
 public:
  QImage image{200, 200, QImage::Format_RGB32};
  explicit BrightSquarePhoto(QWidget* parent = nullptr) : QWidget(parent) {
    image.fill(QColor(40, 44, 52));
    for (int y = 60; y <= 140; ++y)
      for (int x = 60; x <= 140; ++x) image.setPixelColor(x, y, QColor(235, 228, 210));
  }

 protected:
  // Draws the photo unscaled at the surface's 28-point inset, so image pixel (x, y) lies at widget
  // point (x + 28, y + 28), right under the surface's own geometry.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawImage(QPoint(28, 28), image);
  }
};

TEST(ReferenceLassoLiveSegment, FollowsTheSquaresEdgeFromTheLastAnchorToThePointer) {
  MainQueueTestClock clock;
  BrightSquarePhoto photo;
  photo.resize(256, 256);  // the 200-pixel photo at scale 1 inside the inset
  // Owned by `photo` as its Qt child, so it is not deleted here, and grabbing the photo also draws
  // the surface.
  auto* surface = new ReferenceEdgeSurface(&photo);
  surface->resize(256, 256);
  surface->setModel(CropEditorModel({200, 200}, std::nullopt));
  surface->setImageSize({200, 200});
  surface->setTool(ReferenceEdgeTool::lasso);

  auto analysis = std::make_shared<ReferenceLassoSession::Analysis>();
  analysis->width = analysis->height = 200;
  analysis->boundary.assign(200 * 200, 0);
  analysis->gradX.assign(200 * 200, 0);
  analysis->gradY.assign(200 * 200, 0);
  for (int i = 60; i <= 140; ++i) {
    // Row-major indices, x + 200 * y: the rows and then the columns 60 and 140, the four sides of
    // the square. The gradients stay zero, so this map alone marks the edge.
    for (const auto index : {i + 200 * 60, i + 200 * 140, 60 + 200 * i, 140 + 200 * i})
      analysis->boundary[static_cast<std::size_t>(index)] = 1;
  }
  auto session = ReferenceLassoSession::make();
  session->analysis = analysis;
  surface->setLassoSession(session);
  auto box = std::make_shared<ReferenceLassoBox>();
  // Pixel indices run from 0 to 199, so dividing by 199 puts the last pixel at 1.
  const PhotoCropPoint anchor{60.0 / 199, 120.0 / 199};  // on the left edge
  box->draft.anchors = {anchor};
  box->draft.kinds = {StandardizationLassoAnchorKind::user};
  box->draft.straight = {false};
  surface->setLassoStore(box);

  const PhotoCropPoint pointer{120.0 / 199, 60.0 / 199};  // on the top edge
  const QPointF at = surface->screenPoint(pointer);
  QMouseEvent move(QEvent::MouseMove, at, surface->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(surface, &move);
  ASSERT_TRUE(
      MainQueue::runUntil([&] { return session->ledger().activeSearches == 0; }, std::chrono::seconds(10)));
  // The end comes from the surface's cursor rather than from `pointer`, which may differ in its
  // last digits after the trip through screen points.
  const auto live = session->livePoints(anchor, *surface->cursor());
  ASSERT_TRUE(live);
  ASSERT_GT(live->size(), 2u) << "a path, not the straight pair";
  for (const auto& p : *live) {
    const double x = p.x * 199, y = p.y * 199;
    // The distance to the nearer of the lines x = 60 and y = 60. The way round the corner (60, 60)
    // stays at about 0, while the middle of the straight way, (90, 90), would give 30.
    EXPECT_LE(std::min(std::fabs(x - 60), std::fabs(y - 60)), 1.0) << x << ", " << y;
  }

  const auto folder = test::buildDirectory() / "artifacts" / "screenshots";
  std::filesystem::create_directories(folder);
  const QImage shot = photo.grab().toImage();
  ASSERT_TRUE(shot.save(QString::fromStdString((folder / "reference-lasso-live-segment.png").string())));
  // The dashed live segment is drawn along the top-left corner, not across the square.
  const auto drawnNear = [&](PhotoCropPoint unit) {
    // Counts the pixels in a 9 x 9 block that differ from the bare photo, which are those the
    // surface painted. Subtracting 28 turns a widget point into an image pixel; this holds only at
    // scale 1, with one grabbed pixel per point.
    const QPoint c = surface->screenPoint(unit).toPoint();
    int changed = 0;
    for (int dy = -4; dy <= 4; ++dy)
      for (int dx = -4; dx <= 4; ++dx)
        changed += shot.pixelColor(c + QPoint(dx, dy)) !=
                   photo.image.pixelColor(c + QPoint(dx, dy) - QPoint(28, 28));
    return changed;
  };
  // (60, 75) is on the left side between the anchor and the corner; (90, 90) is the midpoint of
  // the direct line from (60, 120) to (120, 60).
  EXPECT_GT(drawnNear({60.0 / 199, 75.0 / 199}), 0);
  EXPECT_EQ(drawnNear({90.0 / 199, 90.0 / 199}), 0) << "the straight way across the square stays clear";
}

}  // namespace
}  // namespace kelmora
