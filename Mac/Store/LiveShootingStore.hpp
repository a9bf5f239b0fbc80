#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Mac/Store/LiveShootingFocus.hpp"
#include "Mac/Store/ShootingAccessCache.hpp"
#include "Mac/Store/ShootingLibraryReads.hpp"
#include "Mac/Store/ShootingRevisions.hpp"
#include "Mac/Store/ShootingStoreLock.hpp"
#include "Mac/Store/StagedLivePhoto.hpp"
#include "Mac/Store/UnsavedShootings.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/Mutex.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

class DispatchQueue;
class ShootingAttributeChanges;
class ShootingDeletionTombstone;
class ShootingImports;
class ShootingIntake;
class ShootingLibraryContents;
class ShootingLibraryListing;
class ShootingLifecycle;
class ShootingPhotoEdits;
class ShootingPhotoVersions;
class ShootingRecordWriter;
class ShootingSelectionRepair;
class ShootingStoragePlaces;
class ShootingStorageLocator;
class ShootingPlacesView;
class ShootingRecordsView;
struct ShootingPreset;
class UnsavedShootingRetry;

// Why a store operation was refused.
enum class StoreError {
  missingSession,
  notActive,
  duplicatePhoto,
  copyFailed,
  emptyFile,
  unknownGroup,
  storageUnavailable,
  storageActive,
  storageUnsafe,
  alreadyInLibrary,
  deleteFailed,
  unsavedChanges,    // a shooting's last change could not be written, so its library cannot be left
  trashUnavailable,  // no Trash takes a shooting's folder, and deleting it for good was not confirmed
};

using PersistResult = std::expected<void, PersistFailure>;

// The one holder of the active library's shootings. Every read is a copy; every change goes through one
// of its operations, which stores the changed record and writes it before returning (edits and review
// marks of a store opened with `writesBehind` hand the write to the writer queue instead). All state
// sits behind one non-recursive lock: members ending in `Unlocked` expect it held and never take it.
//
// Writes (ShootingRecordWriter.hpp): a change is stored under the lock and handed to the writer as a
// ticket. One thread at a time writes, the lock released during the file work: a caller that must know
// its outcome becomes that writer when none is writing, else waits for the write that holds its ticket.
// Changes that arrive while a write is in flight go into the next write of their shooting, one write for
// all of them (group commit); each shooting's text is made from the text last written, re-encoding only
// what changed (ShootingRecordEncoder). A commit is answered only once the write that holds it is
// durable; a write that fails takes back every commit it held.
// Thread-safe; members that write block on file work (call them off the main queue where that matters).
class LiveShootingStore : public ShootingLibraryReads {
 public:
  struct Locations {
    std::filesystem::path root;                       // the library package: library.json and Shootings/
    std::optional<std::filesystem::path> legacyRoot;  // "Live Shootings" folders with session.json
    std::optional<std::filesystem::path> accessCacheDirectory;  // holds access.json
    std::chrono::milliseconds accessCoalesceDelay = ShootingAccessCache::kDefaultCoalesceDelay;
    ShootingDeletionTombstone* tombstone = nullptr;     // not owned; outlives the store
    std::optional<std::filesystem::path> reviewSource;  // shooting-photo-flags.json, read by the legacy pass
    // The back-off of the retries of unsaved shootings (UnsavedRetry).
    std::chrono::milliseconds unsavedRetryFirstDelay = UnsavedRetry::kFirstDelay;
    std::chrono::milliseconds unsavedRetryLongestDelay = UnsavedRetry::kLongestDelay;
    // Edits and review marks (the changes that report no write outcome) return once they are stored,
    // and their write follows on the store's writer queue: the application's store, whose window must
    // not wait on the disk. Off, every change is on disk when its call returns.
    bool writesBehind = false;
    // A shooting whose record is at least this large (some 750 photos) has its photos' commits made
    // durable in its commit journal and its record written once the photos stop coming. Below it, a
    // whole write is a small part of what a photo costs the disk, and the record stays current on disk.
    std::size_t commitJournalFromBytes = 1 << 20;
    // How long such a record waits behind its journal: until no commit came for `commitJournalQuiet`,
    // and at most `commitJournalLongest` after the journal's first line.
    std::chrono::milliseconds commitJournalQuiet{1000};
    std::chrono::milliseconds commitJournalLongest{10000};
  };

  // Creates the library folders when missing, loads every shooting and leaves at most one active.
  explicit LiveShootingStore(Locations locations);
  LiveShootingStore(const LiveShootingStore&) = delete;
  LiveShootingStore& operator=(const LiveShootingStore&) = delete;
  // Waits for a retry of unsaved shootings that is running; one that is only scheduled is dropped.
  ~LiveShootingStore();

  // The places of the user's default library as `shared` finds them now (its diagnostic logged), with
  // edits written behind as the window needs.
  static Locations userLocations();
  // The process-wide store over userLocations(), created on first use (thread-safe).
  static LiveShootingStore& shared();
  // When the shared store was made: waits for its imports and transfers still queued, then writes what
  // waits to be written (edits written behind, access.json). The application's last step before it ends,
  // once nothing starts new work; does nothing when the shared store was never made.
  static void finishSharedWrites();

  // File imports and photo transfers between shootings (ShootingImports.hpp).
  ShootingImports& imports();

  std::filesystem::path root() const override;
  std::optional<LiveShootingSession> session(const UUID& sessionID) const;
  // Runs `read` on the stored shooting under the store's lock without copying it (a copy of a large
  // shooting costs milliseconds, and commits from several phones would queue on them); false when
  // there is none. `read` must not call the store.
  bool readSession(const UUID& sessionID, const std::function<void(const LiveShootingSession&)>& read) const;
  // The active shooting with the latest createdAt, or none.
  std::optional<LiveShootingSession> currentActive() const;
  // Every stored shooting, latest createdAt first.
  std::vector<LiveShootingSession> sessions() const override;
  // The library's shootings as they are on disk (read without the lock), latest createdAt first.
  std::vector<LiveShootingSession> librarySessions() const override;
  // For a directory of the library's shootings that rebuilds only what changed (ShootingRevision).
  std::vector<ShootingRevision> libraryShootingRevisions() const override;
  // A held shooting without its photos and per-photo entries, with its revision.
  struct ShootingHead {
    LiveShootingSession session;
    std::uint64_t revision = 0;
  };
  std::optional<ShootingHead> sessionHead(const UUID& sessionID) const;
  std::set<UUID> sessionIDs() const override;
  // Every held shooting with its revision, latest createdAt first (for callers that follow the review
  // marks of all of them).
  std::vector<ShootingRevision> shootingRevisions() const;
  // A held shooting's photo IDs in order and its review marks, with its revision.
  struct ShootingReviews {
    std::uint64_t revision = 0;
    std::vector<std::string> photoIDs;
    std::map<std::string, PortableShootingReview> reviews;
  };
  std::optional<ShootingReviews> shootingReviews(const UUID& sessionID) const;
  // The photos of a held shooting that `photoIDs` names, in the shooting's order, with their capture
  // attributes and the shooting's attribute catalog: what a view needs to show photos as they are
  // committed, without a copy of every other photo.
  struct ShootingPhotoSlice {
    std::vector<LiveShootingPhoto> photos;
    std::map<std::string, LiveShootingPhotoAttributeMap> photoAttributes;
    std::optional<std::vector<LiveShootingAttribute>> attributes;
  };
  std::optional<ShootingPhotoSlice> sessionPhotos(const UUID& sessionID,
                                                  const std::set<std::string>& photoIDs) const;

  // Returns once every change stored so far was written, or its write failed (at exit, and in tests).
  // Blocking; writes on the calling thread what no other thread is writing.
  void flushWrites();

  // Stores `session` (which must be known, or new to this library) and writes it. The one public write,
  // used by the lifecycle and editing operations and by tests.
  [[nodiscard]] PersistResult save(LiveShootingSession session);

  // What removing a shooting does with its files (ShootingLibraryContents::removeShooting): deleteFiles
  // moves its folders to the Trash, and is refused where no Trash takes them; deleteFilesWithoutTrash
  // removes them for good, for a user told so before confirming (no Trash takes them) or a copy the
  // program itself just made; keepFiles forgets an external shooting and leaves its folder.
  enum class ShootingRemoval { deleteFiles, deleteFilesWithoutTrash, keepFiles };

  // The named parts beside the core, each in its own header.
  // Photo versions and the trash of photos (ShootingPhotoVersions.hpp).
  ShootingPhotoVersions& versions();
  // The photos' edits, white balance, review marks and order, and the render queries that read them
  // (ShootingPhotoEdits.hpp).
  ShootingPhotoEdits& edits();
  const ShootingPhotoEdits& edits() const;
  // Where the shootings' files are, their access entries and the load of a library shooting
  // (ShootingStoragePlaces.hpp).
  ShootingStoragePlaces& places();
  const ShootingStoragePlaces& places() const;
  // Library switching and the removal of shootings (ShootingLibraryContents.hpp).
  ShootingLibraryContents& contents();
  // Selection and reference repair (ShootingSelectionRepair.hpp).
  ShootingSelectionRepair& selectionRepair();
  // Unsaved shootings, their retries and the interface's list of them (UnsavedShootingRetry.hpp).
  UnsavedShootingRetry& unsaved();
  const UnsavedShootingRetry& unsaved() const;
  // Attribute changes: the catalog, its values and their assignment (ShootingAttributeChanges.hpp).
  ShootingAttributeChanges& attributes();
  // Lifecycle, joins and groups (ShootingLifecycle.hpp).
  ShootingLifecycle& lifecycle();
  // The active library's listing and the window's list of its shootings (ShootingLibraryListing.hpp).
  const ShootingLibraryListing& listing() const;
  // The intake of received and imported originals and their upkeep (ShootingIntake.hpp).
  ShootingIntake& intake();

 protected:
  // The lock and the held records, which a test's subclass reads as a part does. The lock is taken
  // through `mutex()`, which the compiler's lock check knows as the store's lock (ShootingStoreLock.hpp).
  mutable Mutex mutex_;
  std::map<UUID, LiveShootingSession> sessions_ GUARDED_BY(shootingStoreLock);
  Mutex& mutex() const RETURN_CAPABILITY(shootingStoreLock) { return mutex_; }

 private:
  // All of it under `mutex_`, fixed at construction where it says so. The parts reach it through the
  // narrow views the constructor makes for each of them (ShootingRecordsView and the view of each part's
  // own group).
  std::filesystem::path root_ GUARDED_BY(shootingStoreLock);
  ShootingDeletionTombstone* tombstone_ = nullptr;   // fixed at construction
  std::optional<std::filesystem::path> legacyRoot_;  // fixed at construction
  std::map<std::string, StagedLivePhoto> stagedLivePhotos_ GUARDED_BY(shootingStoreLock);
  // Each held shooting's revision. `libraryChecked_`: the revision at which a shooting's file was last
  // found inside the library.
  mutable ShootingRevisions revisions_ GUARDED_BY(shootingStoreLock);
  mutable std::map<UUID, std::uint64_t> libraryChecked_ GUARDED_BY(shootingStoreLock);
  // Containers found under a name other than the canonical upper-case one (a rename that failed).
  std::map<UUID, std::filesystem::path> containerOverrides_ GUARDED_BY(shootingStoreLock);
  std::map<UUID, std::filesystem::path> accessedExternalRoots_ GUARDED_BY(shootingStoreLock);
  std::set<UUID> legacyFallback_ GUARDED_BY(shootingStoreLock);
  // The real folder of each legacy shooting (its name may be lower case; Linux names are case-sensitive).
  std::map<UUID, std::filesystem::path> legacyFolders_ GUARDED_BY(shootingStoreLock);
  ShootingAccessTables access_
      GUARDED_BY(shootingStoreLock);  // entries of the active library, and parked ones by libraryID
  std::unique_ptr<ShootingAccessCache> accessCache_;
  // Unsaved shootings and why. Changed by the writer, and dropped with the shooting; whoever changes it
  // otherwise has the retry note it (UnsavedShootingRetry::noteUnlocked).
  std::map<UUID, PersistFailure> unsaved_ GUARDED_BY(shootingStoreLock);
  // Shootings whose removal has begun: commits and reactivation refuse them.
  std::set<UUID> removing_ GUARDED_BY(shootingStoreLock);
  // The retry of unsaved shootings (UnsavedShootingRetry) sets `retrying_`; the writer reads both.
  bool retrying_ GUARDED_BY(shootingStoreLock) =
      false;  // inside retryUnsavedUnlocked: persist starts no retry
  bool closing_ GUARDED_BY(shootingStoreLock) = false;  // the destructor began: nothing is scheduled any more

  // The view of the records every part reads, and the places part's and the legacy move's.
  ShootingRecordsView recordsView();
  ShootingPlacesView placesView();
  // Hold the shootings of the library and the external ones; `unwritten` gets those whose record took a
  // change at the load (a migration) that could not be written, for the caller to mark unsaved. Expect
  // the store's lock held, or the constructor, before any other thread reaches the store.
  void load(std::vector<UUID>& unwritten) REQUIRES(shootingStoreLock);
  void loadExternal(std::vector<UUID>& unwritten) REQUIRES(shootingStoreLock);
  // The constructor's, as load.
  void loadAccessCache() REQUIRES(shootingStoreLock);
  // Queues the write of access.json (the write runs outside the lock). Expects the store's lock held.
  void saveAccessCacheUnlocked() REQUIRES(shootingStoreLock);
  // The constructor's: reads the held records without the lock, before any other thread reaches the
  // store, and takes it for each write, so the lock check is not made in it.
  void collapseToOneActiveSession() NO_THREAD_SAFETY_ANALYSIS;
  // Forgets the held shooting and everything kept beside it and writes access.json. Expects the store's
  // lock held.
  void forgetShootingUnlocked(const UUID& sessionID) REQUIRES(shootingStoreLock);
  // Makes `root` the library and loads its shootings (ShootingContentsView). Expects the store's lock
  // held.
  void openLibraryUnlocked(const std::filesystem::path& root, const UUID& libraryID)
      REQUIRES(shootingStoreLock);

  // The last decode of each library shooting's file, by the identity of the file it came from, so a
  // directory push re-reads only the files that changed since (an atomic write is a new inode).
  struct DiskDecode {
    std::filesystem::path file;
    std::array<std::int64_t, 5> identity{};
    LiveShootingSession session;
  };
  mutable Mutex diskDecodesMutex_;
  mutable std::map<UUID, DiskDecode> diskDecodes_ GUARDED_BY(diskDecodesMutex_);

  // Where a shooting's files are: the writer, the places part and the legacy move all ask it.
  std::unique_ptr<ShootingStorageLocator> locator_;
  // --- The record writer (ShootingRecordWriter.hpp); all under `mutex_` ---
  // Declared before the parts, so it outlives them: a part may hand it a change until its own end.
  std::unique_ptr<ShootingRecordWriter> writer_;
  std::unique_ptr<ShootingImports> imports_;
  std::unique_ptr<ShootingPhotoVersions> versions_;
  std::unique_ptr<ShootingPhotoEdits> edits_;
  std::unique_ptr<ShootingAttributeChanges> attributes_;
  std::unique_ptr<ShootingLifecycle> lifecycle_;
  std::unique_ptr<ShootingLibraryListing> listing_;
  std::unique_ptr<ShootingStoragePlaces> places_;
  std::unique_ptr<ShootingLibraryContents> contents_;
  std::unique_ptr<ShootingSelectionRepair> selectionRepair_;
  std::unique_ptr<UnsavedShootingRetry> unsavedRetry_;
  std::unique_ptr<ShootingIntake> intake_;
};

}  // namespace kelmora
