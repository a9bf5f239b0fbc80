#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

#include "Mac/CatalogEditor/AttributeCatalogEditorModel.hpp"
#include "Platform/Observation/Subscription.hpp"

class QLabel;
class QLineEdit;
class QListWidget;
#include <QMessageBox>
class QPushButton;
class QShortcut;
class QStackedWidget;
class QVBoxLayout;

namespace kelmora {

// The two-column editor of one attribute catalog over an AttributeCatalogEditorModel the embedding sheet
// owns: the editable attributes on the left, the selected attribute's name and values on the right. It
// keeps only keyboard focus and a pending delete confirmation; everything else is read from the model at
// each change. Ctrl+N, Ctrl+Z and Ctrl+Shift+Z act in the whole window; undo and redo stand back while a
// text field has focus, so the field gets its own undo.
class ShootingAttributeCatalogEditor : public QWidget {
 public:
  using FocusTarget = AttributeCatalogEditorModel::FocusTarget;
  // Photos that carry the attribute (or the value) now; empty for a catalog without photos (a preset),
  // whose deletes are never asked about.
  using PhotoCount = std::function<std::int64_t(const UUID& attributeID, const std::optional<UUID>& valueID)>;

  ShootingAttributeCatalogEditor(AttributeCatalogEditorModel& model, PhotoCount photoCount,
                                 QWidget* parent = nullptr);
  ~ShootingAttributeCatalogEditor() override;

  // A failure text of the embedding sheet, shown above the columns while present.
  void setErrorText(const std::optional<QString>& text);

  std::optional<FocusTarget> focusTarget() const { return focus_; }
  // "attr-<UUID>" or "val-<UUID>" while a delete confirmation is shown.
  std::optional<QString> pendingDeleteID() const { return deleteID_; }
  QMessageBox* deleteAlert() const { return deleteAlert_; }
  QWidget* control(FocusTarget target) const;

  void requestDeleteAttribute(const UUID& attributeID);
  void requestDeleteValue(const UUID& attributeID, const UUID& valueID);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void buildAttributeColumn(QWidget* column);
  void buildValueColumn(QWidget* column);
  // The picked attribute's side of the value column, top to bottom.
  void buildNameRow(QWidget* content, QVBoxLayout* contentLayout);
  void buildValueList(QWidget* content, QVBoxLayout* contentLayout);
  void buildNewValueArea(QWidget* content, QVBoxLayout* contentLayout);
  void sync();
  void syncAttributes();
  void syncValues();
  void syncShortcuts();
  void scheduleFocusRequest();
  void moveFocus(std::optional<FocusTarget> target);
  void focusChanged(QWidget* now);
  void handleFocusChange(std::optional<FocusTarget> from, std::optional<FocusTarget> to);
  std::optional<FocusTarget> targetOf(QWidget* widget) const;
  void submitNewValue();
  void escapeNewValue();
  void askToDelete(QString id, QString title, QString message, std::function<void()> action);
  void attributeMenu(const QPoint& at);
  void valueMenu(const QPoint& at);
  bool isTextTarget(std::optional<FocusTarget> target) const;

  AttributeCatalogEditorModel& model_;
  PhotoCount photoCount_;
  Subscription modelChanges_;
  QMetaObject::Connection focusConnection_;
  bool syncing_ = false;
  bool focusScheduled_ = false;
  bool appeared_ = false;
  std::optional<FocusTarget> focus_;
  std::optional<QString> deleteID_;
  QPointer<QMessageBox> deleteAlert_;

  QLabel* errorLabel_ = nullptr;
  QLabel* status_ = nullptr;
  QListWidget* attributeList_ = nullptr;
  QLabel* attributesEmpty_ = nullptr;
  QPushButton* newAttributeButton_ = nullptr;
  QLineEdit* newAttributeField_ = nullptr;
  QLabel* newAttributeError_ = nullptr;
  QStackedWidget* valueStack_ = nullptr;
  QLineEdit* nameField_ = nullptr;
  QLabel* nameError_ = nullptr;
  QListWidget* valueList_ = nullptr;
  QLabel* valuesEmpty_ = nullptr;
  QLineEdit* newValueField_ = nullptr;
  QLabel* newValueError_ = nullptr;
  QPointer<QLineEdit> renameField_;
  QPointer<QLabel> renameError_;
  QShortcut* newShortcut_ = nullptr;
  QShortcut* undoShortcut_ = nullptr;
  QShortcut* redoShortcut_ = nullptr;
  QString attributeSignature_;
  QString valueSignature_;
};

}  // namespace kelmora
