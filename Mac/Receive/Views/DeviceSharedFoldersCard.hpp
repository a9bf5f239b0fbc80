#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <QDialog>

#include "Mac/Receive/Views/ReceiveWidgets.hpp"

#include "Platform/Observation/Subscription.hpp"
#include "Shared/Foundation/UUID.hpp"

class QVBoxLayout;
class QLabel;

namespace kelmora {

class MacReceiverService;

// What sharing a newly chosen folder with one phone came to.
struct FolderShareOutcome {
  enum class Kind { shared, alreadyShared, rejected, cancelled };
  Kind kind = Kind::cancelled;
  UUID locationID;
  std::string name;
  bool addedToLibrary = false;
  std::string message;  // why a folder was refused
  friend bool operator==(const FolderShareOutcome&, const FolderShareOutcome&) = default;
};

// The folders of this computer one paired phone may browse and send into: its allowed transfer
// locations in library order (the save folder first), each with a way to stop sharing it, and a button
// that shares a newly chosen folder. The rows are read again whenever the receiver's folder access
// changes; the outcome of the last share stays shown as a banner. Main thread; the receiver outlives the
// card.
class DeviceSharedFoldersCard : public ReceiveWidgets::DashboardCard {
 public:
  // The folder panel: a window-modal Qt file dialog over `parent` titled `title`; none when cancelled.
  // Tests replace it to choose without a dialog.
  using FolderChooser =
      std::function<std::optional<std::filesystem::path>(QWidget* parent, const QString& title)>;
  static FolderChooser& folderChooser();

  DeviceSharedFoldersCard(MacReceiverService& receiver, std::string deviceID,
                          std::function<void()> onOpenLibrary = {},
                          std::optional<FolderShareOutcome> banner = std::nullopt, QWidget* parent = nullptr);

  // Asks for a folder and lets the device use it, adding it to the library when it is new there.
  static FolderShareOutcome shareNewFolder(MacReceiverService& receiver, const std::string& deviceID,
                                           QWidget* parent);
  // Takes the location away from the device; the library keeps it.
  static void unshare(MacReceiverService& receiver, const std::string& deviceID, const UUID& locationID);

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
