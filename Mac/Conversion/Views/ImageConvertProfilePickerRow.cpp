/*
 * Shows the profiles as a combo box with a menu beside it and builds the name sheets that the menu
 * opens. Data goes round through the profiles store: a pick, a menu action or a saved name changes
 * the store, and refresh() rebuilds the list and the menu from what the store then holds. The
 * handlers do not refresh the row themselves, so a change shows at the next refresh(). Menu
 * actions look the selected profile up again when they run, because it may have changed since the
 * menu was built.
 */
#include "Mac/Conversion/Views/ImageConvertProfilePickerRow.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Mac/Conversion/ImageConvertProfilesStore.hpp"
#include "Mac/Conversion/Views/ImageConvertInspectorParts.hpp"
#include "Mac/Conversion/Views/ImageConvertViewTexts.hpp"

namespace kelmora {

namespace T = ImageConvertViewTexts;

namespace {

bool blank(const QString& text) {
  return text.trimmed().isEmpty();
}

// Whether two settings make the same outputs. Where the outputs go is asked before every run, so a
// destination mode set by that prompt (or forced for shooting photos) does not modify a profile.
bool sameOutput(ImageConvertSettings a, const ImageConvertSettings& b) {
  // `a` is a copy, so levelling the mode here leaves the caller's settings alone. Two settings
  // that differ in destinationMode only compare equal; any other difference still counts.
  a.destinationMode = b.destinationMode;
  return a == b;
}

// Gives null both for a built-in selection and for an id that is not in the list. The result
// points into the store's list, so use it at once and do not keep it across a call that changes
// the profiles.
const ImageConvertProfile* selectedCustomProfile(const ImageConvertProfilesStore& profiles) {
  for (const auto& p : *profiles.profiles()) {
    if (p.id == *profiles.selectedProfileID()) return p.isBuiltIn ? nullptr : &p;
  }
  return nullptr;
}

// A 360-wide sheet with a heading, one name field and Cancel / Save; `onSave` gets the typed name.
QDialog* nameSheet(QDialog* dialog, const QString& heading, const QString& initial, QLineEdit*& field,
                   QPushButton*& save, std::function<void(const QString&)> onSave) {
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setFixedWidth(360);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  column->addWidget(makeImageConvertSectionTitle(heading, dialog));
  field = new QLineEdit(initial, dialog);
  field->setObjectName("profileName");
  field->setPlaceholderText(T::text("image_convert.profile.name"));
  column->addWidget(field);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(T::text("common.cancel"), dialog);
  cancel->setObjectName("cancel");
  save = new QPushButton(T::text("common.save"), dialog);
  save->setObjectName("save");
  save->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  column->addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // `field` and `save` refer to the caller's variables, which in beginRename() are locals that are
  // gone before the user types. The connections below therefore capture these copies of the
  // pointers, never the references.
  QPushButton* saveButton = save;
  QLineEdit* nameField = field;
  // textChanged reports later edits only, so the first state is set by hand: disabled for a new
  // profile's empty name, enabled for a rename that starts with the current name.
  saveButton->setEnabled(!blank(initial));
  QObject::connect(nameField, &QLineEdit::textChanged, saveButton,
                   [saveButton](const QString& t) { saveButton->setEnabled(!blank(t)); });
  QObject::connect(saveButton, &QPushButton::clicked, dialog,
                   [dialog, nameField, onSave = std::move(onSave)] {
                     // Checked again at the moment of saving: a name of spaces alone is not stored
                     // and the sheet stays open.
                     if (blank(nameField->text())) return;
                     // Runs before accept(), while the dialog and its field are certain to exist;
                     // the text is passed on as typed, without trimming.
                     onSave(nameField->text());
                     dialog->accept();
                   });
  return dialog;
}

}  // namespace

// nameSheet() fills name_ and save_ through its reference parameters. The save callback holds the
// store by reference, so the store must outlive the sheet.
ImageConvertSaveProfileSheet::ImageConvertSaveProfileSheet(ImageConvertProfilesStore& profiles,
                                                           QWidget* parent)
    : QDialog(parent) {
  setObjectName("saveProfileSheet");
  setWindowTitle(T::text("image_convert.profile.save_title"));
  nameSheet(this, T::text("image_convert.profile.save_title"), {}, name_, save_,
            [&profiles](const QString& name) { profiles.saveCurrentAsProfile(name.toStdString()); });
}

ImageConvertProfilePickerRow::ImageConvertProfilePickerRow(ImageConvertProfilesStore& profiles,
                                                           bool saveInHeader,
                                                           const ImageConvertExportLayout& layout,
                                                           QWidget* parent)
    : QWidget(parent), profiles_(profiles), saveInHeader_(saveInHeader) {
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  picker_ = new ImageConvertElidingPicker(content);
  picker_->setObjectName("profilePicker");
  picker_->setMaximumWidth(layout.controlMaxWidth);
  menuButton_ = new QToolButton(content);
  menuButton_->setObjectName("profileMenu");
  menuButton_->setText(QStringLiteral("\u2026"));
  menuButton_->setToolTip(T::text("image_convert.profile.menu_help"));
  menuButton_->setPopupMode(QToolButton::InstantPopup);
  menu_ = new QMenu(menuButton_);
  menuButton_->setMenu(menu_);
  row->addWidget(picker_);
  row->addWidget(menuButton_);
  row->addStretch(1);
  // `activated` comes from the user's choice only, not from setCurrentIndex(). It also fires when
  // the current entry is picked again, which puts a modified profile's stored settings back.
  connect(picker_, &QComboBox::activated, this, [this](int index) {
    if (refreshing_) return;
    const auto id = UUID::parse(picker_->itemData(index).toString().toStdString());
    if (!id) return;
    for (const auto& p : *profiles_.profiles()) {
      if (p.id != *id) continue;
      // Copied because the setters may change the list that `p` refers into. For the same reason
      // the loop is left right after them.
      const ImageConvertProfile chosen = p;
      profiles_.setSelectedProfileID(chosen.id);
      profiles_.setSettings(chosen.settings);
      return;
    }
  });
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(new ImageConvertLabeledRow(T::text("image_convert.profile"), content, layout, this));
  refresh();
}

void ImageConvertProfilePickerRow::refresh() {
  refreshing_ = true;
  picker_->clear();
  const auto& current = *profiles_.settings();
  for (const auto& p : *profiles_.profiles()) {
    // A selected profile whose settings were changed since it was picked says so, so that its name
    // never stands for settings it does not hold.
    const bool modified = p.id == *profiles_.selectedProfileID() && !sameOutput(p.settings, current);
    // The id text is the entry's key, for findData() below as well as for the `activated` handler.
    // The visible text would not do, since it changes when the profile counts as modified.
    picker_->addItem(
        modified ? T::format("image_convert.profile.modified", {p.name}) : QString::fromStdString(p.name),
        QString::fromStdString(p.id.string()));
  }
  // An id that is not in the list gives -1, which leaves the combo box with no current entry.
  picker_->setCurrentIndex(
      picker_->findData(QString::fromStdString(profiles_.selectedProfileID()->string())));
  refreshing_ = false;
  rebuildMenu();
}

void ImageConvertProfilePickerRow::rebuildMenu() {
  // The menu owns the actions it made, so clear() deletes them together with their connections and
  // a rebuild never leaves a handler connected twice.
  menu_->clear();
  const bool custom = selectedCustomProfile(profiles_) != nullptr;
  if (!saveInHeader_) {
    QAction* save = menu_->addAction(T::text("image_convert.profile.save"));
    save->setObjectName("profileSave");
    connect(save, &QAction::triggered, this, [this] {
      auto* sheet = new ImageConvertSaveProfileSheet(profiles_, this);
      // open() returns at once, so the sheet lives on the heap and deletes itself when it closes.
      sheet->setAttribute(Qt::WA_DeleteOnClose);
      sheet->open();
    });
  }
  if (custom) {
    QAction* update = menu_->addAction(T::text("image_convert.profile.update"));
    update->setObjectName("profileUpdate");
    connect(update, &QAction::triggered, this, [this] { profiles_.updateSelectedProfileFromSettings(); });
    QAction* rename = menu_->addAction(T::text("image_convert.profile.rename"));
    rename->setObjectName("profileRename");
    connect(rename, &QAction::triggered, this, [this] { beginRename(); });
    menu_->addSeparator();
    QAction* remove = menu_->addAction(T::text("image_convert.profile.delete"));
    remove->setObjectName("profileDelete");
    connect(remove, &QAction::triggered, this, [this] {
      if (const auto* p = selectedCustomProfile(profiles_)) {
        // The id is copied out first, as deleting the profile removes the very element that `p`
        // points to.
        const UUID id = p->id;
        profiles_.deleteProfile(id);
      }
    });
  }
  // With saving in the header and no user profile selected, nothing was added above, so the button
  // would open an empty menu.
  menuButton_->setVisible(!saveInHeader_ || custom);
}

void ImageConvertProfilePickerRow::beginRename() {
  // Serves only for the starting text. The save callback searches the list anew, because this
  // pointer may be stale by the time the user confirms.
  const auto* p = selectedCustomProfile(profiles_);
  const QString current = p != nullptr ? QString::fromStdString(p->name) : QString();
  auto* dialog = new QDialog(this);
  dialog->setObjectName("renameProfileSheet");
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QLineEdit* field = nullptr;
  QPushButton* save = nullptr;
  nameSheet(dialog, T::text("image_convert.profile.rename_title"), current, field, save,
            [this](const QString& name) {
              for (const auto& profile : *profiles_.profiles()) {
                if (profile.id != *profiles_.selectedProfileID()) continue;
                const UUID id = profile.id;
                profiles_.renameProfile(id, name.toStdString());
                return;
              }
            });
  dialog->open();
}

// refresh() does not touch the enabled states, so a busy row stays locked when its list is
// rebuilt.
void ImageConvertProfilePickerRow::setBusy(bool busy) {
  picker_->setEnabled(!busy);
  menuButton_->setEnabled(!busy);
}

}  // namespace kelmora
