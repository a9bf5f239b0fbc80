#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

class AttributeCatalogEditorModel;
class AttributeEditorSheetButtons;
class ShootingAttributeCatalogAccess;
class ShootingAttributeCatalogEditor;

// Edits the attribute catalog of one stored shooting in a working copy of its own and saves it through
// the part that owns the store (`catalogs`). A save the store did not complete keeps the sheet open with
// every edit and says so; the edits are dropped only by a save that went through or by a discard the
// user confirmed.
class ShootingAttributeEditorSheet : public QDialog {
 public:
  ShootingAttributeEditorSheet(ShootingAttributeCatalogAccess& catalogs, const UUID& sessionID,
                               std::function<void()> onChanged, QWidget* parent = nullptr);
  ~ShootingAttributeEditorSheet() override;

  AttributeCatalogEditorModel& model() const { return *model_; }
  ShootingAttributeCatalogEditor* editor() const { return editor_; }
  AttributeEditorSheetButtons* buttons() const { return buttons_; }
  const std::optional<QString>& errorText() const { return errorText_; }

  // The save button and Ctrl+Return.
  void persistAndDismiss();
  // Escape and the window's close button ask like the cancel button.
  void reject() override;
  // The shooting is no longer the one its host shows: closes without asking, the edits dropped.
  void dismissWithoutSaving();
  const UUID& sessionID() const { return sessionID_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  ShootingAttributeCatalogAccess& catalogs_;
  const UUID sessionID_;
  std::function<void()> onChanged_;
  std::unique_ptr<AttributeCatalogEditorModel> model_;
  std::optional<QString> errorText_;
  ShootingAttributeCatalogEditor* editor_ = nullptr;
  AttributeEditorSheetButtons* buttons_ = nullptr;
  bool closing_ = false;
};

// Opens the attribute editor of the stored shooting `sessionID` window-modal over `parent`; `onChanged`
// runs after a save went through. `catalogs` outlives the sheet, which deletes itself when it closes.
ShootingAttributeEditorSheet* openShootingAttributeEditor(QWidget* parent,
                                                          ShootingAttributeCatalogAccess& catalogs,
                                                          const UUID& sessionID,
                                                          std::function<void()> onChanged = {});

}  // namespace kelmora
