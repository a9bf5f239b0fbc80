#pragma once

#include <QPixmap>
#include <QWidget>

#include <optional>
#include <string>

#include "Mac/Folders/MacTransferLocationStore.hpp"
#include "Platform/Observation/Subscription.hpp"

class QLabel;
class QMessageBox;
class QVBoxLayout;

namespace kelmora {

class MacReceiverService;

// The Folders pane of the settings window: the library of folders phones may browse and send into
// (add, open, renew, change the default, remove after a confirmation that names the phones using it),
// and the default receive folder with its state. Everything shown is the receiver's, read again on
// every change it publishes; the pane keeps only the row waiting for the removal confirmation and the
// notice of the last add. Main thread; the receiver outlives the pane.
class SettingsFoldersPane : public QWidget {
 public:
  explicit SettingsFoldersPane(MacReceiverService& receiver, QWidget* parent = nullptr);
  ~SettingsFoldersPane() override;

  void rebuild();
  const std::optional<std::string>& notice() const { return notice_; }
  // The open removal confirmation, or none.
  QMessageBox* removalConfirmation() const { return confirmation_; }

  // The confirmation's message for a row: the phones that use the folder, or that none does.
  static std::string removeMessage(MacReceiverService& receiver, const TransferLocationRow& row);

 private:
  void addFolder();
  void confirmRemoval(const TransferLocationRow& row);
  QWidget* makeRow(const TransferLocationRow& row, QWidget* parent);
  QWidget* makeDefaultFolderSection(QWidget* parent);
  void scheduleRebuild();

  MacReceiverService& receiver_;
  std::optional<std::string> notice_;
  std::optional<TransferLocationRow> removeCandidate_;
  QMessageBox* confirmation_ = nullptr;
  QVBoxLayout* content_ = nullptr;
  QWidget* body_ = nullptr;
  Subscription changes_;
  bool rebuildPending_ = false;
  std::string shownState_;  // what the last rebuild showed, so unrelated receiver changes cost nothing
  QPixmap folderSymbol_;
};

}  // namespace kelmora
