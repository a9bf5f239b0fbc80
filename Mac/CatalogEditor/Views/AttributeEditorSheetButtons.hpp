#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include <QMessageBox>
class QPushButton;

namespace kelmora {

// Cancel and Save of a catalog editor sheet, with the question before edits are discarded. Cancel asks
// only while `hasChanges` says so; Save never asks and is never disabled.
class AttributeEditorSheetButtons : public QWidget {
 public:
  AttributeEditorSheetButtons(std::function<bool()> hasChanges, std::function<void()> onCancel,
                              std::function<void()> onSave, QWidget* parent = nullptr);

  // Cancel as the button does it (Escape and closing the window take this road too).
  void requestCancel();
  QMessageBox* discardAlert() const { return discardAlert_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* saveButton() const { return save_; }

 private:
  std::function<bool()> hasChanges_;
  std::function<void()> onCancel_;
  std::function<void()> onSave_;
  QPushButton* cancel_ = nullptr;
  QPushButton* save_ = nullptr;
  QPointer<QMessageBox> discardAlert_;
};

}  // namespace kelmora
