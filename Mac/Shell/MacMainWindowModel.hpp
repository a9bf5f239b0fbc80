#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Mac/Receive/DashboardDeviceItem.hpp"
#include "Mac/Shell/MacMainMode.hpp"
#include "Mac/Shell/MacMainSidebarRules.hpp"
#include "Mac/Shell/MacMainSidebarSelection.hpp"
#include "Mac/Shell/ShellReceiver.hpp"
#include "Mac/Shell/ShellReceiverNavigation.hpp"
#include "Platform/Dispatch/DispatchWorkItem.hpp"
#include "Platform/Observation/NotificationCenter.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Shared/Foundation/Date.hpp"

namespace kelmora {

class Defaults;

// The status row above the sections while a shooting runs outside the shown section.
struct ShootingStatusBanner {
  enum class Form { active, ending };
  Form form = Form::active;
  std::optional<std::string> detail;  // progress or photo count; none when there is nothing to tell
  // The live shooting's name beside its bare photo count, so the count says which shooting it counts;
  // none beside a transfer label (which names its own) or when the library lists no live shooting.
  std::optional<std::string> name;
  bool operator==(const ShootingStatusBanner&) const = default;
};

// A notice shown above the sections, as plain text, until the user dismisses it: the receiver's manage
// notice (a refused or failed shooting or library action), the opened shooting's storage notice, the
// storage notice that names the shootings whose changes are not saved yet (one for those that could
// not be written, one for those whose folder is away), or the one that names those of them written
// after all, and when.
struct MainWindowNotice {
  enum class Kind { manage, storage, unsaved, saved };
  Kind kind = Kind::manage;
  std::string title;  // empty for the manage notice, whose text stands alone
  std::string message;
  bool operator==(const MainWindowNotice&) const = default;
};

// The title and message keys of a storage notice; none for LiveStorageNotice::none.
std::optional<std::pair<std::string_view, std::string_view>> storageNoticeKeys(LiveStorageNotice notice);

// The main window's state and behaviour without its widgets: the selected section (kept under
// "macMainMode"), the sheets' flags, the workspace rule, the banner, the sidebar's selection, the start-up
// hook and the handlers of service changes. The window observes the three services and owns none of them.
// Main queue only. The receiver outlives the model; discovery and send are held strongly here but the
// login-session callback installed on the receiver holds them weakly.
class MacMainWindowModel : public ObservableObject, public ShellReceiverNavigation {
 public:
  // How long Allow waits after a code appeared on the pairing sheet, so that a click meant for what was
  // there before does not allow it. Main-queue time.
  static constexpr std::chrono::milliseconds pairingAllowHold{2000};
  // How long the pairing sheet stays, showing no code, when its code went away while a phone still asks
  // to pair: a second phone's hello retires the first phone's pairing a moment before its own code
  // exists, and one sheet then carries the swap instead of closing and opening again.
  static constexpr std::chrono::milliseconds pairingCodeGapHold{3000};

  struct Environment {
    std::shared_ptr<Defaults> defaults;
    const NotificationCenter* notifications = nullptr;  // the shared centre when none
    std::function<void()> reveal;                       // brings the main window forward (or reopens it)
    std::function<void()> openSettings;                 // opens the settings window
    std::function<Date()> now;                          // the current date; Date::now when unset
    // Shows files selected in the file manager; nothing happens when unset.
    std::function<void(const std::filesystem::path&)> revealInFileManager;
    // The numeric short date of the user's locale; ISO "yyyy-MM-dd" when unset.
    std::function<std::string(Date)> formatShortDate;
    // The time of day in the user's short style; L::formatTime when unset.
    std::function<std::string(Date)> formatTime;
    // The overview's panels (window-modal, none when cancelled): a new library package, a package to
    // open, the package to move a shooting into, and the moved folder of a shooting. Unset: none.
    std::function<std::optional<std::filesystem::path>()> chooseNewLibrary;
    std::function<std::optional<std::filesystem::path>()> chooseLibrary;
    std::function<std::optional<std::filesystem::path>()> chooseTargetLibrary;
    std::function<std::optional<std::filesystem::path>()> chooseShootingFolder;
  };

  MacMainWindowModel(ShellReceiver& receiver, std::shared_ptr<ShellIPhoneDiscovery> discovery,
                     std::shared_ptr<ShellIPhoneSend> send, Environment environment);
  ~MacMainWindowModel() override;

  ShellReceiver& receiver() const { return receiver_; }
  ShellShootingWorkspace& workspace() const { return receiver_.imageCaptureShooting(); }
  // The shooting section's overview, bound to the receiver's live side; null when the receiver has none.
  // Its new-shooting and presets actions are this model's.
  ShootingsOverviewModel* shootingsOverview() const { return overview_.get(); }

  Published<MacMainMode> mainMode{*this, MacMainMode::receive};
  Published<bool> showPairingSheet{*this, false};
  Published<bool> showPairingHelp{*this, false};
  // While the pairing sheet shows: Allow waits (a code has just appeared on it), and the code on it
  // belongs to another request than the one it showed before. Both are false while it is closed.
  Published<bool> pairingAllowHeld{*this, false};
  Published<bool> pairingRequestReplaced{*this, false};
  // Why the pairing sheet closed by itself while a wrong code stood on it (the phone hung up after it,
  // or was refused after too many): the words of that refusal, for an alert over whatever section is
  // open, since the sheet that showed them is gone. None otherwise; a new code takes its place.
  Published<std::optional<std::string>> pairingFailure{*this};
  Published<bool> showNameSetup{*this, false};
  Published<std::optional<std::string>> selectedReceiveDeviceID{*this};
  Published<bool> showShootingDestination{*this, false};
  Published<bool> showNewLive{*this, false};
  Published<bool> showShootingPresets{*this, false};
  Published<bool> showsWorkspaceSidebar{*this, false};
  // The defaults handed to the shooting creation sheet.
  std::string newLiveName;
  Date newLiveDate;

  // The shooting section shows a shooting's workspace over the whole window.
  bool showingShootingWorkspace() const;
  // The scroll area of the sections is hidden (workspace or conversion shown).
  bool sectionScrollHidden() const;
  bool showsImageConvertWorkspace() const;

  std::optional<ShootingStatusBanner> shootingStatusBanner() const;
  // The manage notice first, then the storage notice, then the unsaved shootings, then those written
  // after all; each only while the receiver has it (the last until dismissed, or until one of its
  // shootings fails again).
  std::vector<MainWindowNotice> notices() const;
  // The notice's dismiss button: clears it on the receiver. The unsaved notices, which the receiver
  // clears only by saving, are hidden until the set of unsaved shootings changes.
  void dismissNotice(MainWindowNotice::Kind kind);
  // The notices of the shootings' writes (unsaved, then saved after all): told wherever the user is,
  // the shooting's workspace included, as a change there may be one that does not reach the disk.
  static bool isWriteNotice(MainWindowNotice::Kind kind) {
    return kind == MainWindowNotice::Kind::unsaved || kind == MainWindowNotice::Kind::saved;
  }

  // The banner's view button: shows the workspace again and switches to the shooting section.
  void viewShootingFromBanner();

  // "Shootings", or "Shootings • <progress>" while a session or a live shooting runs.
  std::string shootingModeTitle() const;
  // The title's part after its first " • ", for the sidebar.
  std::optional<std::string> shootingDetail() const;
  bool shootingIsLive() const;
  // The receive status line: receiving, receiving while phones cannot find this computer (with the
  // address to give them), or stopped.
  MacMainSidebarRules::ReceiveStatusLine receiveStatusLine() const;

  // The section switch of the menu's commands: leaves an open workspace when the shooting section is asked
  // for while it shows.
  void showMainSection(MacMainMode mode);
  // The one way out of the workspace; exactly one of four operations runs.
  void exitShootingWorkspace();

  MacMainSidebarSelection sidebarSelection() const;
  void setSidebarSelection(std::optional<MacMainSidebarSelection> value);
  // The slide-in sidebar's binding: every choice closes the sidebar first.
  void setWorkspaceSidebarSelection(std::optional<MacMainSidebarSelection> value);

  void presentPairingHelpOrCode();
  void presentPairingCode();
  // The user closed the pairing sheet (its refuse button, Escape, closing it): every pending pairing is
  // refused and the sheet closes. The sheet closing by itself when the code goes away refuses nothing.
  void pairingSheetDismissedByUser();
  // The user allowed the pairing whose code the sheet showed; the sheet stays until the pairing ends.
  // Nothing is allowed while Allow waits (pairingAllowHeld).
  void allowPairing(const std::string& shownCode);
  // The user read the alert of `pairingFailure`.
  void pairingFailureDismissed();

  // The folder-access sheet shows while this is set; closing it clears the receiver's request.
  std::optional<std::string> folderAccessDeviceID() const;
  void folderAccessSheetClosed();

  // Opens the settings window at one iPhone.
  void requestSettings(const std::string& deviceID);
  // Opens the settings window on its folders pane.
  void requestFolderLibrary();
  // Opens the settings window as it was left (the menu's "Settings…").
  void openSettings();

  // Run each time the window's content appears: the receiver's navigation (this model, forgotten when it
  // goes), the console-session callback, listener, browser, name sheet.
  void onAppear();
  // The receiver's requests: the shooting section, or the receive section with the phone selected (even
  // before it has a row).
  void presentShootingWorkspace() override;
  void presentReceiveDevice(const std::string& deviceID) override;
  void reconcileSelectedReceiveDevice();
  // The receive dashboard's rows, with names and each row's paired connections.
  std::vector<DashboardDeviceItem> dashboardItems() const;

  // The overview's new-shooting and presets actions.
  void newShooting();
  void showPresets();
  std::string defaultLiveName() const;
  // The overview's library actions: rename as typed (the catalog judges), show the package folder.
  void renameLibrary(const std::string& name);
  void revealLibrary();

 private:
  void handleServiceChange();
  // Follows the code the open pairing sheet shows: holds Allow for each new one and notes a code that
  // replaced another; forgets both once the sheet is closed.
  void followPairingSheet();
  void closePairingSheetAfterGap();
  void endPairingCodeGap();
  void handleShowSection(const ShowMainSectionNotification& notification);

  ShellReceiver& receiver_;
  std::shared_ptr<ShellIPhoneDiscovery> discovery_;
  std::shared_ptr<ShellIPhoneSend> send_;
  Environment environment_;

  // Last values seen, so handlers run on later changes only.
  std::optional<std::string> lastPairingSAS_;
  std::vector<ShellPairedDevice> lastPaired_;
  std::vector<ShellConnectedPeer> lastPeers_;
  std::vector<ShellAvailableIPhone> lastPhones_;
  bool lastShowingWorkspace_ = false;
  bool lastPairingSheet_ = false;
  bool lastPairingHelp_ = false;
  // The receiver's wrong-code words when last seen; the words that came while the pairing sheet showed,
  // with the connections that were paired then (one paired since means the pairing went through after
  // all); whether the user closed the sheet (so it did not close by itself).
  std::optional<std::string> lastPairingNotice_;
  std::optional<std::string> wrongCodeOnSheet_;
  std::vector<UUID> pairedAtWrongCode_;
  bool sheetDismissedByUser_ = false;
  DispatchWorkItem pairingFailureCheck_;
  // The last code the open pairing sheet showed (kept through a gap without code); empty when closed.
  std::string pairingSheetCode_;
  DispatchWorkItem pairingAllowRelease_;
  DispatchWorkItem pairingCodeGap_;
  bool pairingCodeGapOpen_ = false;
  // The unsaved shootings when their notice was dismissed.
  std::optional<std::vector<ShellUnsavedShooting>> dismissedUnsaved_;
  // The unsaved shootings when last seen, and those that left the set since and were written after
  // all (by the time the window learnt of it), until dismissed or unsaved again.
  std::vector<ShellUnsavedShooting> lastUnsaved_;
  struct SavedAfterAll {
    UUID sessionID;
    std::string name;
    Date at;
  };
  std::vector<SavedAfterAll> savedAfterAll_;
  // The unsaved shootings the library listed while they were unsaved: one of them that leaves the list
  // went with its removal, and was not written.
  std::set<UUID> listedWhileUnsaved_;
  void noteUnsavedChanges();

  std::vector<Subscription> subscriptions_;
  // The overview's window actions and panels, over this model and its environment.
  std::unique_ptr<ShootingsOverviewModel::Host> overviewHost_;
  // Last, so it goes first: its host reaches this model.
  std::unique_ptr<ShootingsOverviewModel> overview_;
};

}  // namespace kelmora
