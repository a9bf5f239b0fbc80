#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QDialog>
#include <QPixmap>

#include "Mac/Folders/FolderShareOutcome.hpp"
#include "Mac/Folders/MacTransferLocationStore.hpp"
#include "Mac/Receive/Views/ReceiveWidgets.hpp"

#include "Platform/Observation/Subscription.hpp"
#include "Shared/Foundation/UUID.hpp"

class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace kelmora {

class MacReceiverService;

// The folders of this computer one paired phone may browse and send into: its allowed transfer
// locations in library order (the save folder first), each with buttons to open it and to stop sharing
// it, and a menu that shares a library folder or a newly chosen one. The content is rebuilt whenever
// the receiver's folder access revision changes; the outcome of the last share from the picker stays
// shown as a banner across those rebuilds. Main thread; the receiver outlives the card.
class DeviceSharedFoldersCard : public ReceiveWidgets::DashboardCard {
 public:
  DeviceSharedFoldersCard(MacReceiverService& receiver, std::string deviceID,
                          std::function<void()> onOpenLibrary = {},
                          std::optional<FolderShareOutcome> banner = std::nullopt, QWidget* parent = nullptr);

  // Called whenever the banner changes (none once it is closed, undone or a folder is unshared), so a
  // parent that rebuilds the card can hand it back.
  std::function<void(const std::optional<FolderShareOutcome>&)> onBannerChanged;
  const std::optional<FolderShareOutcome>& banner() const { return banner_; }
  // Reads the rows, the count and the menu again; the banner stays.
  void refresh();

  // Asks for a folder (blocking on the picker) and shares it; a cancel leaves the banner as it was.
  void shareNew();
  // Takes back the share the banner reports: this phone loses the folder, and the folder leaves the
  // library again when this share added it, no other phone was given it since and it is not the save
  // folder. Nothing without a share banner.
  void undoShare();
  // Stops sharing one folder with this phone; the library and the other phones keep it.
  void unshare(const UUID& locationID);

  // The share menu as the user opens it; rebuilt each time it is about to show, and here when the
  // library or the shares changed since (a library of hundreds of folders is not listed on every refresh).
  QMenu* shareMenu();
  void rebuildShareMenu();
  // The last announcement for assistive technology (read by screen readers as a live region).
  QString lastAnnouncement() const;

  // A library row's title in the share menu: its name, with the status it is in after an em dash.
  static QString menuTitle(const TransferLocationRow& row);
  // The path caption of a row: "~" for the home folder, else shortened.
  static QString pathCaption(const std::string& path);

 private:
  void setBanner(std::optional<FolderShareOutcome> banner);
  void announce(const QString& text);
  void buildBanner(QVBoxLayout* into);
  QWidget* folderRow(const TransferLocationRow& row);
  QWidget* emptyState();
  int estimatedRowHeight() const;
  void showContent();

  MacReceiverService& receiver_;
  std::string deviceID_;
  std::function<void()> onOpenLibrary_;
  std::optional<FolderShareOutcome> banner_;
  QLabel* count_ = nullptr;
  QToolButton* shareButton_ = nullptr;
  QMenu* shareMenu_ = nullptr;
  bool shareMenuStale_ = true;
  QWidget* content_ = nullptr;
  QLabel* announcement_ = nullptr;
  mutable int buttonHeight_ = 0;
  Subscription revision_;
  Subscription rows_;
};

// The sheet the main window shows for a phone whose folder access is pending (a new pairing, or the
// dashboard's folder access command): a title with the phone's name, a hint, the phone's shared-folders
// card in a scroll area, and Done. Whenever it goes away it clears the receiver's pending device, so it
// never comes back by itself. Main thread; the receiver outlives the sheet.
class FolderAccessSheet : public QDialog {
 public:
  FolderAccessSheet(MacReceiverService& receiver, const std::string& deviceID, QWidget* parent = nullptr);
  DeviceSharedFoldersCard* card() const { return card_; }

  static constexpr int width = 620;
  static constexpr int height = 460;

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void clearPending();

  MacReceiverService& receiver_;
  DeviceSharedFoldersCard* card_ = nullptr;
};

}  // namespace kelmora
