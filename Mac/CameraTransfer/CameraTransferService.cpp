/*
 * Carries one shooting session at a time from its announcement through its grace period to
 * completion, and turns its state into progress counts, status keys, leases and sync payloads.
 * begin() resets the per-session state, then the ending path polls until the queue is empty and
 * the grace has run out. The in-memory session, the snapshot file, the session index and the
 * transfer ledger each hold part of the truth, so the order in which they are read and written
 * matters. Progress is recomputed from ledger rows and USB jobs rather than kept as running
 * totals. Photos that arrive over the network enter through recordDirectCommit(), which claims
 * them in the same ledger.
 */
#include "Mac/CameraTransfer/CameraTransferService.hpp"

#include <chrono>

#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Library/KelmoraLibraryLocation.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Shared/Json/JsonEnum.hpp"
#include "Shared/SaveToFolder/KelmoraPhotoIdentity.hpp"

namespace kelmora {

// The constructor is private, so std::make_shared cannot reach it. A shared_ptr must own the
// object from the start, because weak_from_this() yields an empty pointer otherwise and the queued
// work would silently do nothing.
std::shared_ptr<CameraTransferService> CameraTransferService::make(Options options) {
  return std::shared_ptr<CameraTransferService>(new CameraTransferService(std::move(options)));
}

CameraTransferService::CameraTransferService(Options options)
    : options_(std::move(options)),
      cameraQueue_(DispatchQueue::serial("app.kelmora.mac.usb-camera")),
      previewQueue_(DispatchQueue::serial("app.kelmora.mac.usb-preview")) {
  // Both state files are built from this directory, so it has to be settled before snapshotFile()
  // or cameraOwnedNamesFile() is first used.
  if (options_.stateDirectory.empty()) {
    options_.stateDirectory = KelmoraLibraryLocation::applicationSupportDirectory();
  }
}

CameraTransferService::~CameraTransferService() {
  // The slot is moved into the block below, which therefore touches nothing of the service; by the
  // time it runs the service may already be destroyed.
  sessionFinishTimer_.cancel();
  reconcileBurst_.cancel();
  // The camera closes on its own queue, after whatever call is running there.
  cameraQueue_.async([slot = std::move(slot_)] { slot->camera.reset(); });
}

// Returns a reference to an object the service does not own; an injected ledger must stay alive as
// long as the service does.
ShootingTransferLedger& CameraTransferService::ledger() const {
  return options_.ledger ? *options_.ledger : ShootingTransferLedger::shared();
}

ShootingSessionIndex& CameraTransferService::sessionIndex() const {
  return options_.sessionIndex ? *options_.sessionIndex : ShootingSessionIndex::shared();
}

void CameraTransferService::icbg(std::string_view line) const {
  icbgLog_.info(line);
}

// There is one snapshot file per state directory, not one per session. Readers therefore compare
// the session ID inside it before relying on its contents.
std::filesystem::path CameraTransferService::snapshotFile() const {
  return options_.stateDirectory / USBSessionSnapshot::fileName;
}

std::filesystem::path CameraTransferService::cameraOwnedNamesFile() const {
  return options_.stateDirectory / "kelmora-camera-owned-filenames.json";
}

void CameraTransferService::setCallbacks(Callbacks callbacks) {
  callbacks_ = std::move(callbacks);
  // The old subscription goes even when the new callbacks have no onChanged. Left in place, its
  // block would call an empty std::function, which throws.
  changeForward_ = Subscription();
  if (callbacks_.onChanged) {
    // Owned here, so it ends with the service.
    changeForward_ = objectWillChange().subscribe([this] { callbacks_.onChanged(); });
  }
}

void CameraTransferService::statusChanged() {
  if (options_.host) options_.host->statusChanged();
  if (callbacks_.onStatusChanged) callbacks_.onStatusChanged();
}

// An ending session does not count as running, which is what makes a second requestSessionEnd() a
// no-op instead of an extension of the grace period.
bool CameraTransferService::sessionRunning() const {
  return session_ && (session_->state == ShootingSessionState::starting ||
                      session_->state == ShootingSessionState::active);
}

void CameraTransferService::publishSession() {
  if (options_.host) options_.host->publishSession(session_);
}

// Handles two cases: a repeated announcement of the current session updates its destination in
// place, while another ID closes the old session and resets everything that belongs to it.
void CameraTransferService::begin(const ShootingSessionWire& wire, bool presentWorkspace) {
  if (session_ && session_->sessionID == wire.sessionID) {
    // A repeated announcement merges into the session already held. The state in the wire is
    // ignored, so an ending session is not revived, and a completed one keeps all its fields.
    // Jobs, baseline and counters stay untouched, so running downloads carry on.
    if (session_->state != ShootingSessionState::completed) {
      ShootingSessionWire merged = *session_;
      merged.destinationMacID = wire.destinationMacID;
      // An empty ID or an absent option means "not stated" here and keeps the earlier value. A
      // repeat can therefore change the subfolder or prefix but cannot clear it.
      if (!wire.destinationID.empty()) merged.destinationID = wire.destinationID;
      if (wire.subfolder) merged.subfolder = wire.subfolder;
      if (wire.filenamePrefix) merged.filenamePrefix = wire.filenamePrefix;
      session_ = merged;
      publishSession();
      registerSessionInIndex();
    }
    if (presentWorkspace && options_.host) options_.host->presentWorkspaceForSession();
    statusChanged();
    return;
  }
  // A session replaced before it finished would stay "running" in the index for ever.
  if (session_ && session_->state != ShootingSessionState::completed &&
      session_->state != ShootingSessionState::interrupted) {
    std::size_t received = 0;
    for (const auto& row : ledger().records(session_->sessionID)) {
      if (row.status == ShootingPhotoTransferState::received) ++received;
    }
    // The completed state goes into a copy for the index; the held session is replaced further
    // down. The label must be read here, before it is cleared for the new session.
    auto ended = *session_;
    ended.state = ShootingSessionState::completed;
    sessionIndex().noteCompleted(ended, Date::now(), destinationLabel.value(),
                                 static_cast<std::int64_t>(received));
    saveSnapshot(true);
  }
  // The old session's timers stop before the new session is stored, because their blocks look at
  // whatever session is held when they fire.
  sessionFinishTimer_.cancel();
  sessionFinishTimer_ = {};
  sessionEndGraceUntil_.reset();
  reconcileTimer_.cancel();
  reconcileBurst_.cancel();
  // Lets results of work started for the previous session be told apart from those of this one
  // when they come back to the main queue.
  ++sessionGeneration_;
  session_ = wire;
  publishSession();

  sessionFilenames_.clear();
  // The names must be read before saveSnapshot(false) below, which overwrites the same file. In
  // the other order a resumed session would read back its own empty list. A completed snapshot, or
  // one of another session, contributes nothing.
  if (auto snapshot = USBSessionSnapshot::read(snapshotFile());
      snapshot && snapshot->session.sessionID == wire.sessionID && !snapshot->completed) {
    sessionFilenames_ = snapshot->filenames;
    icbg("ICBG session restored id=" + wire.sessionID.string() +
         " known=" + std::to_string(sessionFilenames_.size()));
  }
  saveSnapshot(false);

  // The baseline and the jobs describe the previous session's view of the camera. With
  // baselineReady_ false, a new baseline is needed before the catalog can be compared for this
  // session.
  baselineNames_.clear();
  baselineReady_ = false;
  jobs_.clear();
  jobOrder_.clear();
  activeDownloadKey_.reset();
  destinationFailureLogged_.clear();
  destinationLabel = std::string();
  if (options_.host) options_.host->publishDestinationLabel({});
  if (options_.host) options_.host->resetWorkspaceForSession(wire);
  usbDiscovered = 0;
  usbQueued = 0;
  usbDownloading = 0;
  usbCommitted = 0;
  usbFailed = 0;
  usbPreviewPending = 0;
  // Forgetting the last logged counts makes the publishProgress() call below log and report even
  // when the new session starts at all zeros.
  lastLoggedProgress_.reset();
  if (callbacks_.currentRelayConnected) sourceRelayConnectedFlag = callbacks_.currentRelayConnected();
  // The label is still empty at this point; refreshDestinationLabel(), queued at the end, updates
  // the index entry once the folder is resolved.
  registerSessionInIndex();
  publishProgress(std::nullopt);
  // A camera already open for the last session takes a new baseline for this one.
  openMatchingCameraIfPossible();
  if (presentWorkspace && options_.host) options_.host->presentWorkspaceForSession();
  statusChanged();
  // Runs in a later main-queue turn, so resolving the folder does not hold up begin(). It works on
  // whichever session is held by then.
  weakAsync(DispatchQueue::main(), weak_from_this(),
            [](CameraTransferService& self) { self.refreshDestinationLabel(); });
}

void CameraTransferService::registerSessionInIndex() {
  if (session_) sessionIndex().noteStarted(*session_, destinationLabel.value());
}

// Writes the session together with the file names known so far. The completed flag, not the
// session's own state, decides whether a later start may restore it.
void CameraTransferService::saveSnapshot(bool completed) {
  if (!session_) return;
  USBSessionSnapshot snapshot;
  snapshot.session = *session_;
  snapshot.filenames = sessionFilenames_;
  snapshot.completed = completed;
  writeSnapshot(snapshot);
}

void CameraTransferService::writeSnapshot(const USBSessionSnapshot& snapshot) {
  const auto written = snapshot.write(snapshotFile());
  // Read before the member is overwritten, so that only changes are logged. Two failed writes
  // followed by a good one give one error line and one "written after all" line.
  const bool wasUnsaved = snapshotUnsaved_.has_value();
  // Keeps the completed flag of the failed write, so a retry can tell whether it has to store a
  // running or a finished session.
  snapshotUnsaved_ = written ? std::nullopt : std::optional<bool>(snapshot.completed);
  if (written) {
    if (wasUnsaved) icbg("ICBG session snapshot written after all id=" + snapshot.session.sessionID.string());
    return;
  }
  // The session runs on in memory, but a restart before a later write would resume it without the file
  // names it learned since (their files taken as the camera's baseline, never fetched), or not at all:
  // the write is tried again at every catalog pass until it goes through. Said once per failure.
  if (wasUnsaved) return;
  icbgLog_.error(
      "ICBG session snapshot not written",
      {logPublic("id", snapshot.session.sessionID.string()), logPublic("error", toString(written.error())),
       logPublic("completed", snapshot.completed ? "true" : "false")});
}

void CameraTransferService::retireSnapshot(const UUID& sessionID) const {
  auto snapshot = USBSessionSnapshot::read(snapshotFile());
  // The file may by now belong to a newer session, which must survive the deletion of an older
  // shooting.
  if (!snapshot || snapshot->session.sessionID != sessionID) return;
  std::error_code error;
  std::filesystem::remove(snapshotFile(), error);
}

// Runs only while no session is held, so an announced session takes precedence over the stored
// one. The ledger's rows and the remembered names decide whether the stored session is resumed or
// retired.
void CameraTransferService::restoreUnfinishedSessionIfNeeded() {
  if (session_) return;
  auto snapshot = USBSessionSnapshot::read(snapshotFile());
  if (!snapshot || snapshot->completed) return;
  const UUID id = snapshot->session.sessionID;
  // Checked before anything is restored, since resuming would bring a shooting the user deleted
  // back into the index.
  if (options_.host && options_.host->isDeletedShooting(id)) {
    std::error_code error;
    std::filesystem::remove(snapshotFile(), error);
    return;
  }
  std::size_t received = 0, outstanding = 0;
  for (const auto& row : ledger().records(id)) {
    if (row.status == ShootingPhotoTransferState::received) ++received;
    // Rows that were discovered, queued or in transfer are unfinished work; failed rows count
    // neither as received nor as outstanding.
    if (row.status == ShootingPhotoTransferState::discovered ||
        row.status == ShootingPhotoTransferState::queued ||
        row.status == ShootingPhotoTransferState::transferring) {
      ++outstanding;
    }
  }
  if (ICBGRestorePolicy::action(snapshot->filenames.size(), received, outstanding) ==
      ICBGRestoreAction::restoreQuietly) {
    auto wire = snapshot->session;
    // A session saved as starting or ending resumes as active, since its end grace and finish
    // timer did not outlive the process. begin() then reads the same snapshot again to take over
    // its file names.
    wire.state = ShootingSessionState::active;
    begin(wire, false);
    return;
  }
  // Marking the snapshot completed makes the next start return at the check above instead of
  // weighing the same idle session again.
  auto retired = *snapshot;
  retired.completed = true;
  writeSnapshot(retired);
  icbg("ICBG restore skipped id=" + id.string() + " reason=idle received=" + std::to_string(received) +
       " filenames=" + std::to_string(snapshot->filenames.size()));
}

// Moves the session to ending but leaves the queue alone. With a 3000 ms grace and checks every
// 1000 ms, the checks after one and two seconds reschedule, and the one at three seconds can
// complete the session if nothing is pending.
void CameraTransferService::requestSessionEnd(const UUID& sessionID) {
  if (!session_ || session_->sessionID != sessionID || !sessionRunning()) return;
  session_->state = ShootingSessionState::ending;
  publishSession();
  sessionEndGraceUntil_ = DispatchQueue::main().now() + Timing::endGrace;
  lastFinishPendingLog_ = -1;
  statusChanged();
  scheduleSessionFinish(Timing::finishCheck);
}

void CameraTransferService::scheduleSessionFinish(std::chrono::milliseconds delay) {
  // Cancelling first keeps at most one finish check waiting, however often this is called.
  sessionFinishTimer_.cancel();
  std::weak_ptr<CameraTransferService> weak = weak_from_this();
  sessionFinishTimer_ = DispatchWorkItem([weak] {
    if (auto self = weak.lock()) self->finishSessionIfIdle();
  });
  DispatchQueue::main().asyncAfter(delay, sessionFinishTimer_);
}

// Completes an ending session once no job is queued or downloading and the grace has passed, and
// otherwise schedules another look. There is no upper limit on the wait: a long download keeps the
// session ending until it is done.
void CameraTransferService::finishSessionIfIdle() {
  if (!session_ || session_->state != ShootingSessionState::ending) return;
  refreshQueueCounts();
  // A download that is both active and in the downloading state counts twice here, so one such job
  // gives 0 + 1 + 1 = 2. That is harmless, because only zero or non-zero matters.
  const std::int64_t pending = usbQueued.value() + usbDownloading.value() + (activeDownloadKey_ ? 1 : 0);
  if (pending != lastFinishPendingLog_) lastFinishPendingLog_ = pending;
  if (pending >= 1 || (sessionEndGraceUntil_ && DispatchQueue::main().now() < *sessionEndGraceUntil_)) {
    scheduleSessionFinish(Timing::finishCheck);
    return;
  }
  session_->state = ShootingSessionState::completed;
  publishSession();
  sessionEndGraceUntil_.reset();
  sessionFinishTimer_ = {};
  // Stored after the state has changed, so the file holds the completed session and a restart will
  // not restore it.
  saveSnapshot(true);
  std::int64_t received = 0;
  for (const auto& row : ledger().records(session_->sessionID)) {
    if (row.status == ShootingPhotoTransferState::received) ++received;
  }
  sessionIndex().noteCompleted(*session_, Date::now(), destinationLabel.value(), received);
  // The held session stays in place as completed, but its baseline no longer counts and the
  // periodic catalog comparison stops.
  baselineReady_ = false;
  reconcileTimer_.cancel();
  reconcileBurst_.cancel();
  statusChanged();
}

// The grace covers photos taken just before the end request that the camera has not yet listed.
// After the deadline the answer is false even while the session is still ending because older
// downloads are running.
bool CameraTransferService::acceptsNewShootingFiles() const {
  if (!session_) return false;
  if (sessionRunning()) return true;
  return session_->state == ShootingSessionState::ending && sessionEndGraceUntil_ &&
         DispatchQueue::main().now() < *sessionEndGraceUntil_;
}

// Counts photos by identity, not rows or jobs. With ledger rows A received, A failed and B failed,
// plus job C queued and D downloading, the result is total 4, received 1, failed 1, remaining 2.
ShootingSessionProgress CameraTransferService::currentProgress() const {
  if (!session_) return ShootingSessionProgress::zero();
  std::set<std::string> received, failed;
  const auto rows = ledger().records(session_->sessionID);
  for (const auto& row : rows) {
    if (row.status == ShootingPhotoTransferState::received) received.insert(row.sourcePhotoIdentity);
  }
  // A second pass is needed because a failed row may come before the received row of the same
  // photo; received wins regardless of order.
  for (const auto& row : rows) {
    if (row.status == ShootingPhotoTransferState::failed && !received.contains(row.sourcePhotoIdentity)) {
      failed.insert(row.sourcePhotoIdentity);
    }
  }
  std::set<std::string> known = received;
  known.insert(failed.begin(), failed.end());
  ShootingSessionProgress progress;
  for (const auto& [key, job] : jobs_) {
    // The ledger outranks the job's state, and a second job with an identity already seen adds
    // nothing.
    if (known.contains(job.identity)) continue;
    if (job.state == USBTransferState::queued) {
      known.insert(job.identity);
      ++progress.queued;
    } else if (job.state == USBTransferState::downloading) {
      known.insert(job.identity);
      ++progress.transferring;
    } else if (job.state == USBTransferState::failed) {
      // Without a failed row in the ledger, such a job raises the total but not the failed count,
      // so the photo shows up under remaining.
      known.insert(job.identity);
    }
  }
  progress.total = static_cast<std::int64_t>(known.size());
  progress.received = static_cast<std::int64_t>(received.size());
  progress.failed = static_cast<std::int64_t>(failed.size());
  progress.remaining = std::max<std::int64_t>(0, progress.total - progress.received - progress.failed);
  return progress;
}

// These counters count jobs, whereas currentProgress() counts distinct photos across both
// transports, so the two need not agree. Omitting the argument leaves the preview counter as it
// was.
void CameraTransferService::refreshQueueCounts(std::optional<std::int64_t> previewsPending) {
  std::int64_t queued = 0, downloading = 0, committed = 0, failed = 0;
  for (const auto& [key, job] : jobs_) {
    if (job.state == USBTransferState::queued) ++queued;
    if (job.state == USBTransferState::downloading) ++downloading;
    if (job.state == USBTransferState::committed) ++committed;
    if (job.state == USBTransferState::failed) ++failed;
  }
  // Comparing first avoids writing an equal value to a Published member on every recount.
  if (usbQueued.value() != queued) usbQueued = queued;
  if (usbDownloading.value() != downloading) usbDownloading = downloading;
  if (usbCommitted.value() != committed) usbCommitted = committed;
  if (usbFailed.value() != failed) usbFailed = failed;
  if (previewsPending) {
    const std::int64_t pending = std::max<std::int64_t>(0, *previewsPending);
    if (usbPreviewPending.value() != pending) usbPreviewPending = pending;
  }
  publishProgress(std::nullopt);
}

void CameraTransferService::publishProgress(const std::optional<std::string>& commitIdentity) {
  if (!session_) return;
  const auto current = currentProgress();
  if (progress.value() != current) progress = current;
  // The host receives the counts on every call, even unchanged ones; only the log line and the
  // status notice below depend on a change.
  if (options_.host) options_.host->publishProgress(current);
  const std::string id = session_->sessionID.string();
  if (commitIdentity) {
    icbg("SHOOT PROGRESS COMMIT session=" + id + " identity=" + *commitIdentity +
         " received=" + std::to_string(current.received) + " total=" + std::to_string(current.total));
  }
  if (lastLoggedProgress_ == current) return;
  lastLoggedProgress_ = current;
  icbg("SHOOT PROGRESS session=" + id + " total=" + std::to_string(current.total) +
       " queued=" + std::to_string(current.queued) + " transferring=" + std::to_string(current.transferring) +
       " received=" + std::to_string(current.received) + " failed=" + std::to_string(current.failed) +
       " remaining=" + std::to_string(current.remaining));
  statusChanged();
}

std::string CameraTransferService::statusTitleKey() const {
  if (!session_ ||
      (session_->state != ShootingSessionState::active && session_->state != ShootingSessionState::ending)) {
    return {};
  }
  // Nothing is awaited once the camera is open, USB is active or the phone's relay is connected,
  // so the status line stays empty. Only after those checks does a camera held by another program
  // get its own text.
  const auto waiting = [this]() -> std::string {
    if (openSucceeded_ || transportState_ == ShootingTransportState::usbActive || sourceRelayConnected())
      return {};
    // Waiting for nothing we could do: another program holds the camera until the user closes it.
    if (cameraHeldElsewhere_) return "shooting.mac.camera_held_elsewhere";
    return "shooting.mac.waiting";
  };
  switch (transportState_) {
    case ShootingTransportState::usbPreparing:
    case ShootingTransportState::switching:
      return "shooting.mac.switching";
    case ShootingTransportState::usbActive:
      return "shooting.mac.usb";
    case ShootingTransportState::wirelessActive:
      // A camera that withholds its contents needs the user to act, so this text is shown even
      // while the relay is connected.
      if (availability.value().kind == ImageCaptureAvailability::Kind::accessRestricted)
        return "shooting.mac.locked";
      return waiting();
    case ShootingTransportState::unavailable:
      return waiting();
  }
  return {};
}

// Resolving takes hold of the real folder although only its path is wanted here, so the hold has
// to be given back on the successful path.
void CameraTransferService::refreshDestinationLabel() {
  auto resolution = prepareDestination();
  if (!resolution.folder) {
    destinationLabel = std::string();
    if (options_.host) options_.host->publishDestinationLabel({});
    return;
  }
  std::string label = resolution.folder->string();
  const std::string home = Paths::home().string();
  // The character after the home path must be a slash or the end of the string. With home
  // "/Users/me", "/Users/me/Pics" becomes "~/Pics", while "/Users/me2/Pics" stays whole.
  const bool underHome =
      !home.empty() && label.starts_with(home) && (label.size() == home.size() || label[home.size()] == '/');
  if (underHome) label.replace(0, home.size(), "~");
  if (resolution.release) resolution.release();
  destinationLabel = label;
  if (options_.host) options_.host->publishDestinationLabel(label);
  if (session_) sessionIndex().updateDestinationDisplay(session_->sessionID, label);
}

// Issues a lease only on a real change of state. The generation is not reset between sessions, so
// a higher number always marks the later lease; repeating the current state uses up no number.
void CameraTransferService::issue(ShootingTransportState state) {
  if (!session_ || transportState_ == state) return;
  ++generation_;
  transportState_ = state;
  ShootingTransportLease lease{session_->sessionID, ShootingTransport::imageCaptureUSB, state, generation_,
                               Date::now()};
  log_.info("SHOOT transport generation=" + std::to_string(generation_) +
            " state=" + std::string(enumName(shootingTransportStateNames, state).value_or("unknown")));
  if (callbacks_.onTransportLease) callbacks_.onTransportLease(lease);
  statusChanged();
}

// Describes the present state without issuing anything: the generation stays the same and only the
// time is new.
std::optional<ShootingTransportLease> CameraTransferService::currentLease() const {
  if (!session_) return std::nullopt;
  return ShootingTransportLease{session_->sessionID, ShootingTransport::imageCaptureUSB, transportState_,
                                generation_, Date::now()};
}

ShootingCapabilityPayload CameraTransferService::capability() const {
  ShootingCapabilityPayload capability;
  if (session_) capability.sessionID = session_->sessionID;
  // Ready hardware is not enough: a session that is starting, ending or completed reports USB as
  // unavailable. The restricted flag below does not depend on a session.
  capability.usbImageCaptureAvailable = availability.value().kind == ImageCaptureAvailability::Kind::ready &&
                                        session_ && session_->state == ShootingSessionState::active;
  capability.accessRestricted = availability.value().kind == ImageCaptureAvailability::Kind::accessRestricted;
  capability.selectedTransport = ShootingTransport::imageCaptureUSB;
  capability.lease = currentLease();
  if (session_) capability.progress = currentProgress();
  return capability;
}

// The records belong to the session asked for, even an old one, but the capability describes the
// session held now. The session field stays empty when the two differ.
ShootingSessionSyncPayload CameraTransferService::syncPayload(const UUID& sessionID) const {
  ShootingSessionSyncPayload payload;
  if (session_ && session_->sessionID == sessionID) payload.session = session_;
  payload.records = ledger().records(sessionID);
  payload.capability = capability();
  return payload;
}

// The held session answers first; the index covers earlier ones. An unknown ID gives none, which
// callers must not take for an owner.
std::optional<std::string> CameraTransferService::sessionOwner(const UUID& sessionID) const {
  if (session_ && session_->sessionID == sessionID) return session_->sourceDeviceID;
  for (const auto& record : sessionIndex().records()) {
    if (record.sessionID == sessionID) return record.sourceDeviceID;
  }
  return std::nullopt;
}

void CameraTransferService::noteMainConnection(bool connected, const std::string&) {
  if (!DispatchQueue::main().isCurrent()) {
    // Off the main queue the call is repeated there, because the flag and the status observers
    // belong to that queue. The reason is dropped, as it is not used here.
    weakAsync(DispatchQueue::main(), weak_from_this(),
              [connected](CameraTransferService& self) { self.noteMainConnection(connected, {}); });
    return;
  }
  if (sourceRelayConnectedFlag.value() == connected) return;
  sourceRelayConnectedFlag = connected;
  statusChanged();
}

// Records a photo the network path has already saved. The order is claim, ledger receipt,
// callback, thumbnail; a refused claim ends it before any receipt is written or announced.
void CameraTransferService::recordDirectCommit(const std::string& fileName, std::int64_t size,
                                               const std::string& savedPath,
                                               const std::optional<std::string>& captureID) {
  // A completed session is still accepted, so a photo that lands just after the end gets its
  // receipt. A starting or interrupted one is turned away.
  if (!session_ ||
      (session_->state != ShootingSessionState::active && session_->state != ShootingSessionState::ending &&
       session_->state != ShootingSessionState::completed)) {
    icbg("SHOOT receipt skipped reason=noActiveSession");
    return;
  }
  const std::string claimKey = KelmoraPhotoIdentity::claimKey(fileName, size);
  // Passes on an identity such as "file:IMG_7.HEIC", but not one that also contains "|s:". This
  // comes before the claim, so the host learns the mapping even for a photo already received.
  if (captureID && captureID->starts_with("file:") && captureID->find("|s:") == std::string::npos &&
      options_.host) {
    options_.host->noteCaptureIdentity(claimKey, *captureID);
  }
  // Also ahead of the claim, so the name joins the session's files even when the claim is refused.
  rememberSessionFile(KelmoraPhotoIdentity::nameKey(fileName));
  ShootingTransferLedger::Claim claim;
  claim.sessionID = session_->sessionID;
  claim.identity = claimKey;
  claim.destinationMacID = session_->destinationMacID;
  claim.destinationID = session_->destinationID;
  claim.transport = ShootingTransport::foreground;
  claim.sourceFilename = fileName;
  claim.sourceFileSize = size;
  const auto result = ledger().claim(claim);
  // Only a granted claim goes on. A repeated report of the same photo stops here and does not
  // reach onPhotoReceived a second time.
  if (result.kind != ShootingTransferLedger::ClaimResult::Kind::granted) {
    const bool received = result.kind == ShootingTransferLedger::ClaimResult::Kind::alreadyReceived;
    icbg("SHOOT receipt skipped id=" + claimKey +
         " reason=" + (received ? "alreadyReceived" : "claimDenied"));
    return;
  }
  log_.info("SHOOT final commit photo=" + claimKey);
  icbg("SHOOT final commit id=" + claimKey);
  ShootingTransferRecord receipt;
  receipt.sessionID = session_->sessionID;
  receipt.sourcePhotoIdentity = claimKey;
  receipt.sourceFilename = fileName;
  receipt.sourceFileSize = size;
  receipt.destinationMacID = session_->destinationMacID;
  receipt.destinationID = session_->destinationID;
  receipt.destinationPath = savedPath;
  receipt.transferredAt = Date::now();
  receipt.status = ShootingPhotoTransferState::received;
  receipt.transport = ShootingTransport::foreground;
  // The ledger gets the receipt before the callback runs, so a listener that asks for progress
  // finds this photo counted as received.
  ledger().markReceived(receipt);
  log_.info("SHOOT receipt persisted photo=" + claimKey);
  icbg("SHOOT receipt persisted id=" + claimKey);
  if (callbacks_.onPhotoReceived) callbacks_.onPhotoReceived(receipt);
  ShootingThumbnailStore::scheduleIfShootingOriginal(savedPath, claimKey);
}

}  // namespace kelmora
