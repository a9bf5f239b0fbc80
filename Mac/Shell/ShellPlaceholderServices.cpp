#include "Mac/Shell/ShellPlaceholderServices.hpp"

#include <algorithm>

#include "Platform/Log/Logger.hpp"

namespace kelmora {

namespace {
const Logger& filesLog() {
  static const Logger log("app.kelmora", "files");
  return log;
}

const Logger& shellLog() {
  static const Logger log("app.kelmora", "shell");
  return log;
}
}  // namespace

// The change is complete before the signal goes out, so a listener reads the new values. The
// signal is sent even if `change` altered nothing; callers that want silence must check
// beforehand.
void PlaceholderShootingWorkspace::update(const std::function<void(State&)>& change) {
  change(state_);
  changes_.send();
}

void PlaceholderShootingWorkspace::presentWorkspace() {
  ++presentCount;
  update([](State& s) { s.workspaceSuppressed = false; });
}

void PlaceholderShootingWorkspace::dismissLiveHistory() {
  ++dismissLiveHistoryCount;
  update([](State& s) { s.reviewingLiveSessionID.reset(); });
}

void PlaceholderShootingWorkspace::dismissCompletedReview() {
  if (!isCompletedReview()) {
    return;
  }
  // Counted after the guard, so the number covers only calls that found a completed review. State
  // and label go in one update, hence one signal.
  ++dismissCompletedReviewCount;
  update([](State& s) {
    s.sessionState.reset();
    s.transferredLabel.clear();
  });
}

// Suppressing twice, presenting, then suppressing again leaves `suppressCount` at 2, because the
// second call returns early.
void PlaceholderShootingWorkspace::suppressWorkspace() {
  if (state_.workspaceSuppressed) {
    return;
  }
  ++suppressCount;
  update([](State& s) { s.workspaceSuppressed = true; });
}

namespace {

struct EmptyDeletionPlan final : ShellOverviewWorkspace::FileDeletionPlan {
  std::set<UUID> eligibleSessionIDs() const override { return {}; }
};

}  // namespace

void PlaceholderOverviewWorkspace::presentCompletedSession(const ShootingSessionRecord&) {
  shellLog().notice("SHELL workspace placeholder refused to open a session", {});
}

void PlaceholderOverviewWorkspace::removeSessionsFromHistory(const std::set<UUID>& sessionIDs) {
  shellLog().notice("SHELL workspace placeholder refused to remove sessions",
                    {logPublic("count", std::to_string(sessionIDs.size()))});
}

std::unique_ptr<ShellOverviewWorkspace::FileDeletionPlan> PlaceholderOverviewWorkspace::makeFileDeletionPlan(
    const std::set<UUID>&) {
  // An object with no eligible sessions rather than null, which the interface rules out.
  return std::make_unique<EmptyDeletionPlan>();
}

ShootingSessionDeletionResult PlaceholderOverviewWorkspace::executeFileDeletionPlan(const FileDeletionPlan&,
                                                                                    DeletionProgress) {
  return ShootingSessionDeletionResult::blockedResult();
}

void PlaceholderReceiver::update(const std::function<void(State&)>& change) {
  change(state_);
  changes_.send();
}

void PlaceholderReceiver::setPairingHelpOpenedByUser(bool opened) {
  if (state_.pairingHelpOpenedByUser != opened) {
    update([&](State& s) { s.pairingHelpOpenedByUser = opened; });
  }
}

// Every call is counted, but the signal is sent only if a code or a hint was there to clear.
void PlaceholderReceiver::rejectPendingPairing() {
  ++rejectCount;
  if (state_.pairingSAS || state_.pairingPeerHint) {
    update([](State& s) {
      s.pairingSAS.reset();
      s.pairingPeerHint.reset();
    });
  }
}

void PlaceholderReceiver::start() {
  ++startCount;
  shellLog().notice("SHELL receiver placeholder start", {});
}

void PlaceholderReceiver::clearPendingFolderAccessDeviceID() {
  if (state_.pendingFolderAccessDeviceID) {
    update([](State& s) { s.pendingFolderAccessDeviceID.reset(); });
  }
}

LiveShootingFocus PlaceholderReceiver::liveFocus() const {
  LiveShootingFocus focus;
  if (state_.liveShootingStatus) focus.activeSessionID = state_.liveShootingStatus->sessionID;
  focus.openedSessionID = state_.openedLiveSessionID;
  return focus;
}

// The request is recorded before the lookup, so `openRequests` also holds IDs that `liveHistory`
// lacks; those return false and change no state.
bool PlaceholderReceiver::openLiveShootingHistory(const UUID& sessionID) {
  openRequests.push_back(sessionID);
  auto it = std::find_if(state_.liveHistory.begin(), state_.liveHistory.end(),
                         [&](const ShellShootingSummary& s) { return s.sessionID == sessionID; });
  if (it == state_.liveHistory.end()) {
    return false;
  }
  // Copied out before the updates: nothing below relies on `it`, which a change to `liveHistory`
  // would invalidate.
  ShellLiveStatus status{it->sessionID, it->photoCount};
  // The workspace goes first, so it already reviews the session when the receiver's own signal is
  // sent.
  workspace_.update([&](PlaceholderShootingWorkspace::State& s) { s.reviewingLiveSessionID = sessionID; });
  update([&](State& s) {
    s.openedLiveSessionID = sessionID;
    s.openedLiveStatus = status;
  });
  return true;
}

// Counts and signals even with nothing open. The receiver lets go first, then the workspace.
void PlaceholderReceiver::closeOpenedShooting() {
  ++closeOpenedCount;
  update([](State& s) {
    s.openedLiveSessionID.reset();
    s.openedLiveStatus.reset();
  });
  workspace_.dismissLiveHistory();
}

void PlaceholderReceiver::clearShootingManageNotice() {
  if (state_.shootingManageNotice) {
    update([](State& s) { s.shootingManageNotice.reset(); });
  }
}

void PlaceholderReceiver::clearLiveStorageNotice() {
  if (state_.liveStorageNotice != LiveStorageNotice::none) {
    update([](State& s) { s.liveStorageNotice = LiveStorageNotice::none; });
  }
}

void PlaceholderReceiver::setOnConsoleSessionChanged(std::function<void(bool)> callback) {
  onConsoleSessionChanged = std::move(callback);
}

void PlaceholderIPhoneDiscovery::startBrowser() {
  ++startCount;
  browsing_ = true;
  changes_.send();
}

void PlaceholderIPhoneDiscovery::stop() {
  ++stopCount;
  browsing_ = false;
  changes_.send();
}

// Sends no signal, as the list that `phones` returns stays the same.
void PlaceholderIPhoneDiscovery::updateKnownIPhones(const std::vector<ShellPairedDevice>& paired) {
  known_ = paired;
}

void PlaceholderIPhoneDiscovery::setPhones(std::vector<ShellAvailableIPhone> phones) {
  phones_ = std::move(phones);
  changes_.send();
}

bool PlaceholderLibraryDocumentOpener::open(const std::vector<std::filesystem::path>& urls) {
  for (const auto& url : urls) {
    refused.push_back(url);
    filesLog().error("library open refused",
                     {logPrivate("path", url.string()), logPublic("reason", "notSupported")});
  }
  // Runs once per call, after the loop: two paths give two `refused` entries, one reveal and
  // false. An empty list still reveals and returns true, since nothing was refused.
  if (reveal_) reveal_();
  return urls.empty();
}

}  // namespace kelmora
