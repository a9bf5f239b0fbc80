#pragma once
// The first row of the conversion settings: which profile's settings are current, and the profile
// actions (save as new, update, rename, delete). In header mode the save action sits in the section
// header, so the row shows its menu only while a user profile is selected.

#include <QDialog>
#include <QWidget>

#include "Mac/Conversion/Views/ImageConvertExportLayout.hpp"

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace kelmora {

class ImageConvertProfilesStore;

// Names a new profile holding the current settings; Save is the default button and stays disabled while
// the name is blank.
class ImageConvertSaveProfileSheet : public QDialog {
 public:
  ImageConvertSaveProfileSheet(ImageConvertProfilesStore& profiles, QWidget* parent);
  QLineEdit* nameField() const { return name_; }
  QPushButton* saveButton() const { return save_; }

 private:
  QLineEdit* name_;
  QPushButton* save_;
};

class ImageConvertProfilePickerRow : public QWidget {
 public:
  ImageConvertProfilePickerRow(ImageConvertProfilesStore& profiles, bool saveInHeader,
                               const ImageConvertExportLayout& layout, QWidget* parent = nullptr);
  void refresh();
  void setBusy(bool busy);

  QComboBox* picker() const { return picker_; }
  QToolButton* menuButton() const { return menuButton_; }
  // Opens the rename sheet (window-modal, not blocking) on the selected user profile.
  void beginRename();

 private:
  void rebuildMenu();

  ImageConvertProfilesStore& profiles_;
  bool saveInHeader_;
  QComboBox* picker_;
  QToolButton* menuButton_;
  QMenu* menu_;
  bool refreshing_ = false;
};

}  // namespace kelmora
