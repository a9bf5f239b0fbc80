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

  // Called with every share's outcome, so a parent that rebuilds the card can hand it back as banner.
  std::function<void(const FolderShareOutcome&)> onOutcome;
  const std::optional<FolderShareOutcome>& banner() const { return banner_; }
  void refresh();

 private:
  MacReceiverService& receiver_;
  std::string deviceID_;
  std::function<void()> onOpenLibrary_;
  std::optional<FolderShareOutcome> banner_;
  QLabel* bannerLabel_ = nullptr;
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
