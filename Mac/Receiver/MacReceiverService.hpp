#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Mac/Folders/FolderShareOutcome.hpp"
#include "Mac/Folders/HeldWriteURL.hpp"
#include "Mac/Folders/MacTransferLocationStore.hpp"
#include "Mac/Folders/PairedDeviceFolderRow.hpp"
#include "Mac/Receiver/ClientSession.hpp"
#include "Mac/Receiver/ConnectedPeerInfo.hpp"
#include "Mac/Receiver/InboundTransferProgress.hpp"
#include "Mac/Receiver/MainQueueTaskOrder.hpp"
#include "Mac/Receiver/ReceivedFileRevealer.hpp"
#include "Mac/Receiver/ReceivedTransferRecord.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchWorkItem.hpp"
#include "Platform/Network/NetworkEndpoint.hpp"
#include "Platform/Network/TlsConnection.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Shared/Foundation/Mutex.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"
#include "Shared/Link/HelloPayload.hpp"
#include "Shared/Link/LinkControlPayloads.hpp"
#include "Shared/Link/MessageType.hpp"
#include "Shared/Shell/ChangeForwardCoalescer.hpp"

namespace kelmora {

class CameraTransferHooks;
class ConsoleSessionMonitor;
class Defaults;
class LiveShootingFrameSink;
class MacDeviceTransferLocationPermissions;
class MacFolderBrowseService;
class MacPersistentDestinationStore;
class MountWatcher;
class SystemWakeMonitor;
class PairedDeviceTrustStore;
class ReceiverSaveFolders;
class ReceivedHistoryJournal;
class ReceivedTransferHistoryStore;
class ServiceAdvertiser;
class TlsListener;
struct ShootingTransferRecord;
struct ShootingTransportLease;

// What the status line shows, beside its text, so nothing has to recognise a status by its words.
// `wrongCode`: a phone typed a code that is not the one shown, which the pairing sheet and the receive
// header show until the next status.
enum class ReceiverStatusKind {
  idle,
  listening,
  connectionReady,
  peers,
  pairing,
  wrongCode,
  transfer,
  error
};

// Whether phones can find the listener through DNS-SD: `off` while nothing is advertised (not listening,
// or advertising turned off), `pending` until the mDNS daemon confirms the registration, `advertised`,
// and `unavailable` while no daemon answers (none installed, or it stopped) or it refused the
// registration; phones must then be given the address. It returns to `advertised` by itself once a
// daemon registers the service again.
enum class ReceiverDiscoveryState { off, pending, advertised, unavailable };

// The one receiver of the application: the hub through which every paired phone reaches the computer.
// It runs a TLS 1.3 listener advertised through DNS-SD, keeps one ClientSession per accepted connection,
// answers the hello and pairing, receives files into the chosen folder with acknowledgements, progress
// and a received history, and answers the save-to-folder session messages.
//
// Threads: every member runs on the main queue and every published value changes there, except the
// routing of frames and the file-transfer handling, which run on each connection's own queue. The
// session table has its own lock (`sessionsLock_`), never held while calling out and never together
// with a session's lock. Delayed and asynchronous work holds the service weakly.
//
// Created once through `make` (it must be owned by a shared_ptr) and kept for the life of the process.
class MacReceiverService : public ObservableObject, public std::enable_shared_from_this<MacReceiverService> {
 public:
  // Hooks for what other areas provide; every one has a default.
  struct Options {
    // Out of line, so callers need not see the owned types.
    Options();
    ~Options();
    Options(Options&&) noexcept;
    Options& operator=(Options&&) noexcept;

    // The address the listener binds: empty for every address (the application), "127.0.0.1" in tests.
    std::string listenHost;
    // Advertise the listener through the system's mDNS daemon. Tests turn it off: they must never
    // publish on the machine's network.
    bool advertise = true;
    std::shared_ptr<Defaults> defaults;                     // default: the standard domain
    std::unique_ptr<PairedDeviceTrustStore> trustStore;     // default: over the standard keychain
    std::unique_ptr<ConsoleSessionMonitor> consoleMonitor;  // default: logind's session where present
    std::shared_ptr<CameraTransferHooks> cameraTransfer;    // default: inert
    // The process's launch arguments: "--tls-acl-probe" runs the key-access probe before each start.
    std::vector<std::string> launchArguments;
    // Live shooting: its frames and requests (types 31 to 45), authorized peers, peers that went away
    // and dropped sessions. Held weakly; default none: ignored.
    std::weak_ptr<LiveShootingFrameSink> liveShooting;
    // Where a device chosen by the phone's new save-to-folder session should be shown.
    std::function<void(const std::string& deviceID)> onPresentReceiveDevice;
    // Runs the taking of a ready connection's pairing code, which must run on the main queue; unset, it
    // runs `pairingCodeDelay` later there. Tests hold the task to put a hello before the code.
    std::function<void(std::function<void()> takeCode)> schedulePairingCode;
    // How long a shown code waits for the user to allow its pairing before the phone is refused.
    std::chrono::milliseconds pairingConsentLifetime = std::chrono::minutes(2);
    // Look at every folder again whenever a volume is mounted or unmounted (the kernel's mount table of
    // this namespace), and a few times in the first minute while disks and shares come up.
    bool watchVolumes = true;
  };

  // When the folders are looked at again after start-up, besides each mount or unmount.
  static constexpr std::chrono::seconds folderRetryDelays[] = {
      std::chrono::seconds(1), std::chrono::seconds(3), std::chrono::seconds(8), std::chrono::seconds(20),
      std::chrono::seconds(45)};

  static constexpr std::string_view autoStartKey = "autoStart";
  // The port the listener last had: a phone given the address by hand keeps reaching it after a restart.
  static constexpr std::string_view listenerPortKey = "receiverListenerPort";
  static constexpr std::chrono::milliseconds restartDelay{150};
  static constexpr std::chrono::milliseconds pairingCodeDelay{80};
  static constexpr std::chrono::milliseconds pairCodeWaitStep{50};
  static constexpr int pairCodeWaitSteps = 40;
  static constexpr std::chrono::milliseconds incompatibleHelloRemovalDelay{250};
  static constexpr std::chrono::milliseconds rejectionRemovalDelay{400};
  static constexpr std::chrono::milliseconds progressInterval{120};
  // The history of the files noted meanwhile is saved this late: a save encodes every device's records,
  // too much for each of eight phones' files, or for each of one phone's files one after the other. The
  // journal holds each record synced before its file was answered, so nothing is lost to a kill meanwhile.
  static constexpr std::chrono::milliseconds historySaveDelay{500};
  // Answered files whose records the history holds, after which the history journal is made short.
  static constexpr std::size_t historyJournalCompactionThreshold = 256;
  // The history journal's file name in the application's data folder.
  static constexpr std::string_view historyJournalName = "received-history.journal";
  // Wrong codes one connection may type before it may not pair any more.
  static constexpr int maximumCodeMismatches = 3;

  // Builds the receiver and everything it owns; does not start the listener. Main queue.
  static std::shared_ptr<MacReceiverService> make(Options options);
  static std::shared_ptr<MacReceiverService> make();
  ~MacReceiverService() override;

  // ---- published state (main queue)
  Published<bool> isListening{*this, false};
  Published<std::optional<std::string>> connectedPeer{*this};
  Published<std::vector<ConnectedPeerInfo>> connectedPeers{*this};
  Published<bool> isPairedSession{*this, false};
  Published<std::int64_t> receivedCount{*this, 0};
  Published<std::optional<std::string>> lastSavedName{*this};
  Published<std::string> statusMessage{*this, ""};
  Published<ReceiverStatusKind> statusKind{*this, ReceiverStatusKind::idle};
  Published<ReceiverDiscoveryState> discoveryState{*this, ReceiverDiscoveryState::off};
  Published<std::optional<std::string>> pairingSAS{*this};
  Published<std::optional<std::string>> pairingPeerHint{*this};
  Published<bool> pairingHelpOpenedByUser{*this, false};
  // Whether the user allowed the pairing whose code is shown; the phone's right code then completes it.
  Published<bool> pairingAllowed{*this, false};
  Published<std::vector<std::string>> pairedDeviceNames{*this};
  Published<std::vector<PairedDeviceFolderRow>> pairedDeviceFolders{*this};
  Published<std::map<std::string, std::vector<ReceivedTransferRecord>>> transferHistoryByDevice{*this};
  Published<std::map<std::string, InboundTransferProgress>> inboundProgressByDevice{*this};
  Published<bool> autoStart{*this, true};
  Published<std::string> saveDirectory{*this, ""};
  Published<std::string> effectiveSaveDirectory{*this, ""};
  Published<bool> usingFallbackSaveDirectory{*this, false};
  Published<std::string> saveDirectoryStatusMessage{*this, ""};
  Published<std::string> advertisedDisplayName{*this, ""};
  Published<std::optional<std::string>> pendingFolderAccessDeviceID{*this};
  // The library's rows, primary (the default save folder) first; empty until start-up has finished.
  Published<std::vector<TransferLocationRow>> transferLocationRows{*this};
  Published<std::int64_t> folderAccessRevision{*this, 0};
  // The alert a history action asks the views to show (a file or folder that is gone); none after
  // the views took it (they set it back to none).
  Published<std::optional<ReceivedHistoryAlert>> historyAlert{*this};

  const std::string& macInstanceID() const { return macInstanceID_; }
  // The port of the ready listener.
  std::optional<std::uint16_t> advertisedServicePort() const { return advertisedServicePort_; }

  // ---- listener
  // Restarts the listener (at once, or 0.15 s later while a cancelled one is still going down). Does
  // nothing while the login session is not the active one.
  void start();
  // Stops the listener and drops every session, deleting half-received files.
  void stop();
  void setAutoStart(bool value);
  // Republishes the TXT record after the display name changed (the instance name stays).
  void refreshAdvertisedBonjourService();
  // Console-session notices (from the monitor; public for the interface and tests).
  void handleConsoleSessionChanged(bool active);
  std::function<void(bool)> onConsoleSessionChanged;

  // ---- sessions
  void removeSession(const std::shared_ptr<ClientSession>& session);
  std::vector<std::shared_ptr<ClientSession>> sessionsSnapshot() const;
  // The name to show for a device: its folder row's or its connected session's, else "iPhone".
  std::string displayName(const std::string& deviceID) const;
  // The addresses offered to phones: all usable ones and the cable-link ones.
  static std::pair<std::vector<std::string>, std::vector<std::string>> localHostAddresses();

  // ---- pairing and trust (main queue)
  // The user allows the pairing whose code is `shownCode`, the one the sheet showed when they clicked:
  // a code that changed in the meantime (another phone) allows nothing and answers false. The pairing
  // completes once the phone's right code is there too, at once when it already came.
  bool allowPendingPairing(const std::string& shownCode);
  // Whether a session is an active pairing (asking to pair, neither trusted nor refused), with its code
  // or still without it.
  bool hasActivePairing() const;
  void rejectPendingPairing();
  void forgetDevice(const std::string& deviceID);
  void clearPairings();
  PairedDeviceTrustStore& trustStore() { return *trustStore_; }
  std::string resolvedPeerDisplayName(const std::string& deviceID, const std::string& advertised) const;
  std::string persistPeerDisplayName(const std::string& deviceID, const std::string& advertised);

  // ---- history
  std::vector<ReceivedTransferRecord> allRecentTransfers(std::size_t limit) const;
  // Shows a received file in the file manager, opens it in its application, or opens a history folder;
  // runs the file manager and the application off the main queue, and a missing item ends up in
  // `historyAlert`.
  void revealReceivedFile(const ReceivedTransferRecord& record);
  void openReceivedFile(const ReceivedTransferRecord& record);
  void openHistoryDestination(const std::string& folderPath);

  // ---- settings action: repairs the TLS key's owner-only access, shows the outcome in the status line
  // and restarts a running listener so it serves the current identity.
  void migrateTLSPrivateKeyAccessControl();

  // ---- save-to-folder pushes (any queue)
  void pushImageCaptureCapability();
  void sendShootingPhotoReceived(const ShootingTransferRecord& record);
  void sendShootingTransportLease(const ShootingTransportLease& lease);

  // ---- folder recovery (main queue)
  // Checks every folder again (a volume came or went, the machine woke): republishes the default folder
  // and the device rows, and tells every connected phone where its files go now (message 12). Files
  // being received keep the folder they started in; the next file takes the new one.
  void retryScopedFolders();
  // The machine woke (from the wake monitor; public for tests): folders are checked again, and a
  // listener that went down while it slept is started again when it should run (auto-start on, the
  // login session in front). A mount change never starts it.
  void handleSystemWake();
  // Sends message 12 with its current folder information to each authorized session, or with
  // `deviceID` only to that device's sessions (exact text). Sent also when nothing changed: a message
  // the connection dropped while it was not ready is then made good by the next push.
  void pushSaveDirectoryInfoIfConnected(const std::optional<std::string>& deviceID = std::nullopt);

  // ---- folder choices and the library of shared folders (main queue)
  // A folder panel's settings: one folder, files not selectable. `message` is in the user's words.
  struct FolderPanelRequest {
    std::string message;
    std::optional<std::filesystem::path> startingFolder;
    bool canCreateFolders = false;
    std::optional<std::string> prompt;  // the accept button's title, when not the panel's own
  };
  // Run to their end on the main queue; the views install window-modal dialogs. Unset, a panel answers
  // none (cancelled) and the alert is not shown.
  std::function<std::optional<std::filesystem::path>(const FolderPanelRequest&)> folderPanel;
  std::function<void(const std::string& message, const std::string& detail)> folderRejectedAlert;
  // Shows a folder in the file manager; unset, the desktop's one (a missing folder ends in historyAlert).
  std::function<void(const std::filesystem::path&)> openFolderInFileManager;

  // Asks for a new default save folder and makes it the default; phones are told.
  void chooseSaveDirectory();
  // Ask for one device's own receive folder (preferred) or the folder used while that one cannot be
  // written (fallback); the device's sessions take it for their next file and the phone is told.
  void choosePreferredDirectory(const std::string& deviceID);
  void chooseFallbackDirectory(const std::string& deviceID);
  // Shows a device's folder, made first when it can be written; else the configured path as it is.
  void openPreferredDirectory(const std::string& deviceID);
  void openFallbackDirectory(const std::string& deviceID);

  // Checks the granted folders again and republishes the rows; drops permissions of locations that are
  // gone (unless some stored location could not be read).
  void refreshTransferLocationRows();
  // Asks for a folder and adds it to the library; none when cancelled. A refused folder is explained
  // in the alert.
  std::optional<AddTransferLocationResult> addTransferLocation();
  // Asks again for the folder of a granted location; none for the primary, an unknown id or a cancel.
  std::optional<AddTransferLocationResult> renewTransferLocationAccess(const UUID& id);
  // Lets a device use a location of the library.
  void shareFolder(const UUID& locationID, const std::string& deviceID);
  // Asks for a folder and lets the device use it, adding it to the library when it is new there.
  FolderShareOutcome shareNewFolder(const std::string& deviceID);
  // Takes a location away from one device; the library keeps it.
  void unshareFolder(const UUID& locationID, const std::string& deviceID);
  // Removes a location everywhere: the library, the destinations remembered in it, every device's
  // permission. The primary location cannot be removed.
  void removeTransferLocation(const UUID& id);
  void openTransferLocationInFinder(const UUID& id);
  // The rows a device may use, in row order.
  std::vector<TransferLocationRow> allowedTransferLocationRows(const std::string& deviceID) const;
  // The names of the devices allowed to use a location, sorted as a file manager sorts (numbers by value).
  std::vector<std::string> deviceNamesSharing(const UUID& locationID) const;

  ReceiverSaveFolders& saveFolders() { return *folders_; }
  MacTransferLocationStore& transferLocations() { return *transferLocations_; }
  MacDeviceTransferLocationPermissions& locationPermissions() { return *locationPermissions_; }

 private:
  explicit MacReceiverService(Options options);
  void construct();

  // listener
  void startAfterCancellingListenerCleared();
  void startListenerCore();
  std::expected<void, std::string> startListener(const TlsIdentity& identity);
  void handleListenerState(const std::shared_ptr<TlsListener>& listener, bool ready, bool failed,
                           bool cancelled, const std::string& error);
  std::string advertisedServiceName() const;
  void startAdvertising(const std::string& serviceType, std::uint16_t port);
  void setStatus(ReceiverStatusKind kind, std::string text);

  // sessions
  void accept(std::shared_ptr<TlsConnection> connection);
  void handleConnectionState(const std::shared_ptr<ClientSession>& session, const ConnectionState& state);
  // `payload` is a view into the received bytes, valid for the call: whatever keeps it copies it.
  void routeFrame(const std::shared_ptr<ClientSession>& session, MessageType type,
                  std::span<const std::uint8_t> payload);
  void replaceSessions(const std::string& deviceID, const std::shared_ptr<ClientSession>& keeping);
  void applyResolvedFolder(const std::shared_ptr<ClientSession>& session);
  void publishDefaultFolder();
  void startVolumeMonitoring();
  bool anySessionAuthorized() const;
  void noteMainConnection(const std::string& reason);
  static ConnectionLinkKind classifyInboundLink(const TlsConnection& connection);
  void refreshPeerUI();
  void takePairingCode(const std::shared_ptr<ClientSession>& session);

  // control
  void handleControl(const std::shared_ptr<ClientSession>& session, MessageType type,
                     const std::vector<std::uint8_t>& payload);
  void handleHello(const std::shared_ptr<ClientSession>& session, std::span<const std::uint8_t> payload);
  HelloAckPayload makeHelloAck(bool requiresPairing, std::optional<std::uint16_t> negotiated,
                               const std::string& deviceID, bool includeSaveDirectory) const;

  // pairing
  void handlePairRequest(const std::shared_ptr<ClientSession>& session,
                         std::span<const std::uint8_t> payload);
  void finishPairRequest(const std::shared_ptr<ClientSession>& session,
                         const struct PairRequestPayload& request);
  // The code was right and the user allowed it: issues the token and answers the phone.
  void acceptPairRequest(const std::shared_ptr<ClientSession>& session, const PairRequestPayload& request);
  void completePairing(const std::shared_ptr<ClientSession>& session, const std::string& deviceID,
                       const std::string& name, bool firstPairing);
  // Refuses one pending pairing with "pairing_rejected" and drops its connection.
  void refusePairing(const std::shared_ptr<ClientSession>& session);
  void retireOtherPairingSessions(const std::shared_ptr<ClientSession>& keeping);
  void publishPairingSASIfEligible(const std::shared_ptr<ClientSession>& session);
  void refreshPairingChallengeUI(std::optional<UUID> preferredSessionID);
  bool isActivePairing(const ClientSession& session) const;
  void handleUnpair(const std::shared_ptr<ClientSession>& session, std::span<const std::uint8_t> payload);
  void handleDeviceDisplayNameUpdate(const std::shared_ptr<ClientSession>& session,
                                     std::span<const std::uint8_t> payload);
  void pairedNamesChanged();
  // Rebuilds the paired-device folder rows, once construction has finished.
  void rebuildPairedDeviceFolders();

  // transfers (connection queue)
  void handleTransferFrame(const std::shared_ptr<ClientSession>& session, MessageType type,
                           std::span<const std::uint8_t> payload);
  void handleMediaHeader(const std::shared_ptr<ClientSession>& session,
                         std::span<const std::uint8_t> payload);
  // The folder a header names on the browse route, held for writing; none after the header's refusal.
  std::optional<HeldWriteURL> acquireHeaderDestination(ClientSession& session, const std::string& assetID,
                                                       const std::string& trimmedDestination);
  // The status line of a file being received, on the main queue.
  void announceReceiving(const ClientSession& session, const std::string& savedName,
                         const std::optional<std::string>& eventName, const SessionFolderChoice& choice);
  // A header's folder on the device's route, published on the main queue, and the rows rebuilt after it.
  void publishHeaderFolder(const std::optional<std::string>& deviceID, const SessionFolderChoice& choice);
  void handleMediaChunk(const std::shared_ptr<ClientSession>& session, std::span<const std::uint8_t> payload);
  void handleMediaComplete(const std::shared_ptr<ClientSession>& session);
  // Refusals and answers go out through the session's answer queue, in file order.
  void sendNack(const ClientSession& session, std::string assetID, std::string reason);
  // The refusal of a whole file, which also becomes the status line.
  void refuseFile(const std::shared_ptr<ClientSession>& session, std::string assetID, std::string reason);
  // That refusal as an answer to deliver: the frame, then the status line.
  static std::move_only_function<void()> refusalOf(std::weak_ptr<MacReceiverService> weakSelf,
                                                   std::shared_ptr<KelmoraConnection> relay,
                                                   std::string assetID, std::string reason);
  // What the main queue needs of one saved file, once it is acknowledged.
  struct SavedFile;
  void noteSavedFile(const SavedFile& saved);
  // Saves the history the noted files changed, then settles their journal entries.
  void settleNotedFiles();
  // settleNotedFiles once historySaveDelay has passed since the first file noted after the last save.
  void settleNotedFilesSoon();
  void publishInboundProgress(const std::shared_ptr<ClientSession>& session, bool force);
  // Puts back into the history what the journal holds of files an earlier run saved but whose records
  // the defaults had not written yet, then makes the journal short. Construction only.
  void recoverHistoryJournal();
  // Once enough answered files are recorded: flushes the defaults and drops their journal entries, off
  // the main queue.
  void compactHistoryJournalIfDue();
  // Removes, off the main queue, the partial files an earlier run left in the folders the receiver
  // knows (and the folders directly inside them). Construction only.
  void removeLeftBehindPartialFiles();
  void clearInboundProgress(const std::optional<std::string>& deviceID);
  void dropWriter(const std::shared_ptr<ClientSession>& session);

  // folder choices
  void chooseDeviceFolder(const std::string& deviceID, bool preferred);
  void openDeviceFolder(const std::string& deviceID, bool preferred);
  void openFolder(const std::filesystem::path& folder);
  std::optional<std::filesystem::path> runFolderPanel(const FolderPanelRequest& request);
  void bumpFolderAccessRevision();

  // folder browsing (main queue)
  void handleFolderListRequest(const std::shared_ptr<ClientSession>& session,
                               std::span<const std::uint8_t> payload);
  void handleFolderResolveRequest(const std::shared_ptr<ClientSession>& session,
                                  std::span<const std::uint8_t> payload);
  std::expected<HeldWriteURL, std::string> acquireDestination(const UUID& destinationID,
                                                              const ClientSession& session);

  // save-to-folder sessions (main queue)
  void handleShootingSessionStart(const std::shared_ptr<ClientSession>& session,
                                  std::span<const std::uint8_t> payload);
  void handleShootingSessionEnd(const std::shared_ptr<ClientSession>& session,
                                std::span<const std::uint8_t> payload);
  void handleShootingSessionSyncRequest(const std::shared_ptr<ClientSession>& session,
                                        std::span<const std::uint8_t> payload);
  void handleShootingCameraRollExclusion(const std::shared_ptr<ClientSession>& session,
                                         std::span<const std::uint8_t> payload);

  Options options_;
  std::shared_ptr<Defaults> defaults_;
  std::unique_ptr<PairedDeviceTrustStore> trustStore_;
  std::unique_ptr<ReceiverSaveFolders> folders_;
  std::unique_ptr<MacTransferLocationStore> transferLocations_;
  std::unique_ptr<MacPersistentDestinationStore> persistentDestinations_;
  std::unique_ptr<MacFolderBrowseService> folderBrowse_;
  std::unique_ptr<MacDeviceTransferLocationPermissions> locationPermissions_;
  std::unique_ptr<ReceivedTransferHistoryStore> historyStore_;
  std::shared_ptr<ReceivedHistoryJournal> historyJournal_;
  bool historyJournalCompacting_ = false;  // main queue
  std::shared_ptr<CameraTransferHooks> camera_;
  std::unique_ptr<ConsoleSessionMonitor> consoleMonitor_;
  std::unique_ptr<MountWatcher> volumeWatcher_;
  std::unique_ptr<SystemWakeMonitor> wakeMonitor_;

  // The folders headers publish: the rows are rebuilt by the latest header's task only, which runs after
  // the others and sees every folder they saw.
  MainQueueTaskOrder headerFolderOrder_;
  // Main queue: each device's folder as its last header found it, and whether a header since the last
  // rebuild found another. A header finding what the one before it found changes no row: the rows are
  // not made again for every file of a transfer.
  std::map<std::string, SessionFolderChoice> headerFolders_;
  bool headerRowsOwed_ = false;
  // The saved files the main queue notes: the latest one's task saves the history for all of them, and
  // only then are their journal entries settled (main queue, as are the two fields below).
  std::shared_ptr<MainQueueTaskOrder> savedFileOrder_ = std::make_shared<MainQueueTaskOrder>();
  bool historyUnsaved_ = false;
  std::vector<UUID> unsettledRecordIDs_;
  bool settleDeferred_ = false;  // a settle waits for historySaveDelay

  std::string macInstanceID_;
  bool didFinishInit_ = false;
  // The camera service's change notices of one main-queue turn become one change notice of the receiver.
  ChangeForwardCoalescer cameraChangeForward_;
  bool sessionAllowsAdvertising_ = true;
  std::shared_ptr<TlsListener> listener_;
  std::shared_ptr<TlsListener> cancellingListener_;
  std::unique_ptr<ServiceAdvertiser> advertiser_;
  std::optional<std::string> registeredBonjourServiceName_;
  std::optional<std::uint16_t> advertisedServicePort_;
  DispatchQueue listenerQueue_;
  DispatchQueue historyQueue_;  // journal compaction and the start-up sweep of partial files

  mutable Mutex sessionsLock_;
  std::map<UUID, std::shared_ptr<ClientSession>> sessions_ GUARDED_BY(sessionsLock_);
};

// "Hörend": the listener is ready.
inline constexpr std::string_view receiverListeningText = "Hörend";
// "Verbindung bereit": a connection is ready.
inline constexpr std::string_view receiverConnectionReadyText = "Verbindung bereit";

}  // namespace kelmora
