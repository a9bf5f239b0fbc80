// The colour shift of a rendered photo: values clamped when shown, drafts and one commit for a drag,
// nothing for a typed value the row already holds, and the locked state while following the shooting.
#include "Mac/Develop/Views/ShootingRenderedBalanceSection.hpp"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <vector>

#include "Mac/Develop/Views/ShootingBalanceField.hpp"

namespace kelmora {
namespace {

using Shift = ShootingRenderedWhiteBalance;

TEST(ShootingRenderedBalanceSection, ShowsClampedValuesAndReportsADrag) {
  ShootingRenderedBalanceSection section;
  std::vector<std::pair<Shift, bool>> changes;
  section.onChange = [&](const Shift& shift, bool draft) { changes.emplace_back(shift, draft); };
  section.setSettings({Shift{150, -250}});
  EXPECT_EQ(section.temperatureField()->text(), "+100");
  EXPECT_EQ(section.tintField()->text(), "-100");
  EXPECT_EQ(section.temperatureSlider()->value(), 100);

  section.setSettings({Shift{0, -5}});
  EXPECT_EQ(section.temperatureField()->text(), "+0");
  section.temperatureSlider()->setSliderDown(true);
  section.temperatureSlider()->setValue(6);
  section.temperatureSlider()->setValue(12);
  section.temperatureSlider()->setSliderDown(false);
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[1], std::pair(Shift{12, -5}, true));
  EXPECT_EQ(changes[2], std::pair(Shift{12, -5}, false));
  EXPECT_EQ(section.temperatureField()->text(), "+12");

  // A typed value equal to the row's reports nothing; a new one is a commit.
  changes.clear();
  section.tintField()->lineEdit()->setText("-5");
  section.tintField()->commit();
  EXPECT_TRUE(changes.empty());
  section.tintField()->lineEdit()->setText("7");
  section.tintField()->commit();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], std::pair(Shift{12, 7}, false));
  EXPECT_FALSE(section.note()->text().isEmpty());
}

// A key or a wheel step moves the slider without a drag: the move is a draft like any other, and the
// step ends at once with the same pair as the final value, so the change is kept and can be undone.
TEST(ShootingRenderedBalanceSection, AKeyOrWheelStepIsADraftThenItsFinalValue) {
  ShootingRenderedBalanceSection section;
  std::vector<std::pair<Shift, bool>> changes;
  section.onChange = [&](const Shift& shift, bool draft) { changes.emplace_back(shift, draft); };
  section.setSettings({Shift{0, -5}});
  QTest::keyClick(section.temperatureSlider(), Qt::Key_Right);
  EXPECT_EQ(changes, (std::vector<std::pair<Shift, bool>>{{Shift{1, -5}, true}, {Shift{1, -5}, false}}));
  EXPECT_EQ(section.temperatureField()->text(), "+1");

  changes.clear();
  QSlider* tint = section.tintSlider();
  const QPointF at(tint->width() / 2.0, tint->height() / 2.0);
  QWheelEvent wheel(at, tint->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(tint, &wheel);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_TRUE(changes[0].second);
  EXPECT_EQ(changes[1], std::pair(changes[0].first, false));
  EXPECT_NE(changes[1].first.tintShift, -5);
}

TEST(ShootingRenderedBalanceSection, LockedWhileFollowingTheShooting) {
  ShootingRenderedBalanceSection section;
  std::vector<std::pair<Shift, bool>> changes;
  int resets = 0;
  section.onChange = [&](const Shift& shift, bool draft) { changes.emplace_back(shift, draft); };
  section.onReset = [&] { ++resets; };
  ShootingRenderedBalanceSection::Settings settings{Shift{3, 4}, true, true, true, false, true};
  section.setSettings(settings);
  EXPECT_FALSE(section.temperatureSlider()->isVisibleTo(&section));
  EXPECT_FALSE(section.resetButton()->isEnabled());
  section.temperatureSlider()->setValue(50);  // hidden and locked: nothing reported
  EXPECT_TRUE(changes.empty());
  section.individualChoice()->click();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_FALSE(changes[0].second);
  section.inheritChoice()->click();
  EXPECT_EQ(resets, 1);

  // Without the picker, reset is usable only with a shift to give up.
  section.setSettings({Shift{0, 0}, false, false, true, false, true});
  EXPECT_FALSE(section.resetButton()->isEnabled());
  section.setSettings({Shift{0, 1}, false, false, true, false, true});
  EXPECT_TRUE(section.resetButton()->isEnabled());
  section.setSettings({Shift{0, 1}, false, false, false, false, true});
  EXPECT_FALSE(section.isEnabled());
}

}  // namespace
}  // namespace kelmora
