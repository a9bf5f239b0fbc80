#pragma once

#include <QDialog>

#include <functional>
#include <optional>

#include "Mac/LiveShooting/ShootingTransferSheet.hpp"

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace kelmora {

// The sheet that follows a shooting's copy into another library: progress and Cancel while it copies,
// then keep-or-delete, or what went wrong. It shows the value it is given and reports presses through
// its actions; it changes nothing itself. The Escape key (and the window's close) closes it only where
// there is nothing left to decide or stop: after a failure or a cleanup that did not succeed, and then
// through `onDismiss`. Main thread.
class ShootingTransferSheetView : public QDialog {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void()> onCancel;
    std::function<void()> onKeep;
    std::function<void()> onDelete;
    std::function<void()> onDismiss;
    std::function<void()> onReveal;
  };

  ShootingTransferSheetView(Actions actions, QWidget* parent = nullptr);

  // Shows `transfer`; the phase's rows are built again only when the phase changes, so a progress
  // report moves the bar without taking the focus from the Cancel button.
  void setTransfer(const std::optional<ShootingTransferSheet>& transfer);
  const std::optional<ShootingTransferSheet>& transfer() const { return transfer_; }

  // The bar's fill for a progress: bytes where a byte total is known (capped at 1), else files, else 0.
  static double fraction(const ShootingTransferProgress& progress);
  // The title's catalog key for a state (none: the copying title).
  static std::string_view headingKey(const std::optional<ShootingTransferSheet>& transfer);
  // True in the phases the user may close without a button.
  static bool dismissable(const std::optional<ShootingTransferSheet>& transfer);

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void rebuildContent();
  void updateProgress();
  QPushButton* addButton(QLayout& row, std::string_view key, const char* name,
                         const std::function<void()>& action, bool isDefault);
  void addPath(QVBoxLayout& column);
  void addMessage(QVBoxLayout& column, const std::string& text);

  Actions actions_;
  std::optional<ShootingTransferSheet> transfer_;
  std::optional<ShootingTransferSheet::Phase::Kind> builtKind_;
  bool builtPresent_ = false;
  QLabel* heading_ = nullptr;
  QLabel* shootingName_ = nullptr;
  QWidget* content_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QLabel* bytes_ = nullptr;
  QLabel* files_ = nullptr;
};

}  // namespace kelmora
