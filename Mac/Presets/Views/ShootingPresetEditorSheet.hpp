#pragma once

#include <QDialog>

#include <memory>
#include <string>

#include "Shared/Develop/ShootingWhiteBalance.hpp"
#include "Shared/Foundation/UUID.hpp"

class QSplitter;

namespace kelmora {

class AttributeCatalogEditorModel;
class AttributeEditorSheetButtons;
class ShootingAttributeCatalogEditor;
class ShootingPresetStore;
class ShootingWhiteBalanceSection;

// Edits one preset's attribute catalog and default white balance in a working copy; nothing reaches the
// store until Save (or Ctrl+Return), which replaces the preset's catalog (identifiers kept) and balance
// and closes the sheet. Cancel, Escape and the window's close button ask before unsaved edits go. A
// preset deleted meanwhile opens empty and its save changes nothing. Its name and detail are not edited
// here. Main thread only; `store` outlives the sheet.
class ShootingPresetEditorSheet : public QDialog {
 public:
  ShootingPresetEditorSheet(ShootingPresetStore& store, const UUID& presetID, QWidget* parent = nullptr);
  ~ShootingPresetEditorSheet() override;

  const UUID& presetID() const { return presetID_; }
  AttributeCatalogEditorModel& model() const { return *model_; }
  ShootingAttributeCatalogEditor* editor() const { return editor_; }
  ShootingWhiteBalanceSection* whiteBalanceSection() const { return whiteBalanceSection_; }
  AttributeEditorSheetButtons* buttons() const { return buttons_; }
  const ShootingWhiteBalance& whiteBalance() const { return whiteBalance_; }
  // The catalog or the white balance differs from what the sheet opened with, or a name is typed.
  bool hasChanges() const;

  void save();
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void setWhiteBalance(const ShootingWhiteBalance& balance);

  ShootingPresetStore& store_;
  const UUID presetID_;
  std::unique_ptr<AttributeCatalogEditorModel> model_;
  ShootingWhiteBalance originalWhiteBalance_;
  ShootingWhiteBalance whiteBalance_;
  ShootingAttributeCatalogEditor* editor_ = nullptr;
  ShootingWhiteBalanceSection* whiteBalanceSection_ = nullptr;
  AttributeEditorSheetButtons* buttons_ = nullptr;
};

}  // namespace kelmora
