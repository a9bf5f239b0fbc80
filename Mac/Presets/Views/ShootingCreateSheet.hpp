#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>
#include <string>

#include "Mac/CatalogEditor/Views/ShootingAttributeEditorSheet.hpp"
#include "Mac/Presets/ShootingCreateFlow.hpp"
#include "Platform/Observation/Subscription.hpp"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QMessageBox;
class QPushButton;

namespace kelmora {

class ReceiverLiveSide;
class ShootingPresetStore;

// The sheet in which a new shooting is made in the active library: name, date, an optional preset whose
// catalog and white balance it starts with, and whether to edit its attributes and start it live at
// once. It opens the new shooting in the workspace; going live passes the external-library and the
// replace questions, window-modal over the sheet. The sheet closes itself (accepted) when the flow is
// done; cancelling at any point leaves the new shooting in the library.
//
// Main queue only. `live` and `presets` outlive the sheet. The preset list is re-read each time the
// sheet is shown and follows the store while it is open.
class ShootingCreateSheet : public QDialog {
 public:
  ShootingCreateSheet(ReceiverLiveSide& live, ShootingPresetStore& presets, std::string defaultName,
                      Date defaultDate, bool allowsLiveStart, QWidget* parent = nullptr);
  ~ShootingCreateSheet() override;

  ShootingCreateFlow& flow() { return *flow_; }
  QLineEdit* nameField() const { return name_; }
  QDateEdit* dateField() const { return date_; }
  QComboBox* presetPicker() const { return preset_; }
  QCheckBox* editAttributesToggle() const { return editAttributes_; }
  QCheckBox* startLiveToggle() const { return startLive_; }
  QPushButton* createButton() const { return create_; }
  QPushButton* cancelButton() const { return cancel_; }
  // The question shown now, or null.
  QMessageBox* replaceAlert() const { return replaceAlert_; }
  QMessageBox* externalAlert() const { return externalAlert_; }
  ShootingAttributeEditorSheet* attributeEditor() const { return attributeEditor_; }

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void appear();
  void fillPresets();
  void syncForm();
  // Shows what the flow's situation asks for: a question, the attribute editor, or the end.
  void follow();
  void askReplace();
  void askExternal();
  void openAttributeEditor();

  ReceiverLiveSide& live_;
  ShootingPresetStore& presets_;
  std::unique_ptr<ShootingCreateFlow::Host> host_;  // before the flow, which holds it
  std::unique_ptr<ShootingCreateFlow> flow_;
  Subscription presetChanges_;
  bool syncing_ = false;

  QLineEdit* name_ = nullptr;
  QDateEdit* date_ = nullptr;
  QComboBox* preset_ = nullptr;
  QCheckBox* editAttributes_ = nullptr;
  QCheckBox* startLive_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* create_ = nullptr;
  QPointer<QMessageBox> replaceAlert_;
  QPointer<QMessageBox> externalAlert_;
  QPointer<ShootingAttributeEditorSheet> attributeEditor_;
};

}  // namespace kelmora
