// The user's road through the assembled workspace with a portrait HEIC: the Focus & Depth section
// appears, a click on the photo refocuses it (status "applying" then "applied", the refocused preview
// over the viewer, the edit in shooting.json), aperture and blur strength change the picture, and
// reset removes the stored edit. Guards against the hooks being left unset again (every photo then
// answered "no depth") and against a blur strength that renders but changes nothing.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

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

  bool applied(std::int64_t after) {
    const auto& status = edits().depthInteractionStatus.value();
    return status.phase == KelmoraDepthStatusPhase::success && status.generation > after &&
           edits().depthPreview.value();
  }

  std::optional<LiveShootingSession> stored() {
    return test::readShootingFile(library / "Shootings" / placed.sessionID.string() / "shooting.json");
  }

  ShootingInspector* inspector = nullptr;
};

TEST_F(ShootingDepthRefocusTest, AFocusClickRefocusesThePortraitAndKeepsTheEdit) {
  ASSERT_TRUE(open());
  const std::string id = ids.at("portrait.heic");
  model().selectOnlyPhoto(id, FilmstripSelectionOrigin::programmatic);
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
  EXPECT_EQ(edits().depthPreviewID.value(), id);
  ASSERT_TRUE(edits().depthEdit.value());
  EXPECT_NEAR(edits().depthEdit.value()->focusDisparity, 1.0f, 0.02f);
  pill->fade()->setCurrentTime(pill->fade()->duration());
  EXPECT_FALSE(pill->isHidden());
  // The refocused picture replaces the photo on the canvas.
  EXPECT_TRUE(runUntil([&] { return canvas().layerBitmap() == edits().depthPreview.value(); }));
  pill->fade()->setCurrentTime(pill->fade()->duration());
  saveScreenshot(window->grab().toImage(), "depth-pill-applied.png");
  saveScreenshot(section->grab().toImage(), "depth-inspector-section.png");

  auto shooting = stored();
  ASSERT_TRUE(shooting);
  ASSERT_TRUE(shooting->edits && shooting->edits->contains(id));
  EXPECT_NEAR(shooting->edits->at(id).focusX, 0.5, 0.01);

  // Wide open and stopped down: two different pictures, each shown over the viewer.
  edits().setDepthAperture(1.4f);
  auto generation = edits().depthInteractionStatus.value().generation;
  ASSERT_TRUE(runUntil(
      [&] { return applied(generation - 1) && canvas().layerBitmap() == edits().depthPreview.value(); }));
  settle();
  const ImageBitmapRef wide = edits().depthPreview.value();
  saveScreenshot(window->grab().toImage(), "depth-refocused-f1.4.png");
  edits().setDepthAperture(8.0f);
  generation = edits().depthInteractionStatus.value().generation;
  ASSERT_TRUE(runUntil(
      [&] { return applied(generation - 1) && canvas().layerBitmap() == edits().depthPreview.value(); }));
  settle();
  const ImageBitmapRef stopped = edits().depthPreview.value();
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
  const ImageBitmapRef stronger = edits().depthPreview.value();
  EXPECT_NE(std::vector<std::uint8_t>(stronger->pixels().begin(), stronger->pixels().end()),
            std::vector<std::uint8_t>(stopped->pixels().begin(), stopped->pixels().end()));

  // Reset removes the stored edit and the preview.
  section->resetButton()->click();
  settle();
  EXPECT_FALSE(edits().depthEdit.value());
  EXPECT_FALSE(edits().depthPreview.value());
  shooting = stored();
  ASSERT_TRUE(shooting);
  EXPECT_FALSE(shooting->edits && shooting->edits->contains(id));
}

}  // namespace
}  // namespace kelmora
