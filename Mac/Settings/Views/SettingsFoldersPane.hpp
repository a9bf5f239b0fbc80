#pragma once

#include <QPixmap>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "Mac/Folders/MacTransferLocationStore.hpp"
#include "Platform/Observation/Subscription.hpp"

class QFontMetrics;
class QLabel;
class QMessageBox;
class QToolButton;
class QVBoxLayout;

namespace kelmora {

class LazyRowColumn;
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
  // The row list: only rows in view are made (the others are null until scrolled to).
  LazyRowColumn* rowList() const { return rowList_; }
  // The open removal confirmation, or none.
  QMessageBox* removalConfirmation() const { return confirmation_; }

  // The confirmation's message for a row: the phones that use the folder, or that none does.
  static std::string removeMessage(MacReceiverService& receiver, const TransferLocationRow& row);

 private:
  void addFolder();
  void confirmRemoval(const TransferLocationRow& row);
  // One library folder as the pane shows it: the row and the names of the phones it is shared with.
  struct ShownFolder {
    TransferLocationRow row;
    std::string sharingNames;
    // Widths of the sharing line and the note in the caption font, measured on first need.
    mutable int sharingAdvance = -1;
    mutable int noteAdvance = 0;
  };
  QWidget* makeRow(const ShownFolder& folder, QWidget* parent);
  // The row's menu of actions: open, and change (the default) or renew and remove (the others).
  QToolButton* makeRowActions(const TransferLocationRow& row, QWidget* widget);
  int estimatedRowHeight(const ShownFolder& folder, int width) const;
  // The caption font's advance of `text` on one line.
  int captionAdvance(const QString& text) const;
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
  LazyRowColumn* rowList_ = nullptr;
  mutable std::unique_ptr<QFontMetrics> captionMetrics_;
  mutable QString captionFontKey_;
  mutable int nameLineHeight_ = 0;
  mutable int buttonHeight_ = 0;
};

}  // namespace kelmora
