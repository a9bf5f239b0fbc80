/*
 * Turns what the store holds about the active and the opened shooting into published values, a
 * selection workspace and the coordinator's directory. Change requests collapse into one pending
 * publication, which reads the store afresh when it runs, so callers pass no data along. Opening
 * or closing a shooting sets the opened ID, and that ID decides what the next publication shows as
 * opened. Attribute changes take a shorter path that patches the statuses already published. The
 * methods that publish, open or close must run on the main queue.
 */
#include "Mac/LiveShooting/ReceiverLiveStatus.hpp"

#include <utility>

#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingAttributeChanges.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Store/ShootingLibraryListing.hpp"
#include "Mac/Store/ShootingSelectionRepair.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Platform/Dispatch/DispatchPrecondition.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"

namespace kelmora {

// The callbacks and the queued flush use `weak_from_this`, which works only once a shared_ptr owns
// the object.
std::shared_ptr<ReceiverLiveStatus> ReceiverLiveStatus::create(LiveShootingStore& store,
                                                               LiveShootingCoordinator& coordinator,
                                                               Hooks hooks) {
  return std::shared_ptr<ReceiverLiveStatus>(new ReceiverLiveStatus(store, coordinator, std::move(hooks)));
}

ReceiverLiveStatus::ReceiverLiveStatus(LiveShootingStore& store, LiveShootingCoordinator& coordinator,
                                       Hooks hooks)
    : store_(store), coordinator_(coordinator), hooks_(std::move(hooks)) {}

// The active ID comes from the last published status, not from the store, so it can trail the
// store until the next publication. The opened ID is current as soon as it is set.
LiveShootingFocus ReceiverLiveStatus::liveFocus() const {
  LiveShootingFocus focus;
  if (liveShootingStatus.value()) {
    focus.activeSessionID = liveShootingStatus.value()->sessionID;
  }
  focus.openedSessionID = openedLiveSessionID.value();
  return focus;
}

// Hops to the main queue before it touches the object, so the caller may be on another queue. The
// request made there queues the publication itself for a further turn.
std::function<void()> ReceiverLiveStatus::changeCallback() {
  return [weak = weak_from_this()] {
    weakAsync(DispatchQueue::main(), weak,
              [](ReceiverLiveStatus& self) { self.publishLiveShootingStatus(); });
  };
}

// Unlike the change callback this one does not coalesce: each call queues its own refresh.
std::function<void()> ReceiverLiveStatus::activeAttributesCallback() {
  return [weak = weak_from_this()] {
    weakAsync(DispatchQueue::main(), weak,
              [](ReceiverLiveStatus& self) { self.refreshLiveShootingAttributeStatusOnly(); });
  };
}

LiveShootingMacStatus ReceiverLiveStatus::statusOf(const LiveShootingSession& session) const {
  LiveShootingMacStatus status(session, coordinator_.activeAttributes(session.sessionID));
  status.storage = store_.places().storageStatus(session.sessionID);
  return status;
}

// Three requests in one turn give one publication: the first sets `pending_` and queues the flush,
// the other two return at once.
void ReceiverLiveStatus::publishLiveShootingStatus() {
  dispatchPreconditionOnMain("ReceiverLiveStatus::publishLiveShootingStatus");
  if (pending_) {
    return;
  }
  pending_ = true;
  weakAsync(DispatchQueue::main(), weak_from_this(),
            [](ReceiverLiveStatus& self) { self.flushPendingPublication(); });
}

// May also be called directly to publish without waiting for the queued turn. The queued flush
// then finds `pending_` false and does nothing, or serves a request made in between. Without a
// pending request nothing is published.
void ReceiverLiveStatus::flushPendingPublication() {
  dispatchPreconditionOnMain("ReceiverLiveStatus::flushPendingPublication");
  if (!pending_) {
    return;
  }
  // Cleared first: a request made while publishing (a hook that changes the shooting) gets a turn of
  // its own instead of being lost.
  pending_ = false;
  publishNow();
}

void ReceiverLiveStatus::publishNow() {
  if (std::optional<LiveShootingSession> active = store_.currentActive()) {
    liveShootingStatus = statusOf(*active);
  } else {
    liveShootingStatus = std::nullopt;
  }

  // An opened ID whose shooting the store does not hold clears the opened status but stays set, so
  // a later publication can fill the status again.
  std::optional<LiveShootingSession> opened;
  if (openedLiveSessionID.value()) {
    opened = store_.session(*openedLiveSessionID.value());
  }
  if (opened) {
    openedLiveStatus = statusOf(*opened);
    if (ReceiverLiveWorkspace* shown = hooks_.workspace) {
      PhotoSelectionWorkspace workspace;
      // Absent maps are handed over as empty ones, so the workspace is given a complete
      // replacement each time.
      workspace.selections = opened->selections.value_or(PhotoSelectionMap{});
      workspace.cursors = opened->selectionCursors.value_or(std::map<std::string, SessionSelectionCursor>{});
      workspace.comparisons =
          opened->selectionComparisons.value_or(std::map<std::string, SessionComparisonDefinition>{});
      shown->replaceLiveSelectionWorkspace(workspace);
    }
  } else {
    openedLiveStatus = std::nullopt;
  }

  refreshLiveHistory();
  coordinator_.publishDirectory(std::nullopt);
}

// Replaces only the device attributes; storage, history and directory stay as last published.
void ReceiverLiveStatus::refreshLiveShootingAttributeStatusOnly() {
  dispatchPreconditionOnMain("ReceiverLiveStatus::refreshLiveShootingAttributeStatusOnly");
  if (const std::optional<LiveShootingMacStatus>& live = liveShootingStatus.value()) {
    const std::optional<LiveShootingSession> active = store_.currentActive();
    // If the store has moved on to another active shooting, the published status is left for a
    // full publication to replace.
    if (active && active->sessionID == live->sessionID) {
      // `live` refers to the published value itself, so the change is made on a copy and then
      // assigned.
      LiveShootingMacStatus copy = *live;
      copy.deviceActiveAttributes = coordinator_.activeAttributes(copy.sessionID);
      liveShootingStatus = std::move(copy);
    }
  }
  const std::optional<LiveShootingMacStatus>& opened = openedLiveStatus.value();
  // An empty opened ID compares unequal to any session ID, so nothing is patched once the shooting
  // is closed.
  if (opened && openedLiveSessionID.value() == opened->sessionID) {
    LiveShootingMacStatus copy = *opened;
    copy.deviceActiveAttributes = coordinator_.activeAttributes(copy.sessionID);
    openedLiveStatus = std::move(copy);
  }
}

void ReceiverLiveStatus::refreshLiveHistory() {
  dispatchPreconditionOnMain("ReceiverLiveStatus::refreshLiveHistory");
  // The listing's shootings as summaries made from what the store holds: after a commit this reads no
  // shooting's file and summarises only the one that changed.
  std::vector<ShootingHistoryLiveSummary> summaries = store_.listing().activeLibraryShootingSummaries();
  for (ShootingHistoryLiveSummary& summary : summaries) {
    const ShootingStorageStatus storage = store_.places().storageStatus(summary.sessionID);
    summary.storageKind = storage.kind;
    summary.storageCompact = storage.compact;
    summary.storageUnavailable = !storage.available;
  }
  liveHistory = std::move(summaries);
}

// Looks in the store first and materializes the shooting from the active library only if it is not
// there. False means it was not found or the workspace did not present it.
bool ReceiverLiveStatus::openLiveShootingHistory(const UUID& sessionID) {
  dispatchPreconditionOnMain("ReceiverLiveStatus::openLiveShootingHistory");
  std::optional<LiveShootingSession> session = store_.session(sessionID);
  if (!session) {
    session = store_.places().materializeActiveLibrarySession(sessionID);
  }
  if (!session) {
    return false;
  }
  const bool alreadyOpen = openedLiveSessionID.value() == sessionID;
  // Already open and on show: no repair, presentation or publication is needed. If the workspace
  // shows something else, the shooting is presented again but the transfer presenter keeps its
  // run.
  if (alreadyOpen && hooks_.workspace && hooks_.workspace->reviewingLiveSessionID() == sessionID) {
    return true;
  }
  if (!presentOpenedLiveSession(*session)) {
    return false;
  }
  if (!alreadyOpen && hooks_.resetTransferPresenter) {
    hooks_.resetTransferPresenter();
  }
  // Set only after the presentation succeeded, so a failed opening leaves the previously opened
  // shooting in place.
  openedLiveSessionID = sessionID;
  publishLiveShootingStatus();
  return true;
}

// Repairs the stored shooting, then shows it. The opened ID is not touched here; that is left to
// the caller.
bool ReceiverLiveStatus::presentOpenedLiveSession(const LiveShootingSession& session) {
  dispatchPreconditionOnMain("ReceiverLiveStatus::presentOpenedLiveSession");
  const UUID sessionID = session.sessionID;
  store_.intake().recoverMissingOriginals(sessionID);
  store_.selectionRepair().reconcileDanglingSelection(sessionID);
  store_.attributes().sanitizeActiveCaptureAttributes(sessionID);
  // The repairs work on the store, not on `session`, so the shooting is read again; the passed
  // copy serves only if the store no longer has it.
  const LiveShootingSession repaired = store_.session(sessionID).value_or(session);
  if (!hooks_.workspace) {
    return true;
  }
  // The closure keeps a plain pointer to the store and not this object, so the store must outlive
  // whatever holds the closure.
  LiveShootingStore* store = &store_;
  return hooks_.workspace->presentLiveHistory(repaired, [store, sessionID](const LiveShootingPhoto& photo) {
    return store->places().expectedOriginalURL(sessionID, photo.committedName);
  });
}

void ReceiverLiveStatus::closeOpenedShooting() {
  dispatchPreconditionOnMain("ReceiverLiveStatus::closeOpenedShooting");
  if (hooks_.resetTransferPresenter) {
    hooks_.resetTransferPresenter();
  }
  // Both values are cleared at once instead of waiting for a publication, and none is requested
  // here.
  openedLiveSessionID = std::nullopt;
  openedLiveStatus = std::nullopt;
  if (hooks_.workspace) {
    hooks_.workspace->dismissLiveHistory();
  }
}

void ReceiverLiveStatus::refreshOpenedStorage() {
  dispatchPreconditionOnMain("ReceiverLiveStatus::refreshOpenedStorage");
  if (!openedLiveSessionID.value()) {
    return;
  }
  const std::optional<LiveShootingSession> session = store_.session(*openedLiveSessionID.value());
  // Presenting again repeats the repairs and renews the original paths; a refused presentation
  // requests no publication.
  if (session && presentOpenedLiveSession(*session)) {
    publishLiveShootingStatus();
  }
}

void ReceiverLiveStatus::locateOpenedShooting() {
  dispatchPreconditionOnMain("ReceiverLiveStatus::locateOpenedShooting");
  if (!openedLiveSessionID.value() || !hooks_.chooseLocateFolder) {
    return;
  }
  const std::optional<std::filesystem::path> folder = hooks_.chooseLocateFolder();
  // No folder chosen counts as a cancel and raises no notice.
  if (!folder) {
    return;
  }
  // Folder access needs no security scope here; the flag is still recorded with the bookmark.
  if (store_.places().locateExternal(*openedLiveSessionID.value(), *folder, true)) {
    refreshOpenedStorage();
  } else {
    liveStorageNotice = LiveStorageNotice::moveFailed;
  }
}

}  // namespace kelmora
