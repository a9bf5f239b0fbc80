// Guards the pick and reject buttons against marks that never reach the review-flag store, a press
// that acts on a stale selection, summaries that misread mixed marks, key caps and tooltips that ignore
// the keyboard layout, and a mark pair that shows its own toggled state instead of the photo's.
#include "Mac/Workspace/Views/ShootingReviewMarkControls.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/ShootingReviewMarkPair.hpp"
#include "tests/Mac/Workspace/Views/ShootingActionViewsFixture.hpp"

namespace kelmora {
namespace {

std::string tip(QWidget* widget) {
  return widget->toolTip().toStdString();
}

// A German layout: Y where a US keyboard has Z.
std::optional<std::string> german(std::uint16_t keyCode) {
  if (keyCode == 6) return "y";
  if (keyCode == 7) return "x";
  return std::nullopt;
}

class ShootingReviewMarkControlsTest : public test::ShootingActionViewsTest {};

TEST_F(ShootingReviewMarkControlsTest, MarksFromTheButtonsReachTheReviewFlagStoreAndAreUndone) {
  ShootingReviewMarkControls controls(context, german, window.get());
  select({ids[0]});
  QTest::mouseClick(controls.pickButton(), Qt::LeftButton);
  EXPECT_TRUE(flags->record(ids[0]).pick);
  EXPECT_TRUE(controls.pickButton()->isChecked());
  EXPECT_EQ(tip(controls.pickButton()), L::text("shooting.review.unpick") + " (Y)");

  QTest::mouseClick(controls.rejectButton(), Qt::LeftButton);  // a reject clears the pick
  EXPECT_TRUE(flags->record(ids[0]).reject);
  EXPECT_FALSE(flags->record(ids[0]).pick);

  ASSERT_TRUE(undo->canUndo());
  EXPECT_EQ(undo->undoActionName(), L::text("undo.reject"));
  undo->undo();
  EXPECT_TRUE(flags->record(ids[0]).pick);
  EXPECT_FALSE(flags->record(ids[0]).reject);
  undo->redo();
  EXPECT_TRUE(flags->record(ids[0]).reject);
}

TEST_F(ShootingReviewMarkControlsTest, MixedMarksPickAllAndThePressReadsTheSelectionThen) {
  ShootingReviewMarkControls controls(context, {}, window.get());
  topics().marks()->applyPick({ids[0]});
  topics().marks()->applyPick({ids[1]});
  select({ids[0], ids[1], ids[3]});
  EXPECT_FALSE(controls.pickButton()->isChecked());  // two of three: mixed, not the selected trait
  EXPECT_EQ(tip(controls.pickButton()), L::text("shooting.review.pick") + " (P)");
  EXPECT_EQ(controls.pickKeyCap()->label(), "P");
  EXPECT_EQ(controls.rejectKeyCap()->label(), "X");

  QTest::mouseClick(controls.pickButton(), Qt::LeftButton);
  for (const auto& id : {ids[0], ids[1], ids[3]}) EXPECT_TRUE(flags->record(id).pick) << id;
  EXPECT_TRUE(controls.pickButton()->isChecked());
  EXPECT_EQ(tip(controls.pickButton()), L::text("shooting.review.unpick") + " (P)");
  EXPECT_EQ(undo->undoActionName(), L::text("undo.pick"));
  undo->undo();
  EXPECT_FALSE(flags->record(ids[3]).pick);
  EXPECT_TRUE(flags->record(ids[1]).pick);

  topics().marks()->applyReject({ids[0]});
  topics().marks()->applyReject({ids[1]});
  select({ids[0], ids[1], ids[3]});  // two of three rejected
  EXPECT_EQ(controls.rejectHelp().toStdString(), L::text("shooting.workspace.mixed"));
  EXPECT_EQ(tip(controls.rejectButton()), L::text("shooting.workspace.mixed") + " (X)");
  EXPECT_FALSE(controls.rejectButton()->isChecked());
}

TEST_F(ShootingReviewMarkControlsTest, WithoutActionPhotosBothButtonsAreDisabled) {
  ShootingReviewMarkControls controls(context, german, window.get());
  topics().selection()->clearPhotoSelection();
  EXPECT_FALSE(controls.pickButton()->isEnabled());
  EXPECT_FALSE(controls.rejectButton()->isEnabled());
  EXPECT_EQ(tip(controls.pickButton()), L::text("shooting.review.pick") + " (Y)");
  EXPECT_EQ(tip(controls.rejectButton()), L::text("shooting.review.reject") + " (X)");
  EXPECT_FALSE(controls.pickButton()->isChecked());
}

TEST_F(ShootingReviewMarkControlsTest, KeyCapsFollowTheTypedCharacterAndFallBack) {
  struct Case {
    ShootingTypedCharacter typed;
    const char* pick;
    const char* reject;
  };
  const Case cases[] = {
      {[](std::uint16_t code) { return code == 6 ? std::optional<std::string>("z") : "x"; }, "Z", "X"},
      {german, "Y", "X"},
      {[](std::uint16_t) { return std::optional<std::string>("1"); }, "P", "X"},
      {[](std::uint16_t) { return std::optional<std::string>(); }, "P", "X"},
      {{}, "P", "X"},
  };
  select({ids[0]});
  for (const Case& c : cases) {
    ShootingReviewMarkControls controls(context, c.typed, window.get());
    EXPECT_EQ(controls.pickKeyCap()->label().toStdString(), c.pick);
    EXPECT_EQ(controls.rejectKeyCap()->label().toStdString(), c.reject);
    EXPECT_EQ(tip(controls.pickButton()), L::text("shooting.review.pick") + " (" + c.pick + ")");
    EXPECT_EQ(tip(controls.rejectButton()), L::text("shooting.review.reject") + " (" + c.reject + ")");
  }
}

TEST_F(ShootingReviewMarkControlsTest, TheAdvanceCheckboxIsTheModelsSetting) {
  ShootingReviewMarkControls controls(context, {}, window.get());
  EXPECT_FALSE(controls.advanceCheckBox()->isChecked());
  controls.advanceCheckBox()->click();
  EXPECT_TRUE(model().advanceAfterRating.value());
  model().setAdvanceAfterRating(false);
  EXPECT_FALSE(controls.advanceCheckBox()->isChecked());

  model().setAdvanceAfterRating(true);
  select({ids[0]});
  QTest::mouseClick(controls.pickButton(), Qt::LeftButton);
  EXPECT_EQ(model().selection().selectedPhotoID.value(), ids[1]);  // marking moved on
}

TEST_F(ShootingReviewMarkControlsTest, ANarrowInspectorPutsTheCheckboxBelowTheButtons) {
  ShootingReviewMarkControls controls(context, {}, window.get());
  window->show();  // a hidden widget hears of its size only when shown
  controls.resize(600, 40);
  EXPECT_FALSE(controls.isStacked());
  controls.resize(90, 80);
  EXPECT_TRUE(controls.isStacked());
  controls.resize(600, 40);
  EXPECT_FALSE(controls.isStacked());
}

TEST_F(ShootingReviewMarkControlsTest, MarkPairShowsTheMarksItIsGivenAndCallsItsActions) {
  int picks = 0;
  int rejects = 0;
  ShootingReviewMarkPair pair(
      false, true, ShootingReviewMarkPair::Style::filmstrip, [&] { ++picks; }, [&] { ++rejects; },
      window.get(), {"Y", "X"});
  EXPECT_FALSE(pair.pickButton()->isChecked());
  EXPECT_TRUE(pair.rejectButton()->isChecked());
  EXPECT_EQ(tip(pair.pickButton()), L::text("shooting.mac.favourite.add") + " (Y)");
  EXPECT_EQ(tip(pair.rejectButton()), L::text("shooting.review.unreject") + " (X)");
  QTest::mouseClick(pair.pickButton(), Qt::LeftButton);
  QTest::mouseClick(pair.rejectButton(), Qt::LeftButton);
  EXPECT_EQ(picks, 1);
  EXPECT_EQ(rejects, 1);
  EXPECT_FALSE(pair.pickButton()->isChecked());  // a press alone changes nothing shown
  EXPECT_TRUE(pair.rejectButton()->isChecked());
  pair.setMarks(true, false);
  EXPECT_TRUE(pair.pickButton()->isChecked());
  EXPECT_EQ(tip(pair.pickButton()), L::text("shooting.mac.favourite.remove") + " (Y)");

  ShootingReviewMarkPair overlay(false, false, ShootingReviewMarkPair::Style::viewerOverlay, {}, {},
                                 window.get());
  EXPECT_EQ(overlay.pickButton()->size(), QSize(28, 28));
  EXPECT_EQ(pair.pickButton()->size(), QSize(18, 18));
  EXPECT_EQ(tip(overlay.rejectButton()), L::text("shooting.review.reject") + " (X)");
}

TEST_F(ShootingReviewMarkControlsTest, Screenshot) {
  topics().marks()->applyPick({ids[0]});
  topics().marks()->applyReject({ids[1]});
  select({ids[0], ids[1]});
  QWidget panel;
  panel.resize(420, 130);
  auto* column = new QVBoxLayout(&panel);
  column->addWidget(makeShootingReviewMarkControls(context, &panel, german));
  auto* overlays = new QWidget(&panel);
  overlays->setAutoFillBackground(true);
  QPalette dark = overlays->palette();
  dark.setColor(QPalette::Window, QColor(0x55, 0x66, 0x77));
  overlays->setPalette(dark);
  auto* row = new QHBoxLayout(overlays);
  row->addWidget(
      new ShootingReviewMarkPair(true, false, ShootingReviewMarkPair::Style::filmstrip, {}, {}, overlays));
  row->addWidget(
      new ShootingReviewMarkPair(false, true, ShootingReviewMarkPair::Style::filmstrip, {}, {}, overlays));
  row->addWidget(new ShootingReviewMarkPair(false, false, ShootingReviewMarkPair::Style::viewerOverlay, {},
                                            {}, overlays));
  row->addStretch(1);
  column->addWidget(overlays);
  panel.show();
  screenshot(panel, "workspace-review-mark-controls");
}

}  // namespace
}  // namespace kelmora
