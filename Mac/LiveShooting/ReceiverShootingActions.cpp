/*
 * Carries out what the user asks of whole shootings and their libraries: making one live again,
 * duplicating, deleting, relocating, switching libraries and copying to another library.
 * Operations start on the main queue. Duplicating, delete planning, deletion and transfers then do
 * their store work on the worker queue and hop back to main, where the presentation and lifecycle
 * hosts are told and a status publication is requested. A library copy goes through the
 * shootingTransfer sheet, and a finished copy leaves a receipt that the user's choice to keep the
 * copy or delete the source then consumes.
 */
#include "Mac/LiveShooting/ReceiverShootingActions.hpp"

#include <utility>

#include "Mac/Foundation/L.hpp"
#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/LiveShooting/ShootingDiskCacheCleanup.hpp"
#include "Mac/LiveShooting/ShootingLibraryTransfer.hpp"
#include "Mac/Store/ShootingLibraryContents.hpp"
#include "Mac/Store/ShootingLiveSwitch.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Platform/Dispatch/DispatchPrecondition.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"

namespace kelmora {

namespace fs = std::filesystem;

// Pure choice, no side effects. If the opened shooting A has ended and B is live, the answer is
// endCurrentFirst carrying B, so the caller knows which one to restore if A then fails to start.
// With nothing live, or with A itself named as the live ID, the answer is ready.
LiveShootingReactivateDecision LiveShootingReactivateDecision::decide(
    const LiveShootingSession& opened, const std::optional<UUID>& liveSessionID) {
  // Tested before the live ID, so a shooting whose state is active is refused whatever the
  // lifecycle host reports as live.
  if (opened.state == LiveShootingLifecycle::active) return {Kind::notEnded, std::nullopt};
  if (liveSessionID && *liveSessionID != opened.sessionID) return {Kind::endCurrentFirst, liveSessionID};
  return {Kind::ready, std::nullopt};
}

// Store errors without a text of their own fall to the general failure key, so an error added
// later still produces a notice.
std::string_view manageNoticeKey(StoreError error) {
  switch (error) {
    case StoreError::storageUnavailable:
      return "shooting.storage.resume.unavailable";
    case StoreError::storageActive:
      return "shooting.manage.liveFirst";
    case StoreError::storageUnsafe:
      return "shooting.storage.delete.unsafe";
    case StoreError::trashUnavailable:
      return "shooting.storage.delete.noTrash";
    case StoreError::alreadyInLibrary:
      return "shooting.manage.move.same";
    default:
      break;
  }
  return kManageFailedKey;
}

// Has no default on purpose of coverage: every catalog error is listed, and writeFailed breaks out
// to the general failure key below.
std::string_view libraryNoticeKey(ShootingLibraryCatalogError error) {
  switch (error) {
    case ShootingLibraryCatalogError::invalid:
      return "shooting.library.invalid";
    case ShootingLibraryCatalogError::unavailable:
      return "shooting.library.offline";
    case ShootingLibraryCatalogError::activeShooting:
      return "shooting.manage.liveFirst";
    case ShootingLibraryCatalogError::unsavedChanges:
      return "shooting.library.unsaved";
    case ShootingLibraryCatalogError::alreadyExists:
      return "shooting.library.exists";
    case ShootingLibraryCatalogError::invalidName:
      return "shooting.library.rename.empty";
    case ShootingLibraryCatalogError::writeFailed:
      break;
  }
  return kManageFailedKey;
}

// Operations the caller supplied are kept; each empty one is filled separately with its real
// implementation, so a caller can replace just one. Without a cleanup host the disk cache cleanup
// is used.
ReceiverShootingActions::ReceiverShootingActions(LiveShootingStore& store, ShootingLibraryCatalog& catalog,
                                                 Hosts hosts, Operations operations, DispatchQueue worker)
    : store_(store),
      catalog_(catalog),
      presentation_(std::move(hosts.presentation)),
      lifecycle_(std::move(hosts.lifecycle)),
      cleanup_(hosts.cleanup ? std::move(hosts.cleanup) : std::make_shared<ShootingDiskCacheCleanup>()),
      operations_(std::move(operations)),
      worker_(std::move(worker)) {
  // The default operations capture the store by plain pointer, not this object, so the store has
  // to outlive every call to them.
  LiveShootingStore* s = &store_;
  if (!operations_.duplicate) {
    operations_.duplicate = [s](const UUID& id, const std::string& suffix) {
      return ShootingLibraryTransfer::duplicate(*s, id, suffix);
    };
  }
  if (!operations_.copyToLibrary) {
    operations_.copyToLibrary = [s](const UUID& id, const fs::path& root,
                                    const ShootingCopyReporter& reporter) {
      return ShootingLibraryTransfer::copyShootingToLibrary(*s, id, root, reporter);
    };
  }
  // Narrows the store's error to an optional: a StoreError is passed on, while any other kind
  // becomes nullopt, which locateLiveShooting answers with the general failure notice.
  if (!operations_.locateExternal) {
    operations_.locateExternal =
        [s](const UUID& id, const fs::path& folder) -> std::expected<void, std::optional<StoreError>> {
      auto located = s->places().locateExternal(id, folder, true);
      if (located) return {};
      if (const auto* error = std::get_if<StoreError>(&located.error())) return std::unexpected(*error);
      return std::unexpected(std::nullopt);
    };
  }
  if (!operations_.keepCopy) {
    operations_.keepCopy = [s](const LibraryReceipt& r) {
      return ShootingLibraryTransfer::keepTransferCopy(*s, r);
    };
  }
  if (!operations_.deleteSource) {
    operations_.deleteSource = [s](const LibraryReceipt& r) {
      return ShootingLibraryTransfer::deleteTransferSource(*s, r);
    };
  }
}

// ---- the hosts, while their owner lives ----

void ReceiverShootingActions::notice(std::string_view key) {
  // With the presentation host gone the notice is dropped; the calling operation carries on
  // unaffected. The other host wrappers below treat a missing host the same way.
  if (auto p = presentation()) p->notice(key);
}

void ReceiverShootingActions::publish() {
  if (auto p = presentation()) p->publishStatus();
}

void ReceiverShootingActions::presentManageError(StoreError error) {
  notice(manageNoticeKey(error));
}

void ReceiverShootingActions::presentLibraryError(ShootingLibraryCatalogError error) {
  notice(libraryNoticeKey(error));
}

// None means either that nothing is live or that the lifecycle host is gone; callers treat both
// alike.
std::optional<UUID> ReceiverShootingActions::liveSessionID() const {
  auto l = lifecycle();
  return l ? l->liveSessionID() : std::nullopt;
}

void ReceiverShootingActions::endLive() {
  if (auto l = lifecycle()) l->endLive();
}

// None when the shooting could not be made live, and also when the lifecycle host is gone, so
// callers take their failure path in both cases.
std::optional<LiveShootingSession> ReceiverShootingActions::reactivate(const UUID& sessionID) {
  auto l = lifecycle();
  return l ? l->reactivate(sessionID) : std::nullopt;
}

bool ReceiverShootingActions::presentOpened(const LiveShootingSession& session) {
  auto p = presentation();
  return p && p->presentOpened(session);
}

std::optional<UUID> ReceiverShootingActions::openedSessionID() const {
  auto p = presentation();
  return p ? p->openedSessionID() : std::nullopt;
}

// Closes the opened shooting only if it is the one named, so removing some other shooting leaves
// the user's view as it is.
void ReceiverShootingActions::closeOpenedIf(const UUID& sessionID) {
  auto p = presentation();
  if (p && p->openedSessionID() == sessionID) p->closeOpened();
}

// ---- shooting lifecycle ----

bool ReceiverShootingActions::reactivateOpenedShooting(bool endingCurrent) {
  dispatchPreconditionOnMain("reactivateOpenedShooting");
  auto openedID = openedSessionID();
  if (!openedID) return false;
  auto opened = store_.session(*openedID);
  if (!opened) return false;
  auto decision = LiveShootingReactivateDecision::decide(*opened, liveSessionID());
  std::optional<UUID> ended;
  switch (decision.kind) {
    case LiveShootingReactivateDecision::Kind::notEnded:
      return false;
    case LiveShootingReactivateDecision::Kind::endCurrentFirst:
      if (!endingCurrent) return false;
      // The live shooting is ended before the opened one is reactivated; its ID comes from the
      // decision, taken while it was still live.
      endLive();
      ended = decision.liveSessionID;
      break;
    case LiveShootingReactivateDecision::Kind::ready:
      break;
  }
  if (!reactivate(*openedID)) {
    // Ending the live shooting was only the way to this one; without it the user keeps what was live.
    if (ended) {
      (void)reactivate(*ended);
      publish();
    }
    return false;
  }
  // Reached only once the shooting is live again; the publication is requested after the filmstrip
  // has been told to show all groups.
  if (auto p = presentation()) p->browseAllGroups();
  publish();
  return true;
}

void ReceiverShootingActions::endLiveShooting() {
  dispatchPreconditionOnMain("endLiveShooting");
  auto live = liveSessionID();
  // Ends the live shooting only while it is also the opened one. With B live and A opened, the
  // call does nothing.
  if (!live || openedSessionID() != live) return;
  endLive();
  publish();
}

// Makes a shooting live, then shows it. A failed start restores the shooting that was ended for
// it, whereas a failed showing does not undo the start.
bool ReceiverShootingActions::activateLiveShooting(const UUID& sessionID, bool endingCurrent) {
  dispatchPreconditionOnMain("activateLiveShooting");
  std::optional<UUID> ended;
  if (endingCurrent) {
    // Asks the store, not the lifecycle host, what is active, and records the ID for the way back.
    if (auto active = store_.currentActive()) {
      endLive();
      ended = active->sessionID;
    }
  }
  auto live = reactivate(sessionID);
  if (!live) {
    // If the ended shooting is the requested one, its reactivation has just failed, so it is not
    // tried again. The publication follows only when something was ended, since otherwise nothing
    // has changed here.
    if (ended && *ended != sessionID) (void)reactivate(*ended);
    if (ended) publish();
    return false;
  }
  if (!presentOpened(*live)) {
    // It stays live, so the phones and the panel must hear of it.
    publish();
    return false;
  }
  // Set only after the workspace accepted the shooting, and before the publication is requested,
  // so the opened ID never names one that could not be shown.
  if (auto p = presentation()) p->setOpenedSessionID(sessionID);
  publish();
  if (auto p = presentation(); p && p->liveSessionCreatedOpensWorkspace(sessionID)) p->presentWorkspace();
  return true;
}

// Makes a shooting live and opens it, as a unit: unlike activateLiveShooting, a shooting that
// cannot be shown does not stay live.
bool ReceiverShootingActions::adoptLiveShooting(const UUID& sessionID) {
  dispatchPreconditionOnMain("adoptLiveShooting");
  if (!store_.session(sessionID)) return false;
  // Read before the switch, because afterwards the lifecycle host no longer names the shooting to
  // go back to.
  auto previous = liveSessionID();
  auto outcome = ShootingLiveSwitch::perform(
      sessionID, previous, [this] { endLive(); },
      [this](const UUID& id) { return reactivate(id).has_value(); });
  if (outcome != ShootingLiveSwitch::Outcome::activated) {
    // The switch may have ended or restored a shooting along the way, so the status is published
    // even though the call failed.
    publish();
    return false;
  }
  // Read again because the switch changed the session; the workspace is then given its present
  // state, not the one from before.
  auto adopted = store_.session(sessionID);
  if (adopted && presentOpened(*adopted)) {
    if (auto p = presentation()) {
      p->setOpenedSessionID(sessionID);
      p->browseAllGroups();
    }
    publish();
    if (auto p = presentation()) p->presentWorkspace();
    return true;
  }
  // Undoes the switch when the shooting cannot be shown. With B live before and A adopted, A is
  // ended and B made live again, then the result is published.
  endLive();
  if (previous && *previous != sessionID) (void)reactivate(*previous);
  publish();
  return false;
}

void ReceiverShootingActions::duplicateLiveShooting(const UUID& sessionID) {
  dispatchPreconditionOnMain("duplicateLiveShooting");
  auto p = presentation();
  // The localized suffix is fetched here on the main queue and captured by value, so the worker
  // needs no host.
  std::string suffix = p ? p->text("shooting.manage.copySuffix") : L::text("shooting.manage.copySuffix");
  weakAsync(worker_, weak_from_this(), [sessionID, suffix](ReceiverShootingActions& self) {
    auto result = self.operations_.duplicate(sessionID, suffix);
    weakAsync(DispatchQueue::main(), self.weak_from_this(), [result](ReceiverShootingActions& self) {
      if (!result) {
        self.presentManageError(result.error());
        return;
      }
      // Reviews that came with the duplicate are handed to the lifecycle host before the
      // publication is requested. A result without reviews skips this but still publishes.
      if (auto l = self.lifecycle(); result->reviews && l) {
        for (const auto& [photoID, review] : *result->reviews) l->adoptReview(photoID, review);
      }
      self.publish();
    });
  });
}

// The answer is called on the main queue, later than this call returns, and only with a plan. On
// failure the user gets a notice and the answer is not called, so a caller must not wait for it.
void ReceiverShootingActions::planLiveShootingDelete(const UUID& sessionID,
                                                     std::function<void(const ShootingRemovalPlan&)> answer) {
  dispatchPreconditionOnMain("planLiveShootingDelete");
  weakAsync(worker_, weak_from_this(),
            [sessionID, answer = std::move(answer)](ReceiverShootingActions& self) {
              auto plan = self.store_.contents().removalPlan(sessionID);
              weakAsync(DispatchQueue::main(), self.weak_from_this(),
                        [plan, answer = std::move(answer)](ReceiverShootingActions& self) {
                          if (!plan) {
                            self.presentManageError(plan.error());
                            return;
                          }
                          answer(*plan);
                        });
            });
}

// Removes the shooting on the worker, then updates hosts on main. The confirmed file names go to
// the store unchanged; the flag picks only whether the trash is bypassed.
void ReceiverShootingActions::deleteLiveShooting(const UUID& sessionID, bool permanently,
                                                 std::vector<std::string> confirmedUnnamedFiles) {
  dispatchPreconditionOnMain("deleteLiveShooting");
  const auto mode = permanently ? LiveShootingStore::ShootingRemoval::deleteFilesWithoutTrash
                                : LiveShootingStore::ShootingRemoval::deleteFiles;
  weakAsync(worker_, weak_from_this(),
            [sessionID, mode, confirmed = std::move(confirmedUnnamedFiles)](ReceiverShootingActions& self) {
              auto removed = self.store_.contents().removeShooting(sessionID, mode, confirmed);
              // Caches are cleared only after the store removed the shooting; after a refusal it
              // still exists and keeps its thumbnails, previews and index entry.
              if (removed) {
                self.removeCachedShootingPreviews(sessionID);
                self.cleanup_->removeFromSessionIndex(sessionID);
                self.cleanup_->retireSnapshot(sessionID);
              }
              weakAsync(DispatchQueue::main(), self.weak_from_this(),
                        [sessionID, removed](ReceiverShootingActions& self) {
                          if (!removed) {
                            self.presentManageError(removed.error());
                            return;
                          }
                          if (auto l = self.lifecycle()) {
                            // A successful removal returns the IDs whose review flags are to be
                            // forgotten, turned into a set for the lifecycle host.
                            l->forgetReviewFlags(std::set<std::string>(removed->begin(), removed->end()));
                            l->shootingRemoved(sessionID);
                          }
                          // The opened view is closed before the publication is requested, so the
                          // status is not asked to describe a shooting that is gone.
                          self.closeOpenedIf(sessionID);
                          self.publish();
                        });
            });
}

void ReceiverShootingActions::removeCachedShootingPreviews(const UUID& sessionID) {
  // Thumbnails are cached per library: without a readable manifest there is no library ID to name them.
  if (auto manifest = LibraryManifestStorage::read(store_.root()))
    cleanup_->removeThumbnailSession(manifest->libraryID, sessionID);
  // Previews are keyed by the shooting alone, so they are removed even when the manifest could not
  // be read.
  cleanup_->removePreviewSession(sessionID);
}

// Runs the locate operation directly on the main queue, not on the worker, so its result is known
// before the call returns.
void ReceiverShootingActions::locateLiveShooting(const UUID& sessionID, const fs::path& folder) {
  dispatchPreconditionOnMain("locateLiveShooting");
  auto located = operations_.locateExternal(sessionID, folder);
  if (!located) {
    // Two layers: the outer result says that locating failed, the inner optional whether a
    // StoreError explains why.
    if (located.error()) {
      presentManageError(*located.error());
    } else {
      notice(kManageFailedKey);
    }
    return;
  }
  if (auto p = presentation(); p && p->openedSessionID() == sessionID) p->refreshOpenedStorage();
  publish();
}

void ReceiverShootingActions::showLiveShootingInFinder(const UUID& sessionID) {
  dispatchPreconditionOnMain("showLiveShootingInFinder");
  auto container = store_.places().containerFolder(sessionID);
  std::error_code ec;
  // The error_code form makes an unreadable or vanished folder count as no directory instead of
  // throwing, and the call then quietly does nothing.
  if (!container || !fs::is_directory(*container, ec)) return;
  if (auto p = presentation()) p->reveal(*container);
}

// ---- libraries ----

void ReceiverShootingActions::switchShootingLibrary(
    const std::function<std::expected<void, ShootingLibraryCatalogError>()>& change) {
  dispatchPreconditionOnMain("switchShootingLibrary");
  if (store_.currentActive()) {
    notice("shooting.manage.liveFirst");
    return;
  }
  // Nothing is closed or announced until the change succeeded, so a failure leaves the opened
  // shooting in place and shows only a notice.
  if (auto changed = change(); !changed) {
    presentLibraryError(changed.error());
    return;
  }
  if (auto p = presentation()) p->closeOpened();
  if (auto l = lifecycle()) l->libraryChanged();
  publish();
  catalog_.publish();
}

void ReceiverShootingActions::createShootingLibrary(const fs::path& url) {
  switchShootingLibrary([&] { return catalog_.createLibrary(url); });
}

void ReceiverShootingActions::openShootingLibrary(const fs::path& url) {
  switchShootingLibrary([&] { return catalog_.openLibrary(url); });
}

void ReceiverShootingActions::useLocalShootingLibrary() {
  switchShootingLibrary([&] { return catalog_.activateLocalDefault(); });
}

void ReceiverShootingActions::activateShootingLibrary(const UUID& libraryID) {
  switchShootingLibrary([&] { return catalog_.activate(libraryID); });
}

// Goes through the same path as a switch, so forgetting a library also needs no active shooting
// and closes the opened one.
void ReceiverShootingActions::forgetShootingLibrary(const UUID& libraryID) {
  switchShootingLibrary([&]() -> std::expected<void, ShootingLibraryCatalogError> {
    // Looks the ID up in the catalog's current entries at each call; comparing the answer before
    // and after forget tells whether the entry was really dropped.
    auto held = [&] {
      for (const auto& entry : *catalog_.entries) {
        if (entry.libraryID == libraryID) return true;
      }
      return false;
    };
    bool heldBefore = held();
    if (auto forgotten = catalog_.forget(libraryID); !forgotten) return forgotten;
    // The local default and unknown IDs are kept by the catalog; their cache belongs to a library that
    // is still known, so it stays.
    if (heldBefore && !held()) cleanup_->removeThumbnailLibrary(libraryID);
    return {};
  });
}

// ---- transfers ----

void ReceiverShootingActions::beginShootingTransfer(const UUID& destinationID,
                                                    const std::set<std::string>& photoIDs,
                                                    bool offerLiveSwitch) {
  dispatchPreconditionOnMain("beginShootingTransfer");
  auto sourceID = openedSessionID();
  // The source is always the opened shooting; without one, with the same shooting as target, or
  // with no photos there is nothing to transfer.
  if (!sourceID || *sourceID == destinationID || photoIDs.empty()) return;
  // A shooting of the library that was never loaded is loaded now; one elsewhere is no target.
  if (!store_.places().materializeActiveLibrarySession(destinationID)) return;
  if (auto p = presentation()) p->startPhotoTransfer(*sourceID, destinationID, photoIDs, offerLiveSwitch);
}

// Only a known active shooting is refused. An unknown ID passes here and is stopped by the lookup
// in beginLibraryCopy.
bool ReceiverShootingActions::mayMoveLiveShootingToLibrary(const UUID& sessionID) {
  dispatchPreconditionOnMain("mayMoveLiveShootingToLibrary");
  auto session = store_.session(sessionID);
  if (session && session->state == LiveShootingLifecycle::active) {
    notice("shooting.manage.liveFirst");
    return false;
  }
  return true;
}

// Finds the entry by ID when one is given, otherwise by normalized path, and falls back to the
// folder's name without its extension.
std::string ReceiverShootingActions::libraryName(const std::optional<UUID>& libraryID,
                                                 const fs::path& url) const {
  auto normal = url.lexically_normal();
  for (const auto& entry : *catalog_.entries) {
    if (libraryID ? entry.libraryID == *libraryID : (entry.url && entry.url->lexically_normal() == normal)) {
      return entry.name;
    }
  }
  // A normalized path with a trailing slash has no filename: "/Volumes/A/Trip.lib/" first becomes
  // "/Volumes/A/Trip.lib", and its stem is then "Trip".
  auto last = normal.has_filename() ? normal : normal.parent_path();
  return last.stem().string();
}

void ReceiverShootingActions::moveLiveShootingToLibrary(const UUID& sessionID, const fs::path& packageURL) {
  dispatchPreconditionOnMain("moveLiveShootingToLibrary");
  // Checked before the library is registered, so refusing a live shooting leaves the catalog as it
  // was.
  if (!mayMoveLiveShootingToLibrary(sessionID)) return;
  if (auto registered = catalog_.registerLibrary(packageURL); !registered) {
    presentLibraryError(registered.error());
    return;
  }
  beginLibraryCopy(sessionID, packageURL, libraryName(std::nullopt, packageURL));
}

void ReceiverShootingActions::moveLiveShooting(const UUID& sessionID, const UUID& libraryID) {
  dispatchPreconditionOnMain("moveLiveShooting");
  auto url = catalog_.transferURL(libraryID);
  // A listed library that is not available gets the offline notice; an ID the catalog does not
  // list ends here without one.
  if (!url) {
    for (const auto& entry : *catalog_.entries) {
      if (entry.libraryID == libraryID && !entry.available) notice("shooting.library.offline");
    }
    return;
  }
  beginLibraryCopy(sessionID, *url, libraryName(libraryID, *url));
}

void ReceiverShootingActions::beginLibraryCopy(const UUID& sessionID, const fs::path& libraryRoot,
                                               const std::string& libraryName) {
  auto session = store_.session(sessionID);
  if (!session) return;
  // Repeated here because moveLiveShooting arrives without having asked
  // mayMoveLiveShootingToLibrary.
  if (session->state == LiveShootingLifecycle::active) {
    notice("shooting.manage.liveFirst");
    return;
  }
  // Shared between the member, through which the user cancels, and the worker's closures, so this
  // copy keeps its own token even if the member is later replaced.
  auto cancellation = std::make_shared<ShootingTransferCancellation>();
  transferCancellation_ = cancellation;
  ShootingTransferSheet sheet;
  sheet.phase = ShootingTransferSheet::Phase::copying({});
  sheet.shootingName = session->name;
  sheet.libraryName = libraryName;
  sheet.destinationPath = libraryRoot.lexically_normal().string();
  shootingTransfer.set(sheet);

  weakAsync(worker_, weak_from_this(),
            [sessionID, libraryRoot, cancellation, sheet](ReceiverShootingActions& self) {
              auto weak = self.weak_from_this();
              ShootingCopyReporter reporter;
              reporter.onProgress = [weak](const ShootingTransferProgress& progress) {
                weakAsync(DispatchQueue::main(), weak, [progress](ReceiverShootingActions& self) {
                  const auto& sheet = *self.shootingTransfer;
                  // Reports arrive on main some time after they were sent. Once the sheet is
                  // closed or has moved to cancelling, a late one is dropped; otherwise it would
                  // turn the sheet back to copying.
                  if (!sheet || sheet->phase.kind != ShootingTransferSheet::Phase::Kind::copying) return;
                  auto next = *sheet;
                  next.phase = ShootingTransferSheet::Phase::copying(progress);
                  self.shootingTransfer.set(next);
                });
              };
              // Cancelling is cooperative: the copy learns of it only when it calls this, so the
              // sheet shows cancelling until the result arrives.
              reporter.isCancelled = [cancellation] { return cancellation->cancelled(); };
              auto result = self.operations_.copyToLibrary(sessionID, libraryRoot, reporter);
              weakAsync(DispatchQueue::main(), weak,
                        [result, cancellation, sheet](ReceiverShootingActions& self) {
                          self.finishLibraryCopy(result, cancellation, sheet);
                        });
            });
}

void ReceiverShootingActions::finishLibraryCopy(
    const std::expected<LibraryReceipt, ShootingLibraryCopyError>& result,
    const std::shared_ptr<ShootingTransferCancellation>& cancellation, const ShootingTransferSheet& started) {
  // The texts of the sheet the copy started with: the window may have closed it meanwhile.
  ShootingTransferSheet next = started;
  next.id = UUID::random();
  // Success is tested before cancellation: if the user cancelled but the copy still completed, the
  // confirm phase appears and the receipt lets the user decide about it.
  if (result) {
    transferReceipt_ = *result;
    next.phase = ShootingTransferSheet::Phase::of(ShootingTransferSheet::Phase::Kind::confirm);
    shootingTransfer.set(next);
    return;
  }
  transferReceipt_.reset();
  const auto& error = result.error();
  // Tested ahead of cancellation, because a cancelled copy that left its staging folder behind
  // must show that path instead of just closing the sheet.
  if (const auto* cleanup = std::get_if<ShootingTransferCleanupFailure>(&error)) {
    next.phase = ShootingTransferSheet::Phase::cancelCleanupFailed(cleanup->stagingPath);
    shootingTransfer.set(next);
    return;
  }
  const auto* storage = std::get_if<ShootingStorageError>(&error);
  // After a cancel request any other error counts as the cancellation and closes the sheet without
  // a failure message.
  if (cancellation->cancelled() || (storage && *storage == ShootingStorageError::cancelled)) {
    shootingTransfer.set(std::nullopt);
    return;
  }
  next.phase = ShootingTransferSheet::Phase::of(ShootingTransferSheet::Phase::Kind::failed);
  shootingTransfer.set(next);
}

void ReceiverShootingActions::cancelShootingTransfer() {
  dispatchPreconditionOnMain("cancelShootingTransfer");
  const auto& sheet = *shootingTransfer;
  if (!sheet || sheet->phase.kind != ShootingTransferSheet::Phase::Kind::copying) return;
  transferCancellation_->cancel();
  auto next = *sheet;
  // Keeps the progress reached so far, so the sheet still shows it while the copy winds down.
  next.phase = ShootingTransferSheet::Phase::cancelling(sheet->phase.progress);
  shootingTransfer.set(next);
}

void ReceiverShootingActions::revealTransferResidue() {
  dispatchPreconditionOnMain("revealTransferResidue");
  const auto& sheet = *shootingTransfer;
  if (!sheet) return;
  std::optional<std::string> staging;
  // Only this phase has a staging path to offer; in the others the target is worked out from the
  // destination alone.
  if (sheet->phase.kind == ShootingTransferSheet::Phase::Kind::cancelCleanupFailed)
    staging = sheet->phase.stagingPath;
  auto target = ShootingLibraryTransfer::revealTarget(staging, sheet->destinationPath);
  if (auto p = presentation(); target && p) p->reveal(*target);
}

void ReceiverShootingActions::keepTransferredShooting() {
  dispatchPreconditionOnMain("keepTransferredShooting");
  if (!transferReceipt_) {
    shootingTransfer.set(std::nullopt);
    return;
  }
  ShootingTransferSheet texts = shootingTransfer->value_or(ShootingTransferSheet{});
  // The receipt is taken out before the work starts, so it is used once: a second call, or one
  // after a failure, finds none and only closes the sheet.
  auto receipt = *std::exchange(transferReceipt_, std::nullopt);
  weakAsync(worker_, weak_from_this(), [receipt, texts](ReceiverShootingActions& self) {
    bool kept = self.operations_.keepCopy(receipt).has_value();
    weakAsync(DispatchQueue::main(), self.weak_from_this(), [kept, texts](ReceiverShootingActions& self) {
      if (kept) {
        self.shootingTransfer.set(std::nullopt);
        self.publish();
        return;
      }
      auto next = texts;
      next.id = UUID::random();
      next.phase = ShootingTransferSheet::Phase::of(ShootingTransferSheet::Phase::Kind::failed);
      self.shootingTransfer.set(next);
    });
  });
}

// The counterpart of keepTransferredShooting: it consumes the same receipt, so for one copy only
// one of the two can run.
void ReceiverShootingActions::deleteTransferredSource() {
  dispatchPreconditionOnMain("deleteTransferredSource");
  if (!transferReceipt_) {
    shootingTransfer.set(std::nullopt);
    return;
  }
  ShootingTransferSheet texts = shootingTransfer->value_or(ShootingTransferSheet{});
  auto receipt = *std::exchange(transferReceipt_, std::nullopt);
  weakAsync(worker_, weak_from_this(), [receipt, texts](ReceiverShootingActions& self) {
    bool deleted = self.operations_.deleteSource(receipt);
    weakAsync(DispatchQueue::main(), self.weak_from_this(),
              [deleted, receipt, texts](ReceiverShootingActions& self) {
                if (deleted) {
                  // The source is gone from the store, so it is closed if opened and reported as
                  // removed before the publication is requested.
                  self.closeOpenedIf(receipt.sourceSessionID);
                  if (auto l = self.lifecycle()) l->shootingRemoved(receipt.sourceSessionID);
                  self.shootingTransfer.set(std::nullopt);
                  self.publish();
                  return;
                }
                auto next = texts;
                next.id = UUID::random();
                next.phase =
                    ShootingTransferSheet::Phase::of(ShootingTransferSheet::Phase::Kind::deleteFailed);
                self.shootingTransfer.set(next);
              });
  });
}

// Drops the receipt along with the sheet, which leaves both the copy and the source in place. It
// does not cancel a copy still running.
void ReceiverShootingActions::dismissShootingTransfer() {
  dispatchPreconditionOnMain("dismissShootingTransfer");
  transferReceipt_.reset();
  shootingTransfer.set(std::nullopt);
}

}  // namespace kelmora
