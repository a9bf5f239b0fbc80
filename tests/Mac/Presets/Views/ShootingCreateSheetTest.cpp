// Guards the creation sheet over the real live side: a preset that does not reach the new shooting's
// file (catalog under fresh IDs, white balance, raised revision), a shooting that is not opened or not
// made live, a start that ends another live shooting without asking, and a sheet that can be resized.
#include "Mac/Presets/Views/ShootingCreateSheet.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <set>

#include "Mac/Foundation/L.hpp"
#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"
#include "Mac/LiveShooting/ReceiverLiveStatus.hpp"
#include "Mac/LiveShooting/ReceiverShootingActions.hpp"
#include "Mac/Presets/Views/ShootingPresetsMacView.hpp"
#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Mac/Shell/Views/MacMainWindow.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "tests/Mac/Presets/Views/PresetViewTestSupport.hpp"

namespace kelmora {
namespace {

// Opens the creation sheet, alone or inside the main window, over the real live side, works its
// controls and then compares the live status, the store and the written file. Two states run
// through the checks: the opened shooting and the live one, which may differ. A start can stop at
// a replace question or at the attribute editor, and the sheet closes only once that is answered.
// The sheets and windows are locals of each test, so they are gone before the fixture takes down
// the adapter and presets they refer to.
QString ltext(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

// Builds a catalog entry with random IDs. Values get their position as sort order, so Warm, Cool
// become 0 and 1.
LiveShootingAttribute attribute(const std::string& name, std::int64_t order,
                                std::vector<std::string> values) {
  LiveShootingAttribute a;
  a.attributeID = UUID::random();
  a.displayName = name;
  a.sortOrder = order;
  a.createdAt = Date::now();
  for (std::size_t i = 0; i < values.size(); ++i) {
    a.values.push_back({UUID::random(), values[i], static_cast<std::int64_t>(i), Date::now(), std::nullopt});
  }
  return a;
}

// Each test gets its own sandbox, preset store and adapter from the support fixture, while the
// gtest base runs it.
struct CreateSheetTest : ::testing::Test, test::PresetViewFixture {
  // The caller owns the sheet, so its visibility and result can still be read after it closes.
  std::unique_ptr<ShootingCreateSheet> open(const std::string& name) {
    auto sheet = std::make_unique<ShootingCreateSheet>(live(), *presets, name, Date::now(), true);
    sheet->show();
    test::settleEvents();
    return sheet;
  }
  // The assembled main window, its name already confirmed, with the New Shooting sheet asked for.
  std::unique_ptr<MacMainWindow> openWindowAtTheNewShootingSheet() {
    auto defaults = std::make_shared<Defaults>("app.kelmora", sandbox.configHome() / "window-test.json",
                                               Defaults::Options{.autoFlushDelay = std::nullopt});
    defaults->setBool("kelmoraMacDisplayNameConfirmed", true);
    MacMainWindowModel::Environment environment;
    environment.defaults = defaults;
    auto window =
        std::make_unique<MacMainWindow>(*adapter, std::make_shared<PlaceholderIPhoneDiscovery>(),
                                        std::make_shared<PlaceholderIPhoneSend>(), std::move(environment));
    window->show();
    window->model().newShooting();
    // Asking the model for the sheet does not wait for the window, so a refresh makes it show the
    // sheet now.
    window->refreshNow();
    test::settleEvents();
    return window;
  }
  std::optional<UUID> liveID() {
    const auto& status = live().status().liveShootingStatus.value();
    return status ? std::optional(status->sessionID) : std::nullopt;
  }
};

TEST_F(CreateSheetTest, APresetGivesTheNewLiveShootingItsCatalogAndBalance) {
  const ShootingPreset studio = presets->create("Studio", std::nullopt);
  presets->replaceAttributes(studio.presetID,
                             {attribute("Look", 0, {"Warm", "Cool"}), attribute("Team", 1, {"A", "B"})},
                             ShootingWhiteBalance::manual(4800, 0));
  // Read back after the attributes were set; the copy returned by create is older and lacks them.
  const ShootingPreset stored = *presets->preset(studio.presetID);

  auto sheet = open("Shooting 16.12.26");
  EXPECT_EQ(sheet->nameField()->text(), "Shooting 16.12.26");
  // One entry for no preset plus Studio.
  ASSERT_EQ(sheet->presetPicker()->count(), 2);
  EXPECT_EQ(sheet->presetPicker()->itemText(0), ltext("shooting.presets.none"));
  EXPECT_EQ(sheet->presetPicker()->itemText(1), "Studio");
  sheet->presetPicker()->setCurrentIndex(1);
  sheet->startLiveToggle()->setChecked(true);
  test::savePresetScreenshot(*sheet, "shooting-create-sheet");

  sheet->nameField()->clear();
  // Clearing the field in code does not emit textEdited, so the signal is sent by hand; the
  // button's state follows the edited text.
  Q_EMIT sheet->nameField()->textEdited(QString());
  EXPECT_FALSE(sheet->createButton()->isEnabled()) << "no shooting without a name";
  // The spaces must be trimmed: the shooting is named Gala below.
  sheet->nameField()->setText("  Gala ");
  Q_EMIT sheet->nameField()->textEdited("  Gala ");
  ASSERT_TRUE(sheet->createButton()->isEnabled());
  sheet->createButton()->click();
  test::settleEvents();
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(sheet->result(), QDialog::Accepted);

  const auto madeID = live().status().openedLiveSessionID.value();
  ASSERT_TRUE(madeID);
  EXPECT_EQ(liveID(), madeID) << "started live at once";
  const auto made = live().store().session(*madeID);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->name, "Gala");

  const nlohmann::json file = shootingFile(*madeID);
  ASSERT_TRUE(file.is_object());
  // A shooting made without a preset shows where the revision starts.
  const auto plain = live().coordinator().createDormantSession("Plain", Date::now());
  ASSERT_TRUE(plain);
  // The whole preset counts as one change, although it brings two attributes and four values: if a
  // plain shooting starts at 0, this one is at 1.
  EXPECT_EQ(file.value("attributesCatalogRevision", 0), plain->attributesCatalogRevision.value_or(0) + 1);
  EXPECT_EQ(file["whiteBalance"]["mode"], "manual");
  EXPECT_EQ(file["whiteBalance"]["temperatureKelvin"], 4800);
  // Collects the preset's six IDs, two for attributes and four for values, so each ID in the file
  // can be checked against all of them.
  std::set<std::string> presetIDs;
  for (const auto& a : stored.attributes) {
    presetIDs.insert(a.attributeID.string());
    for (const auto& v : a.values) presetIDs.insert(v.valueID.string());
  }
  // Must stop here on a wrong size, since the loop below would find no fault in an empty list.
  ASSERT_EQ(file["attributes"].size(), 2u) << file["attributes"].dump();
  std::vector<std::string> names;
  for (const auto& a : file["attributes"]) {
    names.push_back(a["displayName"]);
    EXPECT_FALSE(presetIDs.contains(a["attributeID"].get<std::string>())) << "fresh attribute IDs";
    for (const auto& v : a["values"]) EXPECT_FALSE(presetIDs.contains(v["valueID"].get<std::string>()));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Look", "Team"}));
}

TEST_F(CreateSheetTest, StartingWhileAnotherShootingIsLiveAsksToReplace) {
  const auto first = live().coordinator().createDormantSession("First", Date::now());
  ASSERT_TRUE(first);
  (void)live().shootingActions().activateLiveShooting(first->sessionID, false);
  test::settleEvents();
  // The question appears only if something else is live, so that state is confirmed first.
  ASSERT_EQ(liveID(), first->sessionID);

  // Cancelling the question leaves the new shooting opened but not live.
  auto kept = open("Second");
  kept->startLiveToggle()->setChecked(true);
  kept->createButton()->click();
  test::settleEvents();
  ASSERT_NE(kept->replaceAlert(), nullptr);
  EXPECT_TRUE(kept->isVisible());
  ASSERT_TRUE(test::clickButton(kept->replaceAlert(), ltext("common.cancel")));
  test::settleEvents();
  EXPECT_FALSE(kept->isVisible());
  // The second shooting exists and is opened even though the start was cancelled; only the live
  // one is unchanged.
  const auto second = live().status().openedLiveSessionID.value();
  ASSERT_TRUE(second);
  EXPECT_NE(*second, first->sessionID);
  EXPECT_EQ(liveID(), first->sessionID);

  // Replacing ends the live shooting first.
  auto replacing = open("Third");
  replacing->startLiveToggle()->setChecked(true);
  replacing->createButton()->click();
  test::settleEvents();
  // clickButton returns false for a null box, so this also fails if no question was asked.
  ASSERT_TRUE(test::clickButton(replacing->replaceAlert(), ltext("shooting.live.replace.reactivate")));
  test::settleEvents();
  const auto third = live().status().openedLiveSessionID.value();
  ASSERT_TRUE(third);
  EXPECT_NE(*third, *second);
  EXPECT_EQ(liveID(), third);
  // The status shows only the new live shooting; the store shows that the first was really ended,
  // not just displaced.
  EXPECT_EQ(live().store().session(first->sessionID)->state, LiveShootingLifecycle::ended);
}

TEST_F(CreateSheetTest, TheAttributeEditorComesFirstAndTheSheetClosesAfterIt) {
  auto sheet = open("Portraits");
  sheet->editAttributesToggle()->setChecked(true);
  sheet->createButton()->click();
  test::settleEvents();
  ShootingAttributeEditorSheet* editor = sheet->attributeEditor();
  ASSERT_NE(editor, nullptr);
  // The shooting is already made at this point, as the status below shows; only the closing waits.
  EXPECT_TRUE(sheet->isVisible()) << "the sheet waits for the editor";
  const auto made = live().status().openedLiveSessionID.value();
  ASSERT_TRUE(made);
  EXPECT_EQ(live().store().session(*made)->name, "Portraits");
  editor->reject();  // nothing changed: closes at once
  test::settleEvents();
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_FALSE(liveID()) << "no live start was asked for";
}

TEST_F(CreateSheetTest, TheMainWindowShowsTheRealSheets) {
  auto shown = openWindowAtTheNewShootingSheet();
  MacMainWindow& window = *shown;
  auto* create = window.findChild<ShootingCreateSheet*>("newLiveSheet");
  ASSERT_NE(create, nullptr);
  // The sheet must offer the name the window's model prepared.
  EXPECT_EQ(create->nameField()->text().toStdString(), window.model().newLiveName);
  create->reject();
  test::settleEvents();
  // Closing the sheet has to clear the model's flag, or the model would still count it as shown.
  EXPECT_FALSE(*window.model().showNewLive);

  window.model().showPresets();
  window.refreshNow();
  test::settleEvents();
  auto* manager = window.findChild<ShootingPresetsMacView*>("presetsSheet");
  ASSERT_NE(manager, nullptr);
  manager->doneButton()->click();
  test::settleEvents();
  EXPECT_FALSE(*window.model().showShootingPresets);
}

// The sheet is 440 wide and exactly as tall as its form, its minimum and maximum size alike: a height
// left free made it a resizable window, which a window manager framed with a resize handle, a thin
// strip under the sheet. A long preset name is squeezed into the sheet rather than widening it.
TEST_F(CreateSheetTest, TheSheetIsAsLargeAsItsContentSoNoResizeHandle) {
  presets->create(std::string(120, 'W'), std::nullopt);
  auto shown = openWindowAtTheNewShootingSheet();
  MacMainWindow& window = *shown;
  auto* create = dynamic_cast<ShootingCreateSheet*>(window.visibleSheet("newLiveSheet"));
  ASSERT_NE(create, nullptr);
  // Makes sure the long name is really in the picker; without it the width check would prove
  // nothing.
  ASSERT_EQ(create->presetPicker()->count(), 2);
  // Equal minimum and maximum sizes leave the window manager nothing to resize.
  EXPECT_EQ(create->minimumSize(), create->maximumSize());
  EXPECT_EQ(create->width(), 440);
  EXPECT_EQ(create->height(), create->sizeHint().height());
  // With a margin of 20, the button's last pixel row is height - 21, as rows count from 0: in a
  // sheet 300 high that is row 279. A smaller value means spare space underneath.
  EXPECT_GE(create->createButton()->geometry().bottom(), create->height() - 20 - 1)
      << "no empty space below the buttons";
  test::savePresetScreenshot(*create, "shooting-create-sheet-long-preset");
}

}  // namespace
}  // namespace kelmora
