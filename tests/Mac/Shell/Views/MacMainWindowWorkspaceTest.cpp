// Guards against a shooting that cannot be opened from the shootings section, left again with Ctrl+3
// or come back to fitted, a workspace view rebuilt on every refresh (losing its state), a view handed
// equal host values, an Edit menu whose undo and redo do not reach the workspace's review marks, a
// crop edit closed with Apply, Cancel or Restore that leaves the viewer zoomed in, the viewer's mode
// chips left above the viewer (or lost) while a group is browsed, and a compare pane that passes off a
// refused RAW file's camera preview as its developed picture.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <variant>

#include "Mac/CatalogEditor/Views/ShootingAttributeEditorSheet.hpp"
#include "Mac/Crop/ShootingCropSession.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/ShootingSelectionSwitch.hpp"
#include "Mac/LiveShooting/ShootingFileImportPresenter.hpp"
#include "Mac/Overview/Views/ShootingSessionList.hpp"
#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Mac/Shell/Views/MacMainWindow.hpp"
#include "Mac/Shell/Views/ShootingImportCard.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Mac/Viewer/ShootingViewerCompare.hpp"
#include "Mac/Viewer/ShootingViewerPhotoFacts.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Viewer/Views/ShootingCropControls.hpp"
#include "Mac/Viewer/Views/ShootingDevelopInspector.hpp"
#include "Mac/Viewer/Views/ShootingImageCanvas.hpp"
#include "Mac/Viewer/Views/ShootingInspector.hpp"
#include "Mac/Viewer/Views/ShootingInspectorAdjustments.hpp"
#include "Mac/Viewer/Views/ShootingViewerArea.hpp"
#include "Mac/Viewer/Views/ShootingZoomScrollView.hpp"
#include "Mac/Viewer/Views/ShootingZoomView.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssemblyKeyPaths.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"
#include "Mac/Workspace/Views/ShootingLiveView.hpp"
#include "Mac/Workspace/Views/ShootingLiveViewPanes.hpp"
#include "Mac/Workspace/Views/ShootingPlaybackTransport.hpp"
#include "Mac/Workspace/Views/ShootingSelectionWorkflowControls.hpp"
#include "Mac/Workspace/Views/ShootingVideoSurface.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceHost.hpp"
#include "Platform/ImageIO/ImageEncoder.hpp"
#include "Platform/Media/VideoFrameReader.hpp"
#include "Platform/Undo/UndoManager.hpp"
#include "Shared/Develop/ShootingNativeRawDebugStatus.hpp"
#include "tests/Mac/Workspace/Views/WorkspaceViewTestSupport.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/ImageIO/RawChartFixture.hpp"
#include "tests/Support/Views/ShootingInterimFilmstrip.hpp"

namespace kelmora {
namespace {

struct WindowOverShooting : test::WorkspaceShootingFixture {
  std::unique_ptr<MacMainWindow> window;

  WindowOverShooting() {
    MacMainWindowModel::Environment environment;
    environment.defaults = defaults;
    window = std::make_unique<MacMainWindow>(
        *adapter, std::make_shared<PlaceholderIPhoneDiscovery>(), std::make_shared<PlaceholderIPhoneSend>(),
        std::move(environment), nullptr, std::make_shared<ShootingLiveViewPanes>());
    window->resize(1180, 760);
    window->show();
    QApplication::setActiveWindow(window.get());
    window->model().showMainSection(MacMainMode::shooting);
    window->refreshNow();
  }
  ~WindowOverShooting() { window.reset(); }

  ImageCaptureBackgroundShootingService& model() { return *adapter->workspaceModel(); }
  const ShootingWorkspaceTopics& topics() { return adapter->workspaceAssembly()->topics(); }
  QAction* menuAction(const QKeySequence& keys) {
    for (QAction* action : window->menuBar()->findChildren<QAction*>()) {
      if (action->shortcut() == keys) return action;
    }
    return nullptr;
  }
  // The overview's list while it lists the shooting.
  ShootingSessionList* listedShooting() {
    QWidget* section = window->sectionContent();
    auto* list = section == nullptr ? nullptr : section->findChild<ShootingSessionList*>();
    return list != nullptr && !list->items().empty() ? list : nullptr;
  }
};

TEST(MacMainWindowWorkspace, AShootingOpensFromTheSectionKeepsOneViewAndLeavesWithCtrl3) {
  WindowOverShooting f;
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.listedShooting() != nullptr;
  }));
  ShootingSessionList* list = f.listedShooting();
  EXPECT_EQ(list->items().front().title, "Wedding");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(f.shootingID).center());
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.window->workspaceHost() != nullptr;
  }));
  ShootingWorkspaceHost* host = f.window->workspaceHost();
  EXPECT_EQ(host->objectName(), "shootingWorkspaceHost");
  ShootingLiveView* view = host->view();
  EXPECT_EQ(view->inputs().openedLiveSessionID, f.shootingID);
  EXPECT_FALSE(view->inputs().showsHeader) << "the live panel stands above an opened shooting";
  EXPECT_TRUE(view->inputs().onAssignLiveGroup && view->inputs().onTransferToShooting);
  EXPECT_FALSE(view->inputs().onCreateCaptureGroup) << "the opened shooting is not capturing";
  EXPECT_NE(f.window->workspaceLayer()->findChild<QWidget*>("liveShootingPanel"), nullptr);

  // Still, HEIC, video and the Live Photo pair as one photo.
  std::vector<std::string> shown = f.model().filters().visiblePhotoIDs();
  EXPECT_EQ(shown, f.photoIDs);
  if (auto* strip = dynamic_cast<ShootingInterimFilmstrip*>(view->filmstrip())) {
    EXPECT_EQ(strip->listedIDs(), f.photoIDs);
  }
  EXPECT_TRUE(test::settle([&] { return f.model().selection().selectedPhotoID.value().has_value(); }));

  // Refreshes with an equal host value keep the view and hand it nothing.
  f.window->refreshNow();
  f.window->refreshNow();
  EXPECT_EQ(f.window->workspaceHost(), host);
  EXPECT_EQ(host->view(), view);
  auto& viewer = *f.adapter->workspaceAssembly()->viewer();
  EXPECT_TRUE(test::settle([&] { return viewer.largePreview.value().has_value(); }));
  test::saveScreenshot(*f.window, "workspace-opened-from-section");

  // The inspector's attributes page opens the catalog editor of the opened shooting.
  auto* edit = view->findChild<QPushButton*>("editAttributes");
  ASSERT_NE(edit, nullptr);
  edit->click();
  auto* editor = view->findChild<ShootingAttributeEditorSheet*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  editor->reject();
  QApplication::processEvents();

  QAction* leave = f.menuAction(QKeySequence(Qt::CTRL | Qt::Key_3));
  ASSERT_NE(leave, nullptr);
  leave->trigger();
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.window->workspaceHost() == nullptr;
  }));
  EXPECT_FALSE(f.window->workspaceLayer()->isVisible());
  EXPECT_FALSE(f.adapter->openedLiveSessionID());
  EXPECT_EQ(f.model().history().reviewingLiveSessionID.value(), std::nullopt);
}

// Coming back to an opened shooting from another section (Ctrl+1, then Ctrl+3) draws the photo fitted to
// the viewer at once, not as a small box in its corner left from the hidden page's size.
TEST(MacMainWindowWorkspace, ReturningToTheOpenedShootingDrawsThePhotoFitted) {
  WindowOverShooting f;
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.window->workspaceHost() != nullptr;
  }));
  auto& viewer = *f.adapter->workspaceAssembly()->viewer();
  ASSERT_TRUE(test::settle([&] { return viewer.largePreview.value().has_value(); }));

  QAction* receive = f.menuAction(QKeySequence(Qt::CTRL | Qt::Key_1));
  QAction* shooting = f.menuAction(QKeySequence(Qt::CTRL | Qt::Key_3));
  ASSERT_TRUE(receive && shooting);
  receive->trigger();
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return !f.window->workspaceLayer()->isVisible();
  }));
  shooting->trigger();
  // Everything is looked up again after the return: the window may build a new host and viewer. The
  // viewer's classes have no meta-object of their own, so findChild<> cannot tell them apart.
  const auto zoomView = [&]() -> ShootingZoomView* {
    ShootingWorkspaceHost* host = f.window->workspaceHost();
    if (host == nullptr || !host->isVisible()) return nullptr;
    for (QWidget* widget : host->findChildren<QWidget*>()) {
      if (auto* area = dynamic_cast<ShootingViewerArea*>(widget)) return area->singleZoomView();
    }
    return nullptr;
  };
  // Fitted: the picture fills the viewer along one side and fits inside along the other.
  const auto fitted = [&] {
    ShootingZoomView* view = zoomView();
    if (view == nullptr || !view->isVisible() || !view->canvas()->image()) return false;
    ShootingZoomScrollView* scroll = view->scrollView();
    const auto document = scroll->documentSize();
    const auto visible = scroll->visibleViewportSize();
    const double m = scroll->magnification();
    const double width = document.width * m, height = document.height * m;
    return visible.width > 200 && visible.height > 200 && width <= visible.width + 1 &&
           height <= visible.height + 1 &&
           (std::abs(width - visible.width) <= 1 || std::abs(height - visible.height) <= 1);
  };
  const auto state = [&] {
    ShootingZoomView* view = zoomView();
    if (view == nullptr) return std::string("no viewer shown");
    ShootingZoomScrollView* scroll = view->scrollView();
    const auto document = scroll->documentSize();
    const auto visible = scroll->visibleViewportSize();
    return "shown " + std::to_string(view->isVisible()) + ", image " +
           std::to_string(view->canvas()->image().has_value()) + ", document " +
           std::to_string(document.width) + "x" + std::to_string(document.height) + ", visible " +
           std::to_string(visible.width) + "x" + std::to_string(visible.height) + ", magnification " +
           std::to_string(scroll->magnification()) + ", zoom view " + std::to_string(view->width()) + "x" +
           std::to_string(view->height());
  };
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return fitted();
  })) << state();
  EXPECT_TRUE(f.window->workspaceLayer()->isVisible());
  EXPECT_EQ(f.adapter->openedLiveSessionID(), f.shootingID);
  ShootingZoomView* view = zoomView();
  EXPECT_EQ(view->size(), view->parentWidget()->size()) << "the zoom view covers its page";
  EXPECT_EQ(view->canvas()->size(), view->scrollView()->viewport()->size());
  // The middle of the viewer shows the photo, not the canvas's empty background.
  const QImage shot = view->grab().toImage();
  const QColor middle = shot.pixelColor(shot.width() / 2, shot.height() / 2);
  EXPECT_NE(middle, QColor::fromRgbF(0.12f, 0.12f, 0.12f).toRgb());
  test::saveScreenshot(*f.window, "workspace-returned-with-ctrl3");
}

// A video shows one transport, over its picture and clear of the footer, with the duration its file
// states before anything plays; the footer does not word the small poster frame as the photo's size.
TEST(MacMainWindowWorkspace, ASelectedVideoShowsOneTransportWithItsDurationAboveTheFooter) {
  WindowOverShooting f;
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.window->workspaceHost() != nullptr;
  }));
  f.topics().selection()->selectOnlyPhoto(f.photoIDs[2], FilmstripSelectionOrigin::thumbnailClick);
  const auto shownBars = [&] {
    std::vector<ShootingVideoTransportBar*> shown;
    for (QWidget* widget : f.window->findChildren<QWidget*>()) {
      auto* bar = dynamic_cast<ShootingVideoTransportBar*>(widget);
      if (bar != nullptr && bar->isVisible()) shown.push_back(bar);
    }
    return shown;
  };
  ASSERT_TRUE(test::settle([&] {
    const auto bars = shownBars();
    return bars.size() == 1 && bars.front()->durationLabel()->text() == "00:01";
  })) << "transports shown: "
      << shownBars().size();
  QApplication::processEvents();
  ShootingVideoTransportBar* bar = shownBars().front();
  auto* footer = f.window->workspaceHost()->findChild<QWidget*>("viewerFooter");
  ASSERT_NE(footer, nullptr);
  const QRect barRect(bar->mapTo(f.window.get(), QPoint(0, 0)), bar->size());
  const QRect footerRect(footer->mapTo(f.window.get(), QPoint(0, 0)), footer->size());
  EXPECT_FALSE(barRect.intersects(footerRect));
  EXPECT_LT(barRect.bottom(), footerRect.top());
  auto* resolution = footer->findChild<QLabel*>("viewerResolution");
  ASSERT_NE(resolution, nullptr);
  EXPECT_FALSE(resolution->isVisible()) << resolution->text().toStdString();
  test::saveScreenshot(*f.window, "workspace-video-selected");
}

// A clip of pure red and cyan bars in BT.709 limited range plays in the colours its paused (poster)
// frame shows, as FFmpeg decodes it: Qt's own frame conversion showed red as orange and cyan as azure.
TEST(MacMainWindowWorkspace, APlayingVideoShowsTheColoursOfItsPausedFrame) {
  WindowOverShooting f;
  const auto clip = f.fixtures.path("bars.mp4");
  const auto made = kelmora::testing::runTool(
      {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
       "color=c=red:s=160x240:d=2:r=10[a];color=c=cyan:s=160x240:d=2:r=10[b];"
       "[a][b]hstack,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p[out0]",
       "-c:v", "libx264", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
       "-color_range", "tv", clip.string()});
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  const std::string bars = f.commit("e", "IMG_0005.mp4", clip);
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.window->workspaceHost() != nullptr;
  }));
  f.topics().selection()->selectOnlyPhoto(bars, FilmstripSelectionOrigin::thumbnailClick);
  const auto shown = [&]<class W>(W*) -> W* {
    for (QWidget* widget : f.window->findChildren<QWidget*>()) {
      if (auto* found = dynamic_cast<W*>(widget); found != nullptr && found->isVisible()) return found;
    }
    return nullptr;
  };
  ASSERT_TRUE(test::settle([&] {
    auto* bar = shown(static_cast<ShootingVideoTransportBar*>(nullptr));
    return bar != nullptr && bar->durationLabel()->text() == "00:02";
  }));
  shown(static_cast<ShootingVideoTransportBar*>(nullptr))->playButton()->click();
  ShootingVideoSurface* surface = nullptr;
  ASSERT_TRUE(test::settle([&] {
    surface = shown(static_cast<ShootingVideoSurface*>(nullptr));
    return surface != nullptr && !surface->frame().isNull();
  }));
  const QImage frame = surface->frame();
  const auto poster = VideoFrameReader::posterFrame(clip, 0, 1'000'000);
  ASSERT_TRUE(poster);
  ASSERT_EQ(QSize((*poster)->width(), (*poster)->height()), frame.size());
  const auto posterColour = [&](int x, int y) {
    const auto* pixel = (*poster)->pixels().data() + static_cast<std::size_t>(y) * (*poster)->stride() +
                        static_cast<std::size_t>(x) * 4;
    return QColor(pixel[2], pixel[1], pixel[0]);
  };
  struct Bar {
    const char* name;
    int x;
    QColor colour;
  };
  for (const Bar& bar : {Bar{"red", 80, QColor(255, 0, 0)}, Bar{"cyan", 240, QColor(0, 255, 255)}}) {
    const QColor playing = frame.pixelColor(bar.x, 120);
    const QColor paused = posterColour(bar.x, 120);
    const auto near = [](const QColor& a, const QColor& b, int tolerance) {
      return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
             std::abs(a.blue() - b.blue()) <= tolerance;
    };
    EXPECT_TRUE(near(playing, bar.colour, 6)) << bar.name << " plays as " << playing.name().toStdString();
    EXPECT_TRUE(near(playing, paused, 1)) << bar.name << " plays as " << playing.name().toStdString()
                                          << ", paused " << paused.name().toStdString();
  }
  test::saveScreenshot(*f.window, "workspace-video-bars-playing");
}

// A DNG shown at fit leaves the native status's waiting line once the start delay has passed (no
// develop starts by itself), where it stood for minutes; a zoom to 100 % then shows it natively (this
// small file's fitted develop already is its native picture).
TEST(MacMainWindowWorkspace, TheNativeRawStatusOfAFittedDngLeavesWaiting) {
  WindowOverShooting f;
  const auto dngPath = f.sandbox.tmpDir() / "IMG_0006.dng";
  ASSERT_TRUE(kelmora::testing::writeRawChart(dngPath, {}));
  const std::string photo = f.commit("f", "IMG_0006.dng", dngPath);
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.window->workspaceHost() != nullptr;
  }));
  auto& viewer = *f.adapter->workspaceAssembly()->viewer();
  f.topics().selection()->selectOnlyPhoto(photo, FilmstripSelectionOrigin::thumbnailClick);
  auto* line = f.window->workspaceHost()->findChild<QLabel*>("viewerNativeRawStatus");
  ASSERT_NE(line, nullptr);
  ASSERT_TRUE(test::settle([&] { return viewer.nativeRawStatus.value().photoID == photo; }));
  ASSERT_TRUE(test::settle([&] {
    return !std::holds_alternative<ShootingNativeRawDebugPhase::Waiting>(
        viewer.nativeRawStatus.value().phase);
  })) << line->text().toStdString();
  QApplication::processEvents();
  EXPECT_EQ(line->text().toStdString(), "RAW Native: Abgebrochen");
  test::saveScreenshot(*f.window, "workspace-raw-native-status-fit");

  // The zoom's own demand ends with the native picture on screen.
  auto* host = f.window->workspaceHost();
  QTest::keyClick(host->view(), Qt::Key_Space);
  ASSERT_TRUE(test::settle([&] {
    return std::holds_alternative<ShootingNativeRawDebugPhase::Ready>(viewer.nativeRawStatus.value().phase) ||
           std::holds_alternative<ShootingNativeRawDebugPhase::CacheHit>(
               viewer.nativeRawStatus.value().phase);
  })) << line->text().toStdString();
  EXPECT_EQ(viewer.nativeRawStatus.value().photoID, photo);
  EXPECT_TRUE(viewer.nativeRawStatus.value().viewerApplied);
}

// With "Advance after marking" off, X hides the rejected photo from All but keeps it in the viewer, and
// the arrow after it goes to its neighbour: moving the viewer on at the X made that arrow skip a photo.
TEST(MacMainWindowWorkspace, WithoutAdvanceTheArrowAfterARejectGoesToTheRejectedPhotosNeighbour) {
  WindowOverShooting f;
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.window->workspaceHost() != nullptr;
  }));
  f.model().setAdvanceAfterRating(false);
  f.topics().selection()->selectOnlyPhoto(f.photoIDs[0], FilmstripSelectionOrigin::thumbnailClick);
  QWidget* view = f.window->workspaceHost()->view();
  const auto visible = [&](const std::string& id) {
    const auto ids = f.model().filters().visiblePhotoIDs();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  const auto rejected = [&](const std::string& id) { return ShootingPhotoFlags::shared().record(id).reject; };
  struct Step {
    const char* name;
    Qt::Key key;
    std::size_t selectedAfter;  // index into the fixture's photos
  };
  // Photos 0 to 3: reject 0, on to 1, reject 1, on to 2, reject 2, back: nothing before 2 is left, so
  // the nearest photo after it.
  const Step steps[] = {{"reject the first", Qt::Key_X, 0},  {"right", Qt::Key_Right, 1},
                        {"reject the second", Qt::Key_X, 1}, {"right", Qt::Key_Right, 2},
                        {"reject the third", Qt::Key_X, 2},  {"left past the edge", Qt::Key_Left, 3}};
  for (const Step& step : steps) {
    QTest::keyClick(view, step.key);
    MainQueue::runUntilIdle();
    const std::string& expected = f.photoIDs[step.selectedAfter];
    EXPECT_EQ(f.model().selection().selectedPhotoID.value(), expected) << step.name;
    EXPECT_EQ(f.model().selection().selectedPhotoIDs.value(), std::set<std::string>{expected}) << step.name;
    if (step.key == Qt::Key_X) {
      EXPECT_TRUE(rejected(expected)) << step.name;
      EXPECT_FALSE(visible(expected)) << step.name << ": rejected photos leave All";
    }
    if (step.key == Qt::Key_X && step.selectedAfter == 1) {
      auto& viewer = *f.adapter->workspaceAssembly()->viewer();
      ASSERT_TRUE(test::settle([&] {
        f.window->refreshNow();
        return viewer.largePreviewToken() == expected && viewer.largePreview.value().has_value();
      })) << "the rejected photo stays in the viewer";
      test::saveScreenshot(*f.window, "workspace-rejected-photo-kept-in-viewer");
    }
  }
  EXPECT_FALSE(rejected(f.photoIDs[3]));
}

// The footer's Fit and 100 % show which of them sets the zoom (a free zoom by − or + checks neither),
// and Escape leaves the compare panes for the single viewer.
TEST(MacMainWindowWorkspace, FitAndHundredShowTheActiveZoomAndEscapeLeavesCompare) {
  WindowOverShooting f;
  ASSERT_TRUE(f.open());
  ShootingViewerArea* area = nullptr;
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    ShootingWorkspaceHost* host = f.window->workspaceHost();
    if (host == nullptr) return false;
    for (QWidget* widget : host->findChildren<QWidget*>()) {
      if (auto* found = dynamic_cast<ShootingViewerArea*>(widget)) area = found;
    }
    return area != nullptr && f.model().selection().selectedPhotoID.value().has_value() &&
           f.adapter->workspaceAssembly()->viewer()->largePreview.value().has_value();
  }));
  auto* fit = area->findChild<QPushButton*>("viewerFit");
  auto* hundred = area->findChild<QPushButton*>("viewerHundred");
  ASSERT_TRUE(fit && hundred);
  EXPECT_TRUE(fit->isChecked());
  EXPECT_FALSE(hundred->isChecked());
  hundred->click();
  EXPECT_FALSE(fit->isChecked());
  EXPECT_TRUE(hundred->isChecked());
  test::saveScreenshot(*f.window, "workspace-zoom-hundred-active");
  hundred->click();  // pressing the active one again keeps it active
  EXPECT_TRUE(hundred->isChecked());
  QToolButton* plus = nullptr;
  for (auto* button : area->findChildren<QToolButton*>()) {
    if (button->accessibleName() == "+") plus = button;
  }
  ASSERT_NE(plus, nullptr);
  plus->click();
  EXPECT_FALSE(fit->isChecked());
  EXPECT_FALSE(hundred->isChecked());
  fit->click();
  EXPECT_TRUE(fit->isChecked());
  EXPECT_FALSE(hundred->isChecked());

  auto* compare = area->findChild<QAbstractButton*>("viewerModeCompare");
  ASSERT_NE(compare, nullptr);
  f.topics().selection()->selectAllVisiblePhotos();
  compare->click();
  ASSERT_TRUE(test::settle([&] { return area->viewerMode() == ShootingViewerMode::compare; }));
  QTest::keyClick(f.window->workspaceHost()->view(), Qt::Key_Escape);
  EXPECT_EQ(area->viewerMode(), ShootingViewerMode::single);
  // In the single viewer Escape is left to the rest of the window.
  QTest::keyClick(f.window->workspaceHost()->view(), Qt::Key_Escape);
  EXPECT_EQ(area->viewerMode(), ShootingViewerMode::single);
}

// The develop controls are offered only where they can edit something: an empty shooting and a video
// show a line in their place, and a photo gets them back.
TEST(MacMainWindowWorkspace, TheDevelopPanelRestsWithoutAPhotoAndOverAVideo) {
  WindowOverShooting f;
  auto empty = f.adapter->live().coordinator().createDormantSession("Empty", Date::now());
  ASSERT_TRUE(empty);
  const auto adjustments = [&]() -> ShootingInspectorAdjustments* {
    ShootingWorkspaceHost* host = f.window->workspaceHost();
    if (host == nullptr) return nullptr;
    // The page has no meta-object of its own, so findChild<> cannot tell it from other widgets.
    for (QWidget* widget : host->findChildren<QWidget*>()) {
      if (auto* page = dynamic_cast<ShootingInspectorAdjustments*>(widget)) return page;
    }
    return nullptr;
  };
  ASSERT_TRUE(f.adapter->openLiveShootingHistory(empty->sessionID));
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return adjustments() != nullptr && adjustments()->isVisible() &&
           f.model().history().reviewingLiveSessionID.value() == empty->sessionID;
  }));
  struct Case {
    const char* name;
    std::optional<std::size_t> photo;  // into the fixture's photos; none for the empty shooting
    const char* note;                  // none when the develop panel shows
  };
  const Case cases[] = {{"empty shooting", std::nullopt, "shooting.develop.none.empty"},
                        {"video", 2, "shooting.develop.none.video"},
                        {"photo", 0, nullptr}};
  for (const Case& c : cases) {
    if (c.photo) {
      if (f.model().history().reviewingLiveSessionID.value() != f.shootingID) {
        ASSERT_TRUE(f.open());
        ASSERT_TRUE(test::settle([&] {
          f.window->refreshNow();
          return f.model().history().reviewingLiveSessionID.value() == f.shootingID &&
                 adjustments() != nullptr;
        }));
      }
      f.topics().selection()->selectOnlyPhoto(f.photoIDs[*c.photo], FilmstripSelectionOrigin::thumbnailClick);
    }
    ShootingInspectorAdjustments* page = nullptr;
    ASSERT_TRUE(test::settle([&] {
      f.window->refreshNow();
      page = adjustments();
      return page != nullptr && page->nothingToDevelopNote()->isVisible() == (c.note != nullptr) &&
             (c.note == nullptr || page->nothingToDevelopNote()->text().toStdString() == L::text(c.note));
    })) << c.name;
    EXPECT_EQ(page->develop()->isVisible(), c.note == nullptr) << c.name;
    if (c.note) {
      test::saveScreenshot(*f.window,
                           std::string("workspace-develop-rests-") + (c.photo ? "video" : "empty"));
    }
  }
}

// The trash alert is wide enough for its whole title beside a title bar's icon and buttons: a box as
// narrow as its texts had its title cut in the middle ("Move this …the Trash?").
TEST(MacMainWindowWorkspace, TheTrashAlertHasRoomForItsWholeTitle) {
  WindowOverShooting f;
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.window->workspaceHost() != nullptr;
  }));
  f.topics().selection()->selectOnlyPhoto(f.photoIDs[0], FilmstripSelectionOrigin::thumbnailClick);
  QTest::keyClick(f.window->workspaceHost()->view(), Qt::Key_Delete);
  QMessageBox* box = nullptr;
  ASSERT_TRUE(test::settle([&] {
    for (auto* found : f.window->findChildren<QMessageBox*>()) {
      if (found->isVisible()) box = found;
    }
    return box != nullptr;
  }));
  EXPECT_EQ(box->windowTitle().toStdString(), L::text("shooting.mac.trash.title"));
  QFont bold = box->font();
  bold.setBold(true);
  // The title, an icon and three buttons of a title bar (each at least a line high and square).
  const int lineHeight = QFontMetrics(bold).height();
  EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 4 * lineHeight)
      << box->width();
  test::saveScreenshot(*box, "workspace-trash-alert");
  box->reject();
}

// The external editor's alert keeps room for its whole title too. Its shortest notice, "Opened in
// Lightroom.", made a box as narrow as the title's own text, which a window manager cut ("Ext…itor").
TEST(MacMainWindowWorkspace, TheExternalEditorAlertHasRoomForItsWholeTitle) {
  WindowOverShooting f;
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.window->workspaceHost() != nullptr;
  }));
  f.adapter->workspaceAssembly()->removal()->lastExternalEditMessage.set(
      L::text("shooting.versions.external.lightroomOpened"));
  QMessageBox* box = nullptr;
  ASSERT_TRUE(test::settle([&] {
    for (auto* found : f.window->findChildren<QMessageBox*>()) {
      if (found->isVisible()) box = found;
    }
    return box != nullptr;
  }));
  EXPECT_EQ(box->windowTitle().toStdString(), L::text("shooting.versions.external.title"));
  QFont bold = box->font();
  bold.setBold(true);
  // The title in bold beside a title bar's icon and three buttons, each about a line and a half square.
  const int lineHeight = QFontMetrics(bold).height();
  EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 6 * lineHeight)
      << box->width();
  test::saveScreenshot(*box, "workspace-external-editor-alert");
  box->accept();
  EXPECT_TRUE(test::settle([&] {
    return !f.adapter->workspaceAssembly()->removal()->lastExternalEditMessage.value().has_value();
  }));
}

// The band above an opened shooting is laid out with its texts as soon as it shows the shooting: a
// layout left for later drew it taller with blank space and the live action cut to "Go Liv".
TEST(MacMainWindowWorkspace, TheOpenedShootingsBandFitsItsRowAndTheWholeLiveAction) {
  WindowOverShooting f;
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.listedShooting() != nullptr;
  }));
  ShootingSessionList* list = f.listedShooting();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(f.shootingID).center());
  QWidget* panel = nullptr;
  QPushButton* live = nullptr;
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    panel = f.window->workspaceLayer()->findChild<QWidget*>("liveShootingPanel");
    live = panel == nullptr ? nullptr : panel->findChild<QPushButton*>("liveShootingAction");
    return live != nullptr && live->text().toStdString() == L::text("shooting.live.start");
  }));
  // Read before anything else runs: this is what a grab taken now shows.
  EXPECT_GE(live->width(), live->sizeHint().width()) << "the live action's whole text";
  // Not live: the band is its one row, padded 4 above and below.
  EXPECT_EQ(panel->height(), live->parentWidget()->height() + 8) << "no blank space under the row";
  auto* import = panel->findChild<QPushButton*>("liveShootingImport");
  ASSERT_NE(import, nullptr);
  EXPECT_GE(import->width(), import->sizeHint().width());
  EXPECT_LE(live->geometry().right(), import->geometry().left());
  test::saveScreenshot(*f.window, "workspace-opened-live-band");
}

// An import into the open shooting reports on a card above the workspace: its texts and bar show with
// the card, and nothing of the workspace covers it.
TEST(MacMainWindowWorkspace, TheImportCardShowsItsTextsAboveTheWorkspace) {
  WindowOverShooting f;
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.window->workspaceHost() != nullptr;
  }));
  const auto& presenter = f.adapter->live().fileImport();
  ASSERT_TRUE(presenter);
  ShootingImportSnapshot snapshot;
  presenter->snapshot = snapshot;  // preparing: the card comes
  QApplication::processEvents();
  snapshot.phase = ShootingImportPhase::copying;
  snapshot.currentName = "IMG_0002.JPG";
  snapshot.completedFiles = 2;
  snapshot.totalFiles = 5;
  snapshot.transferredBytes = 4'000;
  snapshot.totalBytes = 10'000;
  presenter->snapshot = snapshot;  // a new phase on the card already shown
  auto* card = f.window->findChild<ShootingImportCard*>();
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(card->isVisible());
  // At once, before any later turn lays it out again.
  QStringList shown;
  for (auto* label : card->findChildren<QLabel*>()) {
    if (label->isVisible()) shown << label->text();
  }
  EXPECT_TRUE(shown.contains(QString::fromStdString(L::text("shooting.import.running"))))
      << shown.join("|").toStdString();
  EXPECT_TRUE(shown.contains("IMG_0002.JPG")) << shown.join("|").toStdString();
  EXPECT_GE(card->height(), card->sizeHint().height());
  QApplication::processEvents();
  f.window->refreshNow();
  QApplication::processEvents();
  // Above the workspace, inside the window.
  QWidget* root = f.window->centralWidget();
  const QPoint centre = card->mapTo(root, card->rect().center());
  QWidget* top = root->childAt(centre);
  EXPECT_TRUE(top == card || card->isAncestorOf(top)) << (top ? top->objectName().toStdString() : "none");
  EXPECT_TRUE(root->rect().contains(QRect(card->mapTo(root, QPoint(0, 0)), card->size())));
  test::saveScreenshot(*f.window, "workspace-import-card");
  presenter->snapshot = std::nullopt;
}

// While photos arrive by an import the selection switch's count and the viewer's position count the
// same photos, at every turn and at the end.
TEST(MacMainWindowWorkspace, CountersAgreeDuringAndAfterAnImport) {
  WindowOverShooting f;
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.window->workspaceHost() != nullptr;
  }));
  std::vector<std::filesystem::path> files;
  for (int i = 0; i < 4; ++i) files.push_back(f.fixtures.twoTone("import" + std::to_string(i) + ".jpg"));
  const auto& presenter = f.adapter->live().fileImport();
  presenter->start(f.shootingID, files, std::nullopt);
  const auto counts = [&]() -> std::pair<std::string, std::string> {
    auto* host = f.window->workspaceHost();
    auto* toggle = host ? host->findChild<ShootingSelectionSwitch*>() : nullptr;
    auto* position = host ? host->findChild<QLabel*>("viewerPosition") : nullptr;
    if (!toggle || !position) return {"?", "?"};
    const std::string text = position->text().toStdString();
    const auto slash = text.find(" / ");
    return {std::to_string(toggle->segment(ShootingSelectionSwitchRules::Segment::all)->count()),
            slash == std::string::npos ? text : text.substr(slash + 3)};
  };
  int turns = 0;
  const bool finished = test::settle([&] {
    f.window->refreshNow();
    QApplication::processEvents();
    const auto [all, visible] = counts();
    EXPECT_EQ(all, visible) << "turn " << turns;
    ++turns;
    const auto& snapshot = presenter->snapshot.value();
    return snapshot && snapshot->phase == ShootingImportPhase::finished;
  });
  ASSERT_TRUE(finished);
  QApplication::processEvents();
  const auto [all, visible] = counts();
  EXPECT_EQ(all, visible);
  EXPECT_EQ(visible, std::to_string(f.model().filters().visiblePhotoIDs().size()));
  EXPECT_GT(f.model().filters().visiblePhotoIDs().size(), f.photoIDs.size()) << "the import added photos";
  presenter->dismiss();
}

TEST(MacMainWindowWorkspace, UndoAndRedoOfAPickGoThroughTheEditMenu) {
  WindowOverShooting f;
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.window->workspaceHost() != nullptr;
  }));
  EXPECT_EQ(f.model().undoManager(), f.window->undoManager()) << "the window's undo manager is the model's";
  QAction* undo = f.menuAction(QKeySequence(Qt::CTRL | Qt::Key_Z));
  QAction* redo = f.menuAction(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  ASSERT_TRUE(undo && redo);
  EXPECT_FALSE(undo->isEnabled());

  const std::string photo = f.photoIDs[1];
  f.model().setAdvanceAfterRating(false);
  f.topics().selection()->selectOnlyPhoto(photo, FilmstripSelectionOrigin::thumbnailClick);
  f.topics().marks()->applyPick({photo});
  auto picked = [&] {
    for (const auto& item : f.model().selection().filmstripItems.value()) {
      if (item.id == photo) return item.pick;
    }
    return false;
  };
  ASSERT_TRUE(picked());
  EXPECT_TRUE(ShootingPhotoFlags::shared().record(photo).pick);
  ASSERT_TRUE(undo->isEnabled());
  EXPECT_EQ(undo->text().toStdString(), "Undo Pick");

  undo->trigger();
  EXPECT_FALSE(picked());
  EXPECT_FALSE(ShootingPhotoFlags::shared().record(photo).pick);
  EXPECT_TRUE(redo->isEnabled());
  EXPECT_EQ(redo->text().toStdString(), "Redo Pick");
  redo->trigger();
  EXPECT_TRUE(picked());
  EXPECT_TRUE(ShootingPhotoFlags::shared().record(photo).pick);
}

// Closing a crop edit, whichever of its three buttons does it, shows the whole photo again: a new fit
// command, and no more asking for native detail, even when the viewer was at 100 % before.
TEST(MacMainWindowWorkspace, ClosingACropEditFitsTheViewerAndDropsNativeDetail) {
  WindowOverShooting f;
  ASSERT_TRUE(f.open());
  ShootingViewerArea* area = nullptr;
  ShootingInspector* inspector = nullptr;
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    ShootingWorkspaceHost* host = f.window->workspaceHost();
    if (host == nullptr || host->view() == nullptr) return false;
    area = dynamic_cast<ShootingViewerArea*>(host->view()->viewer());
    inspector = dynamic_cast<ShootingInspector*>(host->view()->inspector());
    return area != nullptr && inspector != nullptr;
  }));
  f.topics().selection()->selectOnlyPhoto(f.photoIDs.front(), FilmstripSelectionOrigin::programmatic);
  auto& viewer = *f.adapter->workspaceAssembly()->viewer();
  ASSERT_TRUE(test::settle([&] { return viewer.largePreview.value().has_value(); }));
  ShootingCropSession& session = inspector->cropSession();

  const struct {
    const char* road;
    QPushButton* (*button)(ShootingInspector&);
  } roads[] = {
      {"cancel", [](ShootingInspector& i) { return i.cropFooter()->cancelButton(); }},
      {"apply", [](ShootingInspector& i) { return i.cropFooter()->applyButton(); }},
      {"restore", [](ShootingInspector& i) { return i.cropPage()->restoreButton(); }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.road);
    area->zoomHundred();
    ASSERT_TRUE(area->viewerWantsNativeDetail());
    inspector->tabButton(ShootingInspectorPane::crop)->click();
    ASSERT_TRUE(test::settle([&] {
      inspector->refresh();
      return session.editing().has_value();
    }));
    inspector->cropPage()->rotateRight()->click();
    QApplication::processEvents();
    ASSERT_TRUE(session.cropDraftIsDirty());
    const auto before = area->zoom();

    QPushButton* button = road.button(*inspector);
    ASSERT_TRUE(button != nullptr && button->isEnabled());
    button->click();
    QApplication::processEvents();
    EXPECT_FALSE(session.editing());
    EXPECT_EQ(area->zoom().token, before.token + 1);
    EXPECT_EQ(area->zoom().kind.kind, ShootingZoomKind::Case::fit);
    EXPECT_FALSE(area->viewerWantsNativeDetail());
  }
  test::saveScreenshot(*f.window, "workspace-crop-closed-fitted");
}

// An opened shooting is browsed by group: the Single and Compare chips leave the bar above the viewer
// for the selection workflow row, and work from there. Without group browsing they are back above it.
TEST(MacMainWindowWorkspace, WhileAGroupIsBrowsedTheModeChipsSitInTheWorkflowRow) {
  WindowOverShooting f;
  ASSERT_TRUE(f.open());
  ShootingViewerArea* area = nullptr;
  ShootingSelectionWorkflowControls* row = nullptr;
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    ShootingWorkspaceHost* host = f.window->workspaceHost();
    if (host == nullptr || host->view() == nullptr) return false;
    area = dynamic_cast<ShootingViewerArea*>(host->view()->viewer());
    row = host->view()->findChild<ShootingSelectionWorkflowControls*>();
    return area != nullptr && row != nullptr && row->isVisible();
  }));
  ASSERT_TRUE(f.model().liveGroupBrowseEnabled.value());
  auto* aboveSingle = area->findChild<QAbstractButton*>("viewerModeSingle");
  ASSERT_NE(aboveSingle, nullptr);
  EXPECT_FALSE(aboveSingle->isVisible()) << "no switcher above the viewer while a group is browsed";
  ASSERT_NE(row->modeChips(), nullptr);
  EXPECT_TRUE(row->modeChips()->isVisible());
  auto* single = row->modeChips()->findChild<QAbstractButton*>("viewerModeSingle");
  auto* compare = row->modeChips()->findChild<QAbstractButton*>("viewerModeCompare");
  ASSERT_TRUE(single && compare);
  EXPECT_TRUE(single->isChecked());
  test::saveScreenshot(*f.window, "workspace-mode-chips-in-workflow-row");

  QTest::mouseClick(compare, Qt::LeftButton);
  EXPECT_EQ(area->viewerMode(), ShootingViewerMode::compare);
  EXPECT_TRUE(compare->isChecked());
  EXPECT_FALSE(single->isChecked());
  QTest::mouseClick(single, Qt::LeftButton);
  EXPECT_EQ(area->viewerMode(), ShootingViewerMode::single);
  EXPECT_TRUE(single->isChecked());

  ShootingWorkspaceKeyPaths::liveGroupBrowseEnabled.write(*f.adapter->workspaceAssembly(), false);
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.window->workspaceHost()->view()->findChild<ShootingSelectionWorkflowControls*>() == nullptr;
  }));
  EXPECT_TRUE(aboveSingle->isVisible()) << "the switcher is back above the viewer";
}

// A RAW file the decoder refuses, compared beside a still: its pane asks for a develop, none comes, and
// the pane ends its load keeping the interim picture it showed (the filmstrip's), at the placeholder
// tier; it is never handed the camera's preview as a developed picture.
TEST(MacMainWindowWorkspace, AComparePaneOfARefusedRawKeepsItsPlaceholder) {
  WindowOverShooting f;
  std::vector<std::uint8_t> rgba(120 * 80 * 4, 255);
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 40, rgba[i + 1] = 160, rgba[i + 2] = 90;
  const auto jpeg =
      ImageEncoder::encode(**ImageBitmap::fromStraightRGBA(120, 80, rgba), ImageEncodeOptions{});
  ASSERT_TRUE(jpeg);
  const auto file = f.sandbox.tmpDir() / "tiled.dng";
  testing::RawChart tiled;
  tiled.tileSide = 128;  // uncompressed, in tiles: LibRaw refuses it
  ASSERT_TRUE(testing::writeRawChart(file, tiled));
  ASSERT_TRUE(testing::appendJpegPreview(file, *jpeg, 120, 80));
  const std::string raw = f.commit("e", "IMG_0005.dng", file);
  ASSERT_TRUE(f.open());
  auto& viewer = *f.adapter->workspaceAssembly()->viewer();
  ShootingViewerArea* area = nullptr;
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    ShootingWorkspaceHost* host = f.window->workspaceHost();
    area = host && host->view() ? dynamic_cast<ShootingViewerArea*>(host->view()->viewer()) : nullptr;
    return area != nullptr && viewer.compare().comparePlaceholderDisplay(raw).has_value() &&
           f.model().selection().selectedPhotoID.value() == f.photoIDs[0];
  }));
  // Both photos selected, the still in front: compare mode puts the still left (focused, the viewer's
  // picture) and the RAW right, where the pane loads on its own.
  f.topics().selection()->togglePhotoSelection(raw, FilmstripSelectionOrigin::thumbnailClick);
  if (f.model().selection().selectedPhotoID.value() != f.photoIDs[0]) {
    f.topics().selection()->togglePhotoSelection(f.photoIDs[0], FilmstripSelectionOrigin::thumbnailClick);
    f.topics().selection()->togglePhotoSelection(f.photoIDs[0], FilmstripSelectionOrigin::thumbnailClick);
  }
  ASSERT_EQ(f.model().selection().selectedPhotoID.value(), f.photoIDs[0]);
  ASSERT_EQ(f.model().selection().selectedPhotoIDs.value(), (std::set<std::string>{f.photoIDs[0], raw}));
  auto* compare = area->findChild<QAbstractButton*>("viewerModeCompare");
  ASSERT_NE(compare, nullptr);
  compare->click();
  ASSERT_EQ(area->viewerMode(), ShootingViewerMode::compare);
  auto& panes = area->comparePanes();
  ASSERT_TRUE(test::settle([&] {
    const auto& binding = panes.binding(ShootingCompareSide::right);
    return binding.photoID == raw && !binding.isLoading && test::backgroundDrained();
  }));
  const auto& binding = panes.binding(ShootingCompareSide::right);
  EXPECT_EQ(binding.tier, ShootingCompareDisplay::Tier::placeholder);
  EXPECT_TRUE(binding.hasImage) << "the filmstrip's picture stays";
  // (The filmstrip may have made its picture afresh meanwhile: the pane keeps the one it was given.)
  ASSERT_TRUE(panes.image(ShootingCompareSide::right));
  EXPECT_FALSE(viewer.compare().compareCachedDisplay(raw))
      << "the camera's preview is not kept as its large preview";
  test::saveScreenshot(*f.window, "workspace-compare-refused-raw");

  // Once refused, the file is not offered to the decoder again: a new load ends with no picture at once.
  const auto item =
      std::ranges::find(f.model().selection().filmstripItems.value(), raw, &ShootingFilmstripItem::id);
  ASSERT_FALSE(viewer.facts().rawViewerRequest(item->path, raw, ShootingViewerIntent::fitDisplay));
  std::vector<std::pair<bool, ShootingCompareDisplayTier>> deliveries;
  viewer.compare().requestCompareDisplay(
      raw, item->path, 77,
      [&](std::int64_t, const std::string&, const std::optional<ShootingDisplayImage>& image,
          const std::string&, ShootingCompareDisplayTier tier) {
        deliveries.push_back({image.has_value(), tier});
      });
  ASSERT_TRUE(test::settle([&] { return !deliveries.empty() && !deliveries.back().first; }));
  for (const auto& [image, tier] : deliveries) EXPECT_EQ(tier, ShootingCompareDisplayTier::placeholder);
}

}  // namespace
}  // namespace kelmora
