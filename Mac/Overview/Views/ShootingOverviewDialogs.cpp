#include "Mac/Overview/Views/ShootingOverviewDialogs.hpp"

#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/AlertTitleRoom.hpp"
#include "Mac/Foundation/Views/PlainMessageText.hpp"
#include "Mac/Overview/Views/ShootingTransferSheetView.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {

QString text(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

// How many of the files nothing of the shooting names the message lists; the alert's details list all.
constexpr std::size_t kListedUnnamedFiles = 10;

// A file's name as one line of the alert: a control or format character in it (a newline, a direction
// override) could make it pass for another name or for a line of the message.
std::string shownName(const std::string& name) {
  return replacingControlAndFormatCharacters(name, "\uFFFD");
}

}  // namespace

ShootingOverviewDialogs::ShootingOverviewDialogs(QWidget& screen, ShootingsOverview::Actions& actions)
    : QObject(&screen), screen_(screen), actions_(actions) {}

ShootingOverviewDialogs::~ShootingOverviewDialogs() {
  for (QWidget* dialog :
       {static_cast<QWidget*>(deleteAlert_.data()), static_cast<QWidget*>(renameDialog_.data()),
        static_cast<QWidget*>(noticeAlert_.data())}) {
    if (dialog != nullptr) dialog->disconnect(this);
  }
  delete transferSheet_.data();  // its actions reach this object
}

ShootingTransferSheetView* ShootingOverviewDialogs::transferSheet() const {
  return transferSheet_;
}

ShootingOverviewDialogs::TransferClosing ShootingOverviewDialogs::closingAction(
    const std::optional<ShootingTransferSheet>& transfer) {
  if (!transfer) return TransferClosing::dismiss;
  switch (transfer->phase.kind) {
    case ShootingTransferSheet::Phase::Kind::copying:
      return TransferClosing::cancel;
    case ShootingTransferSheet::Phase::Kind::cancelling:
      return TransferClosing::nothing;
    case ShootingTransferSheet::Phase::Kind::confirm:
      return TransferClosing::keep;
    case ShootingTransferSheet::Phase::Kind::cancelCleanupFailed:
    case ShootingTransferSheet::Phase::Kind::failed:
    case ShootingTransferSheet::Phase::Kind::deleteFailed:
      break;
  }
  return TransferClosing::dismiss;
}

void ShootingOverviewDialogs::showTransfer(const std::optional<ShootingTransferSheet>& transfer) {
  if (!transfer) {
    if (transferSheet_) {
      // Closed by the host's state, not by the user: no action follows.
      transferSheet_->done(QDialog::Accepted);
      transferSheet_->deleteLater();
      transferSheet_ = nullptr;
    }
    return;
  }
  if (!transferSheet_) {
    ShootingTransferSheetView::Actions actions;
    ShootingsOverview::Actions& host = actions_;
    actions.onCancel = [&host] { host.cancelTransfer(); };
    actions.onKeep = [&host] { host.keepTransferred(); };
    actions.onDelete = [&host] { host.deleteTransferred(); };
    actions.onReveal = [&host] { host.revealTransfer(); };
    // The user closed the sheet (Escape, where the phase allows it): one action by its phase.
    actions.onDismiss = [this] {
      const std::optional<ShootingTransferSheet> shown =
          transferSheet_ ? transferSheet_->transfer() : std::nullopt;
      switch (closingAction(shown)) {
        case TransferClosing::dismiss:
          actions_.dismissTransfer();
          break;
        case TransferClosing::cancel:
          actions_.cancelTransfer();
          break;
        case TransferClosing::keep:
          actions_.keepTransferred();
          break;
        case TransferClosing::nothing:
          break;
      }
    };
    auto* sheet = new ShootingTransferSheetView(std::move(actions), &screen_);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setTransfer(transfer);
    transferSheet_ = sheet;
    sheet->open();
    return;
  }
  if (transferSheet_->transfer() != transfer) transferSheet_->setTransfer(transfer);
}

QMessageBox* ShootingOverviewDialogs::deleteAlert() const {
  return deleteAlert_;
}

QInputDialog* ShootingOverviewDialogs::renameDialog() const {
  return renameDialog_;
}

QMessageBox* ShootingOverviewDialogs::noticeAlert() const {
  return noticeAlert_;
}

std::string ShootingOverviewDialogs::deleteTitle(const std::optional<LiveDelete>& pending) {
  return pending ? L::format("shooting.manage.delete.title", {pending->name}) : std::string();
}

std::string ShootingOverviewDialogs::deleteMessage(const std::optional<LiveDelete>& pending) {
  const std::int64_t count = pending ? pending->count : 0;
  const bool toTrash = !pending || pending->plan.toTrash;
  std::string message = toTrash ? L::shootingManageDeleteMessage(count)
                                : L::count("shooting.manage.delete.permanent.message", count);
  if (!pending || pending->plan.unnamedFiles.empty()) return message;
  // Named one by one: such a file may be the user's own under a name like the store's, which only the
  // user can tell.
  const std::vector<std::string>& unnamed = pending->plan.unnamedFiles;
  const auto files = static_cast<std::int64_t>(unnamed.size());
  message.append("\n\n").append(L::count(
      toTrash ? "shooting.manage.delete.unnamed" : "shooting.manage.delete.unnamed.permanent", files));
  const std::size_t listed = std::min(unnamed.size(), kListedUnnamedFiles);
  for (std::size_t i = 0; i < listed; ++i) message.append("\n").append(shownName(unnamed[i]));
  if (unnamed.size() > listed) {
    message.append("\n").append(
        L::count("shooting.manage.delete.unnamed.more", files - static_cast<std::int64_t>(listed)));
  }
  return message;
}

std::string ShootingOverviewDialogs::deleteDetails(const std::optional<LiveDelete>& pending) {
  if (!pending || pending->plan.unnamedFiles.size() <= kListedUnnamedFiles) return {};
  std::string details;
  for (const auto& name : pending->plan.unnamedFiles) {
    if (!details.empty()) details.push_back('\n');
    details.append(shownName(name));
  }
  return details;
}

std::string ShootingOverviewDialogs::deleteConfirmText(const std::optional<LiveDelete>& pending) {
  return L::text(!pending || pending->plan.toTrash ? "shooting.manage.delete.confirm"
                                                   : "shooting.manage.delete.permanent.confirm");
}

void ShootingOverviewDialogs::requestDelete(LiveDelete pending) {
  if (deleteAlert_) deleteAlert_->close();
  deleteAlert_ = nullptr;
  const UUID id = pending.id;
  pendingLiveDelete_ = std::move(pending);
  const std::uint64_t request = ++deleteRequest_;
  // What the files come to is told before the user decides, so the host looks first.
  actions_.planDeleteLive(
      id, [dialogs = QPointer<ShootingOverviewDialogs>(this), request](const ShootingRemovalPlan& plan) {
        if (dialogs == nullptr || dialogs->deleteRequest_ != request || !dialogs->pendingLiveDelete_) return;
        dialogs->pendingLiveDelete_->plan = plan;
        dialogs->openDeleteAlert();
      });
}

void ShootingOverviewDialogs::openDeleteAlert() {
  auto* alert = new QMessageBox(&screen_);
  keepRoomForTitle(*alert);
  alert->setObjectName("deleteShootingAlert");
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setWindowModality(Qt::WindowModal);
  alert->setIcon(QMessageBox::Warning);
  alert->setTextFormat(Qt::PlainText);  // the shooting's name is shown as typed
  alert->setText(QString::fromStdString(deleteTitle(pendingLiveDelete_)));
  setPlainInformativeText(*alert, QString::fromStdString(deleteMessage(pendingLiveDelete_)));
  if (const std::string details = deleteDetails(pendingLiveDelete_); !details.empty())
    alert->setDetailedText(QString::fromStdString(details));
  QPushButton* confirm = alert->addButton(QString::fromStdString(deleteConfirmText(pendingLiveDelete_)),
                                          QMessageBox::DestructiveRole);
  confirm->setObjectName("confirmDelete");
  QPushButton* cancel = alert->addButton(text("common.cancel"), QMessageBox::RejectRole);
  cancel->setObjectName("cancelDelete");
  alert->setDefaultButton(cancel);
  alert->setEscapeButton(cancel);
  connect(alert, &QMessageBox::finished, this, [this, alert, confirm] {
    // Any closing drops the request; only the confirm button deletes, for good only where it said so and
    // only the files it named.
    const std::optional<LiveDelete> pending = std::exchange(pendingLiveDelete_, std::nullopt);
    ++deleteRequest_;
    if (alert->clickedButton() == confirm && pending)
      actions_.deleteLive(pending->id, !pending->plan.toTrash, pending->plan.unnamedFiles);
  });
  deleteAlert_ = alert;
  alert->open();
}

void ShootingOverviewDialogs::requestRename(std::string draft) {
  if (renameDialog_) renameDialog_->close();
  renameDraft_ = std::move(draft);
  auto* dialog = new QInputDialog(&screen_);
  dialog->setObjectName("renameLibraryDialog");
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setWindowTitle(text("shooting.library.rename"));
  dialog->setLabelText(text("shooting.library.rename"));
  dialog->setTextValue(QString::fromStdString(renameDraft_));
  dialog->setOkButtonText(text("shooting.library.rename.confirm"));
  dialog->setCancelButtonText(text("common.cancel"));
  connect(dialog, &QInputDialog::textValueChanged, this,
          [this](const QString& value) { renameDraft_ = value.toStdString(); });
  connect(dialog, &QInputDialog::accepted, this, [this] {
    // Handed on as typed: the catalog trims and judges it.
    actions_.renameLibrary(renameDraft_);
  });
  renameDialog_ = dialog;
  dialog->open();
}

void ShootingOverviewDialogs::showNotice(const std::optional<std::string>& notice) {
  if (notice == shownNotice_ && (noticeAlert_ != nullptr) == notice.has_value()) return;
  shownNotice_ = notice;
  if (noticeAlert_) {
    noticeAlert_->disconnect(this);
    noticeAlert_->close();
  }
  if (!notice) return;
  auto* alert = new QMessageBox(&screen_);
  keepRoomForTitle(*alert);
  alert->setObjectName("manageFailedAlert");
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setWindowModality(Qt::WindowModal);
  alert->setIcon(QMessageBox::Warning);
  alert->setTextFormat(Qt::PlainText);
  alert->setText(text("shooting.manage.failed"));
  setPlainInformativeText(*alert, QString::fromStdString(*notice));
  // The notice may carry a shooting's or library's name: shown as plain text.
  if (auto* informative = alert->findChild<QLabel*>("qt_msgbox_informativelabel"))
    informative->setTextFormat(Qt::PlainText);
  QPushButton* ok = alert->addButton(text("common.ok"), QMessageBox::AcceptRole);
  ok->setObjectName("acknowledgeNotice");
  alert->setEscapeButton(ok);
  // However it closes, the notice was seen; clearing it twice is harmless.
  connect(alert, &QMessageBox::finished, this, [this] {
    shownNotice_.reset();
    actions_.clearManageNotice();
  });
  noticeAlert_ = alert;
  alert->open();
}

}  // namespace kelmora
