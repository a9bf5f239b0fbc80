// Guards the reference editor as a user meets it in the assembled window, with the window's shortcuts and
// its workspace key monitor installed and the focus where a click on the photo leaves it: Delete on a
// selected anchor must remove the anchor and never ask to trash the photo, Escape mid-outline and Return
// or Escape in the brush's Diameter field must not close the editor (nor leave the Crop tab's Cancel and
// Apply without it), an outline Escape throws away must come back with Undo, Brush Only must not hide the
// Lasso's outline, and a RAW photo's outline must follow the drawn object's edge as a JPEG's does.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

#include "Mac/Crop/ShootingCropSession.hpp"
#include "Mac/Crop/ShootingReferenceTracing.hpp"
#include "Mac/Crop/Views/ReferenceEdgeSurface.hpp"
#include "Mac/Crop/Views/ShootingReferenceEditor.hpp"
#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Mac/Shell/Views/MacMainWindow.hpp"
#include "Mac/Store/StandardizationReferenceLibrary.hpp"
#include "Mac/Store/UnsavedShootingRetry.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Viewer/Views/ShootingCropCanvas.hpp"
#include "Mac/Viewer/Views/ShootingCropControls.hpp"
#include "Mac/Viewer/Views/ShootingInspector.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/Views/ShootingLiveView.hpp"
#include "Mac/Workspace/Views/ShootingLiveViewPanes.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceHost.hpp"
#include "tests/Mac/Workspace/Views/WorkspaceViewTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/ImageIO/RawChartFixture.hpp"
#include "tests/Support/Views/DrawnContrast.hpp"

namespace kelmora {
namespace {

// The drawn object: a light disc on a dark ground, in a photo of 3000 x 2000 pixels.
struct Disc {
  static constexpr double width = 3000, height = 2000, centreX = 1500, centreY = 1000, radius = 550;
  static PhotoCropPoint at(double degrees, double r) {
    const double a = degrees * std::numbers::pi / 180;
    return {(centreX + r * std::cos(a)) / width, (centreY + r * std::sin(a)) / height};
  }
  // Pixels between a unit point of the photo and the disc's edge.
  static double offEdge(double x, double y) {
    return std::fabs(std::hypot(x * width - centreX, y * height - centreY) - radius);
  }
  static bool inside(int x, int y) { return std::hypot(x + 0.5 - centreX, y + 0.5 - centreY) <= radius; }
};

struct EditorWindow : test::WorkspaceShootingFixture {
  std::unique_ptr<MacMainWindow> window;
  ShootingInspector* inspector = nullptr;

  EditorWindow() {
    MacMainWindowModel::Environment environment;
    environment.defaults = defaults;
    window = std::make_unique<MacMainWindow>(
        *adapter, std::make_shared<PlaceholderIPhoneDiscovery>(), std::make_shared<PlaceholderIPhoneSend>(),
        std::move(environment), nullptr, std::make_shared<ShootingLiveViewPanes>());
    window->resize(1280, 860);
    window->show();
    QApplication::setActiveWindow(window.get());
    window->model().showMainSection(MacMainMode::shooting);
    window->refreshNow();
  }
  ~EditorWindow() {
    window.reset();
    ShootingRawDevelopment::removeAll();
  }

  ImageCaptureBackgroundShootingService& model() { return *adapter->workspaceModel(); }
  const ShootingWorkspaceTopics& topics() { return adapter->workspaceAssembly()->topics(); }
  ShootingWorkspaceViewer& viewer() { return *adapter->workspaceAssembly()->viewer(); }

  std::filesystem::path discJpeg() {
    return fixtures.convert(
        {"-size", "3000x2000", "xc:#2a3038", "-fill", "#e8dcc0", "-draw", "circle 1500,1000 1500,450"},
        "disc.jpg");
  }
  std::filesystem::path discRaw() {
    testing::RawChart chart;
    chart.width = static_cast<int>(Disc::width);
    chart.height = static_cast<int>(Disc::height);
    chart.scene = [](int x, int y) -> std::array<double, 3> {
      return Disc::inside(x, y) ? std::array<double, 3>{0.75, 0.7, 0.55}
                                : std::array<double, 3>{0.03, 0.035, 0.04};
    };
    const auto path = fixtures.path("disc.dng");
    EXPECT_TRUE(testing::writeRawChart(path, chart));
    return path;
  }

  // Opens the shooting on `photoID` with the crop editor shown, as a click on the Crop tab does.
  bool openCropEditor(const std::string& photoID) {
    if (!open()) return false;
    if (!test::settle([&] {
          window->refreshNow();
          ShootingWorkspaceHost* host = window->workspaceHost();
          if (host == nullptr || host->view() == nullptr) return false;
          inspector = dynamic_cast<ShootingInspector*>(host->view()->inspector());
          return inspector != nullptr;
        }))
      return false;
    topics().selection()->selectOnlyPhoto(photoID, FilmstripSelectionOrigin::thumbnailClick);
    if (!test::settle([&] {
          return viewer().largePreviewToken() == photoID && viewer().largePreview.value().has_value();
        }))
      return false;
    QToolButton* cropTab = inspector->tabButton(ShootingInspectorPane::crop);
    EXPECT_NE(cropTab, nullptr);
    if (!cropTab) return false;
    cropTab->click();
    return test::settle([&] { return editorOpen(); });
  }

  // The crop canvas the viewer shows now.
  ShootingCropCanvas* canvas() {
    // The canvas has no meta-object of its own, so it is told from the window's widgets by its type.
    for (auto* widget : window->findChildren<QWidget*>())
      if (auto* found = dynamic_cast<ShootingCropCanvas*>(widget); found && found->isVisible()) return found;
    return nullptr;
  }
  ShootingReferenceEditor& editor() { return canvas()->referenceEditor(); }
  ReferenceEdgeSurface& layer() { return editor().layer(); }
  ShootingReferenceTracing& tracing() { return editor().tracing(); }
  bool editorOpen() { return canvas() != nullptr && inspector->cropSession().editing().has_value(); }

  QPoint inWindow(PhotoCropPoint unit) {
    return layer().mapTo(window.get(), layer().screenPoint(unit)).toPoint();
  }
  void hover(PhotoCropPoint unit) { QTest::mouseMove(window->windowHandle(), inWindow(unit)); }
  void click(PhotoCropPoint unit, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, modifiers, inWindow(unit));
    test::settle([] { return true; });
  }
  // A key as the user types it: to the window, which hands it to the widget with the focus.
  void type(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(window->windowHandle(), key, modifiers);
    QApplication::processEvents();
  }
  bool liveSegmentSettled() {
    const auto& session = *tracing().session();
    return !session.hasSearchInFlight() && !session.isCoolingDown() && !session.hasPendingRequest();
  }
  std::optional<StandardizationReference> stored(const std::string& photoID) {
    for (const auto& r : StandardizationReferenceLibrary(store->root()).list())
      if (r.sourcePhotoID == photoID) return r;
    return std::nullopt;
  }
  QMessageBox* shownAlert() {
    for (auto* box : window->findChildren<QMessageBox*>())
      if (box->isVisible()) return box;
    return nullptr;
  }
  void lassoTool() {
    editor().lassoButton()->click();
    ASSERT_EQ(layer().tool(), ReferenceEdgeTool::lasso);
    ASSERT_TRUE(test::settle([&] { return tracing().session()->analysis != nullptr; }));
  }

  // Traces the disc with the lasso as a user would: eight anchors 3 pixels outside its edge, the pointer
  // led along the edge to each, with pauses, and a click on the first anchor to close.
  void traceTheDisc(const std::string& photoID) {
    traceTheDiscOutline();
    ASSERT_TRUE(test::settle(
        [&] { return tracing().pendingRoutes() == 0 && stored(photoID) && stored(photoID)->contour; }));
  }
  void traceTheDiscOutline() {
    lassoTool();
    click(Disc::at(0, Disc::radius + 3));
    for (int k = 1; k <= 8; ++k) {
      for (int step = 1; step <= 4; ++step) {
        hover(Disc::at(45.0 * (k - 1) + step * 11.25, Disc::radius + 3));
        QTest::qWait(30);
      }
      ASSERT_TRUE(test::settle([&] { return liveSegmentSettled(); }));
      click(Disc::at(45.0 * k, Disc::radius + 3));
    }
    ASSERT_EQ(tracing().lasso()->draft.phase, StandardizationLassoPhase::closed);
  }
  // Whether the store holds the shooting's last change as unsaved, as the window hears it.
  bool unsaved() {
    const auto shootings = store->unsaved().unsavedShootings()->shootings.value();
    return std::any_of(shootings.begin(), shootings.end(),
                       [&](const UnsavedShooting& s) { return s.sessionID == shootingID; });
  }
  // What the library's References folder holds, hidden entries too.
  std::vector<std::string> referenceFolderEntries() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(
             StandardizationReferenceLibrary(store->root()).referencesFolder(), error))
      names.push_back(entry.path().filename().string());
    return names;
  }
  std::vector<std::string> trashed() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(sandbox.dataHome() / "Trash" / "files", error))
      names.push_back(entry.path().filename().string());
    return names;
  }
  // The worst distance of the stored outline from the disc's edge, in photo pixels, at every pixel along
  // it: a straight chord between two points on the edge cuts through the disc between them.
  double worstOffEdge(const std::string& photoID) {
    const auto traced = stored(photoID);
    EXPECT_TRUE(traced && traced->contour);
    if (!traced || !traced->contour) return 1e9;
    const auto& points = traced->contour->points;
    double worst = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const auto& a = points[i];
      const auto& b = points[(i + 1) % points.size()];
      const double pixels = std::hypot((b.x - a.x) * Disc::width, (b.y - a.y) * Disc::height);
      const int steps = std::max(1, static_cast<int>(std::ceil(pixels)));
      for (int s = 0; s <= steps; ++s) {
        const double t = static_cast<double>(s) / steps;
        worst = std::max(worst, Disc::offEdge(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)));
      }
    }
    return worst;
  }
};

// The chords between anchors 45 degrees apart pass 42 pixels inside the disc, 14 pixels of the lasso's
// analysis of the photo (1024 pixels across): an outline within 5 of those of the edge at every point
// followed it, on the JPEG and on the RAW alike. A pointer trail kept from the segments placed before
// once widened every later search past what one may cover, and those segments came out straight.
TEST(ReferenceEditorWindowRoad, TheLassoFollowsTheDiscsEdgeOnAJpegAndOnARaw) {
  const struct {
    const char* name;
    const char* file;
    std::filesystem::path (EditorWindow::*make)();
  } photos[] = {{"jpeg", "DISC.JPG", &EditorWindow::discJpeg}, {"raw", "DISC.DNG", &EditorWindow::discRaw}};
  for (const auto& photo : photos) {
    SCOPED_TRACE(photo.name);
    EditorWindow f;
    const auto id = f.commit("disc", photo.file, (f.*photo.make)());
    ASSERT_TRUE(f.openCropEditor(id));
    f.traceTheDisc(id);
    test::saveScreenshot(*f.window, std::string("reference-window-traced-") + photo.name);
    const double analysisPixel = Disc::width / f.tracing().session()->analysis->width;
    EXPECT_LE(f.worstOffEdge(id), 5 * analysisPixel) << "the outline cuts through the disc";
  }
}

// Three anchors of an outline being drawn on the JPEG disc, the pointer then led on towards a fourth.
struct OpenOutline : EditorWindow {
  std::string photo;
  OpenOutline() {
    photo = commit("disc", "DISC.JPG", discJpeg());
    EXPECT_TRUE(openCropEditor(photo));
  }
  void drawThreeAnchors() {
    lassoTool();
    for (const double degrees : {180.0, 225.0, 270.0}) click(Disc::at(degrees, Disc::radius));
    ASSERT_EQ(tracing().lasso()->draft.anchors.size(), 3u);
    hover(Disc::at(300, Disc::radius));
    ASSERT_TRUE(test::settle([&] { return liveSegmentSettled() && layer().cursor(); }));
  }
};

// Delete and Backspace on a selected anchor take the anchor, and the window never asks to trash the
// photo being traced (its Move to Trash stays in the filmstrip's menu).
TEST(ReferenceEditorWindowRoad, DeleteOnASelectedAnchorRemovesItAndNeverAsksToTrashThePhoto) {
  for (const auto key : {Qt::Key_Delete, Qt::Key_Backspace}) {
    SCOPED_TRACE(key == Qt::Key_Delete ? "Delete" : "Backspace");
    OpenOutline f;
    f.drawThreeAnchors();
    f.click(Disc::at(270, Disc::radius));  // selects the last anchor
    ASSERT_EQ(f.tracing().selected(), 2);
    ASSERT_EQ(QApplication::focusWidget(), &f.layer()) << "a click on the photo leaves the focus there";
    f.type(key);
    EXPECT_FALSE(test::settle([&] { return f.shownAlert() != nullptr; }, std::chrono::seconds(1)))
        << "the trash question came up";
    if (auto* box = f.shownAlert()) box->reject();
    EXPECT_EQ(f.tracing().lasso()->draft.anchors.size(), 2u) << "the selected anchor stays";
    EXPECT_TRUE(f.editorOpen());
    EXPECT_TRUE(std::filesystem::exists(f.model().selection().filmstripItems.value().back().path));
  }
}

// Escape steps back out of the outline being drawn, one thing at a time, and closes the editor only
// when nothing is drawn any more; the Crop tab then shows no Cancel and Apply without an editor.
TEST(ReferenceEditorWindowRoad, EscapeEndsTheDrawingFirstAndClosesTheEditorOnlyOnceNothingIsDrawn) {
  OpenOutline f;
  f.drawThreeAnchors();
  ASSERT_TRUE(f.inspector->cropFooter()->isVisible());
  f.type(Qt::Key_Escape);
  ASSERT_TRUE(f.editorOpen()) << "Escape mid-outline closed the editor";
  EXPECT_FALSE(f.layer().cursor()) << "the live segment ends first";
  EXPECT_EQ(f.tracing().lasso()->draft.anchors.size(), 3u);
  test::saveScreenshot(*f.window, "reference-window-escape-live-segment");

  f.type(Qt::Key_Escape);
  ASSERT_TRUE(f.editorOpen());
  EXPECT_TRUE(f.tracing().lasso()->draft.anchors.empty()) << "then the outline never closed";
  EXPECT_FALSE(f.stored(f.photo)) << "an outline never closed was never written";

  f.type(Qt::Key_Escape);
  ASSERT_TRUE(test::settle([&] { return !f.inspector->cropSession().editing().has_value(); }));
  ASSERT_TRUE(test::settle([&] { return f.inspector->cropFooter()->isHidden(); }))
      << "Cancel and Apply without the editor";
  test::saveScreenshot(*f.window, "reference-window-escape-closed");
}

// The open outline Escape throws away is one undo step: Ctrl+Z brings its anchors back (where it once
// undid an older step instead and the anchors were gone for good), Ctrl+Shift+Z takes them again.
TEST(ReferenceEditorWindowRoad, TheOutlineTwoEscapesThrowAwayComesBackWithUndo) {
  OpenOutline f;
  f.drawThreeAnchors();
  const auto traced = f.tracing().lasso()->draft.anchors;
  f.type(Qt::Key_Escape);
  f.type(Qt::Key_Escape);
  ASSERT_TRUE(f.tracing().lasso()->draft.anchors.empty());
  f.type(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_TRUE(f.editorOpen());
  EXPECT_EQ(f.tracing().lasso()->draft.anchors, traced) << "Undo did not bring the anchors back";
  EXPECT_EQ(f.tracing().lasso()->draft.phase, StandardizationLassoPhase::drawing);
  test::saveScreenshot(*f.window, "reference-window-escape-undone");
  // The outline goes on from where it stood.
  f.click(Disc::at(315, Disc::radius));
  EXPECT_EQ(f.tracing().lasso()->draft.anchors.size(), 4u);
  f.type(Qt::Key_Escape);
  f.type(Qt::Key_Escape);
  f.type(Qt::Key_Z, Qt::ControlModifier);
  f.type(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(f.tracing().lasso()->draft.anchors.empty()) << "Redo did not throw the outline away again";
}

// Escape in the Diameter field puts back the diameter in use and leaves the editor open, where the crop
// page's Cancel shortcut took it and closed the editor.
TEST(ReferenceEditorWindowRoad, EscapeInTheDiameterFieldRestoresItAndKeepsTheEditorOpen) {
  OpenOutline f;
  f.editor().brushButton()->click();
  QSpinBox* diameter = f.editor().brushDiameterBox();
  QTest::mouseClick(diameter, Qt::LeftButton, {}, QPoint(8, diameter->height() / 2));
  ASSERT_EQ(QApplication::focusWidget(), diameter);
  diameter->selectAll();
  QTest::keyClicks(QApplication::focusWidget(), "120");
  f.type(Qt::Key_Escape);
  test::settle([] { return true; });
  ASSERT_TRUE(f.editorOpen()) << "Escape in the field closed the editor";
  EXPECT_EQ(diameter->value(), 48);
  EXPECT_EQ(diameter->text(), "48 pt");
  EXPECT_EQ(f.layer().brushDiameter(), 48);
  EXPECT_EQ(f.layer().tool(), ReferenceEdgeTool::brush);
  EXPECT_EQ(QApplication::focusWidget(), diameter);
}

// Return in the brush's Diameter field takes the typed diameter and leaves the editor open, where the
// crop page's Apply shortcut took it and closed the editor.
TEST(ReferenceEditorWindowRoad, ReturnInTheDiameterFieldCommitsItAndKeepsTheEditorOpen) {
  OpenOutline f;
  f.editor().brushButton()->click();
  QSpinBox* diameter = f.editor().brushDiameterBox();
  ASSERT_TRUE(diameter->isVisible());
  QTest::mouseClick(diameter, Qt::LeftButton, {}, QPoint(8, diameter->height() / 2));
  ASSERT_EQ(QApplication::focusWidget(), diameter);
  diameter->selectAll();
  QTest::keyClicks(QApplication::focusWidget(), "30");
  f.type(Qt::Key_Return);
  test::settle([] { return true; });
  ASSERT_TRUE(f.editorOpen()) << "Return in the field closed the editor";
  EXPECT_EQ(diameter->value(), 30);
  EXPECT_EQ(f.layer().brushDiameter(), 30);
  EXPECT_EQ(f.layer().tool(), ReferenceEdgeTool::brush);
}

// Brush Only is the brush's view: the Lasso chosen after it draws its outline, and the next photo
// opens without it.
TEST(ReferenceEditorWindowRoad, BrushOnlyStaysWithTheBrushAndTheLassoDrawsItsOutline) {
  OpenOutline f;
  f.editor().brushButton()->click();
  f.editor().brushOnlyButton()->click();
  ASSERT_TRUE(f.layer().display().brushOnly);
  f.drawThreeAnchors();
  EXPECT_FALSE(f.layer().display().brushOnly) << "the lasso's outline is hidden";
  // The outline is drawn between the anchors, along the disc's edge: yellow there.
  const QImage shot = f.window->grab().toImage();
  const QPoint on = f.inWindow(Disc::at(202.5, Disc::radius));
  int yellow = 0;
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx) {
      const QColor c = shot.pixelColor(on + QPoint(dx, dy));
      yellow += c.red() > 160 && c.green() > 140 && c.blue() < 100;
    }
  EXPECT_GT(yellow, 0) << "no outline drawn between the anchors";
  test::saveScreenshot(*f.window, "reference-window-lasso-after-brush-only");

  f.editor().brushButton()->click();
  EXPECT_TRUE(f.layer().display().brushOnly) << "the brush keeps its view while the photo is shown";
  f.topics().selection()->selectOnlyPhoto(f.photoIDs.front(), FilmstripSelectionOrigin::thumbnailClick);
  ASSERT_TRUE(
      test::settle([&] { return f.editorOpen() && f.editor().layer().tool() == ReferenceEdgeTool::crop; }));
  f.editor().brushButton()->click();
  EXPECT_FALSE(f.editor().brushOnlyButton()->isChecked()) << "carried over to the next photo";
  EXPECT_FALSE(f.layer().display().brushOnly);
}

// A save that does not reach the disk is said in the bar and leaves the previous saved state: when the
// shooting's record cannot take a new reference, no reference is left behind it; when an existing
// reference cannot be rewritten, its file and the editor keep the line written before.
TEST(ReferenceEditorWindowRoad, AFailedSaveIsShownAndLeavesThePreviousSavedState) {
  OpenOutline f;
  const auto shootingFolder = (f.store->root() / "Shootings" / f.shootingID.string()).string();
  const auto saveFailed = QString::fromStdString(L::text("shooting.crop.reference.saveFailed"));
  const auto drawLine = [&](double y) {
    f.click({0.2, y});
    f.click({0.8, y});
  };
  f.editor().markButton()->click();
  ASSERT_EQ(f.layer().tool(), ReferenceEdgeTool::manual);
  {
    test::ScopedFileFault full({FileOperation::write, ENOSPC, shootingFolder});
    drawLine(0.3);
    ASSERT_TRUE(test::settle([&] { return f.editor().message() == saveFailed; }))
        << f.editor().message().toStdString();
  }
  EXPECT_FALSE(f.stored(f.photo)) << "a reference its shooting does not list";
  EXPECT_TRUE(StandardizationReferenceLibrary(f.store->root()).list().empty());
  EXPECT_FALSE(f.layer().edge()) << "the editor shows a line that is not saved";
  test::saveScreenshot(*f.window, "reference-window-save-failed");

  // Both writes of a save run off the main thread: the reference, then the shooting's record.
  const auto mainThread = std::this_thread::get_id();
  std::atomic<int> writes = 0, onMain = 0;
  const auto watch = [&](std::string path) {
    return FileFault{
        .operation = FileOperation::write, .error = 0, .pathContains = std::move(path), .onHit = [&] {
          ++writes, onMain += std::this_thread::get_id() == mainThread;
        }};
  };
  {
    test::ScopedFileFault references(watch("References")), record(watch(shootingFolder));
    drawLine(0.4);
    ASSERT_TRUE(test::settle([&] { return f.stored(f.photo) && f.editor().message().isEmpty(); }));
  }
  EXPECT_GE(writes, 2);
  EXPECT_EQ(onMain, 0) << "a reference write ran on the main thread";
  const auto saved = *f.stored(f.photo);
  ASSERT_TRUE(saved.referenceEdge);
  EXPECT_NEAR(saved.referenceEdge->startY, 0.4, 0.01);
  {
    test::ScopedFileFault full({FileOperation::write, ENOSPC, "References"});
    // The line's end dragged down: the move is shown at once and written off the main thread.
    const QPoint end = f.inWindow({0.8, 0.4});
    QTest::mousePress(f.window->windowHandle(), Qt::LeftButton, {}, end);
    QTest::mouseMove(f.window->windowHandle(), f.inWindow({0.8, 0.5}));
    QTest::mouseRelease(f.window->windowHandle(), Qt::LeftButton, {}, f.inWindow({0.8, 0.6}));
    ASSERT_TRUE(test::settle([&] { return f.editor().message() == saveFailed; }));
  }
  EXPECT_EQ(f.stored(f.photo), saved) << "the reference file changed";
  ASSERT_TRUE(f.layer().edge());
  EXPECT_EQ(*f.layer().edge(), *saved.referenceEdge) << "the editor shows what is not saved";
}

// A new outline whose save fails, at the reference's file or at the shooting's record, stays on screen
// as traced with the failure said and Save Again offered, leaves no folder in the library, and none of
// the writes of that road runs on the main thread; once the disk takes writes again, Save Again writes
// it and the message goes. The outline was once thrown away, an empty folder left behind, and the
// shooting's record written on the main thread after the failure.
TEST(ReferenceEditorWindowRoad, AFailedNewOutlineStaysToBeSavedAgainAndLeavesNoFolder) {
  const struct {
    const char* name;
    bool atRecord;
  } faults[] = {{"reference file", false}, {"shooting record", true}};
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.name);
    OpenOutline f;
    const auto shootingFolder = (f.store->root() / "Shootings" / f.shootingID.string()).string();
    const auto saveFailed = QString::fromStdString(L::text("shooting.crop.reference.saveFailed"));
    const auto mainThread = std::this_thread::get_id();
    std::atomic<int> writes = 0, onMain = 0;
    const auto watch = [&](std::string path, int error) {
      return FileFault{
          .operation = FileOperation::write, .error = error, .pathContains = std::move(path), .onHit = [&] {
            ++writes, onMain += std::this_thread::get_id() == mainThread;
          }};
    };
    {
      test::ScopedFileFault references(watch("References", fault.atRecord ? 0 : ENOSPC));
      test::ScopedFileFault record(watch(shootingFolder, fault.atRecord ? ENOSPC : 0));
      f.traceTheDiscOutline();
      ASSERT_TRUE(test::settle([&] {
        return f.tracing().pendingRoutes() == 0 && f.editor().editing().pendingWrites() == 0 &&
               f.editor().message() == saveFailed;
      })) << f.editor().message().toStdString();
      // What the failure road does after the answer (the catalog and selection shown again) ran too.
      test::settle([] { return true; });
      EXPECT_EQ(f.tracing().lasso()->draft.anchors.size(), 8u) << "the traced outline was thrown away";
      EXPECT_EQ(f.tracing().lasso()->draft.phase, StandardizationLassoPhase::closed);
      EXPECT_TRUE(f.editor().messagePlate()->isVisible());
      EXPECT_TRUE(f.editor().saveAgainButton()->isVisible());
      EXPECT_EQ(f.referenceFolderEntries(), std::vector<std::string>{}) << "a folder was left behind";
      EXPECT_FALSE(f.stored(f.photo));
      EXPECT_GE(writes, 1);
      EXPECT_EQ(onMain, 0) << "a write of the failure road ran on the main thread";
      // The record's failure goes through the store's writer, which holds the shooting as unsaved.
      if (fault.atRecord) {
        EXPECT_TRUE(test::settle([&] { return f.unsaved(); })) << "the shooting is not unsaved";
      }
      test::saveScreenshot(
          *f.window, std::string("reference-window-outline-unsaved-") + (fault.atRecord ? "record" : "file"));
    }
    f.editor().saveAgainButton()->click();
    ASSERT_TRUE(test::settle([&] { return f.stored(f.photo) && f.editor().message().isEmpty(); }));
    ASSERT_TRUE(f.stored(f.photo)->contour);
    EXPECT_EQ(f.stored(f.photo)->contour->points.size() >= 8, true);
    EXPECT_FALSE(f.editor().messagePlate()->isVisible());
    EXPECT_FALSE(f.editor().saveAgainButton()->isVisible());
    EXPECT_EQ(f.referenceFolderEntries().size(), 1u);
    EXPECT_TRUE(test::settle([&] { return !f.unsaved(); })) << "the shooting stays unsaved";
  }
}

// The failure message stands on a plate that reads over any photo: its text meets 4.5:1 against what is
// drawn behind it, measured from the window as drawn over a light and over a dark photo, where white
// text straight on a light photo read at 1.96:1.
TEST(ReferenceEditorWindowRoad, TheSaveFailureReadsOverALightAndADarkPhoto) {
  const struct {
    const char* name;
    const char* colour;
  } photos[] = {{"light", "xc:#f2efe6"}, {"dark", "xc:#141414"}};
  for (const auto& photo : photos) {
    SCOPED_TRACE(photo.name);
    EditorWindow f;
    const auto id =
        f.commit(photo.name, "PLAIN.JPG",
                 f.fixtures.convert({"-size", "3000x2000", photo.colour}, std::string(photo.name) + ".jpg"));
    ASSERT_TRUE(f.openCropEditor(id));
    // Zoomed in so that the photo lies under the whole bar.
    f.editor().markButton()->click();
    const QPointF centre = f.layer().screenPoint({0.5, 0.5});
    for (int i = 0; i < 12; ++i) {
      QWheelEvent wheel(centre, f.layer().mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::ControlModifier, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(&f.layer(), &wheel);
    }
    {
      const auto shootingFolder = (f.store->root() / "Shootings" / f.shootingID.string()).string();
      test::ScopedFileFault full({FileOperation::write, ENOSPC, shootingFolder});
      f.click({0.45, 0.5});
      f.click({0.55, 0.5});
      ASSERT_TRUE(test::settle([&] { return f.editor().messagePlate()->isVisible(); }));
    }
    test::settle([] { return true; });
    const QImage shot = f.window->grab().toImage();
    test::saveScreenshot(*f.window, std::string("reference-window-save-failed-over-") + photo.name);
    const QWidget* plate = f.editor().messagePlate();
    const QRect onWindow(plate->mapTo(f.window.get(), QPoint(0, 0)), plate->size());
    // What lies around the plate is the photo.
    const QColor around = shot.pixelColor(onWindow.bottomLeft() + QPoint(0, 6));
    EXPECT_LT(std::abs(around.lightness() - QColor(photo.colour + 3).lightness()), 12)
        << "not over the photo";
    EXPECT_GE(test::drawnContrast(shot.copy(onWindow)), 4.5);
  }
}

// Delete Reference moves the reference's folder to the Trash, and its Undo takes that very folder back:
// one copy, in the library, none left in the Trash (a second copy once stayed there). After the delete
// no tool is chosen, so the next click on Lasso chooses it and the clicks after it trace (it once stayed
// chosen, the click turned it off and the clicks drew nothing).
TEST(ReferenceEditorWindowRoad, UndoOfDeleteReferenceTakesItsTrashCopyBackAndTheLassoIsChosenAgain) {
  OpenOutline f;
  f.traceTheDisc(f.photo);
  const auto traced = *f.stored(f.photo);
  ASSERT_TRUE(test::settle([&] { return f.editor().editing().pendingWrites() == 0; }));
  f.editor().deleteButton()->click();
  ASSERT_TRUE(test::settle([&] { return !f.stored(f.photo) && f.editor().editing().pendingWrites() == 0; }));
  EXPECT_EQ(f.trashed(), std::vector<std::string>{traced.id.string()});
  EXPECT_EQ(f.layer().tool(), ReferenceEdgeTool::crop);
  EXPECT_FALSE(f.editor().lassoButton()->isChecked());

  f.type(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_TRUE(test::settle([&] { return f.stored(f.photo) && f.editor().deleteButton()->isEnabled(); }));
  EXPECT_EQ(*f.stored(f.photo), traced);
  EXPECT_EQ(f.trashed(), std::vector<std::string>{}) << "the Trash keeps a second copy";
  EXPECT_EQ(f.referenceFolderEntries(), std::vector<std::string>{traced.id.string()});
  EXPECT_TRUE(test::settle([&] { return f.tracing().lasso()->draft.anchors.size() == 8u; }))
      << "the outline taken back is not shown";

  f.editor().deleteButton()->click();
  ASSERT_TRUE(test::settle([&] { return !f.stored(f.photo) && f.editor().editing().pendingWrites() == 0; }));
  f.editor().lassoButton()->click();
  EXPECT_EQ(f.layer().tool(), ReferenceEdgeTool::lasso);
  f.click(Disc::at(0, Disc::radius));
  f.click(Disc::at(90, Disc::radius));
  EXPECT_EQ(f.tracing().lasso()->draft.anchors.size(), 2u) << "the clicks after Lasso drew nothing";
}

// The reference tools zoom their own view, not the crop: Ctrl+scroll over the photo magnifies it under
// the pointer, the crop surface drawing the photo at the very zoom the layer places anchors by.
TEST(ReferenceEditorWindowRoad, TheReferenceToolsZoomTheirViewAndThePhotoIsDrawnAtThatZoom) {
  OpenOutline f;
  f.lassoTool();
  const auto crop = f.inspector->cropSession().model().crop;
  const QPointF centre = f.layer().screenPoint(Disc::at(0, 0));
  for (int i = 0; i < 10; ++i) {
    QWheelEvent wheel(centre, f.layer().mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&f.layer(), &wheel);
  }
  test::settle([] { return true; });
  EXPECT_NEAR(f.layer().zoom(), std::pow(1.06, 10), 1e-6);
  EXPECT_EQ(f.inspector->cropSession().model().crop, crop) << "the wheel zoomed the crop";
  const QImage shot = f.window->grab().toImage();
  test::saveScreenshot(*f.window, "reference-window-zoomed");
  for (const double degrees : {0.0, 90.0, 180.0, 270.0}) {
    SCOPED_TRACE(degrees);
    const QColor in = shot.pixelColor(f.inWindow(Disc::at(degrees, Disc::radius - 25)));
    const QColor out = shot.pixelColor(f.inWindow(Disc::at(degrees, Disc::radius + 25)));
    EXPECT_GT(in.red(), 180) << "the disc is not drawn where the layer has it";
    EXPECT_LT(out.red(), 90);
  }
  f.click(Disc::at(0, Disc::radius));
  ASSERT_EQ(f.tracing().lasso()->draft.anchors.size(), 1u);
  const auto anchor = f.tracing().lasso()->draft.anchors.front();
  EXPECT_LT(Disc::offEdge(anchor.x, anchor.y), 2);
}

}  // namespace
}  // namespace kelmora
