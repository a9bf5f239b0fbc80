// The develop panel against the real workspace model and store: a drag previews and then commits once,
// resets and the automatic result commit at once, the mixer edits only the chosen channel, a panel
// that may not edit takes no input, and after an undo the sliders start from the undone record rather
// than bringing the undone values back.
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

#include "Mac/Crop/ShootingCropSession.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Viewer/Views/ShootingDevelopInspector.hpp"
#include "Mac/Viewer/Views/ShootingInspectorAdjustments.hpp"
#include "Mac/Viewer/Views/ShootingInspectorDisclosure.hpp"
#include "Mac/Viewer/Views/ShootingInspectorState.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "tests/Mac/Viewer/Views/ShootingInspectorHarness.hpp"

namespace kelmora {
namespace {

enum Slider : std::size_t { exposure = 0, shadows = 3, blacks = 5, vibrance = 6, hue = 8 };

class ShootingDevelopInspectorTest : public test::ShootingInspectorHarness {
 protected:
  ShootingDevelopInspector* panel = nullptr;

  void openPhotos(std::initializer_list<const char*> names) {
    for (const char* name : names) commit(name, fixtures.twoTone(name));
    ASSERT_TRUE(open());
    build();
    inspector->cropSession().choosePane(ShootingInspectorPane::adjustments);
    settle();
    panel = inspector->adjustmentsPage()->develop();
    ASSERT_NE(panel, nullptr);
  }

  std::optional<ShootingDevelopSettings> stored(const std::string& name) {
    return store->edits().developSettings(placed.sessionID, ids.at(name));
  }
  QSlider* slider(std::size_t index) { return panel->sliders()[index].slider; }
  std::int64_t displayRevision() { return *assembly->edits()->developDisplayRevision; }

  // A drag as the slider reports one: pressed, moved through `positions`, released.
  void drag(std::size_t index, std::initializer_list<int> positions) {
    slider(index)->setSliderDown(true);
    for (int p : positions) slider(index)->setValue(p);
    slider(index)->setSliderDown(false);
    settle();
  }
};

TEST_F(ShootingDevelopInspectorTest, ADragPreviewsEachStepAndCommitsOnceWithUndo) {
  openPhotos({"photo.jpg"});
  select("photo.jpg");
  const auto before = displayRevision();
  drag(exposure, {4, 8, 10});  // positions of 0.05 EV
  // One preview when the drag starts and one per change, then the commit's own redisplay.
  EXPECT_EQ(displayRevision() - before, 5);
  ASSERT_TRUE(stored("photo.jpg"));
  EXPECT_DOUBLE_EQ(stored("photo.jpg")->exposure, 0.5);
  EXPECT_EQ(panel->sliders()[exposure].value->text(), "+0.50");
  EXPECT_FALSE(panel->isEditingSlider());
  EXPECT_EQ(undo->undoActionName(), L::text("undo.develop"));

  undo->undo();
  settle();
  EXPECT_FALSE(stored("photo.jpg"));
  undo->redo();
  settle();
  EXPECT_DOUBLE_EQ(stored("photo.jpg")->exposure, 0.5);
}

TEST_F(ShootingDevelopInspectorTest, AfterAnUndoTheNextDragStartsFromTheUndoneRecord) {
  openPhotos({"photo.jpg"});
  select("photo.jpg");
  drag(shadows, {40});
  drag(exposure, {20});
  ASSERT_DOUBLE_EQ(stored("photo.jpg")->exposure, 1.0);
  undo->undo();  // the exposure goes; shadows stay
  settle();
  EXPECT_DOUBLE_EQ(panel->draft().exposure, 0);
  drag(blacks, {-10});
  // The blacks drag must not silently bring the undone exposure back.
  EXPECT_DOUBLE_EQ(stored("photo.jpg")->exposure, 0);
  EXPECT_DOUBLE_EQ(stored("photo.jpg")->shadows, 40);
  EXPECT_DOUBLE_EQ(stored("photo.jpg")->blacks, -10);
}

TEST_F(ShootingDevelopInspectorTest, ResetsAndTheTitleDoubleClickCommitAtOnce) {
  openPhotos({"photo.jpg"});
  select("photo.jpg");
  drag(shadows, {40});
  drag(vibrance, {25});
  drag(hue, {30});
  auto* light = panel->sections()[3];
  EXPECT_TRUE(light->resetButton()->isEnabled());

  // A double click on a title sets that value to 0 and stores it without a drag.
  QMouseEvent press(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(panel->sliders()[shadows].titleLine, &press);
  settle();
  EXPECT_DOUBLE_EQ(stored("photo.jpg")->shadows, 0);

  drag(shadows, {15});
  light->resetButton()->click();  // light only: colour and mixer stay
  settle();
  EXPECT_DOUBLE_EQ(stored("photo.jpg")->shadows, 0);
  EXPECT_DOUBLE_EQ(stored("photo.jpg")->vibrance, 25);
  EXPECT_DOUBLE_EQ(stored("photo.jpg")->hsl.red.hue, 30);
  EXPECT_FALSE(light->resetButton()->isEnabled());

  panel->resetAllButton()->click();
  settle();
  EXPECT_FALSE(stored("photo.jpg"));
  EXPECT_FALSE(panel->resetAllButton()->isEnabled());
}

TEST_F(ShootingDevelopInspectorTest, TheMixerEditsOnlyTheChosenChannel) {
  openPhotos({"photo.jpg"});
  select("photo.jpg");
  panel->channelChip(ShootingHSLChannel::aqua)->click();
  drag(hue, {-35});
  EXPECT_DOUBLE_EQ(stored("photo.jpg")->hsl.aqua.hue, -35);
  auto expected = ShootingHSLMixer::identity();
  expected.aqua.hue = -35;
  EXPECT_EQ(stored("photo.jpg")->hsl, expected);
  panel->channelChip(ShootingHSLChannel::red)->click();
  EXPECT_EQ(slider(hue)->value(), 0);  // the red channel's own value
  EXPECT_EQ(panel->channelChip(ShootingHSLChannel::aqua)->toolTip(), "Aqua");
}

TEST_F(ShootingDevelopInspectorTest, ADisabledPanelDimsItsEditingSectionsAndTakesNoInput) {
  openPhotos({"photo.jpg"});
  select("photo.jpg");
  drag(exposure, {10});
  panel->refresh(false, {});
  for (int section = 2; section < 6; ++section) {
    auto* content = panel->editingContent(section);
    ASSERT_TRUE(content);
    EXPECT_FALSE(content->isEnabled()) << section;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(content->graphicsEffect());
    ASSERT_TRUE(effect) << section;
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.45);
  }
  EXPECT_FALSE(panel->resetAllButton()->isEnabled());
  EXPECT_FALSE(panel->sections()[3]->resetButton()->isEnabled());
  EXPECT_FALSE(panel->autoButton()->isEnabled());
  // The histogram's mode still switches.
  EXPECT_TRUE(panel->histogramModeButton(ShootingDevelopInspector::HistogramMode::luminance)->isEnabled());
  panel->histogramModeButton(ShootingDevelopInspector::HistogramMode::luminance)->click();
  EXPECT_EQ(panel->histogramView()->mode(), DevelopHistogramView::Mode::luminance);
}

TEST_F(ShootingDevelopInspectorTest, TheHistogramFollowsTheLastSelectionOnly) {
  commit("a.jpg", cameraJpeg("a.jpg"));  // grey noise: a histogram with a body
  openPhotos({"b.jpg"});
  select("a.jpg");
  ASSERT_TRUE(runUntil([&] { return previewShown("a.jpg"); }));
  ASSERT_TRUE(runUntil([&] {
    inspector->refresh();
    return panel->histogramView()->histogram().sampleCount > 0;
  }));
  const int computedBefore = panel->histogramComputations();
  // A then B at once: only B's histogram is computed.
  topics().selection()->selectOnlyPhoto(ids.at("a.jpg"), FilmstripSelectionOrigin::programmatic);
  inspector->refresh();
  topics().selection()->selectOnlyPhoto(ids.at("b.jpg"), FilmstripSelectionOrigin::programmatic);
  inspector->refresh();
  ASSERT_TRUE(runUntil([&] {
    inspector->refresh();
    return previewShown("b.jpg") && panel->histogramComputations() > computedBefore;
  }));
  settle();
  EXPECT_LE(panel->histogramComputations() - computedBefore, 2);  // B, and B's new preview at most
  const auto shown = panel->histogramView()->histogram();
  EXPECT_GT(shown.sampleCount, 0);
  EXPECT_TRUE(panel->clippingLabels()->shadowsText().endsWith("%"));
  for (auto* flag : {&inspector->state().sections.color, &inspector->state().sections.mixer}) *flag = true;
  select("a.jpg");
  ASSERT_TRUE(runUntil([&] {
    inspector->refresh();
    return previewShown("a.jpg") && panel->histogramView()->histogram().luminance[128] > 0;
  }));
  window->resize(320, 1500);
  inspector->resize(320, 1500);
  settle();
  screenshot(*inspector, "inspector-develop-panel");
}

// The histogram of an interactive render (what a develop step shows until the final preview) is taken
// at 256 pixels, of a final preview at 512.
TEST_F(ShootingDevelopInspectorTest, TheHistogramOfAnInteractiveRenderIsTakenAt256Pixels) {
  commit("a.jpg", cameraJpeg("a.jpg"));
  openPhotos({});
  select("a.jpg");
  ASSERT_TRUE(runUntil([&] { return previewShown("a.jpg") && assembly->viewer()->largePreviewIsFinal(); }));
  // A histogram of the earlier, not yet final preview may be on show already: wait for the final one's.
  ASSERT_TRUE(runUntil([&] {
    inspector->refresh();
    return panel->histogramView()->histogram().sampleCount > 256 * 256;
  }));
  EXPECT_EQ(panel->histogramMaxEdge(), 512);

  const int before = panel->histogramComputations();
  slider(exposure)->setFocus(Qt::TabFocusReason);
  QTest::keyClick(slider(exposure), Qt::Key_Right);  // a step: committed, shown as an interactive render
  ASSERT_TRUE(runUntil([&] {
    inspector->refresh();
    return panel->histogramComputations() > before && panel->histogramView()->histogram().sampleCount > 0 &&
           panel->histogramView()->histogram().sampleCount <= 256 * 256;
  }));
  EXPECT_FALSE(assembly->viewer()->largePreviewIsFinal());
  EXPECT_EQ(panel->histogramMaxEdge(), 256);
}

TEST_F(ShootingDevelopInspectorTest, AutomaticToneUsesTheStoredProfileAndKeepsTheMixer) {
  openPhotos({"photo.jpg"});
  select("photo.jpg");
  ASSERT_TRUE(runUntil([&] { return previewShown("photo.jpg"); }));
  panel->channelChip(ShootingHSLChannel::blue)->click();
  drag(hue, {20});
  Defaults::standard()->setString("shooting.develop.autoProfile", "vivid");
  EXPECT_EQ(panel->autoProfile(), ShootingDevelopAutoProfile::vivid);
  Defaults::standard()->setString("shooting.develop.autoProfile", "Vivid");
  EXPECT_EQ(panel->autoProfile(), ShootingDevelopAutoProfile::product);
  panel->profileChip(ShootingDevelopAutoProfile::natural)->click();
  EXPECT_EQ(Defaults::standard()->string("shooting.develop.autoProfile"), "natural");
  settle();
  const auto beforeAuto = stored("photo.jpg");
  ASSERT_TRUE(beforeAuto);
  EXPECT_DOUBLE_EQ(beforeAuto->contrast, 0);  // choosing a profile runs nothing

  panel->autoButton()->click();
  ASSERT_TRUE(runUntil([&] { return stored("photo.jpg") != beforeAuto && !panel->autoOptimizeBusy(); }));
  EXPECT_DOUBLE_EQ(stored("photo.jpg")->hsl.blue.hue, 20);
  EXPECT_TRUE(panel->autoButton()->isEnabled());
  EXPECT_EQ(undo->undoActionName(), L::text("undo.develop"));
}

// The WCAG contrast of the two colours of `image` farthest apart in luminance from its ground (the
// colour at `groundAt`): how readable the words on a chip are.
double wordContrast(const QImage& image, QPoint groundAt) {
  const auto luminance = [](QColor c) {
    const auto channel = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double ground = luminance(image.pixelColor(groundAt));
  double farthest = ground;
  for (int y = 4; y < image.height() - 4; ++y) {
    for (int x = 10; x < image.width() - 10; ++x) {
      const double l = luminance(image.pixelColor(x, y));
      if (std::abs(l - ground) > std::abs(farthest - ground)) farthest = l;
    }
  }
  return (std::max(ground, farthest) + 0.05) / (std::min(ground, farthest) + 0.05);
}

// An empty shooting: the profile chips cannot be used, and the chosen one ("Product") must still be
// readable, not light text on its light blue fill.
TEST_F(ShootingDevelopInspectorTest, WithoutAPhotoTheChosenProfileStaysReadable) {
  openPhotos({});
  QPushButton* chosen = panel->profileChip(kShootingDevelopAutoProfileDefault);
  ASSERT_NE(chosen, nullptr);
  EXPECT_FALSE(chosen->isEnabled());
  EXPECT_TRUE(chosen->isChecked());
  const QImage shot = chosen->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_GE(wordContrast(shot, QPoint(4, shot.height() / 2)), 3.0);
  screenshot(*chosen->parentWidget(), "inspector-develop-profiles-disabled");
}

}  // namespace
}  // namespace kelmora
