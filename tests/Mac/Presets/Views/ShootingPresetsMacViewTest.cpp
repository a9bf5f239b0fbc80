// Guards the presets manager and its editor over the real store and live side: a preset made here
// that does not reach presets.json as written (version 1, dates as numbers) or the shooting made from
// it, a selection that does not follow create, duplicate and delete, a delete that is not asked first,
// shooting actions offered without an opened shooting, and a kept-aside presets file the user never
// hears of.
#include "Mac/Presets/Views/ShootingPresetsMacView.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

#include "Mac/CatalogEditor/AttributeCatalogEditorModel.hpp"
#include "Mac/CatalogEditor/Views/AttributeEditorSheetButtons.hpp"
#include "Mac/Develop/Views/ShootingBalanceField.hpp"
#include "Mac/Develop/Views/ShootingWhiteBalanceSection.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"
#include "Mac/LiveShooting/ReceiverLiveStatus.hpp"
#include "Mac/Presets/Views/ShootingCreateSheet.hpp"
#include "tests/Mac/Presets/Views/PresetViewTestSupport.hpp"

namespace kelmora {
namespace {

// Looks a text up by its key and converts it for Qt, so the tests compare and click captions
// through the shared text lookup and don't repeat the wording.
QString ltext(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

// Each TEST_F gets its own store and live side from PresetViewFixture. The editor tests at the end
// build that fixture by hand and borrow addAttribute from here, so the helper has to stay static
// and public.
struct ManagerTest : ::testing::Test, test::PresetViewFixture {
  // Whatever a test wants the view to find when it appears has to be in the store or on disk
  // before this call. Events are settled so that the list is filled when the caller reads it.
  std::unique_ptr<ShootingPresetsMacView> open() {
    auto view = std::make_unique<ShootingPresetsMacView>(live(), *presets);
    view->show();
    test::settleEvents();
    return view;
  }
  // Reads the names from the label inside each row's widget, because that is what the user sees. A
  // row without the label yields an empty string and keeps its place, so a comparison fails at the
  // right row. The row widget itself is used unchecked and must exist.
  static std::vector<QString> rowNames(const ShootingPresetsMacView& view) {
    std::vector<QString> names;
    for (int i = 0; i < view.list()->count(); ++i) {
      auto* label = view.list()->itemWidget(view.list()->item(i))->findChild<QLabel*>("presetRowName");
      names.push_back(label ? label->text() : QString());
    }
    return names;
  }
  // Goes through the model's drafts as the editor does. The values are added to the selected
  // attribute, so this relies on a committed attribute becoming the selected one. A failed ASSERT
  // leaves this helper but not the calling test.
  static void addAttribute(AttributeCatalogEditorModel& model, const std::string& name,
                           const std::vector<std::string>& values) {
    model.beginNewAttribute();
    model.setNewAttributeDraft(name);
    model.commitNewAttribute();
    ASSERT_TRUE(model.selectedAttributeID());
    for (const auto& value : values) {
      model.setValueDraft(value, *model.selectedAttributeID());
      model.addValueFromDraft();
    }
  }
};

TEST_F(ManagerTest, AnEmptyStoreShowsTheEmptyDetailAndNoShootingActions) {
  auto view = open();
  EXPECT_EQ(view->list()->count(), 0);
  EXPECT_FALSE(view->selectedID());
  EXPECT_TRUE(view->showsEmptyDetail());
  EXPECT_FALSE(view->saveFromShootingButton()->isEnabled()) << "no shooting is opened";
  EXPECT_FALSE(view->updateFromShootingAction()->isEnabled());
  // isVisibleTo asks whether the banner would show together with the view, so the answer doesn't
  // depend on a window really being on screen.
  EXPECT_FALSE(view->keptAsideBanner()->isVisibleTo(view.get()));
  test::savePresetScreenshot(*view, "presets-manager-empty");

  // Spaces around a line break: a check for an empty string alone would let this name through.
  view->createPreset(" \n ");
  EXPECT_EQ(view->list()->count(), 0) << "a blank name creates nothing";
}

// Follows one preset through the name alert, the editor, the file, the detail column and the
// creation sheet. The steps build on each other: the parsed file is kept to the end, where its ids
// are compared with those of the shooting.
TEST_F(ManagerTest, APresetMadeHereReachesTheFileAndANewLiveShooting) {
  auto view = open();
  view->askNew();
  ASSERT_NE(view->nameAlert(), nullptr);
  // Two spaces before and one after; the stored name must come out as "Studio".
  view->nameAlert()->setTextValue("  Studio ");
  view->nameAlert()->accept();
  test::settleEvents();
  ASSERT_TRUE(view->selectedID());
  EXPECT_EQ(presets->preset(*view->selectedID())->name, "Studio");
  ShootingPresetEditorSheet* editor = view->editorSheet();
  ASSERT_NE(editor, nullptr) << "the editor opens on a new preset at once";
  // An untouched editor equals the stored preset, so the later change to true can come from
  // nothing but the edits made below.
  EXPECT_FALSE(editor->hasChanges());
  // No attribute yet: the value column's placeholder shows its drawn symbol (a character would be a box
  // where the font lacks it) and its two texts whole.
  test::settleEvents();
  auto* symbol = editor->findChild<QLabel*>("attributesEmptySymbol");
  ASSERT_NE(symbol, nullptr);
  EXPECT_TRUE(symbol->isVisibleTo(editor));
  EXPECT_FALSE(symbol->pixmap().isNull());
  EXPECT_TRUE(symbol->text().isEmpty());
  for (const char* name : {"attributesEmptyTitle", "attributesEmptyBody"}) {
    auto* label = editor->findChild<QLabel*>(name);
    ASSERT_NE(label, nullptr) << name;
    ASSERT_TRUE(label->isVisibleTo(editor)) << name;
    // A wrapped label's height depends on the width it was given, which its size hint doesn't take
    // into account. The needed height is therefore asked for at the label's actual width.
    const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
    EXPECT_GE(label->height(), needed) << name << " is cut";
    EXPECT_GE(label->width(), label->minimumSizeHint().width()) << name << " is cut";
  }
  test::savePresetScreenshot(*editor, "preset-editor-empty");

  addAttribute(editor->model(), "Look", {"Warm", "Cool"});
  addAttribute(editor->model(), "Team", {"A", "B"});
  editor->whiteBalanceSection()->secondChoice()->click();
  EXPECT_EQ(editor->whiteBalance(), ShootingWhiteBalance::manualDefault()) << "manual starts from the seed";
  // Position 4800 / 50 = 96 has to be read back as 96 * 50 = 4800 K, while the second value stays
  // at its 0.
  editor->whiteBalanceSection()->temperatureSlider()->setValue(4800 / 50);  // positions count 50 K steps
  EXPECT_EQ(editor->whiteBalance(), ShootingWhiteBalance::manual(4800, 0));
  EXPECT_TRUE(editor->hasChanges());
  test::settleEvents();
  test::savePresetScreenshot(*editor, "preset-editor");
  editor->save();
  test::settleEvents();
  EXPECT_EQ(view->editorSheet(), nullptr);

  // The store may still be writing when save() returns, so the file is read after the pending
  // writes are through.
  presets->waitForWrites();
  const auto file = nlohmann::json::parse(FileSystem::readTextFile(presetsFile()).value());
  EXPECT_EQ(file["version"], 1);
  ASSERT_EQ(file["presets"].size(), 1u);
  const auto& stored = file["presets"][0];
  EXPECT_EQ(stored["name"], "Studio");
  EXPECT_TRUE(stored["createdAt"].is_number());
  EXPECT_TRUE(stored["updatedAt"].is_number());
  EXPECT_EQ(stored["whiteBalance"]["mode"], "manual");
  EXPECT_EQ(stored["whiteBalance"]["temperatureKelvin"], 4800);
  ASSERT_EQ(stored["attributes"].size(), 2u);
  EXPECT_EQ(stored["attributes"][0]["displayName"], "Look");
  EXPECT_TRUE(stored["attributes"][0]["createdAt"].is_number());
  EXPECT_EQ(stored["attributes"][1]["values"][1]["displayName"], "B");
  // The key has to be absent; a key written with a null value would fail here too.
  EXPECT_FALSE(stored["attributes"][0].contains("role"));

  // The detail column shows what was saved.
  test::settleEvents();
  EXPECT_EQ(rowNames(*view), std::vector<QString>{"Studio"});
  EXPECT_FALSE(view->showsEmptyDetail());
  auto* balance = view->detailColumn()->findChild<QLabel*>("presetWhiteBalance");
  ASSERT_NE(balance, nullptr);
  EXPECT_EQ(balance->text().toStdString(),
            L::format("shooting.presets.wb.manual", {std::int64_t{4800}, std::int64_t{0}}));
  // One label per attribute in the order they were added, with the attribute's values joined by a
  // middle dot.
  std::vector<QString> summaries;
  for (auto* label : view->detailColumn()->findChildren<QLabel*>("presetAttributeValues"))
    summaries.push_back(label->text());
  EXPECT_EQ(summaries,
            (std::vector<QString>{QStringLiteral("Warm \u00B7 Cool"), QStringLiteral("A \u00B7 B")}));
  test::savePresetScreenshot(*view, "presets-manager-preset");

  // The creation sheet makes a live shooting from it.
  ShootingCreateSheet sheet(live(), *presets, "Gala", Date::now(), true);
  sheet.show();
  test::settleEvents();
  // The store's one preset sits at index 1, so the entry at index 0 is not a preset.
  sheet.presetPicker()->setCurrentIndex(1);
  sheet.startLiveToggle()->setChecked(true);
  sheet.createButton()->click();
  test::settleEvents();
  const auto made = live().status().openedLiveSessionID.value();
  ASSERT_TRUE(made);
  ASSERT_TRUE(live().status().liveShootingStatus.value());
  // The opened shooting and the running one are published separately; both have to name the
  // shooting just made.
  EXPECT_EQ(live().status().liveShootingStatus.value()->sessionID, *made);
  const auto shooting = shootingFile(*made);
  ASSERT_EQ(shooting["attributes"].size(), 2u);
  EXPECT_EQ(shooting["attributes"][0]["displayName"], "Look");
  // The shooting gets copies: the names match the preset's, but attributes and values carry ids of
  // their own.
  EXPECT_NE(shooting["attributes"][0]["attributeID"], stored["attributes"][0]["attributeID"]);
  EXPECT_NE(shooting["attributes"][0]["values"][0]["valueID"],
            stored["attributes"][0]["values"][0]["valueID"]);
  EXPECT_EQ(shooting["whiteBalance"]["temperatureKelvin"], 4800);
  // The default of 0 makes a missing key fail the comparison instead of throwing.
  EXPECT_GE(shooting.value("attributesCatalogRevision", 0), 1);
}

TEST_F(ManagerTest, SelectionFollowsDuplicateRenameAndDelete) {
  // beta is created first, so a selection by order of creation would land on it and not on Alpha.
  const auto beta = presets->create("beta", std::nullopt);
  const auto alpha = presets->create("Alpha", std::nullopt);
  auto view = open();
  EXPECT_EQ(view->selectedID(), alpha.presetID) << "the first preset in the store's order";

  // alpha is selected while beta is duplicated, so the selection has to move to the copy, neither
  // staying put nor going to the source.
  view->duplicate(beta.presetID);
  ASSERT_TRUE(view->selectedID());
  EXPECT_NE(*view->selectedID(), beta.presetID);
  EXPECT_EQ(presets->preset(*view->selectedID())->name,
            L::format("shooting.presets.copyName", {std::string("beta")}));

  view->select(alpha.presetID);
  // A blank name is dropped and the old one stays. The rename after it is trimmed, and the
  // selection holds by id although the name changes.
  view->renameSelected("   ");
  EXPECT_EQ(presets->preset(alpha.presetID)->name, "Alpha");
  view->renameSelected(" Zeta ");
  EXPECT_EQ(presets->preset(alpha.presetID)->name, "Zeta");
  EXPECT_EQ(view->selectedID(), alpha.presetID);

  // Escape on the question deletes nothing; confirming selects the first preset left.
  view->requestDelete(beta.presetID);
  ASSERT_NE(view->questionAlert(), nullptr);
  view->questionAlert()->reject();
  test::settleEvents();
  EXPECT_TRUE(presets->preset(beta.presetID));
  view->requestDelete(beta.presetID);
  ASSERT_TRUE(test::clickButton(view->questionAlert(), ltext("common.delete")));
  test::settleEvents();
  EXPECT_FALSE(presets->preset(beta.presetID));
  // The copy and the renamed preset are left. The copy's name comes from the text catalogue, so
  // the expected first one is read from the store.
  EXPECT_EQ(view->selectedID(), presets->presets()->front().presetID);
}

TEST_F(ManagerTest, TheOpenedShootingIsSavedAsAPresetAndUpdatesOne) {
  auto shooting = live().coordinator().createDormantSession("Reportage", Date::now());
  ASSERT_TRUE(shooting);
  ASSERT_TRUE(live().status().openLiveShootingHistory(shooting->sessionID));
  // The view's buttons depend on the opened shooting, so its publication is pushed through before
  // the view is made.
  live().status().flushPendingPublication();
  test::settleEvents();
  const auto target = presets->create("Target", std::nullopt);
  // The target starts with a balance of its own while the shooting has none. If the update skipped
  // an absent balance, 3000 K would survive and the check below would fail.
  presets->replaceAttributes(target.presetID, {}, ShootingWhiteBalance::manual(3000, 5));
  auto view = open();
  ASSERT_TRUE(view->saveFromShootingButton()->isEnabled());
  view->askSaveFromShooting();
  ASSERT_NE(view->nameAlert(), nullptr);
  // The alert proposes the shooting's name, and accepting it unchanged uses that name for the
  // preset.
  EXPECT_EQ(view->nameAlert()->textValue(), "Reportage");
  view->nameAlert()->accept();
  test::settleEvents();
  ASSERT_TRUE(view->selectedID());
  EXPECT_EQ(presets->preset(*view->selectedID())->name, "Reportage");

  view->select(target.presetID);
  view->askUpdateFromShooting();
  ASSERT_TRUE(test::clickButton(view->questionAlert(), ltext("shooting.presets.updateFromShooting")));
  test::settleEvents();
  EXPECT_EQ(view->selectedID(), target.presetID);
  EXPECT_FALSE(presets->preset(target.presetID)->whiteBalance) << "the shooting has none";
  auto* balance = view->detailColumn()->findChild<QLabel*>("presetWhiteBalance");
  EXPECT_EQ(balance->text(), ltext("shooting.presets.wb.asShot"));
}

TEST_F(ManagerTest, AKeptAsidePresetsFileIsToldUntilDismissed) {
  std::filesystem::create_directories(presetsFile().parent_path());
  // The text is valid JSON with the expected version, so it is the incomplete entry that makes the
  // store set the file aside. The stream is a temporary, so the file is closed before the view
  // opens.
  std::ofstream(presetsFile()) << R"({"version":1,"presets":[{"name":"broken"}]})";
  auto view = open();  // appearing reloads the store, which moves the file aside
  ASSERT_TRUE(presets->keptAside().value());
  EXPECT_TRUE(view->keptAsideBanner()->isVisibleTo(view.get()));
  EXPECT_TRUE(view->keptAsideBanner()->text().contains(
      QString::fromStdString(presets->keptAside().value()->filename().string())));
  // No events are run between this call and the check: the banner has to follow the store at once.
  presets->acknowledgeKeptAside();
  EXPECT_FALSE(view->keptAsideBanner()->isVisibleTo(view.get()));
}

// Return in the sheet's Kelvin field commits what was typed and goes no further: it once also pressed
// the sheet's first button, "Reset to as shot", and the preset was saved as shot without a word.
TEST(PresetEditorSheet, ReturnInTheKelvinFieldKeepsTheTypedTemperature) {
  // Declared before the sheet, which works on the fixture's store and so has to be destroyed
  // first.
  test::PresetViewFixture f;
  const auto plain = f.presets->create("Plain", std::nullopt);
  ShootingPresetEditorSheet sheet(*f.presets, plain.presetID);
  sheet.show();
  // A widget receives keyboard focus only in the active window, so this comes before setFocus.
  QApplication::setActiveWindow(&sheet);
  sheet.whiteBalanceSection()->secondChoice()->click();
  QLineEdit* kelvin = sheet.whiteBalanceSection()->temperatureField()->lineEdit();
  kelvin->setFocus();
  // The field already holds a temperature; with it selected, the typed digits replace it instead
  // of being inserted into it.
  kelvin->selectAll();
  QTest::keyClicks(kelvin, "4800");
  QTest::keyClick(kelvin, Qt::Key_Return);
  test::settleEvents();
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_EQ(sheet.whiteBalance(), ShootingWhiteBalance::manual(4800, 0));
  EXPECT_EQ(kelvin->text(), "4800 K");
  // A Return that the field lets through reaches the dialog, and a QDialog then clicks its default
  // button. With no default button there is nothing to press.
  for (auto* button : sheet.findChildren<QPushButton*>()) {
    EXPECT_FALSE(button->isDefault()) << button->text().toStdString() << " would take Return";
  }
  sheet.save();
  EXPECT_EQ(f.presets->preset(plain.presetID)->whiteBalance, ShootingWhiteBalance::manual(4800, 0));
}

// Three sheets in turn work on the same preset, and the order counts: the first leaves it without
// a balance, the second stores one, and the third needs it to have no attributes yet.
TEST(PresetEditorSheet, ChangesSaveAndEscape) {
  test::PresetViewFixture f;
  const auto plain = f.presets->create("Plain", std::nullopt);
  {
    ShootingPresetEditorSheet sheet(*f.presets, plain.presetID);
    sheet.show();
    EXPECT_FALSE(sheet.hasChanges());
    sheet.whiteBalanceSection()->secondChoice()->click();
    EXPECT_TRUE(sheet.hasChanges());
    sheet.whiteBalanceSection()->firstChoice()->click();
    EXPECT_FALSE(sheet.hasChanges()) << "back to as shot is no change for a preset without a balance";
    sheet.reject();  // Escape without changes closes at once
    EXPECT_FALSE(sheet.isVisible());
  }
  {
    ShootingPresetEditorSheet sheet(*f.presets, plain.presetID);
    sheet.show();
    sheet.save();
    EXPECT_EQ(f.presets->preset(plain.presetID)->whiteBalance, ShootingWhiteBalance::asShot())
        << "a save always stores a balance";
  }
  {
    ShootingPresetEditorSheet sheet(*f.presets, plain.presetID);
    sheet.show();
    // "Look" is committed, while "look" is still a draft when save() runs. The save has to take
    // the draft into account, find it equal but for case, and store nothing at all, not even the
    // valid "Look".
    ManagerTest::addAttribute(sheet.model(), "Look", {"Warm"});
    sheet.model().beginNewAttribute();
    sheet.model().setNewAttributeDraft("look");
    sheet.save();
    EXPECT_TRUE(sheet.isVisible()) << "a duplicate name keeps the sheet open";
    EXPECT_TRUE(sheet.model().inlineError());
    EXPECT_TRUE(f.presets->preset(plain.presetID)->attributes.empty());
    sheet.reject();
    test::settleEvents();
    EXPECT_TRUE(sheet.isVisible()) << "unsaved edits are asked about";
    EXPECT_NE(sheet.buttons()->discardAlert(), nullptr);
    // Turns the question down, which closes it before the sheet goes out of scope.
    sheet.buttons()->discardAlert()->reject();
    test::settleEvents();
  }
}

}  // namespace
}  // namespace kelmora
