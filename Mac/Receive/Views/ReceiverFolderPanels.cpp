/*
 * Gives the receiver its two dialogs: one to pick a single folder, one to say that a folder was
 * refused. installIfMissing stores both as callbacks in the receiver, and the folder callback goes
 * through the replaceable function held by panel(), which starts out as runDialog. Both dialogs
 * block their caller until the user answers.
 */
#include "Mac/Receive/Views/ReceiverFolderPanels.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "Mac/Foundation/FileDialogFolders.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/AlertTitleRoom.hpp"
#include "Mac/Foundation/Views/PlainMessageText.hpp"
#include "Mac/Receive/Views/ReceiveWidgets.hpp"

namespace kelmora::ReceiverFolderPanels {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> runDialog(QWidget* parent, const MacReceiverService::FolderPanelRequest& request) {
  QFileDialog dialog(parent);
  dialog.setObjectName("receiverFolderPanel");
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  // ReadOnly keeps the dialog from creating folders, so it is set exactly when the request does
  // not allow that.
  dialog.setOption(QFileDialog::ReadOnly, !request.canCreateFolders);
  dialog.setWindowTitle(ReceiveWidgets::qtext(request.message));
  const fs::path start =
      request.startingFolder ? *request.startingFolder : FileDialogFolders::startFolder("receiveFolder");
  dialog.setDirectory(QString::fromStdString(start.string()));
  if (request.prompt) dialog.setLabelText(QFileDialog::Accept, ReceiveWidgets::qtext(*request.prompt));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.size() != 1 || chosen.front().isEmpty()) return std::nullopt;
  fs::path folder(chosen.front().toStdString());
  // What is remembered is the parent: a choice of /data/photos/trip stores /data/photos, under the
  // key the start folder is looked up with. A cancelled dialog stores nothing.
  FileDialogFolders::remember("receiveFolder", folder.parent_path());
  return folder;
}

}  // namespace

Panel& panel() {
  static Panel current = runDialog;
  return current;
}

void installIfMissing(MacReceiverService& receiver) {
  if (receiver.folderPanel) return;
  // panel() is looked up at each request, so a function put there after installation is used as
  // well.
  receiver.folderPanel = [](const MacReceiverService::FolderPanelRequest& request) {
    return panel()(QApplication::activeWindow(), request);
  };
  receiver.folderRejectedAlert = [](const std::string& message, const std::string& detail) {
    QMessageBox box(QMessageBox::Warning, ReceiveWidgets::qtext(message), ReceiveWidgets::qtext(message),
                    QMessageBox::NoButton, QApplication::activeWindow());
    keepRoomForTitle(box);
    box.setObjectName("folderRejectedAlert");
    box.setTextFormat(Qt::PlainText);
    setPlainInformativeText(box, ReceiveWidgets::qtext(detail));
    box.addButton(ReceiveWidgets::catalogText("common.ok"), QMessageBox::AcceptRole);
    box.exec();
  };
}

}  // namespace kelmora::ReceiverFolderPanels
