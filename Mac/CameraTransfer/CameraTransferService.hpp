#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/CameraTransfer/ImageCaptureAvailability.hpp"
#include "Mac/CameraTransfer/USBSessionSnapshot.hpp"
#include "Mac/CameraTransfer/USBTransferJob.hpp"
#include "Mac/CameraTransfer/USBTransferState.hpp"
#include "Mac/Receiver/CameraTransferHooks.hpp"
#include "Platform/Camera/Camera.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchTimer.hpp"
#include "Platform/Dispatch/DispatchWorkItem.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"

namespace kelmora {

class ShootingTransferLedger;
class ShootingSessionIndex;

// The destination folder of a session, resolved: a held writable folder, or why there is none.
struct ShootingDestinationResolution {
  std::optional<std::filesystem::path> folder;  // ready: the target folder (subfolder included)
  std::filesystem::path rootPath;
  std::function<void()> release;  // ready: ends the folder access; called exactly once
  std::string reason;             // unavailable: "noSession", "noDestination", "destinationUnavailable", ...
};

// The save-to-folder sessions of phones and cameras on USB: holds the one session the phone announced,
// watches the camera through Platform/Camera, takes the catalog's baseline at the start, and downloads
// each new capture once into the session's folder under the naming rule, claimed and recorded in the
// transfer ledger (so the network path and a restart never fetch it again). It is the receiver's
// `CameraTransferHooks` and publishes the session, the counters and the status into the workspace model
// through `Host`.
//
// Threads: every member runs on the main queue (noteMainConnection on any queue). The camera lives on
// one serial queue of its own (".mac.usb-camera"), where every call on it runs; moves and checks of
// committed files run on ".mac.usb-preview". Their results come back to the main queue and are dropped
// when the camera or the session changed meanwhile (generations). Delays (retries, the end grace, the
// reconcile period) are main-queue deadlines, so tests drive them with MainQueueTestClock.
//
// Lifetime: made with make(); queued work holds it weakly and does nothing once it is gone. The ledger,
// the index and the camera system are the owner's and outlive it.
class CameraTransferService final : public CameraTransferHooks,
                                    public ObservableObject,
                                    public std::enable_shared_from_this<CameraTransferService> {
 public:
  // The workspace model's side (the shell's wiring implements it over the model). Main queue.
  class Host {
   public:
    virtual ~Host() = default;
    virtual void publishSession(const std::optional<ShootingSessionWire>& session) = 0;
    // A new session begins: the workspace drops what it showed and replays the session's receipts.
    virtual void resetWorkspaceForSession(const ShootingSessionWire& session) = 0;
    // The session began with the request to show the workspace: it opens on the session's photos.
    virtual void presentWorkspaceForSession() = 0;
    virtual void publishProgress(const ShootingSessionProgress& progress) = 0;
    virtual void publishDestinationLabel(const std::string& label) = 0;
    // A network receipt named its capture by file name only: claim key -> capture identity.
    virtual void noteCaptureIdentity(const std::string& claimKey, const std::string& captureID) = 0;
    virtual bool isDeletedShooting(const UUID& sessionID) = 0;
    // After every step that changes what the status shows (besides the receiver's callback).
    virtual void statusChanged() = 0;
  };

  struct Options {
    std::shared_ptr<CameraSystem> cameras;
    ShootingTransferLedger* ledger = nullptr;      // the shared ledger when null
    ShootingSessionIndex* sessionIndex = nullptr;  // the shared index when null
    // The folder of "usb-shooting-session.json" and "kelmora-camera-owned-filenames.json".
    std::filesystem::path stateDirectory;
    // Download temporary files; Paths::temporaryRoot() when empty.
    std::filesystem::path temporaryDirectory;
    // The destination's root folder (destination ID, source device ID), any thread.
    std::function<ShootingDestinationResolution(const std::string& destinationID,
                                                const std::string& deviceID)>
        acquireDestination;
    // None: nobody is told, and no shooting counts as deleted.
    std::shared_ptr<Host> host;
  };

  // Tunables of the USB path.
  struct Timing {
    static constexpr std::chrono::milliseconds endGrace{3000};
    static constexpr std::chrono::milliseconds finishCheck{1000};
    static constexpr std::chrono::milliseconds reconcileInterval{4000};
    static constexpr std::chrono::milliseconds reconcileBurst{600};
    static constexpr std::chrono::milliseconds destinationRetry{15000};
    static constexpr std::chrono::milliseconds commitRetry{2000};
    static constexpr int maxDownloadRetries = 3;
    static constexpr int maxCommitFailures = 3;
  };

  static std::shared_ptr<CameraTransferService> make(Options options);
  ~CameraTransferService() override;

  // ---- Published (main queue) ----
  Published<ImageCaptureAvailability> availability{*this};
  Published<std::int64_t> usbDiscovered{*this, 0};
  Published<std::int64_t> usbQueued{*this, 0};
  Published<std::int64_t> usbDownloading{*this, 0};
  Published<std::int64_t> usbCommitted{*this, 0};
  Published<std::int64_t> usbFailed{*this, 0};
  // Large previews the workspace viewer has asked for and not yet received (reported through
  // refreshQueueCounts).
  Published<std::int64_t> usbPreviewPending{*this, 0};
  Published<bool> sourceRelayConnectedFlag{*this, false};
  // What the camera diagnostics show: a device was seen, the held camera withholds its contents, its
  // session is open, its baseline is taken, and how many files its last complete catalog held.
  Published<bool> diagnosticDeviceFound{*this, false};
  Published<bool> diagnosticAccessRestricted{*this, false};
  Published<bool> diagnosticOpenSucceeded{*this, false};
  Published<bool> diagnosticCatalogReady{*this, false};
  Published<std::int64_t> diagnosticFileCount{*this, 0};
  Published<ShootingSessionProgress> progress{*this};
  Published<std::string> destinationLabel{*this};

  // ---- Counters (main queue) ----
  // Recounts the jobs into usbQueued, usbDownloading, usbCommitted and usbFailed, then publishes the
  // session's progress. With `previewsPending` (the viewer's previews in preparation) it also sets
  // usbPreviewPending, clamped at 0.
  void refreshQueueCounts(std::optional<std::int64_t> previewsPending = std::nullopt);
  // Without a session nothing. Otherwise publishes the recomputed progress through the host; with a
  // commit identity logs the commit's line; when the counts changed since the last logged ones logs
  // them and tells the status observers. The workspace model calls it when a committed receipt reached
  // its filmstrip.
  void publishProgress(const std::optional<std::string>& commitIdentity);

  // ---- CameraTransferHooks ----
  void setCallbacks(Callbacks callbacks) override;
  std::optional<ShootingSessionWire> session() const override { return session_; }
  void begin(const ShootingSessionWire& wire, bool presentWorkspace) override;
  ShootingCapabilityPayload capability() const override;
  ShootingSessionProgress currentProgress() const override;
  ShootingSessionSyncPayload syncPayload(const UUID& sessionID) const override;
  std::optional<std::string> sessionOwner(const UUID& sessionID) const override;
  void requestSessionEnd(const UUID& sessionID) override;
  void logCatalogSnapshot(const std::string& reason) override;
  void noteKelmoraCameraRollFile(const std::string& cameraRollFilename) override;
  void recordDirectCommit(const std::string& fileName, std::int64_t size, const std::string& savedPath,
                          const std::optional<std::string>& captureID) override;
  void noteMainConnection(bool connected, const std::string& reason) override;
  bool sourceRelayConnected() const override { return sourceRelayConnectedFlag.value(); }

  // ---- Discovery and the camera ----
  // Lists the attached cameras, considers them, restores an unfinished session; then looks again
  // every reconcile period. Once; later calls do nothing.
  void startDiscovery();
  // Looks at the held camera's events now, and at the attached cameras too when no device monitor
  // hears USB (or one told of a change since): what the periodic tick does.
  void pollDevices();
  // Whether attachments are heard as they happen (else the attached cameras are listed each period).
  bool hearsAttachments() const { return deviceMonitor_ && deviceMonitor_->isRunning(); }
  void restoreUnfinishedSessionIfNeeded();
  // The shooting was deleted: its snapshot goes (any thread; touches only the file).
  void retireSnapshot(const UUID& sessionID) const;

  // ---- State the views and tests read ----
  ShootingTransportState transportState() const { return transportState_; }
  std::int64_t generation() const { return generation_; }
  bool openSucceeded() const { return openSucceeded_; }
  // The last open failed because another program holds the device (a file manager or importer that
  // claimed or locked it): not a session of ours.
  bool cameraHeldElsewhere() const { return cameraHeldElsewhere_; }
  bool baselineReady() const { return baselineReady_; }
  bool acceptsNewShootingFiles() const;
  // The catalog key of the status line ("shooting.mac.usb", ...); empty when none shows.
  std::string statusTitleKey() const;
  const std::map<std::string, USBTransferJob>& jobs() const { return jobs_; }
  const std::set<std::string>& baselineNames() const { return baselineNames_; }
  const std::set<std::string>& sessionFilenames() const { return sessionFilenames_; }
  // True while a call to the camera, a download or a commit is on its way back to the main queue.
  bool hasWorkInFlight() const {
    return pollInFlight_ || walkInFlight_ || openInFlight_ || activeDownloadKey_.has_value() ||
           commitsInFlight_ > 0;
  }
  std::filesystem::path snapshotFile() const;
  std::filesystem::path cameraOwnedNamesFile() const;

 private:
  explicit CameraTransferService(Options options);

  // Session (CameraTransferService.cpp)
  void publishSession();
  void saveSnapshot(bool completed);
  // Writes the snapshot file; a failure is logged and leaves `snapshotUnsaved_` for the catalog's retry.
  void writeSnapshot(const USBSessionSnapshot& snapshot);
  void registerSessionInIndex();
  void scheduleSessionFinish(std::chrono::milliseconds delay);
  void finishSessionIfIdle();
  void refreshDestinationLabel();
  void issue(ShootingTransportState state);
  std::optional<ShootingTransportLease> currentLease() const;
  void statusChanged();
  bool sessionRunning() const;  // starting or active

  // Camera and catalog (CameraTransferServiceCatalog.cpp)
  void devicesChanged();
  void consider(const CameraDeviceInfo& device);
  void openMatchingCameraIfPossible();
  void openCompleted(std::uint64_t cameraGeneration, std::expected<void, CameraError> result);
  void cameraRemoved();
  void noteUSBUnavailable();
  void walkCatalog(std::function<void(CameraTransferService&, const std::vector<CameraFileEntry>&)> then);
  void logDevice(std::string_view prefix, const CameraDeviceInfo& device) const;
  void logPostOpen(bool hasOpenSession);
  void captureBaseline(const std::vector<CameraFileEntry>& files);
  void reconcileCatalog(const std::string& reason);
  void reconcileWith(const std::vector<CameraFileEntry>& files, const std::string& reason);
  void scheduleReconcileBurst();
  void startReconcileTimer();
  void noteDiscovered(const CameraFileEntry& file);
  void classify(const std::string& key, const std::string& source);
  void missingMetadata(USBTransferJob& job);
  bool sessionAlreadyReceivedFilename(const std::string& name) const;
  bool ownsKelmoraCameraFile(const std::string& name);
  // Reads the camera-owned names file once per process (an unreadable one is kept aside first), and
  // writes the whole set; a failed write is logged and tried again with the next name or catalog pass.
  void loadCameraOwnedNames();
  void saveCameraOwnedNames();
  void rememberSessionFile(const std::string& nameKey);
  void skipped(const USBTransferJob& job, std::string_view reason) const;

  // Download queue and commit (CameraTransferServiceQueue.cpp)
  void pump();
  void startDownload(const std::string& key);
  void finishDownload(const std::string& key, std::filesystem::path temp,
                      std::expected<void, CameraError> result);
  void downloadFailed(const std::string& key, bool transient, const std::optional<CameraError>& error);
  void scheduleDownloadRetry(const std::string& key);
  void commitDownload(const std::string& key, std::filesystem::path temp);
  struct CommitContext;
  void finishCommit(std::shared_ptr<CommitContext> context);
  void failCommitWithoutReceipt(const std::string& key, const std::string& identity,
                                const std::string& reason);
  ShootingDestinationResolution prepareDestination() const;
  void pumpAfter(std::chrono::milliseconds delay);
  std::filesystem::path newTemporaryFile() const;

  ShootingTransferLedger& ledger() const;
  ShootingSessionIndex& sessionIndex() const;
  void icbg(std::string_view line) const;

  Options options_;
  Callbacks callbacks_;
  Subscription changeForward_;  // the receiver's onChanged over this service's change notices
  Logger log_{"app.kelmora.mac", "Shooting"};
  Logger icbgLog_{"app.kelmora.mac", "ICBG"};
  DispatchQueue cameraQueue_;
  DispatchQueue previewQueue_;

  // Session (main queue)
  std::optional<ShootingSessionWire> session_;
  std::optional<DispatchQueue::Clock::time_point> sessionEndGraceUntil_;
  DispatchWorkItem sessionFinishTimer_;
  std::int64_t lastFinishPendingLog_ = -1;
  std::optional<ShootingSessionProgress> lastLoggedProgress_;
  std::uint64_t sessionGeneration_ = 0;

  // Transport
  std::int64_t generation_ = 0;
  ShootingTransportState transportState_ = ShootingTransportState::unavailable;

  // Discovery and the camera. The camera object itself is only touched on cameraQueue_.
  struct CameraSlot {
    std::unique_ptr<Camera> camera;
  };
  std::shared_ptr<CameraSlot> slot_ = std::make_shared<CameraSlot>();
  bool discoveryStarted_ = false;
  DispatchTimer discoveryTimer_;
  std::unique_ptr<CameraDeviceMonitor> deviceMonitor_;
  bool busScanRequested_ = false;  // a device came or went: list the attached cameras at the next poll
  bool pollInFlight_ = false;
  // The device count last logged: without hotplug events the cameras are listed every period, and the
  // log says only when their number changed.
  std::optional<std::size_t> loggedDeviceCount_;
  std::optional<CameraDeviceInfo> camera_;
  std::uint64_t cameraGeneration_ = 0;
  bool openInFlight_ = false;
  bool openSucceeded_ = false;
  bool catalogReady_ = false;
  bool baselineReady_ = false;
  bool walkInFlight_ = false;
  bool cameraHeldElsewhere_ = false;
  // When the catalog walk whose files are being looked at was asked for (its lines give durationMs).
  DispatchQueue::Clock::time_point walkStarted_{};

  // Catalog
  std::set<std::string> baselineNames_;
  std::set<std::string> sessionFilenames_;
  std::set<std::string> kelmoraCameraOwnedNames_;
  bool kelmoraCameraOwnedNamesLoaded_ = false;
  bool kelmoraCameraOwnedNamesUnsaved_ = false;  // the last write of the names file failed
  std::optional<bool> snapshotUnsaved_;          // the `completed` of a snapshot whose write failed
  DispatchTimer reconcileTimer_;
  DispatchWorkItem reconcileBurst_;

  // Queue (main queue; one download at a time)
  std::map<std::string, USBTransferJob> jobs_;
  std::vector<std::string> jobOrder_;
  std::optional<std::string> activeDownloadKey_;
  std::set<std::string> destinationFailureLogged_;
  int commitsInFlight_ = 0;
};

}  // namespace kelmora
