#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QDialog>

#include "Mac/Folders/FolderShareOutcome.hpp"
#include "Mac/Receive/Views/ReceiveWidgets.hpp"

#include "Platform/Observation/Subscription.hpp"
#include "Shared/Foundation/UUID.hpp"

class QVBoxLayout;
class QLabel;
class QPushButton;

namespace kelmora {

class MacReceiverService;

// The folders of this computer one paired phone may browse and send into: its allowed transfer
// locations in library order (the save folder first), each with a way to stop sharing it, and a button
// that shares a newly chosen folder. The rows are read again whenever the receiver's folder access
// changes; the outcome of the last share stays shown as a banner. Main thread; the receiver outlives the
// card.
class DeviceSharedFoldersCard : public ReceiveWidgets::DashboardCard {
 public:
  DeviceSharedFoldersCard(MacReceiverService& receiver, std::string deviceID,
                          std::function<void()> onOpenLibrary = {},
                          std::optional<FolderShareOutcome> banner = std::nullopt, QWidget* parent = nullptr);

  // Called whenever the banner changes (none once it is closed, undone or a folder is unshared), so a
  // parent that rebuilds the card can hand it back.
  std::function<void(const std::optional<FolderShareOutcome>&)> onBannerChanged;
  const std::optional<FolderShareOutcome>& banner() const { return banner_; }
  void refresh();

  // Takes back the share the banner reports: this phone loses the folder, and the folder leaves the
  // library again when this share added it, no other phone was given it since and it is not the save
  // folder. Nothing without a share banner.
  void undoShare();

 private:
  void setBanner(std::optional<FolderShareOutcome> banner);

  MacReceiverService& receiver_;
  std::string deviceID_;
  std::function<void()> onOpenLibrary_;
  std::optional<FolderShareOutcome> banner_;
  QWidget* bannerRow_ = nullptr;
  QLabel* bannerLabel_ = nullptr;
  QPushButton* undoButton_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  Subscription revision_;
};

// The sheet the device menu's folder access opens: the shared-folders card of one device and a close
// button.
class FolderAccessSheet : public QDialog {
 public:
  FolderAccessSheet(MacReceiverService& receiver, const std::string& deviceID, QWidget* parent = nullptr);
  DeviceSharedFoldersCard* card() const { return card_; }

 private:
  DeviceSharedFoldersCard* card_ = nullptr;
};

}  // namespace kelmora
