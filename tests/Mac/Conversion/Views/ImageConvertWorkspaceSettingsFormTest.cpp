// Guards against settings rows that keep a stale copy of the settings, lose a typed size or unlink the
// other side of linked images, leave a control usable during a run, or lose, duplicate or misname the
// user's profiles.
#include "Mac/Conversion/Views/ImageConvertWorkspaceSettingsForm.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Mac/Conversion/Views/ImageConvertExportLayout.hpp"
#include "Mac/Conversion/Views/ImageConvertInspectorParts.hpp"
#include "Mac/Conversion/Views/ImageConvertProfilePickerRow.hpp"
#include "Mac/Conversion/Views/ImageConvertSettingsRows.hpp"
#include "Mac/Foundation/L.hpp"
#include "tests/Mac/Conversion/Views/ConversionViewFixture.hpp"

namespace kelmora {
namespace {

using testing::pumpIdle;
using Link = ImageConvertExportAspect::Link;

// Runs the real settings form on the fixture's profiles store. The tests act on the controls and
// read the result from the store, or change the store through `edit` and read the controls, so
// both directions of the connection are covered.
class ImageConvertWorkspaceSettingsFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<ImageConvertWorkspaceSettingsForm>(f.profiles,
                                                               ImageConvertExportLayout::workspace());
    form->resize(520, 760);
    // The form has to be shown: Qt reports a child of a hidden window as not visible, which would
    // make the `isVisible` checks meaningless.
    form->show();
    pumpIdle();
  }

  // Finds a control by its object name and type. EXPECT is used because ASSERT can't be used in a
  // function that returns a value, so a missing control is reported by name and null is returned.
  template <class W>
  W* child(const char* name) {
    auto* w = form->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  const ImageConvertSettings& settings() { return *f.profiles.settings(); }
  // Changes the settings behind the form's back: copies them, applies the change, writes the whole
  // value to the store and pumps so that the form can catch up.
  void edit(const std::function<void(ImageConvertSettings&)>& change) {
    ImageConvertSettings s = settings();
    change(s);
    f.profiles.setSettings(s);
    pumpIdle();
  }
  // The settings stored in the defaults file, as the next launch reads them.
  nlohmann::json storedSettings() {
    auto data = f.defaults->data(ImageConvertDefaultsKeys::lastSettings);
    // With nothing stored this is a null value, on which looking up a key gives null again, so a
    // comparison fails instead of throwing.
    return data ? nlohmann::json::parse(data->begin(), data->end()) : nlohmann::json();
  }
  // Pumps before searching, so a sheet whose opening is still queued is found. Gives null when
  // there is none.
  QDialog* openSheet(const char* name) {
    pumpIdle();
    return form->findChild<QDialog*>(name);
  }

  // Declared before the form, so it is destroyed after it: the form refers to the profiles store
  // in here.
  testing::ConversionViewFixture f;
  std::unique_ptr<ImageConvertWorkspaceSettingsForm> form;
};

TEST_F(ImageConvertWorkspaceSettingsFormTest, FormatQualityAndSizeLimitWriteThroughTheStore) {
  auto* format = child<QComboBox>("formatPicker");
  std::vector<QString> shown;
  for (int i = 0; i < format->count(); ++i) shown.push_back(format->itemText(i));
  // The order matters to the tests, which pick formats by index: 1 is PNG and 4 is TIFF.
  EXPECT_EQ(shown, (std::vector<QString>{"JPEG", "PNG", "WebP", "HEIC", "TIFF"}));
  EXPECT_EQ(ImageConvertExportLayout::workspace().labelWidth, 132);
  EXPECT_EQ(child<QLabel>("rowLabel")->width(), 132);

  format->setCurrentIndex(1);
  // `setCurrentIndex` does not emit `activated`, which Qt keeps for choices made by the user, so
  // the signal is sent by hand to act as one.
  Q_EMIT format->activated(1);
  pumpIdle();
  EXPECT_EQ(settings().format, ImageConvertOutputFormat::png);
  EXPECT_EQ(storedSettings()["format"], "png");
  EXPECT_FALSE(form->qualityRow()->isVisible()) << "PNG takes no quality";
  edit([](auto& s) { s.format = ImageConvertOutputFormat::heic; });
  EXPECT_TRUE(form->qualityRow()->isVisible());

  edit([](auto& s) { s.qualityStrategy = ImageConvertQualityStrategy::high; });
  EXPECT_EQ(child<QLabel>("qualityPercent")->text(), "92 %");
  // The slider counts in thousandths, so 500 is a quality of 0.5, shown as 50 %. Moving it also
  // has to leave the preset `high` for `custom`, or the new value would have no effect.
  form->qualityRow()->slider()->setValue(500);
  pumpIdle();
  EXPECT_EQ(settings().qualityStrategy, ImageConvertQualityStrategy::custom);
  EXPECT_DOUBLE_EQ(settings().customQuality, 0.5);
  EXPECT_EQ(child<QLabel>("qualityPercent")->text(), "50 %");
  // Showing a value must not count as editing it. A QSlider clamps a value outside its range and
  // signals the move, and if that signal were written back, the stored 0.01 would be replaced just
  // by being displayed.
  edit([](auto& s) { s.customQuality = 0.01; });
  EXPECT_EQ(child<QLabel>("qualityPercent")->text(), "1 %")
      << "a stored quality outside the range is shown, not fixed";
  EXPECT_DOUBLE_EQ(settings().customQuality, 0.01);

  auto* limit = child<QCheckBox>("sizeLimitEnabled");
  auto* value = child<QLineEdit>("sizeLimitValue");
  EXPECT_FALSE(value->isEnabled());
  limit->click();
  pumpIdle();
  EXPECT_TRUE(settings().sizeLimitEnabled);
  EXPECT_TRUE(value->isEnabled());
  value->clear();
  // Read back without pumping, so typing has to reach the store directly. The field was cleared
  // first, as the keys are added to the text already there.
  QTest::keyClicks(value, "750");
  EXPECT_DOUBLE_EQ(settings().sizeLimitValue, 750);
  // The field now reads "750x". The last readable value stays in the store.
  QTest::keyClicks(value, "x");
  EXPECT_DOUBLE_EQ(settings().sizeLimitValue, 750) << "text the number format cannot read changes nothing";

  // The size limit was switched on above, so its unit and value fields would be enabled if the
  // form were not busy.
  form->setBusy(true);
  for (const char* name : {"formatPicker", "profilePicker", "colorProfile", "sizeLimitUnit"})
    EXPECT_FALSE(child<QWidget>(name)->isEnabled()) << name;
  for (const char* name :
       {"sizeLimitEnabled", "includeMetadata", "sizeLimitValue", "qualitySlider", "saveProfile"})
    EXPECT_FALSE(child<QWidget>(name)->isEnabled()) << name;
  form->setBusy(false);
  EXPECT_TRUE(child<QWidget>("formatPicker")->isEnabled());
}

TEST_F(ImageConvertWorkspaceSettingsFormTest, SizeFieldsFollowTheLinkedAspect) {
  // A side that is unset and a side of 0 both mean no limit, so this mix still counts as the
  // original size.
  edit([](auto& s) {
    s.maxWidth.reset();
    s.maxHeight = 0;
  });
  EXPECT_EQ(form->sizeRow()->mode(), ImageConvertSizeRow::SizeMode::original);
  auto* width = child<QLineEdit>("widthField");
  auto* height = child<QLineEdit>("heightField");
  EXPECT_FALSE(width->isVisible());

  // Switching to a maximum with no sizes stored fills both sides with 1600, so the fields don't
  // start out empty.
  child<QToolButton>("sizeMaximum")->click();
  pumpIdle();
  EXPECT_EQ(settings().maxWidth, 1600);
  EXPECT_EQ(settings().maxHeight, 1600);
  EXPECT_TRUE(width->isVisible());
  EXPECT_EQ(width->text(), "1600");

  // The link holds the images' proportions, here 3:2. A typed width of 1200 gives a height of 1200
  // x 4000 / 6000 = 800.
  form->setAspectLink(Link::linked(6000, 4000));
  EXPECT_TRUE(child<QLabel>("linkSymbol")->isVisible());
  width->setFocus();
  // The field still holds "1600"; selecting it makes the first key replace the text instead of
  // adding to it.
  width->selectAll();
  QTest::keyClicks(width, "1200");
  pumpIdle();
  EXPECT_EQ(settings().maxWidth, 1200);
  EXPECT_EQ(settings().maxHeight, 800);
  EXPECT_EQ(height->text(), "800");
  // The field being typed in keeps its text while the other side is updated from the store.
  EXPECT_EQ(width->text(), "1200");
  // Text that isn't a positive whole number leaves the last good width in place, and so does an
  // empty field, which a user passes through while retyping a number.
  for (const char* typed : {"12a", "-5", "0", ""}) {
    width->setText(typed);
    form->sizeRow()->applyTyped(typed, ImageConvertSizeRow::SizeField::width);
    EXPECT_EQ(settings().maxWidth, 1200) << typed;
  }
  // The link works from the other side too, and spaces around the number are ignored: a height of
  // 1000 gives a width of 1000 x 6000 / 4000 = 1500.
  form->sizeRow()->applyTyped(" 1000 ", ImageConvertSizeRow::SizeField::height);
  EXPECT_EQ(settings().maxHeight, 1000);
  EXPECT_EQ(settings().maxWidth, 1500);

  form->setAspectLink(Link::mixed());
  EXPECT_FALSE(child<QLabel>("linkSymbol")->isVisible());
  EXPECT_TRUE(child<QLabel>("mixedNote")->isVisible());
  // With mixed proportions no single height fits a width of 900, so the height stays at 1000.
  form->sizeRow()->applyTyped("900", ImageConvertSizeRow::SizeField::width);
  EXPECT_EQ(settings().maxWidth, 900);
  EXPECT_EQ(settings().maxHeight, 1000) << "mixed images keep the sides apart";

  child<QToolButton>("sizeOriginal")->click();
  pumpIdle();
  // Going back to the original size clears both sides altogether instead of storing 0.
  EXPECT_FALSE(settings().maxWidth);
  EXPECT_FALSE(settings().maxHeight);
  EXPECT_FALSE(width->isVisible());
}

TEST_F(ImageConvertWorkspaceSettingsFormTest, ProfilesAreSavedPickedRenamedAndDeleted) {
  auto* picker = child<QComboBox>("profilePicker");
  auto* menuButton = child<QToolButton>("profileMenu");
  EXPECT_FALSE(menuButton->isVisible()) << "a built-in profile offers no actions in header mode";
  // Moves the settings away from the selected built-in profile, so the saved profile can be told
  // apart from it.
  edit([](auto& s) {
    s.format = ImageConvertOutputFormat::tiff;
    s.includeLocation = true;
  });

  child<QPushButton>("saveProfile")->click();
  // The click returns while the sheet is still open, so the test can find it and work its
  // controls.
  auto* sheet = openSheet("saveProfileSheet");
  ASSERT_NE(sheet, nullptr);
  auto* name = sheet->findChild<QLineEdit*>("profileName");
  auto* save = sheet->findChild<QPushButton*>("save");
  QTest::keyClicks(name, "   ");
  EXPECT_FALSE(save->isEnabled()) << "a blank name cannot be saved";
  // The spaces around the name are dropped when the profile is saved, as the check for "Archive"
  // below shows.
  name->setText("  Archive  ");
  EXPECT_TRUE(save->isEnabled());
  testing::saveScreenshot(*sheet, "convert-save-profile");
  save->click();
  pumpIdle();
  // Three profiles were there before; the new one goes to the end of the list and becomes the
  // selected one.
  ASSERT_EQ(f.profiles.profiles()->size(), 4u);
  // A copy, since renaming and deleting below change the list it comes from.
  const ImageConvertProfile archive = f.profiles.profiles()->back();
  EXPECT_EQ(archive.name, "Archive");
  EXPECT_EQ(archive.settings.format, ImageConvertOutputFormat::tiff);
  EXPECT_EQ(*f.profiles.selectedProfileID(), archive.id);
  EXPECT_EQ(picker->currentText(), "Archive");
  EXPECT_TRUE(menuButton->isVisible());
  testing::saveScreenshot(*form, "convert-settings");

  // Picking a built-in profile replaces every current setting.
  const int webshop = picker->findText("Webshop");
  picker->setCurrentIndex(webshop);
  Q_EMIT picker->activated(webshop);
  pumpIdle();
  // Compares the settings as a whole, so a leftover from the Archive profile, such as its location
  // choice, would fail here.
  EXPECT_EQ(settings(), ImageConvertSettings::webshop());
  EXPECT_EQ(storedSettings()["format"], rawValue(ImageConvertSettings::webshop().format));
  EXPECT_FALSE(menuButton->isVisible());

  const int archiveIndex = picker->findText("Archive");
  // Picking the user's profile again brings back the settings saved with it, here TIFF, after the
  // built-in profile had replaced them.
  Q_EMIT picker->activated(archiveIndex);
  pumpIdle();
  EXPECT_EQ(settings().format, ImageConvertOutputFormat::tiff);
  form->profileRow()->beginRename();
  auto* rename = openSheet("renameProfileSheet");
  ASSERT_NE(rename, nullptr);
  auto* field = rename->findChild<QLineEdit*>("profileName");
  EXPECT_EQ(field->text(), "Archive") << "a rename starts from the current name";
  field->setText(" Print ");
  rename->findChild<QPushButton*>("save")->click();
  pumpIdle();
  EXPECT_EQ(f.profiles.profiles()->back().name, "Print");

  QMenu* menu = menuButton->menu();
  QAction* remove = nullptr;
  // Actions are recognised by object name, which does not depend on the language of their text.
  for (QAction* a : menu->actions()) {
    if (a->objectName() == "profileDelete") remove = a;
    EXPECT_NE(a->objectName(), "profileSave") << "saving sits in the header";
  }
  ASSERT_NE(remove, nullptr);
  // Deleting the selected profile can't leave the selection pointing at nothing: it falls back to
  // Webshop and loads that profile's settings, so the TIFF settings go too.
  remove->trigger();
  pumpIdle();
  EXPECT_EQ(f.profiles.profiles()->size(), 3u);
  EXPECT_EQ(picker->currentText(), "Webshop");
  EXPECT_EQ(settings(), ImageConvertSettings::webshop());
}

// A profile once kept its plain name after its format and limits were changed, so "Webshop" stood for
// settings it does not hold.
TEST_F(ImageConvertWorkspaceSettingsFormTest, AProfileChangedSinceItWasPickedSaysSo) {
  auto* picker = child<QComboBox>("profilePicker");
  auto* format = child<QComboBox>("formatPicker");
  EXPECT_EQ(picker->currentText(), "Webshop");
  // The destination mode is left out when the settings are compared with the profile's, so
  // changing it alone adds no mark.
  edit([](auto& s) { s.destinationMode = ImageConvertDestinationMode::chosenFolder; });
  EXPECT_EQ(picker->currentText(), "Webshop")
      << "the destination is asked at every run, not kept in the form";

  format->setCurrentIndex(4);
  Q_EMIT format->activated(4);
  pumpIdle();
  child<QCheckBox>("sizeLimitEnabled")->click();
  pumpIdle();
  EXPECT_EQ(picker->currentText(), "Webshop (modified)");
  // `findText` matches the whole text by default, so the marked entry is no longer found under its
  // plain name. The index is taken from the current entry below for that reason.
  EXPECT_EQ(picker->findText("Webshop"), -1) << "the selected entry itself carries the mark";
  testing::saveScreenshot(*form, "convert-profile-modified");

  const int webshop = picker->currentIndex();
  // The entry is already the current one, so its index does not change. Restoring therefore has to
  // hang on `activated`, which Qt also sends when the user picks the same entry again.
  Q_EMIT picker->activated(webshop);
  pumpIdle();
  EXPECT_EQ(picker->currentText(), "Webshop") << "picking it again restores its settings";
  EXPECT_EQ(settings(), ImageConvertSettings::webshop());

  // A user profile: changed, then updated from the current settings.
  f.profiles.saveCurrentAsProfile("Print");
  pumpIdle();
  EXPECT_EQ(picker->currentText(), "Print");
  // A quality of 0.4 differs from what was just saved, which is enough to mark the profile.
  form->qualityRow()->slider()->setValue(400);
  pumpIdle();
  EXPECT_EQ(picker->currentText(), "Print (modified)");
  QAction* update = nullptr;
  for (QAction* a : child<QToolButton>("profileMenu")->menu()->actions())
    if (a->objectName() == "profileUpdate") update = a;
  ASSERT_NE(update, nullptr);
  // Updating stores the current settings in the profile, so the two agree again and the mark goes
  // without the quality being reset.
  update->trigger();
  pumpIdle();
  EXPECT_EQ(picker->currentText(), "Print");
  EXPECT_NE(picker->findText("Webshop"), -1) << "profiles that are not selected keep their names";
}

TEST_F(ImageConvertWorkspaceSettingsFormTest, MetadataChoicesDependOnIncludingMetadata) {
  auto* metadata = child<QCheckBox>("includeMetadata");
  auto* attributes = child<QCheckBox>("includeAttributes");
  auto* location = child<QCheckBox>("includeLocation");
  // "Metadata" labels the first box: its line stands level with that box, not with the middle of the
  // three.
  QLabel* title = nullptr;
  // The row titles share one object name, so the right one is found by its translated text.
  for (auto* label : form->findChildren<QLabel*>("rowLabel")) {
    if (label->text().toStdString() == L::text("image_convert.metadata.include")) title = label;
  }
  ASSERT_NE(title, nullptr);
  // The label may be taller than its text, so its centre says little about where the line stands.
  // The middle of the first line is the top of the contents plus half the font's height: with a
  // top of 0 and a height of 16, that is 8. Both points are mapped into the form, as the two
  // widgets may have different parents.
  const QRect text = title->contentsRect();
  const int titleLine =
      title->mapTo(form.get(), QPoint(0, text.top() + title->fontMetrics().height() / 2)).y();
  const int boxMiddle = metadata->mapTo(form.get(), metadata->rect().center()).y();
  EXPECT_NEAR(titleLine, boxMiddle, 3);
  edit([](auto& s) {
    s.includeMetadata = true;
    s.includeLocation = true;
  });
  EXPECT_TRUE(attributes->isEnabled());
  metadata->click();
  pumpIdle();
  EXPECT_FALSE(settings().includeMetadata);
  // The dependent boxes are only disabled. Their stored values stay, so switching metadata on
  // again finds the user's choices.
  EXPECT_FALSE(attributes->isEnabled());
  EXPECT_FALSE(location->isEnabled());
  EXPECT_TRUE(settings().includeLocation) << "switching metadata off keeps the finer choices";
  auto* color = child<QComboBox>("colorProfile");
  // Only the index carried by the signal counts here: the combo box itself was not moved, yet the
  // store takes entry 1, `preserveSource`.
  Q_EMIT color->activated(1);
  pumpIdle();
  EXPECT_EQ(settings().colorProfile, ImageConvertColorProfile::preserveSource);
  EXPECT_EQ(storedSettings()["colorProfile"], "preserveSource");
}

TEST(ImageConvertLabeledRow, TheSheetLayoutIsTheDefault) {
  EXPECT_EQ(ImageConvertExportLayout{}, ImageConvertExportLayout::sheet());
  ImageConvertLabeledRow row("A label long enough to wrap inside its column", new QWidget,
                             ImageConvertExportLayout::sheet());
  // The sheet's label column is 128 wide, against 132 in the workspace layout, so long labels have
  // to wrap.
  EXPECT_EQ(row.label()->maximumWidth(), 128);
  EXPECT_TRUE(row.label()->wordWrap());
  // The save button needs both the flag and an action. The first header has the flag but an empty
  // action, the second an action but no flag, and neither gets a button.
  ImageConvertExportSectionHeader withoutAction("Export", std::nullopt, true, {});
  EXPECT_EQ(withoutAction.saveButton(), nullptr);
  ImageConvertExportSectionHeader hidden("Export", std::nullopt, false, [] {});
  EXPECT_EQ(hidden.saveButton(), nullptr);
}

// A header without a symbol shows its title as plain text; the form's export header shows its symbol
// before the title, on a machine with no icon theme too.
TEST_F(ImageConvertWorkspaceSettingsFormTest, TheExportHeaderShowsItsSymbolBeforeItsTitle) {
  ImageConvertExportSectionHeader plain("Export", std::nullopt, false, {});
  EXPECT_EQ(plain.symbol(), nullptr);
  // The title is the single label, so no empty symbol label takes up space before it.
  EXPECT_EQ(plain.findChildren<QLabel*>().size(), 1);

  auto* symbol = child<QLabel>("sectionSymbol");
  ASSERT_NE(symbol, nullptr);
  EXPECT_TRUE(symbol->isVisible());
  EXPECT_FALSE(symbol->pixmap().isNull());
  QLabel* title = nullptr;
  // The header's labels share a parent, so the title is the one beside the symbol that isn't the
  // symbol itself.
  for (QLabel* label : symbol->parentWidget()->findChildren<QLabel*>()) {
    if (label != symbol) title = label;
  }
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text().toStdString(), L::text("image_convert.section.export"));
  // The symbol's right edge has to lie left of the title's left edge. Both are mapped into the
  // form so that they can be compared.
  EXPECT_LT(symbol->mapTo(form.get(), QPoint(symbol->width(), 0)).x(),
            title->mapTo(form.get(), QPoint(0, 0)).x());
  // Centres are compared rather than top edges, as the two may differ in height; 2 pixels are
  // allowed for rounding.
  EXPECT_NEAR(symbol->mapTo(form.get(), symbol->rect().center()).y(),
              title->mapTo(form.get(), title->rect().center()).y(), 2);
  auto* save = child<QPushButton>("saveProfile");
  ASSERT_NE(save, nullptr);
  EXPECT_FALSE(save->icon().isNull());
  testing::saveScreenshot(*form, "convert-settings-header");
}

// The advanced options' heading was plain text: its symbol stands before its title, as tall as it.
TEST_F(ImageConvertWorkspaceSettingsFormTest, TheAdvancedOptionsTitleShowsItsSymbolBeforeItsTitle) {
  // This heading is a widget type of its own and hands out its symbol and title, so no search
  // among its labels is needed. The checks on order and height are those of the export header.
  auto* heading = child<ImageConvertInspectorSectionTitle>("advancedTitle");
  ASSERT_NE(heading, nullptr);
  ASSERT_NE(heading->symbol(), nullptr);
  EXPECT_TRUE(heading->symbol()->isVisible());
  EXPECT_FALSE(heading->symbol()->pixmap().isNull());
  EXPECT_EQ(heading->title()->text().toStdString(), L::text("image_convert.additional.title"));
  EXPECT_LT(heading->symbol()->mapTo(form.get(), QPoint(heading->symbol()->width(), 0)).x(),
            heading->title()->mapTo(form.get(), QPoint(0, 0)).x());
  EXPECT_NEAR(heading->symbol()->mapTo(form.get(), heading->symbol()->rect().center()).y(),
              heading->title()->mapTo(form.get(), heading->title()->rect().center()).y(), 2);
}

}  // namespace
}  // namespace kelmora
