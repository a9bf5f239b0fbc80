// Guards against crop controls and the crop canvas losing or corrupting the draft: a custom ratio that
// turns the geometry into NaN, a comma read wrongly, an apply that never reaches the shooting file or
// cannot be undone, and a frame that moves or resizes against the mouse or its aspect lock.

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

#include "Mac/Crop/ShootingCropSession.hpp"
#include "Mac/Crop/Views/ShootingCropSurface.hpp"
#include "Mac/Viewer/Views/ShootingCropCanvas.hpp"
#include "Mac/Viewer/Views/ShootingCropControls.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "tests/Mac/Viewer/Views/ShootingInspectorHarness.hpp"

namespace kelmora {
namespace {

using Pane = ShootingInspectorPane;

class ShootingCropCanvasTest : public test::ShootingInspectorHarness {
 protected:
  std::string photo;

  void SetUp() override {
    ShootingInspectorHarness::SetUp();
    photo = commit("DSCF0002.JPG", fixtures.convert({"-size", "600x400", "plasma:fractal"}, "plasma.jpg"));
    ASSERT_TRUE(open());
    build();
    select("DSCF0002.JPG");
    ASSERT_TRUE(runUntil([&] { return previewShown("DSCF0002.JPG"); }));
    inspector->tabButton(Pane::crop)->click();
    settle();
    ASSERT_TRUE(inspector->cropSession().editing());
  }

  ShootingCropSession& session() { return inspector->cropSession(); }
  ShootingCropControls& controls() { return *inspector->cropPage(); }

  static void send(QWidget& target, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, target.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &event);
  }
  static void drag(QWidget& target, QPointF from, QPointF to) {
    send(target, QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(target, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(target, QEvent::MouseMove, to, Qt::LeftButton);
    send(target, QEvent::MouseButtonRelease, to, Qt::NoButton);
  }
};

TEST_F(ShootingCropCanvasTest, CustomRatiosReadCommasAndRefuseWhatNoGeometrySurvives) {
  controls().customButton()->click();
  EXPECT_TRUE(session().showCustomAspect());
  const struct {
    const char* width;
    const char* height;
    bool enabled;
  } cases[] = {{"inf", "3", false}, {"1e400", "3", false}, {"0", "3", false},
               {"4", "", false},    {"-2", "3", false},    {"4,5", "3", true}};
  for (const auto& c : cases) {
    controls().customWidth()->setText(c.width);
    controls().customHeight()->setText(c.height);
    EXPECT_EQ(controls().customApply()->isEnabled(), c.enabled) << c.width << " : " << c.height;
  }
  controls().customApply()->click();
  settle();
  EXPECT_FALSE(session().showCustomAspect());
  EXPECT_EQ(session().editing()->aspectLock, CropAspectLock::ratio(4.5, 3));
  EXPECT_EQ(controls().customButton()->text(), "Custom \u00B7 4.5:3");
  EXPECT_TRUE(controls().customButton()->isChecked());
  const auto m = session().model();
  EXPECT_TRUE(std::isfinite(m.crop.width) && std::isfinite(m.crop.height));
  EXPECT_NEAR(m.crop.width * 600 / (m.crop.height * 400), 1.5, 1e-3);
  screenshot(*inspector, "inspector-crop");
}

TEST_F(ShootingCropCanvasTest, ApplyWritesTheShootingAndUndoes) {
  controls().presetButtons()[2]->click();  // 1:1
  controls().rotateRight()->click();
  settle();
  EXPECT_EQ(controls().outputSize()->text(), "400 \u00D7 400 px");
  EXPECT_TRUE(context.inspector()->cropDraftIsDirty());
  EXPECT_FALSE(inspector->tabButton(Pane::files)->isEnabled());
  inspector->cropFooter()->applyButton()->click();
  settle();
  EXPECT_FALSE(session().editing());
  const auto stored = storedShooting();
  ASSERT_TRUE(stored && stored->crops && stored->crops->contains(photo));
  EXPECT_EQ(stored->crops->at(photo).rotationQuarterTurns, 1);
  EXPECT_EQ(stored->crops->at(photo).aspectLock, CropAspectLock::square());
  EXPECT_EQ(undo->undoActionName(), "Crop");
  undo->undo();
  settle();
  const auto undone = storedShooting();
  ASSERT_TRUE(undone);
  EXPECT_FALSE(undone->crops && undone->crops->contains(photo));
  EXPECT_TRUE(inspector->tabButton(Pane::files)->isEnabled());
}

TEST_F(ShootingCropCanvasTest, TheCanvasEditsTheSessionAndKeepsItsDragAgainstSessionUpdates) {
  auto* canvas = makeShootingCropCanvas(context, window.get());
  canvas->resize(640, 480);
  ASSERT_TRUE(canvas->isVisibleTo(window.get()));
  session().setModel(session().model().withCrop({0.25, 0.25, 0.5, 0.5}));
  EXPECT_EQ(canvas->surface().model(), session().model());
  const QRectF image = canvas->imageRect();
  EXPECT_NEAR(image.width() / image.height(), 1.5, 1e-6);

  // A corner drag reaches the session on every move.
  const QRectF frame = canvas->cropRect();
  auto& surface = canvas->surface();
  send(surface, QEvent::MouseButtonPress, frame.bottomRight(), Qt::LeftButton);
  send(surface, QEvent::MouseMove, frame.bottomRight() + QPointF(30, 20), Qt::LeftButton);
  const auto dragged = session().model().crop;
  EXPECT_NEAR(dragged.width, 0.5 + 30 / image.width(), 1e-9);
  EXPECT_NEAR(dragged.height, 0.5 + 20 / image.height(), 1e-9);
  // A session change while the drag runs does not overwrite the surface's model; after the drag it does.
  session().rotate(true);
  EXPECT_NE(surface.model(), session().model());
  send(surface, QEvent::MouseButtonRelease, frame.bottomRight() + QPointF(30, 20), Qt::NoButton);
  session().setStraightenAngle(4);
  EXPECT_EQ(surface.model(), session().model());

  // The session's lock reaches the surface: only corners.
  session().applyAspect(CropAspectLock::square());
  EXPECT_EQ(surface.handles().size(), 4u);
  screenshot(*canvas, "crop-canvas");

  // No session for the selected photo: the canvas steps aside.
  session().cancelCrop();
  EXPECT_FALSE(canvas->isVisibleTo(window.get()));
}

// A photo of alternating single pixels (ImageMagick's 50 % grey pattern) shown at fit in the crop
// editor is an even grey when it is filtered; point sampling shows it as bands of black and white.
class ShootingCropCanvasFilteringTest : public test::ShootingInspectorHarness {
 protected:
  void SetUp() override {
    ShootingInspectorHarness::SetUp();
    commit("CHECKER.PNG", fixtures.convert({"-size", "1800x1200", "pattern:gray50"}, "checker.png"));
    ASSERT_TRUE(open());
    build();
    select("CHECKER.PNG");
    ASSERT_TRUE(runUntil([&] { return previewShown("CHECKER.PNG"); }));
    inspector->tabButton(Pane::crop)->click();
    settle();
    ASSERT_TRUE(inspector->cropSession().editing());
  }
};

TEST_F(ShootingCropCanvasFilteringTest, AFinePatternAtFitShowsNoMoire) {
  auto* canvas = makeShootingCropCanvas(context, window.get());
  canvas->setGeometry(0, 0, 700, 500);
  window->resize(std::max(window->width(), 700), std::max(window->height(), 500));
  canvas->show();
  canvas->raise();
  settle();
  const QImage shot = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
  screenshot(*canvas, "crop-canvas-fine-pattern-fit");
  // The middle half of the picture, away from the frame, its handles and the guide lines.
  const QRectF image = canvas->imageRect();
  ASSERT_GT(image.width(), 100);
  double sum = 0, squares = 0;
  int n = 0;
  for (int y = int(image.top() + image.height() * 0.40); y < int(image.top() + image.height() * 0.60); ++y) {
    for (int x = int(image.left() + image.width() * 0.40); x < int(image.left() + image.width() * 0.60);
         ++x) {
      const double v = qGray(shot.pixel(x, y));
      sum += v;
      squares += v * v;
      ++n;
    }
  }
  const double mean = sum / n, deviation = std::sqrt(std::max(squares / n - mean * mean, 0.0));
  EXPECT_NEAR(mean, 128, 20);
  EXPECT_LT(deviation, 12) << "the pattern shows as bands";
}

}  // namespace
}  // namespace kelmora
