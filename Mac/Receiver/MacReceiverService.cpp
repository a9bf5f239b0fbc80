/*
 * Builds the receiver, repairs its history after a kill, and opens, advertises and takes down its
 * TLS listener. make() runs construct() once; after that start() goes through stop(),
 * startListenerCore() and startListener(), while the listener's own queue only forwards states and
 * connections to the main queue. listener_ is the listener in charge and cancellingListener_ one
 * that is going down, and handleListenerState compares against both to sort out late notices. The
 * login session gates every start through sessionAllowsAdvertising_, and losing that session stops
 * the listener and its sessions.
 */
#include "Mac/Receiver/MacReceiverService.hpp"

#include <algorithm>
#include <set>
#include <type_traits>
#include <variant>

#include "Mac/Folders/MacDeviceTransferLocationPermissions.hpp"
#include "Mac/Folders/MacFolderBrowseService.hpp"
#include "Mac/Folders/MacPersistentDestinationStore.hpp"
#include "Mac/Folders/MacTransferLocationStore.hpp"
#include "Mac/Folders/ReceiverSaveFolders.hpp"
#include "Mac/Foundation/KelmoraEnvironmentLog.hpp"
#include "Mac/Foundation/ReceiverLocalize.hpp"
#include "Mac/Receiver/CameraTransferHooks.hpp"
#include "Mac/Receiver/ConsoleSessionMonitor.hpp"
#include "Mac/Receiver/IncomingFileWriter.hpp"
#include "Mac/Receiver/IncomingPartialFiles.hpp"
#include "Mac/Receiver/PairedDeviceTrustStore.hpp"
#include "Mac/Receiver/ReceivedHistoryJournal.hpp"
#include "Mac/Receiver/ReceivedTransferHistoryStore.hpp"
#include "Mac/Security/KelmoraTLSParameters.hpp"
#include "Mac/Security/MacIdentity.hpp"
#include "Mac/Security/TLSDiagnostics.hpp"
#include "Mac/Security/TLSIdentityManager.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/LoginSession/SystemWakeMonitor.hpp"
#include "Platform/Network/TlsListener.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Platform/ServiceDiscovery/ServiceAdvertiser.hpp"
#include "Platform/Volumes/MountWatcher.hpp"
#include "Shared/Foundation/MutexLock.hpp"
#include "Shared/Identity/AppBrand.hpp"
#include "Shared/Identity/ComputerDisplayName.hpp"
#include "Shared/Link/KelmoraBonjourTXT.hpp"

namespace kelmora {
namespace {

// Made on first use, so no other static initializer can meet it unbuilt; C++ makes that first
// construction thread-safe.
const Logger& receiverLog() {
  static const Logger log("app.kelmora", "receiver");
  return log;
}

TxtRecord txtRecord(const std::string& macInstanceID, const std::string& displayName) {
  TxtRecord txt;
  for (auto& entry : KelmoraBonjourTXT::record(PeerAppInfo::local(), macInstanceID, displayName)) {
    txt.emplace_back(std::move(entry.key), std::move(entry.value));
  }
  return txt;
}

}  // namespace

// These stand here because destroying or moving the unique_ptr members needs their complete types,
// which the header only forward-declares. A declared destructor also suppresses the implicit
// moves, so both are defaulted by hand; the unique_ptr members make Options move-only.
MacReceiverService::Options::Options() = default;
MacReceiverService::Options::~Options() = default;
MacReceiverService::Options::Options(Options&&) noexcept = default;
MacReceiverService::Options& MacReceiverService::Options::operator=(Options&&) noexcept = default;

// Construction has two steps because weak_from_this() yields an empty pointer until a shared_ptr
// owns the object. construct() hands such weak pointers to its callbacks, so work moved from there
// into the constructor would leave callbacks that never reach the service.
std::shared_ptr<MacReceiverService> MacReceiverService::make(Options options) {
  std::shared_ptr<MacReceiverService> service(new MacReceiverService(std::move(options)));
  service->construct();
  return service;
}

std::shared_ptr<MacReceiverService> MacReceiverService::make() {
  return make(Options());
}

MacReceiverService::MacReceiverService(Options options)
    : options_(std::move(options)),
      listenerQueue_(DispatchQueue::serial("app.kelmora.mac.listener")),
      historyQueue_(DispatchQueue::serial("app.kelmora.receiver.history")) {}

// By now every weak pointer to the service has expired, so queued tasks and callbacks can no
// longer reach it. The history is saved here without settling its journal entries: the next run
// finds them again in recoverHistoryJournal and merges them into what was saved.
MacReceiverService::~MacReceiverService() {
  std::map<UUID, std::shared_ptr<ClientSession>> sessions;
  {
    // The table is emptied under the lock and the sessions are cancelled after it is released,
    // since the lock is never held while calling out.
    MutexLock guard(sessionsLock_);
    sessions.swap(sessions_);
  }
  for (auto& [id, session] : sessions) {
    session->relay->cancel();
  }
  if (listener_) listener_->cancel();
  // A file noted without its save, whose later file's task will not run now (the journal holds both).
  if (historyUnsaved_) historyStore_->save(transferHistoryByDevice.value());
}

// The order matters: the stores come first, then the folders, then the callbacks that use them,
// and last the history and the sweeps. It uses up options_.trustStore and options_.consoleMonitor
// by moving them, so it can run only once.
void MacReceiverService::construct() {
  defaults_ = options_.defaults ? options_.defaults : Defaults::standard();
  trustStore_ = options_.trustStore ? std::move(options_.trustStore) : PairedDeviceTrustStore::standard();
  camera_ = options_.cameraTransfer ? options_.cameraTransfer : CameraTransferHooks::makeInert();
  consoleMonitor_ =
      options_.consoleMonitor ? std::move(options_.consoleMonitor) : ConsoleSessionMonitor::makeDefault();
  historyStore_ = std::make_unique<ReceivedTransferHistoryStore>(defaults_);
  transferLocations_ = std::make_unique<MacTransferLocationStore>(defaults_, applicationLocalize());
  persistentDestinations_ = std::make_unique<MacPersistentDestinationStore>(defaults_);
  // Takes references to the two stores made just above. They must exist first and outlive it,
  // which the member order gives: members are destroyed in reverse, so the browse service goes
  // before both stores.
  folderBrowse_ = std::make_unique<MacFolderBrowseService>(*transferLocations_, *persistentDestinations_);
  locationPermissions_ = std::make_unique<MacDeviceTransferLocationPermissions>(defaults_);

  macInstanceID_ = MacIdentity::installationID();
  advertisedDisplayName.set(MacIdentity::displayName());
  pairedDeviceNames.set(trustStore_->pairedDeviceNames());
  // A setting that was never stored counts as on; the default is published but not written back.
  autoStart.set(defaults_->boolValue(autoStartKey).value_or(true));

  ReceiverSaveFolders::Options folderOptions;
  folderOptions.defaultFallbackRoot = Paths::picturesDirectory() / "Kelmora";
  folderOptions.localize = applicationLocalize();
  folders_ = std::make_unique<ReceiverSaveFolders>(defaults_, std::move(folderOptions));
  saveDirectory.set(folders_->saveDirectory().string());
  publishDefaultFolder();
  // Before the devices' folders are made: an earlier build's paths would make its old folders again.
  (void)folders_->migrateLegacyContainerFallbacksIfNeeded(trustStore_->pairedNames());
  for (const auto& [deviceID, name] : trustStore_->pairedNames()) {
    folders_->ensureDeviceFolders(deviceID, name);
  }
  // Until this is set rebuildPairedDeviceFolders does nothing, so no rows are made from folders
  // that are only partly prepared.
  didFinishInit_ = true;

  std::weak_ptr<MacReceiverService> weak = weak_from_this();
  CameraTransferHooks::Callbacks callbacks;
  // The hooks may call from another queue, so whatever touches published state hops to the main
  // queue first. The two send callbacks below call straight through, as those pushes may run on
  // any queue.
  callbacks.onStatusChanged = [weak] {
    weakAsync(DispatchQueue::main(), weak, [](MacReceiverService& self) {
      self.objectWillChange().send();
      self.pushImageCaptureCapability();
    });
  };
  callbacks.onPhotoReceived = [weak](const ShootingTransferRecord& record) {
    if (auto self = weak.lock()) self->sendShootingPhotoReceived(record);
  };
  callbacks.onTransportLease = [weak](const ShootingTransportLease& lease) {
    if (auto self = weak.lock()) self->sendShootingTransportLease(lease);
  };
  callbacks.onChanged = [weak] {
    auto self = weak.lock();
    // noteChange decides whether this notice has to queue a forward; when it answers false nothing
    // is queued, so a burst of camera changes does not send one change notice each.
    if (!self || !self->cameraChangeForward_.noteChange()) return;
    weakAsync(DispatchQueue::main(), weak, [](MacReceiverService& receiver) {
      receiver.cameraChangeForward_.willForward();
      receiver.objectWillChange().send();
    });
  };
  callbacks.currentRelayConnected = [weak] {
    auto self = weak.lock();
    return self && self->anySessionAuthorized();
  };
  camera_->setCallbacks(std::move(callbacks));

  // Phones paired before transfer locations existed may use every known location once.
  const auto locationIDs = transferLocations_->allLocationIDs();
  const std::set<UUID> knownLocations(locationIDs.begin(), locationIDs.end());
  std::vector<std::string> pairedDeviceIDs;
  for (const auto& [deviceID, token] : trustStore_->pairedTokens()) pairedDeviceIDs.push_back(deviceID);
  locationPermissions_->migrateExistingPairedDevicesIfNeeded(pairedDeviceIDs, knownLocations);
  // Locations that could not be read are still someone's: their permissions stay until they can be.
  if (transferLocations_->loadedCompletely()) locationPermissions_->pruneUnknownLocations(knownLocations);

  // Installed only after the folders are ready, because a change of names rebuilds the folder rows
  // at once.
  trustStore_->setOnNamesChanged([weak] {
    if (auto self = weak.lock()) self->pairedNamesChanged();
  });
  consoleMonitor_->start([weak](bool active) {
    if (auto self = weak.lock()) self->handleConsoleSessionChanged(active);
  });

  // Must come before recoverHistoryJournal, which merges into the published history. Recovering
  // into an empty history would save only the journal's few records over the stored ones.
  transferHistoryByDevice.set(historyStore_->load());
  historyJournal_ = std::make_shared<ReceivedHistoryJournal>(Paths::dataDirectory() / historyJournalName);
  recoverHistoryJournal();
  removeLeftBehindPartialFiles();
  rebuildPairedDeviceFolders();
  refreshTransferLocationRows();
  startVolumeMonitoring();
}

// Merges the journal's records into the loaded history, then shortens the journal. The order is
// what protects a record: saved to the defaults, flushed to disk, and only then forgotten, so a
// kill at any step leaves it in at least one place.
void MacReceiverService::recoverHistoryJournal() {
  const auto recovered = historyJournal_->recover();
  if (!recovered.entries.empty()) {
    std::vector<ReceivedTransferRecord> records;
    for (const auto& entry : recovered.entries) records.push_back(entry.record);
    auto history = ReceivedTransferHistoryStore::merging(records, transferHistoryByDevice.value());
    // Equal when the earlier run had saved its history but was killed before the journal was
    // shortened; then nothing is written or published again.
    if (history != transferHistoryByDevice.value()) {
      receiverLog().notice("HISTORY records put back from the journal",
                           {logPublic("files", recovered.entries.size())});
      historyStore_->save(history);
      transferHistoryByDevice.set(std::move(history));
    }
    // Entries are marked even when the merge changed nothing, since the history holds them either
    // way. Without the mark settled() would not name them and they would stay in the journal.
    for (const auto& entry : recovered.entries) historyJournal_->noteRecorded(entry.record.id);
  }
  // A journal that gave back no entries but dropped some still goes on, so that it is rewritten
  // without the dropped ones. Only one with neither is left alone.
  if (recovered.entries.empty() && recovered.dropped == 0) return;
  // The journal may let go of what the defaults now hold on disk.
  if (auto flushed = defaults_->flush(); !flushed) return;
  if (auto forgotten = historyJournal_->forget(historyJournal_->settled()); !forgotten) {
    receiverLog().error("HISTORY journal rewrite failed", {logPublic("error", toString(forgotten.error()))});
  }
}

// Main queue. Does nothing at 255 settled entries and starts at 256, and the flag keeps a second
// compaction from being queued while one is on its way. The task holds the journal and the
// defaults themselves, so it can finish after the service is gone.
void MacReceiverService::compactHistoryJournalIfDue() {
  if (historyJournalCompacting_ || historyJournal_->settledCount() < historyJournalCompactionThreshold)
    return;
  historyJournalCompacting_ = true;
  historyQueue_.async([weak = weak_from_this(), journal = historyJournal_, defaults = defaults_] {
    // Read before the flush on purpose: these entries' records were already saved, so the flush
    // covers them. An entry settled while the flush runs is not in this list and waits for the
    // next compaction; reading the list afterwards could drop a record that is not on disk yet.
    const auto settled = journal->settled();
    // A compaction that fails leaves the journal as it was, whole; the next compaction tries again.
    if (defaults->flush()) (void)journal->forget(settled);
    weakAsync(DispatchQueue::main(), weak,
              [](MacReceiverService& self) { self.historyJournalCompacting_ = false; });
  });
}

// The paths are collected here and moved into the task, which therefore needs nothing of the
// service. A folder listed twice, such as a save folder that is also a shared location, costs
// little because each folder is swept once per process.
void MacReceiverService::removeLeftBehindPartialFiles() {
  std::vector<std::filesystem::path> folders{folders_->saveDirectory(), folders_->defaultFallbackRoot()};
  for (const auto& [deviceID, settings] : folders_->deviceFolders()) {
    folders.emplace_back(settings.preferredPath);
    folders.emplace_back(settings.fallbackPath);
  }
  folders_->withDefaultAccess([&](SecurityScopedFolderAccess& primary) {
    for (const auto& root : transferLocations_->roots(primary)) folders.push_back(root.url);
  });
  // A device folder setting may hold no path, and an empty path names no folder to sweep.
  std::erase_if(folders, [](const std::filesystem::path& folder) { return folder.empty(); });
  historyQueue_.async([folders = std::move(folders)] {
    for (const auto& folder : folders) IncomingPartialFiles::removeLeftBehindIn(folder);
  });
}

void MacReceiverService::setStatus(ReceiverStatusKind kind, std::string text) {
  statusKind.set(kind);
  statusMessage.set(std::move(text));
}

// saveDirectory holds the folder the user chose, while these three tell where files really go and
// why. With no message the text is set to empty, which clears the one left from an earlier
// fallback.
void MacReceiverService::publishDefaultFolder() {
  const ResolvedSaveFolder resolved = folders_->resolveDefault();
  effectiveSaveDirectory.set(resolved.url.string());
  usingFallbackSaveDirectory.set(resolved.usedFallback);
  saveDirectoryStatusMessage.set(resolved.message.value_or(""));
}

void MacReceiverService::pairedNamesChanged() {
  pairedDeviceNames.set(trustStore_->pairedDeviceNames());
  rebuildPairedDeviceFolders();
}

void MacReceiverService::rebuildPairedDeviceFolders() {
  if (!didFinishInit_) return;
  pairedDeviceFolders.set(folders_->pairedDeviceFolderRows(trustStore_->pairedNames()));
}

// ---- listener

void MacReceiverService::start() {
  // While the login session is not in front this returns before stop(), so it changes nothing.
  if (!sessionAllowsAdvertising_) return;
  stop();
  // Set when stop() has just cancelled a listener, or when an earlier one has not reported its
  // cancellation yet. On a first start there is none and the listener is made at once.
  if (!cancellingListener_) {
    startListenerCore();
    return;
  }
  // The cancelled listener may still hold its socket; wait a moment instead of racing its cancellation.
  weakAsyncAfter(DispatchQueue::main(), restartDelay, weak_from_this(), [](MacReceiverService& self) {
    if (self.sessionAllowsAdvertising_ && !self.isListening.value())
      self.startAfterCancellingListenerCleared();
  });
}

// Runs restartDelay after the restart was asked for and checks again, because the session may have
// changed meanwhile. It lets go of the old listener even if its cancelled notice has not come;
// that notice then matches neither pointer and changes nothing.
void MacReceiverService::startAfterCancellingListenerCleared() {
  if (!sessionAllowsAdvertising_ || isListening.value()) return;
  cancellingListener_.reset();
  startListenerCore();
}

// A failure to load the identity or open the port ends in the error status with isListening false.
// Nothing retries from here, so the receiver stays down until something calls start() again.
void MacReceiverService::startListenerCore() {
  if (TLSDiagnostics::requestsACLProbe(options_.launchArguments))
    TLSIdentityManager::runBrandNewKeyACLProbe(true);
  auto loaded = TLSIdentityManager::loadOrCreateWithRuntimeDiagnostics();
  if (!loaded) {
    receiverLog().error("RECV identity unavailable", {logPublic("error", loaded.error().description())});
    setStatus(ReceiverStatusKind::error, loaded.error().description());
    isListening.set(false);
    return;
  }
  if (auto started = startListener(loaded->secIdentity); !started) {
    receiverLog().error("RECV listener failed", {logPublic("error", started.error())});
    setStatus(ReceiverStatusKind::error, started.error());
    isListening.set(false);
  }
}

std::expected<void, std::string> MacReceiverService::startListener(const TlsIdentity& identity) {
  // Read before the listener exists, so the build environment is in the log ahead of every line about it.
  const std::string serviceType(KelmoraEnvironmentLog::mainBonjourServiceType());
  auto parameters = KelmoraTLS::serverParameters(identity);
  if (!parameters) return std::unexpected(parameters.error().description());
  // The last port first, so an address typed on a phone stays right; a new one only when it is taken.
  auto made = std::expected<std::shared_ptr<TlsListener>, NetworkError>(std::unexpected(NetworkError{}));
  const auto lastPort = defaults_->integer(listenerPortKey);
  // The range is checked before the cast to 16 bits, which would otherwise wrap: a stored 70000
  // would become port 4464.
  if (lastPort && *lastPort > 0 && *lastPort <= 65535) {
    made = TlsListener::make(*parameters,
                             NetworkEndpoint{options_.listenHost, static_cast<std::uint16_t>(*lastPort)});
    if (!made) {
      receiverLog().info("RECV last port taken",
                         {logPublic("port", *lastPort), logPublic("error", made.error().description())});
    }
  }
  // Reached with no usable stored port as well as after a failed bind, since `made` starts out as
  // an error. Port 0 lets the system pick a free one, and handleListenerState stores the pick once
  // the listener is ready.
  if (!made) made = TlsListener::make(*parameters, NetworkEndpoint{options_.listenHost, 0});
  if (!made) return std::unexpected(made.error().description());
  std::shared_ptr<TlsListener> listener = *made;

  // Set before startAdvertising, which dereferences it, and kept as the name of this registration
  // even if the display name changes later.
  registeredBonjourServiceName_ = advertisedServiceName();
  std::weak_ptr<MacReceiverService> weak = weak_from_this();
  // The listener keeps this handler, so a strong pointer in it would be a cycle that keeps the
  // listener alive for good.
  std::weak_ptr<TlsListener> weakListener = listener;
  listener->setStateHandler([weak, weakListener](const ListenerState& state) {
    // Reduced to plain values here, because `state` is only a reference for the length of the call
    // and the main-queue task runs later.
    const bool ready = state.kind == ListenerState::Kind::ready;
    const bool failed = state.kind == ListenerState::Kind::failed;
    const bool cancelled = state.kind == ListenerState::Kind::cancelled;
    const std::string error = state.error ? state.error->description() : std::string();
    weakAsync(DispatchQueue::main(), weak,
              [weakListener, ready, failed, cancelled, error](MacReceiverService& self) {
                self.handleListenerState(weakListener.lock(), ready, failed, cancelled, error);
              });
  });
  listener->setNewConnectionHandler([weak](std::shared_ptr<TlsConnection> connection) {
    DispatchQueue::main().async([weak, connection = std::move(connection)]() mutable {
      if (auto self = weak.lock()) self->accept(std::move(connection));
    });
  });
  // Both handlers are set before the start, so no state or connection is missed. listener_ is
  // assigned after it without a race: handleListenerState runs as a later main-queue task and this
  // function already occupies that queue.
  listener->start(callbacksOn(listenerQueue_));
  listener_ = listener;

  if (options_.advertise) startAdvertising(serviceType, listener->port());
  return {};
}

// A failure here only changes discoveryState; the listener keeps running. `pending` is set first
// so that the advertiser's events, which arrive on the main queue, replace it and are not
// overwritten by it.
void MacReceiverService::startAdvertising(const std::string& serviceType, std::uint16_t port) {
  discoveryState.set(ReceiverDiscoveryState::pending);
  std::weak_ptr<MacReceiverService> weak = weak_from_this();
  auto advertiser = ServiceAdvertiser::make(callbacksOn(DispatchQueue::main()), [weak](const auto& event) {
    auto self = weak.lock();
    if (!self) return;
    std::visit(
        [&self](const auto& seen) {
          using Seen = std::decay_t<decltype(seen)>;
          // The last branch takes every event that is neither of these two and reads its `error`,
          // so a new kind of event without that field will not compile until it gets a branch of
          // its own.
          if constexpr (std::is_same_v<Seen, ServiceAdvertiser::Registered>) {
            receiverLog().info("RECV bonjour registered", {logPublic("name", seen.name)});
            self->discoveryState.set(ReceiverDiscoveryState::advertised);
          } else if constexpr (std::is_same_v<Seen, ServiceAdvertiser::Renamed>) {
            receiverLog().info("RECV bonjour renamed", {logPublic("name", seen.newName)});
          } else {
            // Phones that know the address still reach us; the status line says they must be told it.
            receiverLog().notice("RECV bonjour unavailable", {logPublic("error", seen.error.description())});
            self->discoveryState.set(ReceiverDiscoveryState::unavailable);
          }
        },
        event);
  });
  if (!advertiser) {
    receiverLog().notice("RECV bonjour unavailable", {logPublic("error", advertiser.error().description())});
    discoveryState.set(ReceiverDiscoveryState::unavailable);
    return;
  }
  advertiser_ = std::move(*advertiser);
  // If publishing fails advertiser_ is kept, so stop() still withdraws and frees it.
  auto published = advertiser_->publish({*registeredBonjourServiceName_, serviceType, port,
                                         txtRecord(macInstanceID_, advertisedDisplayName.value())});
  if (!published) {
    receiverLog().notice("RECV bonjour publish failed",
                         {logPublic("error", published.error().description())});
    discoveryState.set(ReceiverDiscoveryState::unavailable);
  }
}

// Notices arrive late, so each is matched to the listener it came from. After a restart, a `ready`
// or `failed` from the old listener is ignored, and its `cancelled` only clears
// cancellingListener_. `listener` is null when it was destroyed before the task ran, and then
// nothing changes.
void MacReceiverService::handleListenerState(const std::shared_ptr<TlsListener>& listener, bool ready,
                                             bool failed, bool cancelled, const std::string& error) {
  const bool current = listener && listener == listener_;
  if (ready && current) {
    isListening.set(true);
    advertisedServicePort_ = listener->port();
    // Written only when it differs, so a restart on the same port leaves the defaults untouched.
    // When the old port was taken, the new one replaces it here and is tried first next time.
    if (defaults_->integer(listenerPortKey) != listener->port())
      defaults_->setInteger(listenerPortKey, listener->port());
    setStatus(ReceiverStatusKind::listening, std::string(receiverListeningText));
    receiverLog().info("RECV listener ready", {logPublic("port", listener->port())});
  } else if (failed && current) {
    isListening.set(false);
    setStatus(ReceiverStatusKind::error, error);
  } else if (cancelled) {
    if (current) isListening.set(false);
    if (listener && listener == cancellingListener_) cancellingListener_.reset();
  }
}

// Drops whatever is not a hex digit, so an ID of "1A2B-3C" passes on "1A2B3C". The cast is needed
// because std::isxdigit is undefined for negative char values.
std::string MacReceiverService::advertisedServiceName() const {
  std::string digits;
  for (const char c : macInstanceID_) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  }
  return AppBrand::advertisedServiceName(advertisedDisplayName.value(), std::string_view(digits));
}

// Can be called when nothing runs: every step checks or simply resets, and an earlier
// cancellingListener_ stays in place. start() calls it too, so a restart drops all sessions and
// passes through the idle status.
void MacReceiverService::stop() {
  std::map<UUID, std::shared_ptr<ClientSession>> taken;
  {
    // Taking the whole table at once means each session is cancelled exactly once here, and relays
    // and writers are called without the lock.
    MutexLock guard(sessionsLock_);
    taken.swap(sessions_);
  }
  for (auto& [id, session] : taken) {
    session->relay->cancel();
    dropWriter(session);
  }
  advertisedServicePort_.reset();
  registeredBonjourServiceName_.reset();
  // The advertisement goes before the listener, so phones are not pointed at a port that has
  // already closed.
  if (advertiser_) {
    advertiser_->withdraw();
    advertiser_.reset();
  }
  discoveryState.set(ReceiverDiscoveryState::off);
  if (listener_) {
    // Remembered before listener_ is reset: start() uses it to wait for the socket, and
    // handleListenerState to recognise the cancelled notice.
    cancellingListener_ = listener_;
    listener_->cancel();
    listener_.reset();
  }
  isListening.set(false);
  inboundProgressByDevice.set({});
  refreshPeerUI();
  setStatus(ReceiverStatusKind::idle, "");
}

// Only publishes and stores the choice. A running listener is neither started nor stopped; the
// value is read again when the login session becomes active.
void MacReceiverService::setAutoStart(bool value) {
  autoStart.set(value);
  defaults_->setBool(autoStartKey, value);
}

void MacReceiverService::refreshAdvertisedBonjourService() {
  const auto refresh = ComputerDisplayName::bonjourRefresh(
      listener_ != nullptr,
      registeredBonjourServiceName_ ? std::optional<std::string_view>(*registeredBonjourServiceName_)
                                    : std::nullopt,
      advertisedDisplayName.value(), macInstanceID_);
  // advertiser_ can be null while the listener runs, with advertising turned off in the options or
  // the advertiser not made, so both are checked.
  if (!refresh.updatesExistingRegistration || !listener_ || !advertiser_) return;
  if (auto updated = advertiser_->updateTxt(txtRecord(macInstanceID_, refresh.txtDisplayName)); !updated) {
    receiverLog().notice("RECV bonjour txt update failed",
                         {logPublic("error", updated.error().description())});
  }
}

void MacReceiverService::handleConsoleSessionChanged(bool active) {
  if (!active) {
    // A repeated notice of an inactive session ends here, so stop() and the callback run once for
    // each loss of the session.
    if (!sessionAllowsAdvertising_) return;
    // Cleared before stop(), and read again by a restart still waiting out its delay, so such a
    // restart cannot bring the listener up behind an inactive session.
    sessionAllowsAdvertising_ = false;
    stop();
    if (onConsoleSessionChanged) onConsoleSessionChanged(false);
    return;
  }
  sessionAllowsAdvertising_ = true;
  // A listener that is already ready is left alone, so a repeated active notice does not cut off
  // connected phones. The callback below still runs for each such notice.
  if (autoStart.value() && !isListening.value()) start();
  if (onConsoleSessionChanged) onConsoleSessionChanged(true);
}

}  // namespace kelmora
