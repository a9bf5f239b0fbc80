// Guards the road a user takes to level a photo by a reference line: open the crop editor on a photo
// of a shooting, draw the line along a tilted feature on a reference edge layer over the crop canvas,
// straighten by it, apply, and find the straightened crop in the shooting's file on disk. A sign error
// in the tilt, a line measured in the wrong pixel space or a straighten that never reaches the draft
// shows here as a wrong or missing angle in shooting.json. The viewer around the editor is checked too:
// readable reference buttons, resting zoom controls, and a footer that names the bitmap the editor draws.

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

#include "Mac/Crop/ShootingCropSession.hpp"
#include "Mac/Crop/ShootingReferenceEditing.hpp"
#include "Mac/Crop/Views/ReferenceEdgeSurface.hpp"
#include "Mac/Crop/Views/ShootingCropSurface.hpp"
#include "Mac/Crop/Views/ShootingReferenceEditor.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/LiveShooting/ShootingLibraryTransfer.hpp"
#include "Mac/Store/StandardizationReferenceLibrary.hpp"
#include "Mac/Viewer/Views/ShootingCropCanvas.hpp"
#include "Mac/Viewer/Views/ShootingCropControls.hpp"
#include "Mac/Viewer/Views/ShootingViewerArea.hpp"
#include "Mac/Workspace/Views/ShootingLiveViewPanes.hpp"
#include "Mac/WorkspaceContract/Views/ShootingCropSessionLink.hpp"
#include "tests/Mac/Viewer/Views/ShootingInspectorHarness.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Views/DrawnContrast.hpp"

namespace kelmora {
namespace {

class ReferenceEdgeRoadTest : public test::ShootingInspectorHarness {
 protected:
  std::string photo;

  void SetUp() override {
    ShootingInspectorHarness::SetUp();
    // A bright bar rising 100 pixels over 400 to the right: 14.04 degrees off level.
    photo = commit("DSCF0003.JPG", fixtures.convert({"-size", "600x400", "xc:#505860", "-stroke", "#f0e8d0",
                                                     "-strokewidth", "8", "-draw", "line 100,250 500,150"},
                                                    "tilted.jpg"));
    ASSERT_TRUE(open());
    build();
    select("DSCF0003.JPG");
    ASSERT_TRUE(runUntil([&] { return previewShown("DSCF0003.JPG"); }));
    inspector->tabButton(ShootingInspectorPane::crop)->click();
    settle();
    ASSERT_TRUE(inspector->cropSession().editing());
  }

  // The real viewer with the real crop canvas over it, the crop edit opened as the user opens it.
  QWidget* openCropOverTheViewer() {
    auto* viewer = showViewer();
    reopenCrop();
    return viewer;
  }
  QWidget* showViewer() {
    context.shownParts = &panes;
    auto* viewer = makeShootingViewerPart(context, window.get());
    viewer->setGeometry(0, 0, 900, 620);
    viewer->raise();
    viewer->show();
    window->resize(std::max(window->width(), 900), std::max(window->height(), 620));
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return viewer;
  }
  void reopenCrop() {
    inspector->cropSession().cancelCrop();
    settle();
    inspector->tabButton(ShootingInspectorPane::crop)->click();
    settle();
    EXPECT_TRUE(inspector->cropSession().editing());
  }

  ShootingLiveViewPanes panes;

  static void clickAt(QWidget& target, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, target.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &release);
  }
};

// The reference bar over the picture sits on the viewer's dark surface, whose palette gives light text;
// its buttons must draw their own face, or the light text lands on a light face.
TEST_F(ReferenceEdgeRoadTest, TheReferenceButtonsAreReadableOverTheViewer) {
  auto* viewer = openCropOverTheViewer();
  // The bar's buttons as the viewer holds them, found by what they say.
  const auto button = [&](const char* key) -> QToolButton* {
    for (auto* b : viewer->findChildren<QToolButton*>()) {
      if (b->text() == QString::fromStdString(L::text(key)) && b->isVisible()) return b;
    }
    return nullptr;
  };
  QToolButton* mark = button("shooting.crop.reference.mark");
  ASSERT_NE(mark, nullptr) << "no reference bar over the viewer's crop editor";
  struct {
    QToolButton* markButton() const { return m; }
    QToolButton* straightenButton() const { return s; }
    QToolButton* deleteButton() const { return d; }
    QToolButton *m, *s, *d;
  } editor{mark, button("shooting.crop.reference.straighten"), button("shooting.crop.reference.delete")};
  ASSERT_TRUE(editor.s && editor.d);
  editor.markButton()->click();  // one checked, one enabled and one disabled button
  settle();
  screenshot(*viewer, "crop-editor-in-viewer-marking");
  for (QToolButton* button : {editor.markButton(), editor.straightenButton(), editor.deleteButton()}) {
    if (!button->isEnabled()) continue;
    EXPECT_GE(test::drawnContrast(button->grab().toImage()), 4.5) << button->text().toStdString();
  }
  editor.markButton()->click();
  settle();
  EXPECT_GE(test::drawnContrast(editor.markButton()->grab().toImage()), 4.5) << "unchecked";
}

// In the crop editor the viewer's Fit, 100 %, + and − would act on the picture hidden under it: they
// rest while the editor is open, say that Ctrl+scroll zooms the crop, and work again after Cancel.
TEST_F(ReferenceEdgeRoadTest, TheViewerZoomControlsRestInTheCropEditorAndSaySo) {
  auto* viewer = openCropOverTheViewer();
  std::vector<QAbstractButton*> zoom;
  for (auto* b : viewer->findChildren<QAbstractButton*>()) {
    if (b->objectName() == "viewerFit" || b->objectName() == "viewerHundred" || b->text() == "+" ||
        b->text() == "\u2212")
      zoom.push_back(b);
  }
  ASSERT_EQ(zoom.size(), 4u);
  const QString hint = QString::fromStdString(L::text("shooting.viewer.zoom.inCropEditor"));
  for (auto* b : zoom) {
    EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_EQ(b->toolTip(), hint);
  }
  inspector->cropSession().cancelCrop();
  settle();
  for (auto* b : zoom) {
    EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
    EXPECT_TRUE(b->toolTip().isEmpty());
  }
}

// The footer names the bitmap on screen. In the crop editor that is the one the editor draws, not the
// native bitmap the zoom view under it took at 100 %: "Original" or the file's full size there, while the
// editor shows the photo fitted, told the user a resolution the screen did not show.
TEST_F(ReferenceEdgeRoadTest, InTheCropEditorTheFooterNamesWhatTheEditorDraws) {
  // The crop page carries the crop edit to another photo: the viewer is used from another page first.
  inspector->cropSession().cancelCrop();
  inspector->tabButton(ShootingInspectorPane::adjustments)->click();
  settle();
  commit("DSCF0004.JPG", cameraJpeg("big.jpg"));  // 6000 x 4000 stored, shown 4000 x 6000
  ASSERT_TRUE(open());
  select("DSCF0004.JPG");
  ASSERT_TRUE(runUntil([&] { return previewShown("DSCF0004.JPG"); }));
  auto* viewer = showViewer();
  auto* footer = viewer->findChild<QLabel*>("viewerResolution");
  ASSERT_NE(footer, nullptr);
  const QString native = QString::fromUtf8("JPEG \u00b7 4000 \u00d7 6000");
  viewer->findChild<QAbstractButton*>("viewerHundred")->click();
  ASSERT_TRUE(runUntil([&] { return footer->text() == native; })) << footer->text().toStdString();

  reopenCrop();
  ShootingCropCanvas* canvas = nullptr;  // no meta-object of its own: findChild would take any widget
  for (auto* widget : viewer->findChildren<QWidget*>()) {
    if (auto* found = dynamic_cast<ShootingCropCanvas*>(widget)) canvas = found;
  }
  ASSERT_NE(canvas, nullptr);
  ASSERT_TRUE(runUntil([&] { return canvas->isVisible() && canvas->surface().shownPixelSize().isValid(); }));
  const QSize drawn = canvas->surface().shownPixelSize();
  EXPECT_LE(std::max(drawn.width(), drawn.height()), ShootingCropSurface::screenMaxEdge);
  const QString wording =
      QString::fromUtf8("JPEG \u00b7 %1 \u00d7 %2").arg(drawn.width()).arg(drawn.height());
  ASSERT_TRUE(runUntil([&] { return footer->text() == wording; })) << footer->text().toStdString();
  screenshot(*viewer, "crop-editor-footer");

  // Back in the viewer the footer names the zoom view's native bitmap again.
  inspector->cropSession().cancelCrop();
  settle();
  ASSERT_TRUE(runUntil([&] { return footer->text() == native; })) << footer->text().toStdString();
}

TEST_F(ReferenceEdgeRoadTest, ALineDrawnAlongATiltedBarStraightensTheSavedCrop) {
  auto& session = inspector->cropSession();
  auto* canvas = makeShootingCropCanvas(context, window.get());
  canvas->resize(656, 456);
  ASSERT_TRUE(canvas->isVisibleTo(window.get()));

  // The test's host of the layer keeps the edge the user draws, as a reference editor would.
  auto* layer = new ReferenceEdgeSurface(canvas);
  layer->setGeometry(canvas->rect());
  layer->setModel(session.model());
  layer->setTool(ReferenceEdgeTool::manual);
  std::optional<StandardizationReferenceEdge> drawn;
  layer->onEdge = [&](const std::optional<StandardizationReferenceEdge>& edge) { drawn = edge; };
  layer->show();

  clickAt(*layer, layer->screenPoint({100.0 / 600, 250.0 / 400}));
  ASSERT_TRUE(layer->anchor());
  clickAt(*layer, layer->screenPoint({500.0 / 600, 150.0 / 400}));
  ASSERT_TRUE(drawn);
  EXPECT_EQ(layer->edge(), drawn);
  screenshot(*canvas, "reference-edge-drawn");

  session.straightenByReference(*drawn);
  layer->setTool(ReferenceEdgeTool::crop);
  layer->setShowsLine(false);
  settle();

  const double tilt = std::atan2(100.0, 400.0) * 180 / std::numbers::pi;
  EXPECT_NEAR(session.model().straightenAngle, tilt, 1e-6);
  EXPECT_NEAR(
      StandardizationReferenceGeometry::visualTiltDegrees(*drawn, session.model().imageSize, session.model()),
      0, 1e-6);
  EXPECT_TRUE(CropEditorModel::covered(session.model().crop, session.model().turnedSize(),
                                       session.model().straightenAngle * std::numbers::pi / 180, 1e-6));
  EXPECT_NEAR(canvas->surface().model().straightenAngle, tilt, 1e-6);
  screenshot(*canvas, "reference-edge-straightened");

  inspector->cropFooter()->applyButton()->click();
  settle();
  const auto stored = storedShooting();
  ASSERT_TRUE(stored && stored->crops && stored->crops->contains(photo));
  EXPECT_NEAR(stored->crops->at(photo).angleDegrees, tilt, 1e-6);
  EXPECT_EQ(stored->crops->at(photo).rotationQuarterTurns, 0);
}

// The same road through the crop editor itself: the reference bar of the crop canvas marks the line
// with clicks routed through the window, the line lands in References/<ID>/reference.json made from
// this photo, the straighten button levels the draft, a newly opened editor shows the line again and
// delete takes it out of the library.
TEST_F(ReferenceEdgeRoadTest, TheCropEditorMarksSavesStraightensAndDeletesAReferenceLine) {
  auto& session = inspector->cropSession();
  auto* canvas = showCropCanvas();
  ASSERT_NE(canvas, nullptr) << "the window was never exposed";
  auto& editor = canvas->referenceEditor();
  auto& layer = editor.layer();
  EXPECT_FALSE(editor.straightenButton()->isEnabled());
  EXPECT_FALSE(editor.deleteButton()->isEnabled());

  editor.markButton()->click();
  ASSERT_EQ(layer.tool(), ReferenceEdgeTool::manual);
  const auto click = [&](PhotoCropPoint unit) {
    const QPoint at = layer.mapTo(window.get(), layer.screenPoint(unit)).toPoint();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
  };
  click({100.0 / 600, 250.0 / 400});
  click({500.0 / 600, 150.0 / 400});
  settle();
  ASSERT_TRUE(layer.edge());
  ASSERT_EQ(assembly->model()->history().referenceCatalog.value().size(), 1u);
  const auto saved = assembly->model()->history().referenceCatalog.value().front();
  EXPECT_TRUE(std::filesystem::exists(library / "References" / saved.id.string() / "reference.json"));
  EXPECT_EQ(saved.sourcePhotoID, photo);
  EXPECT_EQ(saved.sourceSessionID, placed.sessionID);
  EXPECT_TRUE(saved.sourceFileName);
  ASSERT_TRUE(saved.referenceEdge);
  EXPECT_NEAR(saved.referenceEdge->startX * 600, 100, 1);
  EXPECT_NEAR(saved.referenceEdge->endY * 400, 150, 1);
  screenshot(*canvas, "reference-line-marked");

  // With the line tool Ctrl+wheel zooms the layer's own view, not the crop; the crop surface draws
  // the photo at the same zoom, and the crop tool gives the fitted view back.
  const auto before = canvas->surface().model().crop;
  const QPointF middle = layer.screenPoint({0.5, 0.5});
  QWheelEvent wheel(middle, layer.mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&layer, &wheel);
  settle();
  EXPECT_EQ(canvas->surface().model().crop, before);
  EXPECT_NEAR(layer.zoom(), 1.06, 1e-9);
  EXPECT_EQ(canvas->surface().viewerZoom(), layer.zoom());
  EXPECT_EQ(canvas->surface().viewerPan(), layer.pan());
  editor.markButton()->click();
  ASSERT_EQ(layer.tool(), ReferenceEdgeTool::crop);
  EXPECT_EQ(layer.zoom(), 1);
  EXPECT_EQ(canvas->surface().viewerZoom(), 1);
  editor.markButton()->click();

  ASSERT_TRUE(editor.straightenButton()->isEnabled());
  editor.straightenButton()->click();
  settle();
  const double tilt = std::atan2(100.0, 400.0) * 180 / std::numbers::pi;
  EXPECT_NEAR(session.model().straightenAngle, tilt, 0.3);
  // The line is drawn over the straightened photo: level on screen, as the bar under it.
  const QPointF a = layer.screenPoint({layer.edge()->startX, layer.edge()->startY});
  const QPointF b = layer.screenPoint({layer.edge()->endX, layer.edge()->endY});
  EXPECT_NEAR(a.y(), b.y(), 1.5);
  screenshot(*canvas, "reference-line-straightened");

  // A crop editor opened anew finds the photo's line in the library.
  auto* again = makeShootingCropCanvas(context, window.get());
  settle();
  ASSERT_TRUE(again->referenceEditor().layer().edge());
  EXPECT_EQ(*again->referenceEditor().layer().edge(), *saved.referenceEdge);
  delete again;

  ASSERT_TRUE(editor.deleteButton()->isEnabled());
  editor.deleteButton()->click();
  settle();
  EXPECT_FALSE(std::filesystem::exists(library / "References" / saved.id.string()));
  EXPECT_TRUE(assembly->model()->history().referenceCatalog.value().empty());
  EXPECT_FALSE(layer.edge());
  EXPECT_FALSE(editor.straightenButton()->isEnabled());
  EXPECT_TRUE(editor.message().isEmpty());
}

// A reference the editor makes is selected for the shooting of its photo, once however often it is
// written, so that copying the shooting into another library takes the reference's folder along; a
// deleted reference, or one whose first mark is undone while another shooting is shown, leaves its
// shooting naming no reference that is gone, and bringing it back selects it again.
TEST_F(ReferenceEdgeRoadTest, AReferenceMadeInTheEditorIsSelectedForItsShootingAndTravelsWithIt) {
  auto* canvas = showCropCanvas();
  ASSERT_NE(canvas, nullptr) << "the window was never exposed";
  auto& editor = canvas->referenceEditor();
  auto& layer = editor.layer();
  const auto inWindow = [&](PhotoCropPoint unit) {
    return layer.mapTo(window.get(), layer.screenPoint(unit)).toPoint();
  };
  const auto selected = [&] { return storedShooting().value_or(LiveShootingSession{}).selectedReferenceIDs; };

  editor.markButton()->click();
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, inWindow({100.0 / 600, 250.0 / 400}));
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, inWindow({500.0 / 600, 150.0 / 400}));
  settle();
  ASSERT_EQ(model().history().referenceCatalog.value().size(), 1u);
  const UUID id = model().history().referenceCatalog.value().front().id;
  EXPECT_EQ(selected(), std::vector{id});
  EXPECT_FALSE(storedShooting()->activeReferenceID) << "selecting makes no reference the active one";
  EXPECT_EQ(model().history().selectedReferenceIDs.value(), std::vector{id});
  // The line's start dragged along: the reference is written again.
  QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, inWindow({100.0 / 600, 250.0 / 400}));
  QTest::mouseMove(window->windowHandle(), inWindow({110.0 / 600, 255.0 / 400}));
  QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, inWindow({120.0 / 600, 260.0 / 400}));
  settle();
  ASSERT_NEAR(model().history().referenceCatalog.value().front().referenceEdge->startX * 600, 120, 1);
  EXPECT_EQ(selected(), std::vector{id}) << "a reference written again is selected once";

  const test::TempDir elsewhere;
  const auto archive = elsewhere / "Archive.kelmoralibrary";
  ASSERT_TRUE(LibraryManifestStorage::ensure(archive));
  ASSERT_TRUE(ShootingLibraryTransfer::copyShootingToLibrary(*store, placed.sessionID, archive));
  const auto there = StandardizationReferenceLibrary(archive).list();
  ASSERT_EQ(there.size(), 1u) << "the reference's folder did not go along";
  EXPECT_EQ(there.front(), model().history().referenceCatalog.value().front());
  const auto copied =
      test::readShootingFile(archive / "Shootings" / placed.sessionID.string() / "shooting.json");
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->selectedReferenceIDs, std::vector{id});

  editor.deleteButton()->click();
  settle();
  ASSERT_FALSE(std::filesystem::exists(library / "References" / id.string()));
  EXPECT_FALSE(selected());
  undo->undo();  // the delete
  settle();
  ASSERT_TRUE(std::filesystem::exists(library / "References" / id.string()));
  EXPECT_EQ(selected(), std::vector{id});

  // Undone while another shooting is shown, the first mark takes its reference out of its own shooting.
  const auto other = test::makeShooting("Landscapes", 2'000);
  ASSERT_TRUE(store->save(other));
  ASSERT_TRUE(topics().history()->presentLiveHistory(
      *store->session(other.sessionID),
      [](const LiveShootingPhoto&) { return std::optional<std::filesystem::path>{}; }));
  settle();
  undo->undo();  // the second line
  undo->undo();  // the first, which made the reference
  settle();
  EXPECT_FALSE(std::filesystem::exists(library / "References" / id.string()));
  EXPECT_FALSE(selected()) << "the shooting still names the reference its undone mark made";
  undo->redo();
  settle();
  EXPECT_EQ(selected(), std::vector{id}) << "a reference made again is selected again";
  EXPECT_FALSE(store->session(other.sessionID)->selectedReferenceIDs);
}

}  // namespace
}  // namespace kelmora
