// Guards against a presentation window that shows another region than the viewer, applies an older
// frame over a newer one, keeps a photo after the user left the shooting, forgets the screen it was put
// on, a viewer whose "100%" or zoom detail is wrong on a screen of pixel ratio 2, and an attribute panel
// whose values run off the window with no way to reach them. The two-screen cases run in the ctest entry
// viewer_two_screens (offscreen platform with two screens) and skip elsewhere.
#include "Mac/Viewer/Views/ShootingPresentationWindow.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include "Mac/ImagePipeline/ShootingZoomDetailCache.hpp"
#include "Mac/Shell/Views/SceneRegistry.hpp"
#include "Mac/Viewer/ShootingViewerInspection.hpp"
#include "Mac/Viewer/Views/ShootingImageCanvas.hpp"
#include "Mac/Viewer/Views/ShootingPresentationScene.hpp"
#include "Mac/Viewer/Views/ShootingZoomScrollView.hpp"
#include "Mac/Viewer/Views/ShootingZoomView.hpp"
#include "tests/Mac/Viewer/Views/ViewerAreaHarness.hpp"

namespace kelmora {
namespace {

using namespace viewer_test;

QScreen* secondScreen() {
  const auto screens = QGuiApplication::screens();
  return screens.size() >= 2 ? screens[1] : nullptr;
}

void putOn(QWidget& window, QScreen* screen) {
  window.winId();
  window.windowHandle()->setScreen(screen);
  window.move(screen->geometry().topLeft() + QPoint(40, 40));
}

class ShootingPresentationTwoScreensTest : public ViewerAreaHarness {
 protected:
  void SetUp() override {
    if (!secondScreen()) GTEST_SKIP() << "runs with two offscreen screens (ctest viewer_two_screens)";
    ViewerAreaHarness::SetUp();
    ShootingPresentationScene::shared().open = [] {
      return SceneRegistry::shared().open(SceneID::shootingPresentation);
    };
    ShootingPresentationScene::shared().window = [] {
      return SceneRegistry::shared().window(SceneID::shootingPresentation);
    };
    SceneRegistry::shared().registerScene(SceneID::shootingPresentation,
                                          [this] { return makeShootingPresentationWindow(defaults); });
  }
  void TearDown() override {
    SceneRegistry::shared().reset();
    ShootingPresentationScene::shared() = {};
    ViewerAreaHarness::TearDown();
  }
  ShootingPresentationWindow* presentation() {
    return static_cast<ShootingPresentationWindow*>(
        SceneRegistry::shared().window(SceneID::shootingPresentation));
  }
  const ShootingPresentationMirror& mirror() { return model().presentationMirror(); }
};

TEST_F(ShootingPresentationTwoScreensTest, MirrorsTheViewerOnScreenTwoAndComesBackThere) {
  ASSERT_TRUE(open());
  const std::string id = ids.at("p2400.jpg");
  topics().selection()->selectOnlyPhoto(id, FilmstripSelectionOrigin::programmatic);
  build({1000, 800});
  ASSERT_TRUE(
      runUntil([&] { return previewShown(id) && viewer->singleZoomView()->canvas()->layerBitmap(); }));
  settle();

  model().openOrFocusPresentation();
  settle();
  ShootingPresentationWindow* shown = presentation();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->size(), QSize(1100, 780));
  EXPECT_EQ(shown->minimumSize(), QSize(640, 420));
  EXPECT_TRUE(mirror().isWindowOpen.value());
  putOn(*shown, secondScreen());
  settle();
  EXPECT_EQ(shown->screen(), secondScreen());
  EXPECT_EQ(shown->devicePixelRatioF(), 2.0);
  EXPECT_EQ(shown->canvas()->appliedGeneration(), mirror().generation());
  EXPECT_TRUE(shown->canvas()->hasContents());
  // The viewer's region: the whole landscape photo while it is fitted, no panel without values.
  EXPECT_NEAR(mirror().frame->viewport.documentAspect, 1.5, 1e-9);
  const QRectF frame = shown->canvas()->imageFrame();
  EXPECT_NEAR(frame.width() / frame.height(), 1.5, 0.01);
  EXPECT_FALSE(shown->attributePanel()->isVisible());
  saveScreenshot(shown->grab().toImage(), "presentation-screen2.png");

  // Zoomed in, the window shows the viewer's visible region. Zooming to 100 % also has the viewer decode
  // the original on a queue of its own and show it, mirrored, once it is there: the wait takes that in
  // too, so that it cannot land among the frames published below.
  context.viewer()->toggleZoom();
  ASSERT_TRUE(runUntil([&] {
    settle();
    const auto& original = pipeline().inspectionPreview.value();
    return mirror().frame->viewport.visibleNormalizedSize.width < 0.5 &&
           pipeline().inspection().inspectionPreviewMatchesSelection() && original && original->bitmap &&
           mirror().frame->imageIdentifier == original->bitmap->id();
  }));
  const auto viewport = mirror().frame->viewport;
  const auto clip = viewer->singleZoomView()->scrollView()->clipBounds();
  EXPECT_NEAR(viewport.visibleNormalizedSize.width, clip.width / 2400, 1e-6);
  EXPECT_EQ(shown->canvas()->appliedGeneration(), mirror().generation());

  // Frames apply by generation; a portrait document puts the panel beside, a landscape one above.
  ShootingPresentationMirror::Candidate portrait;
  portrait.photoID = "p";
  portrait.viewport = ShootingPresentationViewport({0.5, 0.5}, {1, 1}, 0.66);
  portrait.attributeRows = {{UUID::random(), "Side", "Left"}, {UUID::random(), "Shot", std::nullopt}};
  model().publishPresentation(portrait);
  settle();
  EXPECT_TRUE(shown->panelBesideImage());
  EXPECT_TRUE(shown->attributePanel()->isVisible());
  EXPECT_LT(shown->attributePanel()->x(), shown->width());
  EXPECT_GT(shown->attributePanel()->x(), shown->canvas()->width() - 1);
  portrait.viewport = ShootingPresentationViewport({0.5, 0.5}, {1, 1}, 1.0);
  model().publishPresentation(portrait);
  settle();
  EXPECT_FALSE(shown->panelBesideImage());
  EXPECT_EQ(shown->attributePanel()->y(), 0);
  EXPECT_GE(shown->canvas()->y(), shown->attributePanel()->height());

  // Leaving the shooting: blank at once and closed, the geometry kept.
  model().closePresentationForShootingExit();
  settle();
  EXPECT_FALSE(presentation());
  EXPECT_FALSE(mirror().isWindowOpen.value());
  EXPECT_TRUE(mirror().frame->photoID.empty());
  EXPECT_TRUE(defaults->data(ShootingPresentationWindow::frameKey));

  // Reopened: back on screen 2, and full screen there.
  model().openOrFocusPresentation();
  settle();
  ASSERT_TRUE(presentation());
  EXPECT_EQ(presentation()->screen(), secondScreen());
  EXPECT_FALSE(presentation()->canvas()->hasContents());  // the empty frame
  presentation()->toggleFullScreen();
  settle();
  EXPECT_TRUE(presentation()->isFullScreen());
  EXPECT_EQ(presentation()->screen(), secondScreen());
  EXPECT_EQ(presentation()->geometry(), secondScreen()->geometry());
}

TEST_F(ShootingPresentationTwoScreensTest, HundredAndZoomDetailAtPixelRatioTwo) {
  const auto& files = viewerFixtures();
  // "100%" on screen 2 shows one file pixel per device pixel.
  {
    QWidget window;
    window.resize(800, 600);
    auto* view = new ShootingZoomView(&window);
    view->setGeometry(0, 0, 800, 600);
    putOn(window, secondScreen());
    window.show();
    settle();
    ASSERT_EQ(window.devicePixelRatioF(), 2.0);
    ShootingZoomViewInputs in;
    in.photoID = "a";
    in.image = decodedDisplayImage(files.detail24, std::nullopt, 3200);
    view->apply(in);
    settle();
    in.command = in.command.next(ShootingZoomCommand::hundred());
    view->apply(in);
    settle();
    EXPECT_NEAR(view->scrollView()->magnification(), 0.5, 1e-9);
    const auto origin = view->scrollView()->clipOrigin();
    const QImage shot = view->canvas()->grab().toImage();
    ASSERT_EQ(shot.width(), view->canvas()->width() * 2);
    const QImage expected = vipsCrop(files.detail24, static_cast<int>(std::lround(origin.x)),
                                     static_cast<int>(std::lround(origin.y)), shot.width(), shot.height());
    EXPECT_LT(meanDifference(shot, expected), 1.0);
    saveScreenshot(shot, "viewer-100-ratio2.png");
  }
  // A 2400-pixel photo at 0.25 on a 1200 x 900 viewport: detail of 1380 pixels, found again in the zoom
  // detail cache when the photo is selected anew.
  QWidget window;
  window.resize(1200, 900);
  auto* view = new ShootingZoomView(&window);
  view->setGeometry(0, 0, 1200, 900);
  putOn(window, secondScreen());
  window.show();
  settle();
  const std::string token = "none|asShot|r0|dev0";
  ShootingZoomViewInputs in;
  in.photoID = "b";
  in.editRevision = token;
  in.image = decodedDisplayImage(files.jpeg2400, std::nullopt, 1200, token);
  view->apply(in);
  settle();
  in.command = in.command.next(ShootingZoomCommand::scale(0.5));
  view->apply(in);
  settle();
  ASSERT_NEAR(view->scrollView()->magnification(), 0.25, 1e-9);
  const std::string key = "b|2400x1600|o1|" + token + "|e1380";
  EXPECT_EQ(view->canvas()->zoomDetailCacheKey(), key);
  const auto first = view->canvas()->zoomDetailImage();
  ASSERT_TRUE(first);
  in.photoID = "other";
  in.image.reset();
  view->apply(in);
  settle();
  ASSERT_TRUE(ShootingZoomDetailCache::image(key, token));
  in.photoID = "b";
  in.image = decodedDisplayImage(files.jpeg2400, std::nullopt, 1200, token);  // a new bitmap
  view->apply(in);
  settle();
  in.command = in.command.next(ShootingZoomCommand::scale(0.5));
  view->apply(in);
  settle();
  EXPECT_EQ(view->canvas()->zoomDetailCacheKey(), key);
  EXPECT_EQ(view->canvas()->zoomDetailImage()->id(), first->id());  // from the cache
}

// The panel on one screen: many values, some long, beside a portrait photo and above a landscape one.
class ShootingPresentationPanelTest : public ViewerAreaHarness {
 protected:
  const ShootingPresentationMirror& mirror() { return model().presentationMirror(); }
  void publish(double documentAspect) {
    ShootingPresentationMirror::Candidate candidate;
    candidate.photoID = "p";
    candidate.viewport = ShootingPresentationViewport({0.5, 0.5}, {1, 1}, documentAspect);
    for (int i = 0; i < 24; ++i) {
      candidate.attributeRows.push_back(
          {UUID::random(), "Attribute " + std::to_string(i), "Value " + std::to_string(i)});
    }
    candidate.attributeRows[1].value = "A value long enough that it cannot stand on one line of the column";
    candidate.attributeRows[2].value = "one\ntwo\nthree\nfour\nfive";
    candidate.attributeRows[3].name = "A name far too long for one line of the column beside the photo";
    candidate.attributeRows.push_back({UUID::random(), "Unassigned", std::nullopt});
    model().publishPresentation(candidate);
    settle();
  }
  static std::vector<QLabel*> values(QScrollArea& panel) {
    std::vector<QLabel*> labels;
    for (QLabel* label : panel.widget()->findChildren<QLabel*>()) {
      if (label->text().startsWith("Value") || label->text().startsWith("A value") ||
          label->text().startsWith("one"))
        labels.push_back(label);
    }
    return labels;
  }
  // Whether `widget` lies inside the panel's viewport at its current scroll position.
  static bool inView(QScrollArea& panel, QWidget& widget) {
    const QRect at(widget.mapTo(panel.viewport(), QPoint(0, 0)), widget.size());
    return panel.viewport()->rect().contains(at);
  }
};

// The styles the panel is laid out in: the program's own, and a style sheet of the user's (`kelmora
// -stylesheet FILE`, which Qt reads for every application) that gives labels a font of other metrics. A
// value's three lines are measured in the font it is drawn in, which it takes from a style sheet only once
// polished: measured before, the larger font showed two lines and a half.
struct PanelStyle {
  const char* name;
  const char* applicationStyleSheet;
};

constexpr PanelStyle panelStyles[] = {
    {"own", ""},
    {"user-sheet", "QLabel { font-size: 20px; }"},
};

TEST_F(ShootingPresentationPanelTest, ManyValuesScrollAndLongValuesWrapWithinTheColumn) {
  for (const PanelStyle& style : panelStyles) {
    SCOPED_TRACE(style.name);
    qApp->setStyleSheet(style.applicationStyleSheet);
    const std::string shot = std::string("presentation-panel-") + style.name;
    {
      ShootingPresentationWindow window(assembly->model(), defaults);
      window.show();
      settle();

      publish(0.66);
      ASSERT_TRUE(window.panelBesideImage());
      QScrollArea& column = *window.attributePanel();
      ASSERT_TRUE(column.isVisible());
      EXPECT_EQ(column.width(), 168);
      EXPECT_EQ(column.height(), window.height());
      const auto labels = values(column);
      ASSERT_EQ(labels.size(), 24u) << "the unassigned row shows nothing";
      const int line = labels[0]->fontMetrics().lineSpacing();
      for (QLabel* label : labels) {
        EXPECT_LE(label->mapTo(column.viewport(), QPoint(label->width(), 0)).x(), column.viewport()->width())
            << label->text().toStdString() << " runs past the column";
      }
      QLabel* wrapped = labels[1];
      EXPECT_GT(wrapped->height(), line) << "a long value wraps";
      EXPECT_LE(wrapped->height(), 3 * line + 2);
      EXPECT_GE(labels[2]->height(), 3 * line) << "five lines show three whole";
      EXPECT_LE(labels[2]->height(), 3 * line + 2) << "five lines are cut at three";
      // Too many for the window: the column scrolls, with its indicator, down to the last value.
      QScrollBar& down = *column.verticalScrollBar();
      EXPECT_GT(down.maximum(), 0);
      EXPECT_TRUE(down.isVisible());
      EXPECT_FALSE(inView(column, *labels.back()));
      down.setValue(down.maximum());
      settle();
      EXPECT_TRUE(inView(column, *labels.back()));
      saveScreenshot(window.grab().toImage(), shot + "-beside.png");

      publish(1.5);
      ASSERT_FALSE(window.panelBesideImage());
      QScrollArea& row = *window.attributePanel();
      EXPECT_EQ(row.width(), window.width());
      EXPECT_LT(row.height(), window.height() / 4);
      // Wider than the window: the row scrolls sideways, without an indicator, to the last value.
      QScrollBar& across = *row.horizontalScrollBar();
      EXPECT_GT(across.maximum(), 0);
      EXPECT_FALSE(across.isVisible());
      EXPECT_FALSE(row.verticalScrollBar()->isVisible());
      const auto rowLabels = values(row);
      ASSERT_EQ(rowLabels.size(), 24u);
      EXPECT_FALSE(inView(row, *rowLabels.back()));
      across.setValue(across.maximum());
      settle();
      EXPECT_TRUE(inView(row, *rowLabels.back()));
      const int rowLine = rowLabels[2]->fontMetrics().lineSpacing();
      EXPECT_GE(rowLabels[2]->height(), 3 * rowLine);
      EXPECT_LE(rowLabels[2]->height(), 3 * rowLine + 2);
      saveScreenshot(window.grab().toImage(), shot + "-above.png");
    }
    qApp->setStyleSheet("");
  }
}

}  // namespace
}  // namespace kelmora
