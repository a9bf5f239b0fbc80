#pragma once

#include <QColor>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "Mac/CatalogEditor/Views/ShootingAttributeEditorSheet.hpp"
#include "Mac/LivePanel/LiveShootingMacStatus.hpp"
#include "Platform/Observation/Subscription.hpp"

class QLabel;
class QPushButton;

namespace kelmora {

class LiveShootingCaptureControlSection;
class ReceiverLiveSide;
class ShootingLibraryWarningBanner;
class ShootingWhiteBalanceProgressBar;
class ShootingWorkspaceAssembly;

// Files and folders the user picked to import into the opened shooting.
struct LiveShootingImportRequest {
  UUID sessionID;                            // the opened shooting when the picker closed
  std::vector<std::filesystem::path> paths;  // in the picker's order
  std::optional<UUID> groupID;               // the workspace's group filter, when the shooting has it
};

// The strip above the opened shooting's workspace: back, the shooting's name, the live badge, going live
// (with the storage, external-library and replace checks, in that order) or ending it (asked first),
// importing files or a folder, and, while the opened shooting is the live one, the capture controls of
// the next photos. It turns the receiver's storage and import notices into alerts and clears each when
// its alert closes.
//
// It owns nothing but its presentation: everything shown comes from the live side's published status
// and library catalog, every action is a call into the live side (or `onClose`, `onImportPaths`). It
// follows the live side itself (one refresh per event-loop turn after any change), so one panel serves
// the opened shooting for as long as it is open. Main thread; the live side and the workspace outlive it.
class LiveShootingMacPanel : public QWidget {
  Q_OBJECT

 public:
  struct Environment {
    ReceiverLiveSide* live = nullptr;                // required
    ShootingWorkspaceAssembly* workspace = nullptr;  // none: no white-balance field or progress, no group
    // The colour of everything that marks the live state; unset: the palette's highlight.
    std::function<QColor(const QPalette&)> liveColor;
    // The live badge ("LIVE" with a dot in the live colour); unset: a plain label.
    std::function<QWidget*(const QString& text, QWidget* parent)> makeLiveBadge;
  };

  explicit LiveShootingMacPanel(Environment environment, QWidget* parent = nullptr);
  ~LiveShootingMacPanel() override;

  // The back button; the window closes the opened shooting.
  std::function<void()> onClose;
  // Starts the import of what the user picked; unset: the pick is dropped.
  std::function<void(LiveShootingImportRequest)> onImportPaths;
  // Asks the user for files (false) or one folder (true); empty on cancel. Unset: a file dialog.
  std::function<std::vector<std::filesystem::path>(bool folder)> choosePaths;

  // Reads the published state now (it otherwise does at the next event-loop turn after a change).
  void refresh();

  // The live action button's step (go live) and the import of files or of a folder.
  void beginResumeCapture();
  void importImages(bool folder);
  void showAttributeEditor();

  QWidget* content() const { return content_; }
  QPushButton* backButton() const { return back_; }
  QLabel* nameLabel() const { return name_; }
  QWidget* liveBadge() const { return badge_; }
  QPushButton* liveActionButton() const { return liveAction_; }
  QPushButton* importButton() const { return import_; }
  LiveShootingCaptureControlSection* captureSection() const { return capture_; }
  ShootingWhiteBalanceProgressBar* progressBar() const { return progress_; }
  ShootingLibraryWarningBanner* libraryBanner() const { return banner_; }
  // The alert shown now, or null.
  QMessageBox* alert() const { return alert_; }
  ShootingAttributeEditorSheet* attributeEditor() const { return editor_; }
  bool isActive() const { return active_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct AlertButton {
    std::string_view key;
    int role;  // QMessageBox::ButtonRole
    std::function<void()> action;
  };
  void scheduleRefresh();
  void reactivate(const LiveShootingMacStatus& status);
  void confirmEnd();
  void showAlert(std::string_view titleKey, const QString& message, std::vector<AlertButton> buttons,
                 std::function<void()> closed = {});
  void showStorageNotice();
  void showImportNotice();
  QColor liveColor() const;

  Environment environment_;
  std::optional<LiveShootingMacStatus> status_;
  bool active_ = false;
  bool refreshQueued_ = false;
  std::function<void()> pendingLiveStart_;
  QWidget* content_ = nullptr;
  QPushButton* back_ = nullptr;
  QLabel* name_ = nullptr;
  QWidget* badge_ = nullptr;
  QPushButton* liveAction_ = nullptr;
  QPushButton* import_ = nullptr;
  LiveShootingCaptureControlSection* capture_ = nullptr;
  ShootingWhiteBalanceProgressBar* progress_ = nullptr;
  ShootingLibraryWarningBanner* banner_ = nullptr;
  QPointer<QMessageBox> alert_;
  QPointer<ShootingAttributeEditorSheet> editor_;
  std::vector<Subscription> subscriptions_;
};

}  // namespace kelmora
