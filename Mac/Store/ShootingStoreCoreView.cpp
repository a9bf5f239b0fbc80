/*
 * Gives the store's parts a narrow way into its private state. Many methods only forward to the
 * store, its writer or its places part; the others change several of the store's tables together,
 * so that a shooting's record, revision, folders and access entry stay in step. Methods ending in
 * Unlocked do not lock for themselves and rely on the caller holding the mutex. Revisions and
 * tickets are drawn from one counter that is only ever raised here, so a later number means a
 * later event.
 */
#include "Mac/Store/ShootingStoreCoreView.hpp"

#include <algorithm>

#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingRecordWriter.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Json/JsonDocument.hpp"

namespace kelmora {

namespace fs = std::filesystem;

// The returned object owns the lock and releases it when destroyed. The mutex is not recursive, so
// a thread that already holds it must not call this.
std::unique_lock<std::mutex> ShootingStoreCoreView::lock() const {
  return std::unique_lock(store_.mutex_);
}

// Points into the map, so changes through it change the held record. Adding other shootings leaves
// the pointer valid; forgetting this one or opening a library ends it. Null for an unknown
// shooting.
LiveShootingSession* ShootingStoreCoreView::sessionUnlocked(const UUID& sessionID) const {
  auto it = store_.sessions_.find(sessionID);
  return it == store_.sessions_.end() ? nullptr : &it->second;
}

PersistResult ShootingStoreCoreView::persistUnlocked(LiveShootingSession session) const {
  return store_.writer_->persistUnlocked(std::move(session));
}

std::uint64_t ShootingStoreCoreView::revisionUnlocked(const UUID& sessionID) const {
  return store_.revisionUnlocked(sessionID);
}

// True between setRemovingUnlocked with true and the matching call with false.
bool ShootingStoreCoreView::removingUnlocked(const UUID& sessionID) const {
  return store_.removing_.contains(sessionID);
}

std::optional<fs::path> ShootingStoreCoreView::containerUnlocked(const LiveShootingSession& session) const {
  return store_.containerUnlocked(session);
}

bool ShootingStoreCoreView::isWritableUnlocked(const LiveShootingSession& session) const {
  return store_.isWritableUnlocked(session);
}

std::vector<fs::path> ShootingStoreCoreView::overviewThumbnailURLsUnlocked(
    const LiveShootingSession& session, const std::vector<std::string>& photoIDs) const {
  return store_.places_->overviewThumbnailURLsUnlocked(session, photoIDs);
}

void ShootingStoreCoreView::stripDanglingSelection(LiveShootingSession& session) {
  LiveShootingStore::stripDanglingSelection(session);
}

std::optional<std::chrono::steady_clock::duration> ShootingStoreCoreView::lastWriteTook(
    const UUID& sessionID) const {
  return store_.writer_->lastWriteTook(sessionID);
}

void ShootingStoreCoreView::dropStagedStill(const std::string& photoID) const {
  store_.intake().dropStagedStill(photoID);
}

// The store's own map, not a copy: use the reference only while the lock is held.
std::map<std::string, StagedLivePhoto>& ShootingStoreCoreView::stagedLivePhotosUnlocked() const {
  return store_.stagedLivePhotos_;
}

bool ShootingStoreCoreView::awaitCommitSettledUnlocked(const UUID& sessionID,
                                                       const std::string& photoID) const {
  return store_.writer_->awaitCommitSettledUnlocked(sessionID, photoID);
}

// The still is moved on to the writer, so the caller no longer owns it after this call.
std::uint64_t ShootingStoreCoreView::handCommitToWriterUnlocked(const UUID& sessionID,
                                                                const std::string& photoID,
                                                                std::optional<StagedLivePhoto> still,
                                                                Date previousUpdatedAt,
                                                                bool ownEntriesOnly) const {
  return store_.writer_->requestCommitWriteUnlocked(sessionID, photoID, std::move(still), previousUpdatedAt,
                                                    ownEntriesOnly);
}

void ShootingStoreCoreView::detachCommitWriteUnlocked(std::uint64_t ticket,
                                                      std::move_only_function<void()> onWritten) const {
  store_.writer_->detachCommitWriteUnlocked(ticket, std::move(onWritten));
}

void ShootingStoreCoreView::persistSoonUnlocked(LiveShootingSession session) const {
  store_.writer_->persistSoonUnlocked(std::move(session));
}

void ShootingStoreCoreView::commitAnnouncedUnlocked(const UUID& sessionID) const {
  store_.writer_->commitAnnouncedUnlocked(sessionID);
}

void ShootingStoreCoreView::commitCameUnlocked(const UUID& sessionID) const {
  store_.writer_->commitCameUnlocked(sessionID);
}

ShootingStoragePlace ShootingStoreCoreView::storagePlaceUnlocked(const LiveShootingSession& session) const {
  return store_.storagePlaceUnlocked(session);
}

// A copy, so the caller may keep it after releasing the lock, when openLibraryUnlocked can replace
// the store's root.
fs::path ShootingStoreCoreView::rootUnlocked() const {
  return store_.root_;
}

// Changes made through this reference stay in memory until saveAccessCacheUnlocked is called.
ShootingAccessTables& ShootingStoreCoreView::accessTablesUnlocked() const {
  return store_.access_;
}

void ShootingStoreCoreView::saveAccessCacheUnlocked() const {
  store_.saveAccessCacheUnlocked();
}

void ShootingStoreCoreView::flushAccessCache() const {
  // A store without an access cache has nothing to flush.
  if (store_.accessCache_) store_.accessCache_->flush();
}

void ShootingStoreCoreView::holdLibraryRecordUnlocked(LiveShootingSession session) const {
  // Copied first, because the session it is read from is moved away below.
  const UUID id = session.sessionID;
  // The record now counts as lying in its canonical folder; an override left behind would keep
  // pointing the place decision at another folder name.
  store_.containerOverrides_.erase(id);
  store_.sessions_[id] = std::move(session);
  // Taking in a record counts as a change: if the last number given out was 41, this shooting is
  // now at revision 42, and work tied to an earlier number can be told apart.
  store_.revisions_[id] = ++store_.lastTicket_;
}

// Replaces the record and drops what the store remembered about its former place, so the next
// place decision follows the adopted container and not the old one.
void ShootingStoreCoreView::holdAdoptedRecordUnlocked(LiveShootingSession session, const fs::path& container,
                                                      bool external) const {
  const UUID id = session.sessionID;
  store_.sessions_[id] = std::move(session);
  store_.revisions_[id] = ++store_.lastTicket_;
  // An adopted shooting is no longer served from its legacy folder; legacySessionFileUnlocked
  // gives none for it from here on.
  store_.legacyFallback_.erase(id);
  store_.containerOverrides_.erase(id);
  if (external) {
    // Filling the cached folder lets the next place decision find it without resolving the
    // bookmark.
    store_.accessedExternalRoots_[id] = container;
  } else {
    // A shooting that was external before must not keep its old folder cached.
    store_.accessedExternalRoots_.erase(id);
  }
}

// Assigns no revision, unlike the two holds above. Passing false adds no fallback mark but does
// not clear one already set; adoption does that.
void ShootingStoreCoreView::holdLegacyRecordUnlocked(LiveShootingSession session,
                                                     bool servedFromLegacyFolder) const {
  const UUID id = session.sessionID;
  store_.sessions_[id] = std::move(session);
  if (servedFromLegacyFolder) store_.legacyFallback_.insert(id);
}

void ShootingStoreCoreView::noteLegacyFolderUnlocked(const UUID& sessionID, const fs::path& folder) const {
  store_.legacyFolders_[sessionID] = folder;
}

// ShootingLibraryContents, UnsavedShootingRetry and ShootingLifecycle:
bool ShootingStoreCoreView::anyActiveUnlocked() const {
  // Looks at each held shooting until it finds an active one; false when none are held.
  return std::any_of(store_.sessions_.begin(), store_.sessions_.end(),
                     [](const auto& entry) { return entry.second.state == LiveShootingLifecycle::active; });
}

ShootingDeletionTombstone* ShootingStoreCoreView::tombstone() const {
  return store_.tombstone_;
}

const std::optional<fs::path>& ShootingStoreCoreView::legacyRoot() const {
  return store_.legacyRoot_;
}

// A mark and not a count: setting it twice is undone by clearing it once.
void ShootingStoreCoreView::setRemovingUnlocked(const UUID& sessionID, bool removing) const {
  if (removing) {
    store_.removing_.insert(sessionID);
  } else {
    store_.removing_.erase(sessionID);
  }
}

void ShootingStoreCoreView::awaitNoWriteOfUnlocked(const UUID& sessionID) const {
  store_.writer_->awaitNoWriteOfUnlocked(sessionID);
}

void ShootingStoreCoreView::drainWritesUnlocked() const {
  store_.writer_->drainWritesUnlocked();
}

bool ShootingStoreCoreView::writesOutstandingUnlocked() const {
  return store_.writer_->busyUnlocked();
}

// Drops the shooting from memory and from the access entries; files on disk are not touched here.
// The caller must first see that no write of it is in flight, for which awaitNoWriteOfUnlocked
// exists. The removing mark stays until setRemovingUnlocked clears it.
void ShootingStoreCoreView::forgetShootingUnlocked(const UUID& sessionID) const {
  store_.sessions_.erase(sessionID);
  store_.revisions_.erase(sessionID);
  store_.libraryChecked_.erase(sessionID);
  store_.writer_->forgetEncoderUnlocked(sessionID);  // not in use: no write of it is in flight
  store_.accessedExternalRoots_.erase(sessionID);
  store_.access_.entries.erase(sessionID);
  store_.legacyFallback_.erase(sessionID);
  store_.containerOverrides_.erase(sessionID);
  store_.unsaved_.erase(sessionID);
  // Comes after the erase above, so the store's account of unsaved shootings is brought up to date
  // without this one.
  store_.noteUnsavedUnlocked();
  store_.saveAccessCacheUnlocked();
}

// Sets the old library's access entries aside, empties the per-shooting tables, then loads the new
// library, all in one hold of the lock. Writes must be drained before the call, since the records
// and encoders they would need are dropped.
void ShootingStoreCoreView::openLibraryUnlocked(const fs::path& root, const UUID& libraryID) const {
  // Has to run while root_ still names the old library, whose manifest gives the ID the entries
  // are kept under. If the manifest cannot be read, the entries are not set aside.
  if (auto current = LibraryManifestStorage::read(store_.root_))
    store_.access_.parked[current->libraryID] = store_.access_.entries;
  store_.root_ = root;
  store_.sessions_.clear();
  store_.revisions_.clear();
  store_.libraryChecked_.clear();
  store_.writer_->forgetEncodersUnlocked();  // no write is in flight: the caller drained them
  store_.accessedExternalRoots_.clear();
  store_.containerOverrides_.clear();
  store_.legacyFallback_.clear();
  // Entries follow the library ID, not its path. Going from library A to B and back sets A's table
  // aside, starts B with an empty one if B has none kept, then gives A its own again. Looked up
  // after the parking above, so reopening the same library finds the table just stored.
  auto parked = store_.access_.parked.find(libraryID);
  store_.access_.entries = parked == store_.access_.parked.end() ? ShootingAccessTable{} : parked->second;
  // The reload stays under the lock so that no operation sees a half-loaded library.
  (void)FileSystem::createDirectories(store_.root_ / "Shootings");
  {
    // One set of reader buffers for every shooting read.
    const JsonReaderBuffersKept readerBuffers(&FileSystem::adviseHugePages);
    // Both loads come after root_ and the access entries have been switched, so that they work on
    // the new library's state.
    store_.load();
    store_.loadExternal();
  }
  // Saved last, so access.json gets the parked table and the entries as they stand after the load.
  store_.saveAccessCacheUnlocked();
}

// A caller that changes this map should follow with noteUnsavedUnlocked, as takeBackUnlocked and
// forgetShootingUnlocked do themselves.
std::map<UUID, PersistFailure>& ShootingStoreCoreView::unsavedUnlocked() const {
  return store_.unsaved_;
}

void ShootingStoreCoreView::forgetUnsavedUnlocked(const UUID& sessionID) const {
  // Only removes the entry; noteUnsavedUnlocked is left to the caller.
  store_.unsaved_.erase(sessionID);
}

// The returned ticket is what awaitWriteUnlocked takes, together with the same shooting ID, to get
// the result of the write.
std::uint64_t ShootingStoreCoreView::requestWriteUnlocked(const UUID& sessionID) const {
  return store_.writer_->requestWriteUnlocked(sessionID);
}

PersistResult ShootingStoreCoreView::awaitWriteUnlocked(std::uint64_t ticket, const UUID& sessionID) const {
  return store_.writer_->awaitWriteUnlocked(ticket, sessionID);
}

void ShootingStoreCoreView::setRetryingUnlocked(bool retrying) const {
  store_.retrying_ = retrying;
}

bool ShootingStoreCoreView::retryingUnlocked() const {
  return store_.retrying_;
}

bool ShootingStoreCoreView::closingUnlocked() const {
  return store_.closing_;
}

// ShootingPhotoEdits:
const std::map<UUID, LiveShootingSession>& ShootingStoreCoreView::sessionsUnlocked() const {
  return store_.sessions_;
}

void ShootingStoreCoreView::writeStoredSoonUnlocked(const UUID& sessionID) const {
  store_.writer_->writeStoredSoonUnlocked(sessionID);
}

void ShootingStoreCoreView::stampContentModified(LiveShootingSession& session, const std::string& photoID,
                                                 Date at) {
  LiveShootingStore::stampContentModified(session, photoID, at);
}

// ShootingAttributeChanges (with unsavedUnlocked above):
void ShootingStoreCoreView::takeBackUnlocked(const UUID& sessionID, LiveShootingSession previous,
                                             const std::optional<PersistFailure>& previouslyUnsaved) const {
  store_.sessions_[sessionID] = std::move(previous);
  // The earlier record comes back under a new number, not its old one. If it was at 7 and the edit
  // made it 8, taking the edit back makes it 9, so the restored state is not mistaken for either.
  store_.revisions_[sessionID] = ++store_.lastTicket_;
  // A failure that was there before the edit still stands and is put back; without one, the mark
  // the edit may have left is removed.
  if (previouslyUnsaved) {
    store_.unsaved_[sessionID] = *previouslyUnsaved;
  } else {
    store_.unsaved_.erase(sessionID);
  }
  store_.noteUnsavedUnlocked();
}

// ShootingRecordWriter:
std::mutex& ShootingStoreCoreView::mutex() const {
  return store_.mutex_;
}

// Replaces the record without touching its revision; newRevisionUnlocked does that as a separate
// step.
void ShootingStoreCoreView::storeUnlocked(LiveShootingSession&& session) const {
  const UUID id = session.sessionID;
  store_.sessions_[id] = std::move(session);
}

// The returned number is also the shooting's stored revision, so comparing it later with
// storedRevisionUnlocked tells whether a newer change has come.
std::uint64_t ShootingStoreCoreView::newRevisionUnlocked(const UUID& sessionID) const {
  const std::uint64_t ticket = ++store_.lastTicket_;
  store_.revisions_[sessionID] = ticket;
  return ticket;
}

// Takes a number without tying it to a shooting, so a shooting's revisions may have gaps: revision
// 10, a ticket 11 from here, then revision 12.
std::uint64_t ShootingStoreCoreView::nextTicketUnlocked() const {
  return ++store_.lastTicket_;
}

// Tells a shooting without a recorded revision apart from one with any number, and adds no entry
// by looking.
std::optional<std::uint64_t> ShootingStoreCoreView::storedRevisionUnlocked(const UUID& sessionID) const {
  const auto revision = store_.revisions_.find(sessionID);
  if (revision == store_.revisions_.end()) return std::nullopt;
  return revision->second;
}

void ShootingStoreCoreView::noteUnsavedUnlocked() const {
  store_.noteUnsavedUnlocked();
}

std::optional<fs::path> ShootingStoreCoreView::legacySessionFileUnlocked(
    const LiveShootingSession& session) const {
  // This test guards the next line: a legacy place is always available and so has a container,
  // while an external place may have none to dereference.
  if (!store_.legacyFallback_.contains(session.sessionID) || !store_.legacyRoot_) return std::nullopt;
  return *store_.storagePlaceUnlocked(session).container / ShootingStorageEngine::kLegacySessionFile;
}

}  // namespace kelmora
