#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Mac/Store/ShootingAccessCache.hpp"
#include "Mac/Store/ShootingStoragePlace.hpp"
#include "Mac/Store/StagedLivePhoto.hpp"
#include "Mac/Store/UnsavedShootings.hpp"
#include "Shared/Foundation/Date.hpp"

namespace kelmora {

class LiveShootingStore;
class ShootingDeletionTombstone;
class UUID;
struct LiveShootingSession;

// What a named part of the shooting store (its imports, its versions) reaches of the store's core: the
// one lock, the held records, where a shooting's files are, and the write of a changed record. Members
// ending in `Unlocked` expect the lock held (from `lock`) and never take it; the others take it
// themselves. A part calls the store's public operations as any caller would, through `store`.
// Holds the store by reference: it lives no longer than the part that holds it.
class ShootingStoreCoreView {
 public:
  explicit ShootingStoreCoreView(LiveShootingStore& store) : store_(store) {}

  LiveShootingStore& store() const { return store_; }
  [[nodiscard]] std::unique_lock<std::mutex> lock() const;

  // The held record, or null; valid until the lock is released.
  LiveShootingSession* sessionUnlocked(const UUID& sessionID) const;
  // Stores the record and writes it, as the store's own operations do (the lock is released meanwhile,
  // so the caller finds again what it reads afterwards).
  std::expected<void, PersistFailure> persistUnlocked(LiveShootingSession session) const;
  // The held shooting's revision (a new one with each change).
  std::uint64_t revisionUnlocked(const UUID& sessionID) const;
  // True while the shooting's removal runs: changes refuse it.
  bool removingUnlocked(const UUID& sessionID) const;
  std::optional<std::filesystem::path> containerUnlocked(const LiveShootingSession& session) const;
  bool isWritableUnlocked(const LiveShootingSession& session) const;
  std::vector<std::filesystem::path> overviewThumbnailURLsUnlocked(
      const LiveShootingSession& session, const std::vector<std::string>& photoIDs) const;

  // Brings the selection maps of `session` in line with its photos (LiveShootingStore's rule).
  static void stripDanglingSelection(LiveShootingSession& session);

  // What the shooting's last record write in this run took; none before its first.
  std::optional<std::chrono::steady_clock::duration> lastWriteTook(const UUID& sessionID) const;
  // Forgets the staged still of a Live Photo whose video could not be recorded (removing its file when the
  // store created it).
  void dropStagedStill(const std::string& photoID) const;

  // ShootingStoragePlaces and ShootingLegacyMigration: the place decision, the access entries and the
  // records they take in.
  ShootingStoragePlace storagePlaceUnlocked(const LiveShootingSession& session) const;
  std::filesystem::path rootUnlocked() const;
  ShootingAccessTables& accessTablesUnlocked() const;
  // Queues the write of access.json (the write runs outside the lock); flushAccessCache writes it now.
  void saveAccessCacheUnlocked() const;
  void flushAccessCache() const;
  // Holds `session`, read from the library's canonical container, under a new revision (not written).
  void holdLibraryRecordUnlocked(LiveShootingSession session) const;
  // Holds `session`, taken from `container`, under a new revision (not written); from now on its files
  // are there, and for an external shooting (`external`) that folder is the one found.
  void holdAdoptedRecordUnlocked(LiveShootingSession session, const std::filesystem::path& container,
                                 bool external) const;
  // Holds a legacy record as read (at load, no revision yet); `servedFromLegacyFolder` while its files
  // stay in its legacy folder.
  void holdLegacyRecordUnlocked(LiveShootingSession session, bool servedFromLegacyFolder) const;
  // The real folder of a legacy shooting (its name may be lower case).
  void noteLegacyFolderUnlocked(const UUID& sessionID, const std::filesystem::path& folder) const;

  // ShootingLibraryContents, UnsavedShootingRetry and ShootingLifecycle (with rootUnlocked above):
  bool anyActiveUnlocked() const;
  // Fixed at construction: read with or without the lock.
  ShootingDeletionTombstone* tombstone() const;
  const std::optional<std::filesystem::path>& legacyRoot() const;
  // Marks or unmarks the shooting as being removed (removingUnlocked).
  void setRemovingUnlocked(const UUID& sessionID, bool removing) const;
  // Returns once no write of the shooting is in flight (the lock released meanwhile).
  void awaitNoWriteOfUnlocked(const UUID& sessionID) const;
  // Returns once every change stored so far was written (or failed) and no write is in flight.
  void drainWritesUnlocked() const;
  // True while a change waits for its write or a write is in flight.
  bool writesOutstandingUnlocked() const;
  // Forgets the held shooting and everything kept beside it (its revision, its last written text, its
  // access entry, its unsaved mark), posts the unsaved set and writes access.json.
  void forgetShootingUnlocked(const UUID& sessionID) const;
  // Makes `root` the library (its manifest's `libraryID`), parking the access entries of the one left,
  // and loads its shootings. No write may be outstanding.
  void openLibraryUnlocked(const std::filesystem::path& root, const UUID& libraryID) const;
  // The shootings whose last change did not reach the disk, and why; whoever changes them calls
  // noteUnsavedUnlocked after.
  std::map<UUID, PersistFailure>& unsavedUnlocked() const;
  void forgetUnsavedUnlocked(const UUID& sessionID) const;
  // Hands the stored record to the writer; awaitWriteUnlocked returns that write's outcome (the lock
  // released meanwhile).
  std::uint64_t requestWriteUnlocked(const UUID& sessionID) const;
  std::expected<void, PersistFailure> awaitWriteUnlocked(std::uint64_t ticket, const UUID& sessionID) const;
  // While set, a write that reaches the disk leaves the other unsaved shootings to the retry under way
  // and posts no unsaved set.
  void setRetryingUnlocked(bool retrying) const;
  bool retryingUnlocked() const;
  // The store's destructor began: nothing is scheduled any more.
  bool closingUnlocked() const;

  // ShootingPhotoEdits
  // Every held record, by shooting; valid until the lock is released.
  const std::map<UUID, LiveShootingSession>& sessionsUnlocked() const;
  // Writes the held record as a change that reports no outcome does: with `writesBehind` it returns at
  // once and the writer queue writes soon; otherwise as persistUnlocked.
  void writeStoredSoonUnlocked(const UUID& sessionID) const;
  // Sets contentModifiedAt of the first photo with that ID; nothing for an unknown ID.
  static void stampContentModified(LiveShootingSession& session, const std::string& photoID, Date at);

  // ShootingAttributeChanges (with unsavedUnlocked above)
  // Puts back `previous` after a change whose write failed, with a new revision and the unsaved state
  // the shooting had before that change, so it reads as if the change was never made.
  void takeBackUnlocked(const UUID& sessionID, LiveShootingSession previous,
                        const std::optional<PersistFailure>& previouslyUnsaved) const;

  // ShootingIntake (with awaitWriteUnlocked and stampContentModified above): the staged stills, the
  // writer's side of a commit and the photos on their way.
  std::map<std::string, StagedLivePhoto>& stagedLivePhotosUnlocked() const;
  // When a commit of that photo waits for its write, waits until that write ended and returns true (the
  // caller finds the photo again: a failed write took it back); false at once otherwise.
  bool awaitCommitSettledUnlocked(const UUID& sessionID, const std::string& photoID) const;
  // Hands the photo just appended to the held record to the writer, with what takes it back when the
  // write fails, and registers the commit's waiter; returns the write's ticket. `ownEntriesOnly`: the
  // commit touched nothing but that photo's entries and the record's head.
  std::uint64_t handCommitToWriterUnlocked(const UUID& sessionID, const std::string& photoID,
                                           std::optional<StagedLivePhoto> still, Date previousUpdatedAt,
                                           bool ownEntriesOnly) const;
  // No thread waits for the write of `ticket`: `onWritten` is told once it ended, and the writer's queue
  // writes it soon.
  void detachCommitWriteUnlocked(std::uint64_t ticket, std::move_only_function<void()> onWritten) const;
  // Stores the record for a change that reports no outcome (written behind where the store does so).
  void persistSoonUnlocked(LiveShootingSession session) const;
  // A photo of the shooting is on its way, or one announced came (or was given up).
  void commitAnnouncedUnlocked(const UUID& sessionID) const;
  void commitCameUnlocked(const UUID& sessionID) const;

  // ShootingRecordWriter (with the members above): the lock itself, the records it stores and the
  // revisions it gives.
  // The lock, for the writer's waits and for its file work without it.
  std::mutex& mutex() const;
  // Holds `session` as the shooting's record (the writer writes it next).
  void storeUnlocked(LiveShootingSession&& session) const;
  // Gives the shooting a new revision and returns it; nextTicketUnlocked numbers a write without one.
  std::uint64_t newRevisionUnlocked(const UUID& sessionID) const;
  std::uint64_t nextTicketUnlocked() const;
  // The revision given to the shooting so far; none when none was asked for since its load.
  std::optional<std::uint64_t> storedRevisionUnlocked(const UUID& sessionID) const;
  // Arms or stops the retry timer and posts the unsaved set when it changed.
  void noteUnsavedUnlocked() const;
  // The session.json of a shooting still written in its legacy folder; none for every other one.
  std::optional<std::filesystem::path> legacySessionFileUnlocked(const LiveShootingSession& session) const;

 private:
  LiveShootingStore& store_;
};

}  // namespace kelmora
