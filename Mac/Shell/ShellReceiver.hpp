#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mac/Shell/ShellServiceRecords.hpp"
#include "Mac/Shell/ShellShootingWorkspace.hpp"
#include "Mac/Shell/ShootingsOverviewModel.hpp"
#include "Mac/Store/LiveShootingFocus.hpp"
#include "Mac/Store/LiveStorageNotice.hpp"
#include "Platform/Observation/Signal.hpp"

namespace kelmora {

class LiveShootingStore;
class MacReceiverService;
class ReceiverLiveSide;
class ShellReceiverNavigation;
class ShootingWorkspaceAssembly;

// What the windows need of the receiver: link, pairing and shooting state, and the few operations the
// main window starts. Main queue only; `changes` is sent on the main queue after any value read here
// changed. The callbacks are called on the main queue; each set replaces (and releases) the previous one.
class ShellReceiver {
 public:
  virtual ~ShellReceiver() = default;

  virtual const Signal<>& changes() const = 0;

  // Pairing: the code of the pending pairing (none or empty when none is pending).
  virtual std::optional<std::string> pairingSAS() const = 0;
  // The name of the phone whose code pairingSAS shows; none when none is shown or its name is unknown.
  virtual std::optional<std::string> pairingPeerHint() const = 0;
  virtual void setPairingHelpOpenedByUser(bool opened) = 0;
  // Refuses every pending pairing.
  virtual void rejectPendingPairing() = 0;
  // Allows the pairing whose code the sheet showed as `shownCode`; a code that changed allows nothing.
  virtual void allowPendingPairing(const std::string& shownCode) = 0;
  // Whether a phone asks to pair, whether or not its code is there yet (the code is worked out a moment
  // after its hello).
  virtual bool pairingPending() const = 0;
  // Whether the user allowed the pairing whose code is shown (the phone's code may still be missing).
  virtual bool pairingAllowed() const = 0;
  // The refusal of a code a phone typed wrong, as the status line words it; none otherwise.
  virtual std::optional<std::string> pairingNotice() const = 0;

  // Listener.
  virtual bool isListening() const = 0;
  virtual bool autoStart() const = 0;
  // Starts (or restarts) the listener; failures are handled inside.
  virtual void start() = 0;
  // Set while the listener runs but phones cannot find it; none while they can or nothing listens.
  virtual std::optional<ShellDiscoveryUnavailable> discoveryUnavailable() const = 0;

  // Devices, in connection order and in paired-list order.
  virtual std::vector<ShellConnectedPeer> connectedPeers() const = 0;
  virtual std::vector<ShellPairedDevice> pairedDeviceFolders() const = 0;
  // The device whose folder-access sheet is wanted.
  virtual std::optional<std::string> pendingFolderAccessDeviceID() const = 0;
  virtual void clearPendingFolderAccessDeviceID() = 0;

  // Shootings of the active library, the live one and the opened one.
  virtual std::vector<ShellShootingSummary> liveHistory() const = 0;
  virtual std::optional<ShellLiveStatus> liveShootingStatus() const = 0;
  virtual std::optional<ShellLiveStatus> openedLiveStatus() const = 0;
  virtual std::optional<UUID> openedLiveSessionID() const = 0;
  virtual LiveShootingFocus liveFocus() const = 0;
  // Opens the shooting in the workspace; whether it is open afterwards.
  virtual bool openLiveShootingHistory(const UUID& sessionID) = 0;
  // Closes the opened shooting and makes the workspace model leave it.
  virtual void closeOpenedShooting() = 0;

  // Renames the active library as typed; the catalog judges the name and a refusal is shown as a library
  // notice.
  virtual void renameActiveLibrary(const std::string& name) = 0;
  // The active library's package folder (the one holding library.json), if one is open.
  virtual std::optional<std::filesystem::path> activeLibraryRoot() const = 0;

  // The localized text of the last refused or failed shooting or library action; it stays until cleared.
  virtual std::optional<std::string> shootingManageNotice() const = 0;
  virtual void clearShootingManageNotice() = 0;
  // The storage notice of the opened shooting; it stays until dismissed, which sets it back to none.
  virtual LiveStorageNotice liveStorageNotice() const = 0;
  virtual void clearLiveStorageNotice() = 0;
  // The shootings of the store whose last change is not on disk yet, by name; empty when all are saved
  // (and for a receiver without a store).
  virtual std::vector<ShellUnsavedShooting> unsavedShootings() const = 0;

  // What of the receiver's work runs now that a quit would end, once each (empty when nothing runs).
  virtual std::vector<ShellRunningWork> runningWork() const = 0;
  // Ends that work the way each piece's own cancel does: an import or transfer is cancelled (it commits
  // the copies already finished), the listener stops (joined phones are let go, a file on its way is
  // dropped as when its phone goes, to be sent again). A hand-off being written is let finish. Returns at
  // once; runningWork() is empty once every piece has ended.
  virtual void endRunningWork() = 0;

  // Where the receiver's requests to show the workspace or a phone go: the main window's model while it
  // lives; none: nowhere. `dropNavigation` forgets it only while it is the one set, so a model that goes
  // after its successor appeared leaves that one in place.
  virtual void setNavigation(ShellReceiverNavigation* navigation) = 0;
  virtual void dropNavigation(const ShellReceiverNavigation* navigation) = 0;
  // Installed by the main window.
  virtual void setOnConsoleSessionChanged(std::function<void(bool active)> callback) = 0;

  // The real receiver whose devices, progress and history the receive section shows, or null when this
  // receiver has none (the section then shows its placeholder). It lives as long as this object.
  virtual MacReceiverService* receiverService() = 0;

  // The one shooting workspace model, owned by the receiver.
  virtual ShellShootingWorkspace& imageCaptureShooting() = 0;
  // What the workspace view is built over: the model with its components, and the live side whose
  // operations its callbacks reach. Null when this receiver has none (the section then shows its
  // placeholder); both live as long as this object.
  virtual ShootingWorkspaceAssembly* workspaceAssembly() = 0;
  virtual ReceiverLiveSide* liveSide() = 0;

  // The shootings overview bound to this receiver's shootings, libraries and actions. `host` carries the
  // window's actions and panels (the receiver serves its notices, library errors and the store's root
  // itself). The receiver and the host outlive the result. None when this receiver has no live shooting
  // side; the section then shows its placeholder.
  virtual std::unique_ptr<ShootingsOverviewModel> makeShootingsOverview(
      ShootingsOverviewModel::Host& host) = 0;
};

class MacIPhoneDiscoveryService;
class MacToIPhoneSendService;

// What the main window needs of iPhone discovery. Main queue only.
class ShellIPhoneDiscovery {
 public:
  virtual ~ShellIPhoneDiscovery() = default;
  // The service the send section lists phones from; none for a stand-in (the section then says so).
  virtual MacIPhoneDiscoveryService* service() = 0;
  virtual const Signal<>& changes() const = 0;
  virtual std::vector<ShellAvailableIPhone> phones() const = 0;
  // A browser runs.
  virtual bool hasBrowser() const = 0;
  virtual void startBrowser() = 0;
  // Cancels the browser and rebuilds the phone list.
  virtual void stop() = 0;
  // Replaces the known phones (device ID to name) by the paired devices.
  virtual void updateKnownIPhones(const std::vector<ShellPairedDevice>& paired) = 0;
};

// What the main window needs of the send-to-iPhone service. Main queue only.
class ShellIPhoneSend {
 public:
  virtual ~ShellIPhoneSend() = default;
  // The model the send section shows and drives; none for a stand-in.
  virtual MacToIPhoneSendService* sendModel() = 0;
  virtual void setLastPhones(std::vector<ShellAvailableIPhone> phones) = 0;
  // Re-checks that the chosen phone can still be reached.
  virtual void refreshSelectionAvailability() = 0;
  // Cancels a running send.
  virtual void cancel() = 0;
};

}  // namespace kelmora
