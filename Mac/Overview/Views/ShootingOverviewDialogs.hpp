#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <optional>
#include <string>

#include "Mac/Overview/Views/ShootingsOverview.hpp"

class QInputDialog;
class QMessageBox;

namespace kelmora {

class ShootingTransferSheetView;

// The overview's dialogs, each window-modal over the screen: renaming the active library, confirming
// a shooting's deletion, the sheet of a shooting's copy into another library (the host's transfer
// state), and the failure of a shooting or library action (the host's notice). They hold only the
// pending deletion and the rename draft; every effect is one of the host's actions. Main thread.
class ShootingOverviewDialogs : public QObject {
  Q_OBJECT

 public:
  // The shooting awaiting confirmation, as its row showed it when the user asked.
  struct LiveDelete {
    UUID id;
    std::string name;
    std::int64_t count = 0;
  };

  ShootingOverviewDialogs(QWidget& screen, ShootingsOverview::Actions& actions);
  ~ShootingOverviewDialogs() override;

  // Opens the delete confirmation; nothing is deleted until it is confirmed.
  void requestDelete(LiveDelete pending);
  // Opens the rename dialog with `draft` in its field.
  void requestRename(std::string draft);
  // Follows the host's notice: shows it while present, closes when it goes.
  void showNotice(const std::optional<std::string>& notice);
  // Follows the host's transfer state: the sheet is open exactly while it is present.
  void showTransfer(const std::optional<ShootingTransferSheet>& transfer);
  // What closing the sheet from outside asks of the host, by the phase it showed then.
  enum class TransferClosing { dismiss, cancel, keep, nothing };
  static TransferClosing closingAction(const std::optional<ShootingTransferSheet>& transfer);

  const std::optional<LiveDelete>& pendingLiveDelete() const { return pendingLiveDelete_; }
  const std::string& renameDraft() const { return renameDraft_; }
  QMessageBox* deleteAlert() const;
  QInputDialog* renameDialog() const;
  QMessageBox* noticeAlert() const;
  ShootingTransferSheetView* transferSheet() const;

  // The confirmation's texts: the name in the title, the photo count in the message (empty and 0 when
  // nothing is pending).
  static std::string deleteTitle(const std::optional<LiveDelete>& pending);
  static std::string deleteMessage(const std::optional<LiveDelete>& pending);

 private:
  QWidget& screen_;
  ShootingsOverview::Actions& actions_;
  std::optional<LiveDelete> pendingLiveDelete_;
  std::string renameDraft_;
  std::optional<std::string> shownNotice_;
  QPointer<QMessageBox> deleteAlert_;
  QPointer<QInputDialog> renameDialog_;
  QPointer<QMessageBox> noticeAlert_;
  QPointer<ShootingTransferSheetView> transferSheet_;
};

}  // namespace kelmora
