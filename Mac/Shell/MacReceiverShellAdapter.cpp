/*
 * Builds the receiver service, its live side and the shooting workspace in one constructor, then
 * answers the shell's reads from the values they publish. The workspace is made first, the camera
 * transfer and the live side are given its model, and the service follows, reached by the earlier
 * callbacks through a weak slot that is filled once it exists. Reads return copies of the moment,
 * to be asked for again when `changes` is sent; four subscriptions feed that signal. Operations
 * are passed on to the service or the live side. The destructor waits for the startup scan before
 * it cancels the subscriptions and stops the service.
 */
#include "Mac/Shell/MacReceiverShellAdapter.hpp"

#include "Mac/Shell/CameraTransferWiring.hpp"
#include "Mac/Shell/ShellReceiverNavigation.hpp"
#include "Mac/Shell/ShootingLiveWorkspaceShellAdapter.hpp"
#include "Mac/Shell/ShootingSessionDestination.hpp"

#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"
#include "Mac/Conversion/ImageConvertFinderReveal.hpp"
#include "Mac/Foundation/KelmoraBuildInfo.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Library/ShootingLibraryCatalog.hpp"
#include "Mac/LiveShooting/ReceiverLiveStatus.hpp"
#include "Mac/LiveShooting/ShootingDiskCacheCleanup.hpp"
#include "Mac/LiveShooting/ShootingFileImportPresenter.hpp"
#include "Mac/LiveShooting/ShootingTransferPresenter.hpp"
#include "Mac/Receiver/CameraTransferHooks.hpp"
#include "Mac/Receiver/HostInterfaces.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Store/UnsavedShootingRetry.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Link/ProtocolCompatibility.hpp"

namespace kelmora {

namespace {

// Built at first use; the language makes that first construction thread-safe, which matters
// because the startup scan logs from its own queue.
const Logger& adapterLog() {
  static const Logger log("app.kelmora", "shell");
  return log;
}

// There is no default case, so a compiler that checks enum switches can point here when a link
// kind is added; a value without a case ends as unknown.
ShellLinkKind shellLink(ConnectionLinkKind kind) {
  switch (kind) {
    case ConnectionLinkKind::wifi:
      return ShellLinkKind::wifi;
    case ConnectionLinkKind::usbThunderbolt:
      return ShellLinkKind::usbThunderbolt;
    case ConnectionLinkKind::unknown:
      break;
  }
  return ShellLinkKind::unknown;
}

// Lets an absent version or build number travel as "no value" instead of as an empty text.
std::optional<std::string> unlessEmpty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// The disk caches of a deleted shooting, and the camera transfer's unfinished snapshot of it, which must
// not bring the session back at the next start. Any thread, as the caches and the camera take their own
// locks; once the camera transfer is gone only the caches are cleaned.
class CameraSnapshotCleanup final : public ShootingRemovalCleanup {
 public:
  // Held weakly, so that this cleanup, which is handed to the live side, does not keep the camera
  // transfer alive.
  explicit CameraSnapshotCleanup(std::weak_ptr<CameraTransferService> camera) : camera_(std::move(camera)) {}

  void removeThumbnailSession(const UUID& libraryID, const UUID& sessionID) override {
    caches_.removeThumbnailSession(libraryID, sessionID);
  }
  void removePreviewSession(const UUID& sessionID) override { caches_.removePreviewSession(sessionID); }
  void removeThumbnailLibrary(const UUID& libraryID) override { caches_.removeThumbnailLibrary(libraryID); }
  void removeFromSessionIndex(const UUID& sessionID) override { caches_.removeFromSessionIndex(sessionID); }
  void retireSnapshot(const UUID& sessionID) override {
    if (auto camera = camera_.lock()) camera->retireSnapshot(sessionID);
  }

 private:
  ShootingDiskCacheCleanup caches_;
  std::weak_ptr<CameraTransferService> camera_;
};

// Keeps "no shooting" apart from "a shooting without photos": no status stays empty, while a
// session with 0 photos gives a status whose count is 0.
std::optional<ShellLiveStatus> shellStatus(const std::optional<LiveShootingMacStatus>& status) {
  if (!status) return std::nullopt;
  return ShellLiveStatus{status->sessionID, status->photoCount};
}

}  // namespace

// What the caller supplies wins: camera hooks, cleanup, workspace and reveal get defaults only
// where they are empty, and a camera in `options` goes before one in `live`. Both arguments are
// changed in place and later moved from, so a default has to be set before its argument is moved.
MacReceiverShellAdapter::MacReceiverShellAdapter(MacReceiverService::Options options,
                                                 ReceiverLiveSide::Environment live)
    : fileManager_(std::make_unique<ImageConvertFinderReveal>()) {
  // Before anything asks for the session index: its one-time migration needs the ledger's sessions.
  ShootingSessionIndex::setSharedLedgerSource([] { return ShootingTransferLedger::shared().allRecords(); });
  // The hello answer and the advertisement tell phones which application they talk to; the link layer
  // knows the version only once it is told, before the first connection.
  setLocalApplicationVersion(unlessEmpty(KelmoraBuildInfo::marketingVersion()),
                             unlessEmpty(KelmoraBuildInfo::buildNumber()));
  // The callbacks hold the slot weakly and the slot holds a plain pointer, hence two checks at
  // each use: the slot goes with the adapter, and its pointer is null while no navigation is set.
  std::weak_ptr<ShellReceiverNavigation*> navigation = navigation_;
  options.onPresentReceiveDevice = [navigation](const std::string& deviceID) {
    if (auto to = navigation.lock(); to && *to) (*to)->presentReceiveDevice(deviceID);
  };
  // One slot shared by the destination callbacks: they copy the pointer to the slot, so filling it
  // later reaches them all. The inner pointer is weak so that the callbacks do not keep the
  // service alive.
  const auto receiverForWorkspace = std::make_shared<std::weak_ptr<MacReceiverService>>();
  {
    // The workspace reads and writes the same review marks as the live side.
    ShootingWorkspaceAssembly::Options workspace;
    workspace.environment.store = live.store;
    workspace.flags = live.flags ? live.flags : &ShootingPhotoFlags::shared();
    workspace.ledger = &ShootingTransferLedger::shared();
    // The receiver is made below; until then (and after it went) no destination is held.
    workspace.acquireDestination =
        [receiver = receiverForWorkspace,
         defaults = options.defaults ? options.defaults : Defaults::standard()](
            const std::string& destinationID,
            const std::string& deviceID) -> std::optional<ShootingHeldDestination> {
      // The local strong reference keeps the service in being until the hold has been made.
      auto service = receiver->lock();
      if (!service) return std::nullopt;
      auto held = ShootingSessionDestination::hold(*service, defaults, destinationID, deviceID);
      if (!held) return std::nullopt;
      return std::move(*held);
    };
    assembly_ = std::make_unique<ShootingWorkspaceAssembly>(std::move(workspace));
    model_ = assembly_->model();
  }
  // The bridge tells the receiver's own camera hooks of the main connection; one object serves both.
  if (!options.cameraTransfer && live.camera) options.cameraTransfer = live.camera;
  // Runs when neither `options` nor `live` brought camera hooks. Otherwise `cameraTransfer_` stays
  // null, and then neither the snapshot cleanup nor the start of discovery below applies.
  if (!options.cameraTransfer) {
    CameraTransferService::Options camera;
    camera.acquireDestination = [receiver = receiverForWorkspace,
                                 defaults = options.defaults ? options.defaults : Defaults::standard()](
                                    const std::string& destinationID, const std::string& deviceID) {
      auto service = receiver->lock();
      // Unlike the workspace's callback, this one does not return early: a service that is not
      // there is passed on as a null pointer.
      return ShootingSessionDestination::resolve(service.get(), defaults, destinationID, deviceID);
    };
    cameraTransfer_ = makeApplicationCameraTransfer(model_, assembly_->topics(), std::move(camera));
    options.cameraTransfer = cameraTransfer_;
    if (!live.cleanup) live.cleanup = std::make_shared<CameraSnapshotCleanup>(cameraTransfer_);
  }
  // Written back even when `live` had its own camera, so both sides end up with the same object.
  live.camera = options.cameraTransfer;
  workspace_ = std::make_unique<ShootingWorkspaceShellAdapter>(model_, assembly_->topics());
  // The overview's file deletion is given the assembly's removal, the same one the default live
  // workspace gets below, so both work with one removal state.
  overviewWorkspace_ = std::make_unique<ShootingOverviewShellAdapter>(
      model_, assembly_->topics(),
      std::make_shared<ShootingRemovalFileDeletion>(model_, assembly_->topics(), assembly_->removal()));
  if (!live.workspace) {
    live.workspace = std::make_shared<ShootingLiveWorkspaceShellAdapter>(model_, assembly_->topics(),
                                                                         assembly_->removal());
  }
  if (!live.reveal) {
    // Returns at once: the file manager is asked in the background.
    live.reveal = [](const std::filesystem::path& item) {
      ImageConvertFinderReveal().reveal({item}, std::nullopt);
    };
  }
  // `live` is spent from here on. The live side must exist before the service, because it is given
  // `options` before they are moved into the service.
  live_ = ReceiverLiveSide::create(std::move(live));
  live_->setOnPresentShootingWorkspace([navigation] {
    if (auto to = navigation.lock(); to && *to) (*to)->presentShootingWorkspace();
  });
  // A shooting opened while a camera session starts, ends or transfers is refused; the user hears why.
  model_->setOnHistoryOpenBlocked([weakLive = std::weak_ptr<ReceiverLiveSide>(live_)] {
    if (auto side = weakLive.lock()) side->shootingManageNotice = L::text("shooting.workspace.open.blocked");
  });
  // Has to come before the move on the next line, after which `options` no longer holds the hooks.
  // `attach` completes the pairing once there is a service to hand over.
  live_->install(options);
  // After this the slot is filled, and from then on the destination callbacks above can find a
  // service.
  service_ = MacReceiverService::make(std::move(options));
  *receiverForWorkspace = service_;
  // Cameras are looked for from the receiver's start, and an unfinished session comes back.
  if (cameraTransfer_) cameraTransfer_->startDiscovery();
  live_->attach(service_);
  // The subscriptions capture a bare `this`, which holds because the destructor cancels all four.
  // They are made late, so changes published earlier in the construction are not forwarded.
  serviceChanges_ = service_->objectWillChange().subscribe([this] { changes_.send(); });
  liveChanges_ = live_->status().objectWillChange().subscribe([this] { changes_.send(); });
  noticeChanges_ = live_->objectWillChange().subscribe([this] { changes_.send(); });
  // The model is kept as a member because `unsavedShootings` reads from it and not from the store.
  unsaved_ = live_->store().unsaved().unsavedShootings();
  unsavedChanges_ = unsaved_->objectWillChange().subscribe([this] { changes_.send(); });
  noteUnnamedOriginals();
}

// Walks the sessions on a serial queue of its own, logs each one that has unnamed originals, and
// shows at most one notice, for the first of them. With sessions A, B and C having 0, 2 and 5 such
// files, B and C are logged and the notice names B with the count 2.
void MacReceiverShellAdapter::noteUnnamedOriginals() {
  startupScan_ =
      std::make_unique<DispatchQueue>(DispatchQueue::serial("app.kelmora.mac.shell.unnamed-originals"));
  // The store is captured by reference, which relies on the destructor draining this queue while
  // `live_` is still held.
  startupScan_->async([&store = live_->store(), live = std::weak_ptr<ReceiverLiveSide>(live_)] {
    std::optional<std::string> notice;
    for (const LiveShootingSession& session : store.sessions()) {
      // No answer for a session and an empty answer are both passed over without a log entry.
      const auto unnamed = store.intake().unnamedOriginals(session.sessionID);
      if (!unnamed || unnamed->empty()) continue;
      // Never deleted: they may be the user's, and a phone that sends one again adds it to the shooting.
      adapterLog().error("SHELL originals in no photo",
                         {logPublic("shooting", session.sessionID.string()),
                          logPublic("count", unnamed->size()), logPrivate("first", unnamed->front())});
      if (!notice) {
        notice = L::format("mac.shell.unnamed_originals",
                           {session.name, static_cast<std::int64_t>(unnamed->size())});
      }
    }
    if (!notice) return;
    // The notice is read and written on the main queue, where the adapter's other methods use it.
    // This block may run after the destructor, which drains only the scan's queue, hence the weak
    // reference.
    DispatchQueue::main().async([live, notice = std::move(*notice)] {
      auto side = live.lock();
      // A notice already on show is not overwritten; in that case the log alone tells of the
      // originals.
      if (side && !side->shootingManageNotice->has_value()) side->shootingManageNotice = notice;
    });
  });
}

MacReceiverShellAdapter::~MacReceiverShellAdapter() {
  // On a serial queue an empty synchronous block returns once the scan queued before it has
  // finished. The scan posts to the main queue without waiting for it, so blocking here does not
  // make the two wait for each other.
  if (startupScan_) startupScan_->sync([] {});
  // Cancelled before the service is stopped, so that what changes during the stop is not forwarded
  // from a half-destroyed adapter.
  serviceChanges_.cancel();
  liveChanges_.cancel();
  noticeChanges_.cancel();
  unsavedChanges_.cancel();
  // The service is shared and may outlive the adapter, so the window's callback is taken out of
  // it.
  service_->onConsoleSessionChanged = nullptr;
  service_->stop();
}

std::optional<std::string> MacReceiverShellAdapter::pairingSAS() const {
  // The star reads the published value, which is itself an optional; an empty one is returned as
  // it is.
  return *service_->pairingSAS;
}

std::optional<std::string> MacReceiverShellAdapter::pairingPeerHint() const {
  return *service_->pairingPeerHint;
}

void MacReceiverShellAdapter::setPairingHelpOpenedByUser(bool opened) {
  // Setting the state it already has assigns nothing, so the interface can repeat the call without
  // causing another round of `changes`.
  if (*service_->pairingHelpOpenedByUser != opened) service_->pairingHelpOpenedByUser = opened;
}

void MacReceiverShellAdapter::rejectPendingPairing() {
  service_->rejectPendingPairing();
}

// The code comes from the caller and is not read here from `pairingSAS`, whose value may have
// changed since it was shown. The service's answer is dropped; the state can be read through
// `pairingAllowed`.
void MacReceiverShellAdapter::allowPendingPairing(const std::string& shownCode) {
  (void)service_->allowPendingPairing(shownCode);
}

bool MacReceiverShellAdapter::pairingPending() const {
  return service_->hasActivePairing();
}

bool MacReceiverShellAdapter::pairingAllowed() const {
  return *service_->pairingAllowed;
}

// The status message counts as a pairing notice only while the status is a wrong code; for any
// other kind the result is empty, even if there is a message.
std::optional<std::string> MacReceiverShellAdapter::pairingNotice() const {
  if (*service_->statusKind != ReceiverStatusKind::wrongCode) return std::nullopt;
  return *service_->statusMessage;
}

bool MacReceiverShellAdapter::isListening() const {
  return *service_->isListening;
}

bool MacReceiverShellAdapter::autoStart() const {
  return *service_->autoStart;
}

void MacReceiverShellAdapter::start() {
  service_->start();
}

// Empty unless the service is listening and discovery is unavailable at the same time. The
// addresses are gathered anew on each call, so a network change shows at the next read.
std::optional<ShellDiscoveryUnavailable> MacReceiverShellAdapter::discoveryUnavailable() const {
  if (!*service_->isListening || *service_->discoveryState != ReceiverDiscoveryState::unavailable) {
    return std::nullopt;
  }
  // Only the addresses one can type in; which of them are cable links does not matter to the user.
  auto all = HostInterfaces::typeableAddresses(
      HostInterfaces::addressLists(HostInterfaces::currentAddresses(), {}).all);
  return ShellDiscoveryUnavailable{std::move(all), service_->advertisedServicePort()};
}

// Paired and unpaired peers are both listed, in the service's order; `ReceiveDeviceList` sorts
// them out by `isPaired` and `deviceID`.
std::vector<ShellConnectedPeer> MacReceiverShellAdapter::connectedPeers() const {
  std::vector<ShellConnectedPeer> peers;
  peers.reserve(service_->connectedPeers->size());
  for (const ConnectedPeerInfo& info : *service_->connectedPeers) {
    peers.push_back({info.id, info.deviceName, info.deviceID, info.isPaired, shellLink(info.link),
                     info.awaitingAllowance});
  }
  return peers;
}

// The order matters: `ReceiveDeviceList::items` keeps it, and `preferredID` may fall back on the
// first row.
std::vector<ShellPairedDevice> MacReceiverShellAdapter::pairedDeviceFolders() const {
  std::vector<ShellPairedDevice> devices;
  devices.reserve(service_->pairedDeviceFolders->size());
  for (const PairedDeviceFolderRow& row : *service_->pairedDeviceFolders) {
    devices.push_back({row.deviceID, row.name});
  }
  return devices;
}

std::optional<std::string> MacReceiverShellAdapter::pendingFolderAccessDeviceID() const {
  return *service_->pendingFolderAccessDeviceID;
}

void MacReceiverShellAdapter::clearPendingFolderAccessDeviceID() {
  // Assigned only when a value is there, so clearing twice does not publish twice.
  if (service_->pendingFolderAccessDeviceID->has_value())
    service_->pendingFolderAccessDeviceID = std::nullopt;
}

std::vector<ShellShootingSummary> MacReceiverShellAdapter::liveHistory() const {
  std::vector<ShellShootingSummary> summaries;
  const auto& history = *live_->status().liveHistory;
  summaries.reserve(history.size());
  for (const ShootingHistoryLiveSummary& summary : history) {
    summaries.push_back({summary.sessionID, summary.name, summary.startedAt, summary.photoCount});
  }
  return summaries;
}

// The shooting in progress, published apart from the opened one; `runningWork` looks at this one
// alone.
std::optional<ShellLiveStatus> MacReceiverShellAdapter::liveShootingStatus() const {
  return shellStatus(*live_->status().liveShootingStatus);
}

std::optional<ShellLiveStatus> MacReceiverShellAdapter::openedLiveStatus() const {
  return shellStatus(*live_->status().openedLiveStatus);
}

std::optional<UUID> MacReceiverShellAdapter::openedLiveSessionID() const {
  return *live_->status().openedLiveSessionID;
}

LiveShootingFocus MacReceiverShellAdapter::liveFocus() const {
  return live_->status().liveFocus();
}

// A refusal is logged and returned as false, so the caller must not assume that the shooting is
// open.
bool MacReceiverShellAdapter::openLiveShootingHistory(const UUID& sessionID) {
  const bool opened = live_->status().openLiveShootingHistory(sessionID);
  if (!opened) {
    adapterLog().notice("SHELL shooting not opened", {logPublic("session", sessionID.lowercaseString())});
  }
  return opened;
}

void MacReceiverShellAdapter::closeOpenedShooting() {
  live_->status().closeOpenedShooting();
}

void MacReceiverShellAdapter::renameActiveLibrary(const std::string& name) {
  live_->renameActiveLibrary(name);
}

// Falls back on the store's root when no library is active, so the result holds a path in either
// case. `shootingStoreRoot` ignores the active library.
std::optional<std::filesystem::path> MacReceiverShellAdapter::activeLibraryRoot() const {
  if (auto url = live_->catalog().activeURL()) return url;
  return live_->store().root();
}

std::optional<std::string> MacReceiverShellAdapter::shootingManageNotice() const {
  return *live_->shootingManageNotice;
}

void MacReceiverShellAdapter::clearShootingManageNotice() {
  if (live_->shootingManageNotice->has_value()) live_->shootingManageNotice = std::nullopt;
}

LiveStorageNotice MacReceiverShellAdapter::liveStorageNotice() const {
  return *live_->status().liveStorageNotice;
}

void MacReceiverShellAdapter::clearLiveStorageNotice() {
  // Compared first for the same reason as the other clearing calls: `none` is not published over
  // `none`.
  if (*live_->status().liveStorageNotice != LiveStorageNotice::none)
    live_->status().liveStorageNotice = LiveStorageNotice::none;
}

std::vector<ShellUnsavedShooting> MacReceiverShellAdapter::unsavedShootings() const {
  std::vector<ShellUnsavedShooting> shootings;
  for (const UnsavedShooting& shooting : *unsaved_->shootings) {
    // The last field is true for an unavailable place alone; other failures are listed too, with
    // false.
    shootings.push_back(
        {shooting.sessionID, shooting.name, shooting.failure == PersistFailure::placeUnavailable});
  }
  return shootings;
}

// Entries come in a fixed order, and an import and a transfer share one entry: with both under way
// the list still holds a single `importOrTransfer`.
std::vector<ShellRunningWork> MacReceiverShellAdapter::runningWork() const {
  std::vector<ShellRunningWork> running;
  // A snapshot can remain after the work is done, as a card in its finished phase, so the phase is
  // tested as well as the presence.
  const auto& import = live_->fileImport()->snapshot.value();
  const auto& transfer = live_->transfer()->snapshot.value();
  if ((import && import->phase != ShootingImportPhase::finished) ||
      (transfer && transfer->phase != LibraryShootTransferPhase::finished)) {
    running.push_back(ShellRunningWork::importOrTransfer);
  }
  // A live shooting counts as running only with a phone connected: a session with 120 photos and
  // no peers adds nothing.
  if (liveShootingStatus() && !service_->connectedPeers->empty())
    running.push_back(ShellRunningWork::liveShooting);
  if (!service_->inboundProgressByDevice->empty()) running.push_back(ShellRunningWork::arrivingFile);
  if (assembly_ && assembly_->removal() && assembly_->removal()->pendingLightroomHandoffs() > 0)
    running.push_back(ShellRunningWork::handOff);
  return running;
}

// Cancels the import and the transfer if they are still under way, then stops the service whether
// or not anything was running.
void MacReceiverShellAdapter::endRunningWork() {
  // A finished card is left as it is: it has nothing to cancel.
  if (const auto& import = live_->fileImport()->snapshot.value();
      import && import->phase != ShootingImportPhase::finished)
    live_->fileImport()->cancel();
  if (const auto& transfer = live_->transfer()->snapshot.value();
      transfer && transfer->phase != LibraryShootTransferPhase::finished)
    live_->transfer()->cancel();
  // Phones are let go and a file on its way is dropped, as when its phone goes; phones send it again.
  service_->stop();
}

void MacReceiverShellAdapter::presentLibraryError(ShootingLibraryCatalogError error) {
  // Replaces a notice already on show, unlike the startup scan, which gives way to it.
  live_->shootingManageNotice = L::text(libraryNoticeKey(error));
}

std::filesystem::path MacReceiverShellAdapter::shootingStoreRoot() const {
  return live_->store().root();
}

// The sources refer to parts owned by this adapter and to the adapter itself, which cannot be
// copied, so the returned model must be destroyed before the adapter.
std::unique_ptr<ShootingsOverviewModel> MacReceiverShellAdapter::makeShootingsOverview(
    ShootingsOverviewModel::Host& host) {
  ShootingsOverviewModel::Sources sources{ShootingSessionIndex::shared(),
                                          live_->status(),
                                          live_->shootingActions(),
                                          live_->catalog(),
                                          *overviewWorkspace_,
                                          *fileManager_,
                                          *this,
                                          live_->store()};
  auto overview = std::make_unique<ShootingsOverviewModel>(sources, host);
  return overview;
}

// Writes into the shared slot, so the callbacks installed by the constructor reach the new
// navigation without being set again. The pointer is not owned: whoever sets it must drop it
// before the object goes.
void MacReceiverShellAdapter::setNavigation(ShellReceiverNavigation* navigation) {
  *navigation_ = navigation;
}

void MacReceiverShellAdapter::dropNavigation(const ShellReceiverNavigation* navigation) {
  // Clears only its own entry. If window B was set before window A drops itself, the slot holds B
  // and A's call changes nothing.
  if (*navigation_ == navigation) *navigation_ = nullptr;
}

// There is one callback, so a new one replaces the last.
void MacReceiverShellAdapter::setOnConsoleSessionChanged(std::function<void(bool)> callback) {
  service_->onConsoleSessionChanged = std::move(callback);
}

}  // namespace kelmora
