// The white-balance controls report what the user does and nothing else: a seed committed once and as
// given, drafts on the slider's grid and one commit at release, typed values committed only when they
// change something, a field being typed in left alone by the owner's updates, and the inheritance mode.
#include "Mac/Develop/Views/ShootingWhiteBalanceSection.hpp"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

#include "Mac/Develop/Views/ShootingBalanceField.hpp"
#include "Mac/Foundation/L.hpp"

namespace kelmora {
namespace {

using WB = ShootingWhiteBalance;

// Reports are kept in the order they arrive, so a test can check that drafts come before the
// commit as well as how many there were.
struct Reported {
  std::vector<std::pair<WB, bool>> manual;  // balance, draft
  int resets = 0;
  std::vector<bool> editing;
};

void listen(ShootingWhiteBalanceSection& section, Reported& reported) {
  section.onManual = [&reported](const WB& balance, bool draft) {
    reported.manual.emplace_back(balance, draft);
  };
  section.onReset = [&reported] { ++reported.resets; };
  section.onSliderEditing = [&reported](bool editing) { reported.editing.push_back(editing); };
}

// Both parts are optional so that a test can build a balance with one of them absent, such as 7000
// K with no tint.
WB manual(std::optional<double> kelvin, std::optional<double> tint) {
  return WB{WB::Mode::manual, kelvin, tint};
}

TEST(ShootingWhiteBalanceSection, AsShotThenASeedCommittedOnceAsGiven) {
  ShootingWhiteBalanceSection section;
  Reported reported;
  listen(section, reported);
  ShootingWhiteBalanceSection::Settings settings;
  settings.manualSeed = manual(7000, std::nullopt);
  section.setSettings(settings);
  EXPECT_TRUE(section.firstChoice()->isChecked());
  // The section is never shown in this test, so visibility is asked relative to the section
  // itself.
  EXPECT_FALSE(section.temperatureSlider()->isVisibleTo(&section));
  EXPECT_FALSE(section.resetButton()->isEnabled());
  // With no manual balance set, the section holds 5500 K and tint 0; the seed of 7000 K must not
  // show until the second choice is clicked.
  EXPECT_EQ(section.temperature(), 5500);
  EXPECT_EQ(section.tint(), 0);

  // The click sends the seed through onManual as a final value, not a draft. Its missing tint is
  // reported as missing although the section then shows 0.
  section.secondChoice()->click();
  ASSERT_EQ(reported.manual.size(), 1u);
  EXPECT_EQ(reported.manual[0].first, manual(7000, std::nullopt));  // the tint stays absent
  EXPECT_FALSE(reported.manual[0].second);
  EXPECT_EQ(section.temperature(), 7000);
  EXPECT_EQ(section.tint(), 0);

  // A seed beyond the range goes out as given and is shown within it.
  ShootingWhiteBalanceSection other;
  Reported seen;
  listen(other, seen);
  settings.manualSeed = manual(12000, 5);
  other.setSettings(settings);
  other.secondChoice()->click();
  // The report keeps 12000 K while the slider and the field stop at the upper limit of 10000 K, so
  // what is shown can differ from what was handed on.
  EXPECT_EQ(seen.manual.at(0).first.temperatureKelvin, 12000);
  EXPECT_EQ(other.temperature(), 10000);
  EXPECT_EQ(other.temperatureField()->text(), "10000 K");

  // The owner now confirms a manual balance, and going back to the first choice is reported
  // through onReset, which carries no balance.
  settings.balance = manual(7000, 0);
  section.setSettings(settings);
  section.firstChoice()->click();
  EXPECT_EQ(reported.resets, 1);
}

TEST(ShootingWhiteBalanceSection, ADragReportsDraftsOnTheGridAndOneCommit) {
  ShootingWhiteBalanceSection section;
  Reported reported;
  listen(section, reported);
  ShootingWhiteBalanceSection::Settings settings;
  settings.balance = manual(5500, 12);
  section.setSettings(settings);
  QSlider& slider = *section.temperatureSlider();
  // Pressing the slider opens the edit, so the moves that follow count as drafts until the
  // release. One slider step is 50 K: the drag starts at 110 for 5500 K, and 111 gives 5550 K.
  slider.setSliderDown(true);
  slider.setSliderPosition(111);  // 5550 K
  slider.setSliderPosition(112);  // 5600 K
  slider.setSliderDown(false);
  EXPECT_EQ(reported.editing, (std::vector<bool>{true, false}));
  ASSERT_EQ(reported.manual.size(), 3u);
  EXPECT_EQ(reported.manual[0], std::pair(WB::manual(5550, 12), true));
  EXPECT_EQ(reported.manual[1], std::pair(WB::manual(5600, 12), true));
  // The release repeats the last draft's 5600 K with the draft flag off, and the untouched tint of
  // 12 travels with every report.
  EXPECT_EQ(reported.manual[2], std::pair(WB::manual(5600, 12), false));
  EXPECT_EQ(section.temperatureField()->text(), "5600 K");
}

TEST(ShootingWhiteBalanceSection, TypedValuesAndAFieldBeingTypedIn) {
  QWidget window;
  auto* section = new ShootingWhiteBalanceSection(&window);
  Reported reported;
  listen(*section, reported);
  ShootingWhiteBalanceSection::Settings settings;
  settings.balance = manual(5500, 0);
  section->setSettings(settings);
  window.show();
  window.activateWindow();
  // The rule about a field being typed in depends on keyboard focus, which needs an active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  // The value the slider already holds: rewritten, not reported.
  auto* temperature = section->temperatureField()->lineEdit();
  temperature->setFocus();
  temperature->setText("5500");
  QTest::keyClick(temperature, Qt::Key_Return);
  EXPECT_EQ(section->temperatureField()->text(), "5500 K");
  EXPECT_TRUE(reported.manual.empty());
  temperature->setText("6100k");
  QTest::keyClick(temperature, Qt::Key_Return);
  ASSERT_EQ(reported.manual.size(), 1u);
  EXPECT_EQ(reported.manual[0], std::pair(WB::manual(6100, 0), false));
  // The slider follows the typed value on its 50 K grid: 6100 / 50 = 122.
  EXPECT_EQ(section->temperatureSlider()->value(), 122);

  // While the temperature field has the focus the owner's new balance moves only the tint.
  temperature->setText("62");
  settings.balance = manual(4000, 9);
  section->setSettings(settings);
  EXPECT_EQ(temperature->text(), "62");
  EXPECT_EQ(section->temperature(), 6100);
  EXPECT_EQ(section->tint(), 9);
  EXPECT_EQ(section->tintField()->text(), "+9");
}

TEST(ShootingWhiteBalanceSection, InheritanceModeAndADisabledSection) {
  ShootingWhiteBalanceSection section;
  Reported reported;
  listen(section, reported);
  ShootingWhiteBalanceSection::Settings settings;
  // Showing the inheritance changes the wording of the first choice and of the reset button. The
  // expected texts come from the same lookup by key, so the checks do not depend on one language's
  // wording.
  settings.showsInheritance = true;
  settings.inheritsShooting = true;
  settings.showsReset = true;
  section.setSettings(settings);
  EXPECT_TRUE(section.firstChoice()->isChecked());
  EXPECT_EQ(section.firstChoice()->text().toStdString(), L::text("shooting.wb.inherit"));
  EXPECT_EQ(section.resetButton()->text().toStdString(), L::text("shooting.wb.useShooting"));
  EXPECT_FALSE(section.resetButton()->isEnabled());
  EXPECT_FALSE(section.temperatureSlider()->isVisibleTo(&section));
  // No seed was set this time, so the click reports the default manual balance.
  section.secondChoice()->click();
  ASSERT_EQ(reported.manual.size(), 1u);
  EXPECT_EQ(reported.manual[0].first, WB::manualDefault());

  // Turning the controls off disables the section as a whole, while the reset button is hidden
  // through its own setting.
  settings.controlsEnabled = false;
  settings.showsReset = false;
  section.setSettings(settings);
  EXPECT_FALSE(section.isEnabled());
  EXPECT_FALSE(section.resetButton()->isVisibleTo(&section));
}

}  // namespace
}  // namespace kelmora
