// Guards against a presentation window that shows another region than the viewer, applies an older
// frame over a newer one, keeps a photo after the user left the shooting, forgets the screen it was put
// on, and a viewer whose "100%" or zoom detail is wrong on a screen of pixel ratio 2. The two-screen
// cases run in the ctest entry viewer_two_screens (offscreen platform with two screens) and skip elsewhere.
#include "Mac/Viewer/Views/ShootingPresentationWindow.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "Mac/ImagePipeline/ShootingZoomDetailCache.hpp"
#include "Mac/Shell/Views/SceneRegistry.hpp"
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
  ShootingPresentationMirror& mirror() { return model().presentationMirror(); }
};

TEST_F(ShootingPresentationTwoScreensTest, MirrorsTheViewerOnScreenTwoAndComesBackThere) {
  ASSERT_TRUE(open());
  const std::string id = ids.at("p2400.jpg");
  model().selectOnlyPhoto(id, FilmstripSelectionOrigin::programmatic);
  build({1000, 800});
  ASSERT_TRUE(
      runUntil([&] { return previewShown(id) && viewer->singleZoomView()->canvas()->layerBitmap(); }));
  settle();

  mirror().openOrFocus();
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
           pipeline().inspectionPreviewMatchesSelection() && original && original->bitmap &&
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
  mirror().publish(portrait);
  settle();
  EXPECT_TRUE(shown->panelBesideImage());
  EXPECT_TRUE(shown->attributePanel()->isVisible());
  EXPECT_LT(shown->attributePanel()->x(), shown->width());
  EXPECT_GT(shown->attributePanel()->x(), shown->canvas()->width() - 1);
  portrait.viewport = ShootingPresentationViewport({0.5, 0.5}, {1, 1}, 1.0);
  mirror().publish(portrait);
  settle();
  EXPECT_FALSE(shown->panelBesideImage());
  EXPECT_EQ(shown->attributePanel()->y(), 0);
  EXPECT_GE(shown->canvas()->y(), shown->attributePanel()->height());

  // Leaving the shooting: blank at once and closed, the geometry kept.
  mirror().closeForShootingExit();
  settle();
  EXPECT_FALSE(presentation());
  EXPECT_FALSE(mirror().isWindowOpen.value());
  EXPECT_TRUE(mirror().frame->photoID.empty());
  EXPECT_TRUE(defaults->data(ShootingPresentationWindow::frameKey));

  // Reopened: back on screen 2, and full screen there.
  mirror().openOrFocus();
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

}  // namespace
}  // namespace kelmora
