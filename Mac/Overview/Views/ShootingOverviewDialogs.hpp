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
  // The shooting awaiting confirmation, as its row showed it when the user asked, and what deleting it
  // does with its files (the host's answer; until then the Trash taking everything).
  struct LiveDelete {
    UUID id;
    std::string name;
    std::int64_t count = 0;
    ShootingRemovalPlan plan;
  };

  ShootingOverviewDialogs(QWidget& screen, ShootingsOverview::Actions& actions);
  ~ShootingOverviewDialogs() override;

  // Asks the host what deleting the shooting does with its files, then opens the delete confirmation,
  // which says so; nothing is deleted until it is confirmed. An answer for a request given up meanwhile
  // (cancelled, or replaced by another) opens nothing.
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

  // The confirmation's texts: the name in the title; the photo count in the message, which says whether
  // the shooting goes to the Trash or is deleted for good, and names the files nothing of the shooting
  // names that go with it (the first ten, then how many more; empty and 0 when nothing is pending); the
  // alert's details, every such file when the message could not name them all (else empty); the
  // confirm button's.
  static std::string deleteTitle(const std::optional<LiveDelete>& pending);
  static std::string deleteMessage(const std::optional<LiveDelete>& pending);
  static std::string deleteDetails(const std::optional<LiveDelete>& pending);
  static std::string deleteConfirmText(const std::optional<LiveDelete>& pending);

 private:
  void openDeleteAlert();

  QWidget& screen_;
  ShootingsOverview::Actions& actions_;
  std::optional<LiveDelete> pendingLiveDelete_;
  std::uint64_t deleteRequest_ = 0;  // which request the host's answer belongs to
  std::string renameDraft_;
  std::optional<std::string> shownNotice_;
  QPointer<QMessageBox> deleteAlert_;
  QPointer<QInputDialog> renameDialog_;
  QPointer<QMessageBox> noticeAlert_;
  QPointer<ShootingTransferSheetView> transferSheet_;
};

}  // namespace kelmora
