#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>

#include "Mac/Shell/MacMainWindowModel.hpp"

class QAction;
class QDialog;
class QMenuBar;
class QLabel;
class QPushButton;
class QScrollArea;
class QSplitter;
class QToolBar;
class QVBoxLayout;

namespace kelmora {

class Defaults;
class MacMainSidebar;
class ReceiveSectionHost;
class ShootingLiveViewParts;
class ShootingWorkspaceHost;
class UndoManager;
class WriteNoticeStrip;
class Updater;

// The application's main window (scene "main", titled "Kelmora"): a sidebar beside the selected section
// with the shooting status banner above it, the shooting workspace laid over both while a shooting is
// open, with a sidebar that slides in over it, the cards of running transfers at the bottom, the toolbar,
// the menu bar and the sheets, each a window-modal dialog. Its state lives in MacMainWindowModel; the
// window rebuilds what changed on the next turn of the event loop after the model or a service changed.
// Main thread only; the services outlive the window.
class MacMainWindow : public QMainWindow {
  Q_OBJECT

 public:
  MacMainWindow(ShellReceiver& receiver, std::shared_ptr<ShellIPhoneDiscovery> discovery,
                std::shared_ptr<ShellIPhoneSend> send, MacMainWindowModel::Environment environment,
                std::shared_ptr<Updater> updater = nullptr,
                std::shared_ptr<const ShootingLiveViewParts> workspaceParts = nullptr,
                QWidget* parent = nullptr);
  ~MacMainWindow() override;

  MacMainWindowModel& model() { return *model_; }
  // Applies every pending change now (the window otherwise does so on the next event-loop turn).
  void refreshNow();

  MacMainSidebar* sidebar() const { return sidebar_; }
  MacMainSidebar* workspaceSidebar() const { return workspaceSidebar_; }
  QWidget* banner() const { return banner_; }
  // The rows of the model's notices, or null when there is none.
  QWidget* notices() const { return notices_; }
  // The notices of the shootings' writes, above every page and the workspace.
  WriteNoticeStrip* writeNotices() const { return writeNotices_; }
  QWidget* workspaceLayer() const { return workspaceLayer_; }
  QWidget* sectionContent() const { return sectionContent_; }
  QScrollArea* sectionScroll() const { return scroll_; }
  QWidget* imageConvertLayer() const { return imageConvertLayer_; }
  QAction* sidebarToggleAction() const { return sidebarToggle_; }
  QAction* checkForUpdatesAction() const { return checkForUpdates_; }
  QAction* undoAction() const { return undo_; }
  QAction* redoAction() const { return redo_; }
  // The window's undo manager; the shooting workspace registers its steps with it.
  const std::shared_ptr<UndoManager>& undoManager() const { return undoManager_; }
  // The shooting workspace while the section shows it (null otherwise, or for a receiver without one).
  ShootingWorkspaceHost* workspaceHost() const { return workspaceHost_; }
  // The sheet of a flag that is shown now, or null.
  QDialog* visibleSheet(const QString& name) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The menu bar and the edit menu's undo and redo (MacMainWindowMenus.cpp).
  void buildMenus();
  void buildEditMenu(QMenuBar* bar);
  void refreshEditMenu();
  void refreshWorkspaceHost();
  void buildToolbar();
  void buildBody();
  void scheduleRefresh();
  void scheduleReceiverRefresh();
  void refreshBanner();
  void refreshNotices();
  void refreshSection();
  // The shootings overview over the window's overview model, for a section content being built.
  QWidget* makeShootingsOverview(QWidget* parent);
  void addShellShootingActions(QVBoxLayout* layout, QWidget* content);
  void refreshImageConvertLayer();
  void refreshWorkspace();
  void refreshSheets();
  QDialog* makeDestinationSheet();
  void layoutOverlays();
  void syncSheet(const QString& name, bool shown, const std::function<QDialog*()>& make,
                 const std::function<void()>& closed);

  std::unique_ptr<MacMainWindowModel> model_;
  // What the receive section asks of the window, over model_.
  std::unique_ptr<ReceiveSectionHost> receiveSection_;
  // The send section's models, when the application has them; they outlive the window.
  MacIPhoneDiscoveryService* sendDiscovery_ = nullptr;
  MacToIPhoneSendService* sendModel_ = nullptr;
  std::shared_ptr<Defaults> defaults_;
  std::shared_ptr<UndoManager> undoManager_;
  std::shared_ptr<Updater> updater_;
  // What the shooting workspace's panes are built from; the workspace needs them to show a shooting.
  std::shared_ptr<const ShootingLiveViewParts> workspaceParts_;
  std::vector<Subscription> subscriptions_;
  // The overview model as the overview's size lookups reach the store through it from the size cache's
  // queue, which lives as long as the process; the window cuts it when it goes, and the store may go
  // after it.
  struct OverviewReach;
  std::shared_ptr<OverviewReach> overviewReach_;
  bool refreshQueued_ = false;
  // While files arrive the receiver changes many times a second: the window follows it at most every
  // kTransferRefreshMilliseconds then (scheduleReceiverRefresh), so the main thread stays the receiver's.
  bool transferRefreshQueued_ = false;
  bool refreshedDuringTransfer_ = false;
  QElapsedTimer sinceRefresh_;
  // While the window is being shown, sheets wait for the next turn: the window is then on screen where
  // it will stay, so a sheet opens centred over it and above it, also without a window manager.
  bool holdSheets_ = false;

  QSplitter* splitter_ = nullptr;
  MacMainSidebar* sidebar_ = nullptr;
  QWidget* banner_ = nullptr;
  std::optional<std::optional<ShootingStatusBanner>> shownBanner_;  // what banner_ shows, once shown
  QWidget* notices_ = nullptr;
  WriteNoticeStrip* writeNotices_ = nullptr;
  std::vector<MainWindowNotice> shownNotices_;
  QVBoxLayout* detailLayout_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* sectionContent_ = nullptr;
  std::optional<MacMainMode> shownSection_;
  bool shownWorkspacePlaceholder_ = false;
  bool overviewChanged_ = false;
  QWidget* imageConvertLayer_ = nullptr;
  QWidget* sectionArea_ = nullptr;
  QWidget* workspaceLayer_ = nullptr;
  QWidget* workspaceContent_ = nullptr;
  QWidget* livePanel_ = nullptr;
  QWidget* livePanelDivider_ = nullptr;
  ShootingWorkspaceHost* workspaceHost_ = nullptr;
  QWidget* workspacePlaceholder_ = nullptr;
  QWidget* dimming_ = nullptr;
  MacMainSidebar* workspaceSidebar_ = nullptr;
  bool workspaceSidebarShown_ = false;
  QWidget* cards_ = nullptr;
  QAction* sidebarToggle_ = nullptr;
  QAction* settings_ = nullptr;
  QAction* checkForUpdates_ = nullptr;
  QAction* undo_ = nullptr;
  QAction* redo_ = nullptr;
  std::map<QString, QPointer<QDialog>> sheets_;
};

}  // namespace kelmora
