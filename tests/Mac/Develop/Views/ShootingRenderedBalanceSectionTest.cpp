// The colour shift of a rendered photo: values clamped when shown, drafts and one commit for a drag,
// nothing for a typed value the row already holds, and the locked state while following the shooting.
#include "Mac/Develop/Views/ShootingRenderedBalanceSection.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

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
