#pragma once

#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>

#include <optional>
#include <string>

#include "Mac/Presets/Views/ShootingPresetEditorSheet.hpp"
#include "Platform/Observation/Subscription.hpp"
#include "Shared/Foundation/UUID.hpp"

class QAction;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace kelmora {

class ReceiverLiveSide;
class ShootingPresetStore;

// The presets manager sheet: the store's presets by name on the left, the selected one's attributes and
// white balance on the right, and every operation on presets: new (then the editor at once), rename,
// duplicate, edit, delete after a question, save the opened shooting as a preset and update a preset
// from it (those two only while a shooting is opened). Every change is written to the store as it is
// made; Done only closes. When the store had to keep an unreadable presets file aside, a banner says
// where until the user dismisses it.
//
// Main thread only; `live` and `store` outlive the sheet. The store is re-read each time it is shown.
class ShootingPresetsMacView : public QDialog {
 public:
  ShootingPresetsMacView(ReceiverLiveSide& live, ShootingPresetStore& store, QWidget* parent = nullptr);
  ~ShootingPresetsMacView() override;

  const std::optional<UUID>& selectedID() const { return selectedID_; }
  void select(const std::optional<UUID>& presetID);

  // The steps behind the alerts and buttons (the alerts call them with what was typed).
  void createPreset(const std::string& name);
  void renameSelected(const std::string& draft);
  void duplicate(const UUID& presetID);
  void requestDelete(const UUID& presetID);
  void saveFromShooting(const std::string& name);
  void updateSelectedFromShooting();
  void edit(const UUID& presetID);
  // The alerts: a name prompt for new, rename and save-from-shooting; questions for delete and update.
  void askNew();
  void askRename(const UUID& presetID);
  void askSaveFromShooting();
  void askUpdateFromShooting();

  QListWidget* list() const { return list_; }
  QPushButton* newButton() const { return newButton_; }
  QPushButton* saveFromShootingButton() const { return saveFromShooting_; }
  QAction* updateFromShootingAction() const { return updateAction_; }
  QPushButton* doneButton() const { return done_; }
  // True while the empty detail column is shown.
  bool showsEmptyDetail() const;
  QStackedWidget* detailColumn() const { return detail_; }
  QLabel* keptAsideBanner() const { return keptAside_; }
  QInputDialog* nameAlert() const { return nameAlert_; }
  QMessageBox* questionAlert() const { return questionAlert_; }
  ShootingPresetEditorSheet* editorSheet() const { return editor_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildListColumn();
  QWidget* buildDetailColumn();
  // The detail column's pages and parts: the page shown with no preset, then the preset's name with
  // its actions, and its attribute and settings sections.
  void buildEmptyPage();
  void buildDetailHeader(QWidget* content, QVBoxLayout* column);
  void buildDetailSections(QWidget* content, QVBoxLayout* column);
  void refresh();
  void fillList();
  void fillDetail();
  void rowMenu(const QPoint& at);
  void askName(const QString& title, const QString& text, const QString& confirm,
               std::function<void(const std::string&)> then);
  void ask(const QString& title, const QString& message, const QString& confirm, bool destructive,
           std::function<void()> then, std::function<void()> closed = {});

  ReceiverLiveSide& live_;
  ShootingPresetStore& store_;
  std::optional<UUID> selectedID_;
  std::optional<UUID> confirmDeleteID_;
  Subscription storeChanges_;
  Subscription statusChanges_;
  bool filling_ = false;

  QLabel* keptAside_ = nullptr;
  QWidget* keptAsideBar_ = nullptr;
  QListWidget* list_ = nullptr;
  QPushButton* newButton_ = nullptr;
  QPushButton* saveFromShooting_ = nullptr;
  QStackedWidget* detail_ = nullptr;
  QWidget* emptyPage_ = nullptr;
  QLabel* detailName_ = nullptr;
  QLabel* detailText_ = nullptr;
  QVBoxLayout* attributesBox_ = nullptr;
  QLabel* whiteBalance_ = nullptr;
  QToolButton* actions_ = nullptr;
  QAction* updateAction_ = nullptr;
  QPushButton* done_ = nullptr;
  QPointer<QInputDialog> nameAlert_;
  QPointer<QMessageBox> questionAlert_;
  QPointer<ShootingPresetEditorSheet> editor_;
};

}  // namespace kelmora
