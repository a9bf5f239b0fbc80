#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Observation/Subscription.hpp"
#include "Shared/Develop/ShootingWhiteBalance.hpp"

class QAbstractButton;
class QFrame;
class QMessageBox;
class QPushButton;

namespace kelmora {

class ImageCaptureBackgroundShootingService;
class ShootingWhiteBalanceSection;
class ShootingWorkspaceEdits;

// The shooting-wide RAW white balance of the shooting under review: a one-line summary of the stored
// balance and, on a click, a window with the shared white-balance section in which the user tries a
// balance as a preview in the viewer (as shot, or a manual temperature and tint; a slider still held
// previews as a draft, re-rendered once the drag pauses) and applies it to every photo. Nothing is stored
// before "apply to all"; closing the window throws the preview away (unless the apply confirmation is up: a
// cancel then throws it away). The label always tells the stored balance, never the preview.
// `fieldSummary` shows the compact field look and its texts (the live panel); otherwise a plain label
// (the workspace header). Main thread; the model and the edits component are held.
class ShootingWhiteBalanceMenu : public QWidget {
  Q_OBJECT

 public:
  ShootingWhiteBalanceMenu(std::shared_ptr<ImageCaptureBackgroundShootingService> service,
                           std::shared_ptr<ShootingWorkspaceEdits> edits, bool fieldSummary,
                           QWidget* parent = nullptr);
  ~ShootingWhiteBalanceMenu() override;

  // The stored balance of the shooting under review (as shot without one, or when the store lacks it).
  ShootingWhiteBalance shootingBalance() const;
  // What the window edits: the preview while one is active, else the stored balance.
  ShootingWhiteBalance popoverBalance() const;
  std::string summary() const;
  std::optional<std::string> lastManualDetail() const;

  QAbstractButton* label() const { return label_; }
  bool isOpen() const { return open_; }
  void setOpen(bool open);
  // The section the window edits with (its settings follow the model while the window is open).
  ShootingWhiteBalanceSection* section() const { return section_; }
  QPushButton* applyAllButton() const { return applyAll_; }
  // The apply confirmation while it is shown.
  QMessageBox* confirmation() const { return confirmation_; }

  // The apply button: at once without photo overrides, else after the confirmation.
  void applyToAll();

 private:
  void refresh();
  void refreshEditor();
  void showList();
  void listHidden();
  void confirmationClosed(bool confirmed);

  std::shared_ptr<ImageCaptureBackgroundShootingService> service_;
  std::shared_ptr<ShootingWorkspaceEdits> edits_;
  const bool fieldSummary_;
  QAbstractButton* label_ = nullptr;
  QFrame* list_ = nullptr;
  ShootingWhiteBalanceSection* section_ = nullptr;
  QPushButton* applyAll_ = nullptr;
  QMessageBox* confirmation_ = nullptr;
  bool open_ = false;
  bool confirmApplyAll_ = false;
  bool closingOnRequest_ = false;
  bool hiddenByQuestion_ = false;  // open, but the apply question hides the window
  std::vector<Subscription> subscriptions_;
};

// The two summaries of a stored balance (manual with both values, else as shot), with the catalogue's
// texts for the field (`fieldSummary`) or the header; temperatures rounded half away from zero, tints
// written signed without decimals (halves to even).
std::string shootingWhiteBalanceSummary(const ShootingWhiteBalance& balance, bool fieldSummary);

}  // namespace kelmora
