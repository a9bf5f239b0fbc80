// The user's road through the assembled workspace with a portrait HEIC: the Focus & Depth section
// appears, a click on the photo refocuses it (status "applying" then "applied", the refocused frame
// over the viewer through the depth display surface, the edit in shooting.json), aperture and blur
// strength change the picture, and reset removes the stored edit. Guards against the hooks being left
// unset again (every photo then answered "no depth"), against a blur strength that renders but
// changes nothing, and against frames of an older render or another photo reaching the screen.
#include <algorithm>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include "Mac/Depth/Views/KelmoraDepthMetalPreview.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Viewer/Views/ShootingDepthSection.hpp"
#include "Mac/Viewer/Views/ShootingImageCanvas.hpp"
#include "Mac/Viewer/Views/ShootingInspector.hpp"
#include "Mac/Viewer/Views/ShootingInspectorAdjustments.hpp"
#include "Mac/Viewer/Views/ShootingZoomScrollView.hpp"
#include "Mac/Viewer/Views/ShootingZoomView.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "tests/Mac/Viewer/Views/ViewerAreaHarness.hpp"
#include "tests/Support/ImageIO/DepthHeifFixture.hpp"

namespace kelmora {
namespace {

using namespace viewer_test;

class ShootingDepthRefocusTest : public ViewerAreaHarness {
 protected:
  ShootingImageCanvas& canvas() { return *viewer->singleZoomView()->canvas(); }
  ShootingZoomScrollView& scroll() { return *viewer->singleZoomView()->scrollView(); }
  ShootingWorkspaceEdits& edits() { return *assembly->edits(); }

  void SetUp() override {
    ViewerAreaHarness::SetUp();
    if (IsSkipped()) return;
    const auto file = sandbox.tmpDir() / "portrait.heic";
    ASSERT_TRUE(testing::writeDepthHeif(file, testing::syntheticPortrait(1200, 900, 300, 225)));
    const auto check = testing::inspectDepthHeif(file);
    ASSERT_TRUE(check.opened && check.hasDepthChannel);
    ASSERT_EQ(check.auxiliaryTypes, std::vector<std::string>{testing::portraitMatteType});
    commit("portrait.heic", file);
  }

  void buildWithInspector() {
    window = std::make_unique<QWidget>();
    window->resize(1400, 900);
    viewer = static_cast<ShootingViewerArea*>(makeShootingViewerPart(context, window.get()));
    viewer->setGeometry(0, 0, 1080, 900);
    inspector = static_cast<ShootingInspector*>(makeShootingInspectorPart(context, window.get()));
    context.shownViewer = viewer;
    context.shownInspector = inspector;
    inspector->setGeometry(1080, 0, 320, 900);
    window->show();
    settle();
  }

  // Clicks the canvas at a point normalised over the displayed photo.
  void click(double x, double y) {
    const double m = scroll().magnification();
    const auto origin = scroll().clipOrigin();
    const auto size = canvas().displaySize();
    const QPoint at(static_cast<int>((x * size.width - origin.x) * m),
                    static_cast<int>((y * size.height - origin.y) * m));
    QTest::mouseClick(&canvas(), Qt::LeftButton, {}, at);
  }

  std::shared_ptr<KelmoraDepthDisplaySurface> surface() { return edits().depthDisplaySurface(); }

  // The refocused frame the display surface drew last; none while it has none or has not drawn it.
  ImageBitmapRef presentedFrame() {
    auto s = surface();
    if (!s || !s->latest() || s->presentationGeneration() != s->presentedGenerationShown()) return nullptr;
    return s->latest()->bitmap();
  }

  // The frame is on screen: drawn by the depth view, which covers the canvas's own picture.
  bool frameOnScreen() {
    const KelmoraDepthMetalPreview* view = canvas().depthPreview();
    return presentedFrame() && view && view->isVisible() && view->hasPresented() && canvas().showsMetal() &&
           !canvas().drawsOwnPicture();
  }

  bool applied(std::int64_t after) {
    const auto& status = edits().depthInteractionStatus.value();
    return status.phase == KelmoraDepthStatusPhase::success && status.generation > after && frameOnScreen();
  }

  std::optional<LiveShootingSession> stored() {
    return test::readShootingFile(library / "Shootings" / placed.sessionID.string() / "shooting.json");
  }

  ShootingInspector* inspector = nullptr;
};

TEST_F(ShootingDepthRefocusTest, AFocusClickRefocusesThePortraitAndKeepsTheEdit) {
  ASSERT_TRUE(open());
  const std::string id = ids.at("portrait.heic");
  topics().selection()->selectOnlyPhoto(id, FilmstripSelectionOrigin::programmatic);
  buildWithInspector();
  ASSERT_TRUE(runUntil([&] {
    return previewShown(id) && edits().depthAvailability.value() == KelmoraDepthAvailability::available;
  }));
  inspector->refresh();
  settle();
  ShootingDepthSection* section = inspector->adjustmentsPage()->depth();
  ASSERT_NE(section, nullptr);
  EXPECT_TRUE(section->isVisible());
  EXPECT_TRUE(canvas().acceptsDepthFocus);
  saveScreenshot(window->grab().toImage(), "depth-section-available.png");

  // The click on the square: the status is in flight at once, then applied with a preview.
  click(0.5, 0.5);
  ShootingDepthStatusPill* pill = viewer->depthStatusPill();
  ASSERT_NE(pill, nullptr);
  EXPECT_TRUE(edits().depthInteractionStatus.value().inProgress());
  EXPECT_EQ(edits().depthInteractionStatus.value().action, KelmoraDepthStatusAction::focus);
  settle();
  pill->fade()->setCurrentTime(pill->fade()->duration());
  saveScreenshot(window->grab().toImage(), "depth-pill-applying.png");
  ASSERT_TRUE(runUntil([&] { return applied(0); }));
  settle();
  EXPECT_EQ(surface()->ownerPhotoID(), id);
  ASSERT_TRUE(edits().depthEdit.value());
  EXPECT_NEAR(edits().depthEdit.value()->focusDisparity, 1.0f, 0.02f);
  pill->fade()->setCurrentTime(pill->fade()->duration());
  EXPECT_FALSE(pill->isHidden());
  saveScreenshot(window->grab().toImage(), "depth-pill-applied.png");
  saveScreenshot(section->grab().toImage(), "depth-inspector-section.png");

  auto shooting = stored();
  ASSERT_TRUE(shooting);
  ASSERT_TRUE(shooting->edits && shooting->edits->contains(id));
  EXPECT_NEAR(shooting->edits->at(id).focusX, 0.5, 0.01);

  // Wide open and stopped down: two different pictures, each shown over the viewer.
  edits().setDepthAperture(1.4f);
  auto generation = edits().depthInteractionStatus.value().generation;
  ASSERT_TRUE(runUntil([&] { return applied(generation - 1); }));
  settle();
  const ImageBitmapRef wide = presentedFrame();
  saveScreenshot(window->grab().toImage(), "depth-refocused-f1.4.png");
  edits().setDepthAperture(8.0f);
  generation = edits().depthInteractionStatus.value().generation;
  ASSERT_TRUE(runUntil([&] { return applied(generation - 1); }));
  settle();
  const ImageBitmapRef stopped = presentedFrame();
  saveScreenshot(window->grab().toImage(), "depth-refocused-f8.png");
  ASSERT_TRUE(wide && stopped);
  EXPECT_NE(std::vector<std::uint8_t>(wide->pixels().begin(), wide->pixels().end()),
            std::vector<std::uint8_t>(stopped->pixels().begin(), stopped->pixels().end()));

  // The blur slider renders a different picture too.
  section->blurSlider()->setValue(150);
  settle();
  ASSERT_EQ(edits().depthInteractionStatus.value().action, KelmoraDepthStatusAction::blurStrength);
  generation = edits().depthInteractionStatus.value().generation;
  ASSERT_TRUE(runUntil([&] { return applied(generation - 1); }));
  const ImageBitmapRef stronger = presentedFrame();
  EXPECT_NE(std::vector<std::uint8_t>(stronger->pixels().begin(), stronger->pixels().end()),
            std::vector<std::uint8_t>(stopped->pixels().begin(), stopped->pixels().end()));

  // Reset removes the stored edit and the preview.
  section->resetButton()->click();
  settle();
  EXPECT_FALSE(edits().depthEdit.value());
  EXPECT_FALSE(edits().depthPreview.value());
  EXPECT_FALSE(surface()->latest());
  EXPECT_TRUE(canvas().drawsOwnPicture());
  shooting = stored();
  ASSERT_TRUE(shooting);
  EXPECT_FALSE(shooting->edits && shooting->edits->contains(id));
}

// A cropped portrait is refocused where the click falls on the uncropped photo.
TEST_F(ShootingDepthRefocusTest, AClickOnACroppedPortraitRefocusesThePointUnderIt) {
  ASSERT_TRUE(open());
  const std::string id = ids.at("portrait.heic");
  topics().selection()->selectOnlyPhoto(id, FilmstripSelectionOrigin::programmatic);
  buildWithInspector();
  ASSERT_TRUE(runUntil([&] {
    return previewShown(id) && edits().depthAvailability.value() == KelmoraDepthAvailability::available;
  }));
  edits().rememberCrop(PhotoCropGeometry::edges(0.25, 0, 1, 1, 0, 0), id);
  ASSERT_TRUE(runUntil([&] { return canvas().displaySize().width < 1000; }));  // 900 x 900 of 1200 x 900
  settle();
  ASSERT_TRUE(canvas().acceptsDepthFocus);
  saveScreenshot(window->grab().toImage(), "depth-cropped-before-click.png");

  // The middle of the kept part is the point 0.625 across the whole photo.
  click(0.5, 0.5);
  EXPECT_TRUE(edits().depthInteractionStatus.value().inProgress());
  // With a crop shown the canvas draws the refocused picture itself; the depth view stays hidden.
  ASSERT_TRUE(runUntil([&] { return edits().depthPreview.value() && edits().depthPreviewID.value() == id; }));
  settle();
  auto shooting = stored();
  ASSERT_TRUE(shooting && shooting->edits && shooting->edits->contains(id));
  EXPECT_NEAR(shooting->edits->at(id).focusX, 0.625, 0.01);
  EXPECT_NEAR(shooting->edits->at(id).focusY, 0.5, 0.01);
  saveScreenshot(window->grab().toImage(), "depth-cropped-refocused.png");
}

TEST_F(ShootingDepthRefocusTest, TheRefocusedFrameIsDrawnThroughTheSurfaceAndStaleFramesAreRefused) {
  ASSERT_TRUE(open());
  const std::string id = ids.at("portrait.heic");
  topics().selection()->selectOnlyPhoto(id, FilmstripSelectionOrigin::programmatic);
  buildWithInspector();
  ASSERT_TRUE(runUntil([&] {
    return previewShown(id) && edits().depthAvailability.value() == KelmoraDepthAvailability::available;
  }));
  auto display = surface();
  ASSERT_TRUE(display && display->available());
  std::vector<std::string> lines;
  display->onLog = [&](const std::string& line) { lines.push_back(line); };
  // The viewer attached the surface: its view sits in the canvas, directly below the focus ring.
  KelmoraDepthMetalPreview* view = canvas().depthPreview();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->parentWidget(), &canvas());
  const auto children = canvas().children();
  EXPECT_EQ(children.indexOf(view) + 1, children.indexOf(canvas().focusOverlay()));
  EXPECT_TRUE(canvas().drawsOwnPicture());

  click(0.25, 0.5);  // the ground, so the picture around the click is blurred
  ASSERT_TRUE(runUntil([&] { return applied(0); }));
  settle();
  // Until the view drew the frame the canvas painted its photo; the presented callback stopped that.
  EXPECT_FALSE(display->isAwaitingPresentation());
  EXPECT_FALSE(edits().depthPreview.value());
  EXPECT_TRUE(
      std::ranges::any_of(lines, [](const auto& l) { return l == "MAC DEPTH DISPLAY mode=metalDirect"; }));
  EXPECT_TRUE(std::ranges::any_of(
      lines, [](const auto& l) { return l.starts_with("METAL DRAW WILL site=depthPreview"); }));
  EXPECT_TRUE(
      std::ranges::any_of(lines, [](const auto& l) { return l.starts_with("MAC DEPTH METAL PERF"); }));

  // What the window shows is the frame: around points of the sharp ground and of the square, the
  // window's average colour is the frame's.
  const ImageBitmapRef frame = presentedFrame();
  ASSERT_TRUE(frame);
  const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  saveScreenshot(shot, "depth-frame-through-surface.png");
  const double m = scroll().magnification();
  const auto origin = scroll().clipOrigin();
  const auto size = canvas().displaySize();
  for (auto [x, y] : {std::pair{0.75, 0.85}, std::pair{0.5, 0.5}}) {
    const int half = 20;  // frame pixels either side
    double frameSum[3] = {0, 0, 0}, shownSum[3] = {0, 0, 0};
    int frameCount = 0, shownCount = 0;
    const int fx = static_cast<int>(x * frame->width()), fy = static_cast<int>(y * frame->height());
    for (int j = fy - half; j < fy + half; ++j) {
      for (int i = fx - half; i < fx + half; ++i) {
        const std::uint8_t* p =
            frame->pixels().data() + static_cast<std::size_t>(j) * frame->stride() + i * 4;
        for (int c = 0; c < 3; ++c) frameSum[c] += p[2 - c];  // R, G, B
        ++frameCount;
      }
    }
    const double pointsPerPixel = size.width / frame->width();
    const QPoint from =
        canvas().mapTo(window.get(), QPoint(static_cast<int>(((fx - half) * pointsPerPixel - origin.x) * m),
                                            static_cast<int>(((fy - half) * pointsPerPixel - origin.y) * m)));
    const QPoint to =
        canvas().mapTo(window.get(), QPoint(static_cast<int>(((fx + half) * pointsPerPixel - origin.x) * m),
                                            static_cast<int>(((fy + half) * pointsPerPixel - origin.y) * m)));
    for (int j = from.y(); j < to.y(); ++j) {
      for (int i = from.x(); i < to.x(); ++i) {
        const QColor c = QColor::fromRgb(shot.pixel(i, j));
        shownSum[0] += c.red();
        shownSum[1] += c.green();
        shownSum[2] += c.blue();
        ++shownCount;
      }
    }
    ASSERT_GT(shownCount, 0);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(shownSum[c] / shownCount, frameSum[c] / frameCount, 6) << x << "," << y;
  }

  // Late frames of an older render or of another photo change nothing on screen.
  const auto owner = display->ownerGeneration();
  const auto latest = display->latest();
  const auto stale = KelmoraDepthTexture::wrapping(frame, KelmoraDepthDevice::systemDefault()->registryID());
  lines.clear();
  display->present(stale, {}, id, owner - 1);
  display->present(stale, {}, "another-photo", owner + 1);
  EXPECT_EQ(display->latest(), latest);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("MAC DEPTH STALE stage=present resultPhotoID=" + id));
  EXPECT_TRUE(lines[1].starts_with("MAC DEPTH STALE stage=present resultPhotoID=another-photo"));
  display->onLog = nullptr;
}

// A refocus was not in Edit > Undo: Ctrl+Z after a focus click undid the change before it. Each focus
// click, key step, slider drag and reset is one step named "Refocus" that puts the earlier edit back on
// screen and in shooting.json, and redo brings the change back.
TEST_F(ShootingDepthRefocusTest, EachRefocusIsOneUndoStepOnScreenAndInTheShooting) {
  ASSERT_TRUE(open());
  const std::string id = ids.at("portrait.heic");
  topics().selection()->selectOnlyPhoto(id, FilmstripSelectionOrigin::programmatic);
  buildWithInspector();
  ASSERT_TRUE(runUntil([&] {
    return previewShown(id) && edits().depthAvailability.value() == KelmoraDepthAvailability::available;
  }));
  inspector->refresh();
  settle();
  ShootingDepthSection* section = inspector->adjustmentsPage()->depth();
  const auto storedEdit = [&]() -> std::optional<PortableDepthEdit> {
    const auto shooting = stored();
    if (!shooting || !shooting->edits || !shooting->edits->contains(id)) return std::nullopt;
    return shooting->edits->at(id);
  };

  click(0.5, 0.5);
  ASSERT_TRUE(runUntil([&] { return applied(0); }));
  settle();
  ASSERT_TRUE(storedEdit());
  EXPECT_EQ(undo->undoActionName(), L::text("undo.depth"));
  undo->undo();
  settle();
  EXPECT_FALSE(edits().depthEdit.value());
  EXPECT_FALSE(storedEdit());
  EXPECT_FALSE(surface()->latest()) << "the refocused frame left the screen";
  EXPECT_FALSE(undo->canUndo()) << "nothing else was registered";
  undo->redo();
  ASSERT_TRUE(runUntil([&] { return presentedFrame() != nullptr; }));
  settle();
  ASSERT_TRUE(storedEdit());
  EXPECT_NEAR(storedEdit()->focusX, 0.5, 0.01);
  const PortableDepthEdit focused = *storedEdit();

  // A key step of the aperture slider is a step of its own; the slider follows the undo.
  QSlider* aperture = section->apertureSlider();
  ASSERT_EQ(aperture->value(), 40);
  aperture->setFocus(Qt::TabFocusReason);
  QTest::keyClick(aperture, Qt::Key_Right);
  settle();
  EXPECT_FLOAT_EQ(storedEdit()->aperture, 4.1f);
  undo->undo();
  settle();
  EXPECT_FLOAT_EQ(storedEdit()->aperture, focused.aperture);
  EXPECT_FLOAT_EQ(edits().depthAperture.value(), focused.aperture);
  EXPECT_EQ(aperture->value(), 40);

  // A drag of the blur slider through three values is one step back to before the drag.
  QSlider* blur = section->blurSlider();
  blur->setSliderDown(true);
  for (int v : {110, 130, 150}) {
    blur->setValue(v);
    settle();
  }
  blur->setSliderDown(false);
  settle();
  EXPECT_FLOAT_EQ(storedEdit()->blurStrengthScale, 1.5f);
  undo->undo();
  settle();
  EXPECT_FLOAT_EQ(storedEdit()->blurStrengthScale, focused.blurStrengthScale);
  EXPECT_EQ(blur->value(), 100);

  // Reset, and its undo.
  section->resetButton()->click();
  settle();
  EXPECT_FALSE(storedEdit());
  EXPECT_EQ(undo->undoActionName(), L::text("undo.depth"));
  undo->undo();
  settle();
  ASSERT_TRUE(storedEdit());
  EXPECT_EQ(*storedEdit(), focused);
  ASSERT_TRUE(runUntil([&] { return presentedFrame() != nullptr; }));
}

}  // namespace
}  // namespace kelmora
