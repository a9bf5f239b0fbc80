#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Mac/Store/ActiveLibraryShootingListing.hpp"
#include "Mac/Store/EditableAttributesSave.hpp"
#include "Mac/Store/ShootingAccessCache.hpp"
#include "Mac/Store/ShootingStoragePlace.hpp"
#include "Mac/Store/ShootingStorageStatus.hpp"
#include "Mac/Store/ShootingTextBuffers.hpp"
#include "Mac/Store/TransferTargetAudit.hpp"
#include "Mac/Store/UnsavedShootings.hpp"
#include "Platform/Bookmarks/FolderBookmark.hpp"
#include "Platform/Dispatch/DispatchWorkItem.hpp"
#include "Platform/FileSystem/FileSystemError.hpp"
#include "Shared/Attributes/LiveShootingAttributeCaptureApplyResult.hpp"
#include "Shared/Attributes/LiveShootingAttributeError.hpp"
#include "Shared/Develop/ShootingRawRenderRequest.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoTransfer.hpp"
#include "Shared/LiveShooting/LiveShootingProtocol.hpp"
#include "Shared/LiveShooting/TransferPickerSession.hpp"
#include "Shared/Overview/ShootingHistoryLiveSummary.hpp"
#include "Shared/Session/LiveShootingSession.hpp"
#include "Shared/Transfer/LibraryShootTransferChoices.hpp"
#include "Shared/Transfer/LibraryShootTransferReport.hpp"
#include "Shared/Transfer/ShootingFileImportReport.hpp"
#include "Shared/Transfer/ShootingImportCancellation.hpp"
#include "Shared/Versions/ShootingPhotoVersionError.hpp"
#include "Shared/Versions/ShootingVersionDisplaySource.hpp"

namespace kelmora {

class DispatchQueue;
class ShootingAttributeChanges;
class ShootingDeletionTombstone;
class ShootingImports;
class ShootingLibraryContents;
class ShootingLibraryListing;
class ShootingLifecycle;
class ShootingPhotoEdits;
class ShootingPhotoVersions;
class ShootingRecordEncoder;
class ShootingSelectionRepair;
class ShootingStoragePlaces;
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
  unsavedChanges,  // a shooting's last change could not be written, so its library cannot be left
};

using PersistResult = std::expected<void, PersistFailure>;

// Which shooting is live and which one is opened in the workspace.
struct LiveShootingFocus {
  std::optional<UUID> activeSessionID;
  std::optional<UUID> openedSessionID;
  bool openedIsActive() const { return openedSessionID && activeSessionID == openedSessionID; }
  bool operator==(const LiveShootingFocus&) const = default;
};

// The one holder of the active library's shootings. Every read is a copy; every change goes through one
// of its operations, which stores the changed record and writes it before returning (edits and review
// marks of a store opened with `writesBehind` hand the write to the writer queue instead). All state
// sits behind one non-recursive lock: members ending in `Unlocked` expect it held and never take it.
//
// Writes (LiveShootingStoreWriter.cpp): a change is stored under the lock and handed to the writer as a
// ticket. One thread at a time writes, the lock released during the file work: a caller that must know
// its outcome becomes that writer when none is writing, else waits for the write that holds its ticket.
// Changes that arrive while a write is in flight go into the next write of their shooting, one write for
// all of them (group commit); each shooting's text is made from the text last written, re-encoding only
// what changed (ShootingRecordEncoder). A commit is answered only once the write that holds it is
// durable; a write that fails takes back every commit it held.
// Thread-safe; members that write block on file work (call them off the main queue where that matters).
class LiveShootingStore {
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
  };

  // Creates the library folders when missing, loads every shooting and leaves at most one active.
  explicit LiveShootingStore(Locations locations);
  LiveShootingStore(const LiveShootingStore&) = delete;
  LiveShootingStore& operator=(const LiveShootingStore&) = delete;
  // Waits for a retry of unsaved shootings that is running; one that is only scheduled is dropped.
  ~LiveShootingStore();

  // The process-wide store on the default library, created on first use (thread-safe).
  static LiveShootingStore& shared();

  // File imports and photo transfers between shootings (ShootingImports.hpp).
  ShootingImports& imports();

  std::filesystem::path root() const;
  std::optional<LiveShootingSession> session(const UUID& sessionID) const;
  // Runs `read` on the stored shooting under the store's lock without copying it (a copy of a large
  // shooting costs milliseconds, and commits from several phones would queue on them); false when
  // there is none. `read` must not call the store.
  bool readSession(const UUID& sessionID, const std::function<void(const LiveShootingSession&)>& read) const;
  // The active shooting with the latest createdAt, or none.
  std::optional<LiveShootingSession> currentActive() const;
  // Every stored shooting, latest createdAt first.
  std::vector<LiveShootingSession> sessions() const;
  // The library's shootings as they are on disk (read without the lock), latest createdAt first.
  std::vector<LiveShootingSession> librarySessions() const;
  // For a directory of the library's shootings that rebuilds only what changed: each library shooting
  // (its shooting.json inside this library, as for librarySessions) with a number that changes with
  // every change of its record. Nothing else is copied and nothing is read.
  struct ShootingRevision {
    UUID sessionID;
    std::uint64_t revision = 0;
    Date createdAt;
  };
  std::vector<ShootingRevision> libraryShootingRevisions() const;
  // A held shooting without its photos and per-photo entries, with its revision.
  struct ShootingHead {
    LiveShootingSession session;
    std::uint64_t revision = 0;
  };
  std::optional<ShootingHead> sessionHead(const UUID& sessionID) const;
  std::set<UUID> sessionIDs() const;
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
  PersistResult save(LiveShootingSession session);

 private:
  // The intake's capture snapshot (applyCaptureAttributeSnapshot) goes through the attribute frame of
  // attributes() (ShootingAttributeChanges::mutateAttributes).
  std::optional<LiveShootingSession> mutateAttributes(
      const UUID& sessionID, const std::function<bool(LiveShootingSession&)>& change);

 public:
  // What removing a shooting does with its files (ShootingLibraryContents::removeShooting).
  enum class ShootingRemoval { deleteFiles, keepFiles };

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

  // --- Intake and upkeep of originals (Mac/Store/LiveShootingStoreIntake.cpp) ---------------------
  // One received file and the facts of its header, as the live coordinator passes them.
  struct CommitRequest {
    UUID sessionID;
    std::filesystem::path sourceURL;  // the finished staged file; moved away on success, never deleted
    std::string sourceDeviceID;       // the authenticated device
    std::optional<std::string> sourcePersonID;
    std::string filename;  // as the phone sent it; stored, never used as a path
    std::string photoID;   // LiveShootingPhotoIdentity::photoID; shared by a Live Photo's still and video
    std::optional<Date> captureDate;
    // Photos sent live: the EXIF capture date the file states stands for `captureDate` (what the phone
    // calls the photo's creation is, for a camera's photo it passes on, when it was copied or sent).
    bool captureDateFromFile = false;
    std::optional<std::string> receiptIdentity;  // the phone's source identity
    LivePhotoGroupIntent groupIntent;
    bool allowDormant = false;
    std::optional<ShootingMediaType> mediaType;
    ShootingResourceRole resourceRole = ShootingResourceRole::primary;
    std::int64_t resourceCount = 1;
    std::optional<double> durationSeconds;
    bool locksAttributeAssignment = false;
    std::optional<std::map<std::string, UUID>> photoAttributeAssignments;
    std::optional<std::int64_t> attributeCatalogRevision;
    std::optional<LiveShootingPhotoOrigin> origin;  // recorded as given (fileImport for file imports)
    // Kept from the source photo by transfers; absent: now, and the source told by receiptIdentity.
    std::optional<Date> receivedAt;
    std::optional<Date> addedAt;  // runs of imports and transfers number their photos; absent: now
    std::optional<LiveShootingCaptureSource> captureSource;
    // False for imports and transfers: they carry no capture values, locked or active.
    bool appliesCaptureAttributes = true;
  };
  // received: the new record. duplicate: the record already held for this capture. staged: the still
  // of a Live Photo waits for its video (no record yet). `photoID` is the key the photo is held under,
  // which differs from the request's when another device or identity already held that key.
  struct CommitOutcome {
    enum class Kind { received, duplicate, staged };
    Kind kind = Kind::received;
    std::optional<LiveShootingPhoto> photo;
    std::string photoID;
    std::string committedName;
  };
  // Installs the file into the shooting's Originals (never replacing a file, the lock released during
  // the install), pairs a Live Photo's still and video, records the photo with its group, Original
  // version and capture attributes, writes shooting.json, and then queues the photo's thumbnail
  // (ShootingThumbnailStore; not waited for). Errors: missingSession, notActive,
  // storageUnavailable, unknownGroup, emptyFile, duplicatePhoto (the key is taken by others beyond
  // repair), copyFailed (the install failed, a video came without its still, or shooting.json could
  // not be written: then the record is not kept and the installed file is removed, so a resend is a
  // fresh commit). A file this commit did not create is never deleted. Blocks the calling thread.
  std::expected<CommitOutcome, StoreError> commitOriginal(const CommitRequest& request);
  // commitOriginal in two halves, for a caller that goes on with other work while the write that holds
  // its photo is under way. beginCommitOriginal installs and records the photo and hands it to the
  // writer; `onWritten` is called once that write ended (durable or failed), on the writing thread
  // without the lock, and must not wait for the store. An answer reached before the write (a refusal,
  // a duplicate, a staged still) needs no write: then `waitsForWrite` is false and `onWritten` is never
  // called. finishCommitOriginal gives the answer, as commitOriginal would (waiting for the write
  // when it has not ended yet). A handle dropped unfinished is finished then.
  class CommitInFlight {
   public:
    CommitInFlight(CommitInFlight&&) noexcept;
    CommitInFlight& operator=(CommitInFlight&&) noexcept;
    ~CommitInFlight();
    bool waitsForWrite() const;

   private:
    friend class LiveShootingStore;
    struct State;
    explicit CommitInFlight(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
  };
  CommitInFlight beginCommitOriginal(const CommitRequest& request, std::move_only_function<void()> onWritten);
  // A photo of `sessionID` is on its way (its header arrived; its commit is to be begun): until the
  // returned token is dropped (its commit begun, or the photo given up), the writer's queue holds the
  // next write of that shooting a little, so that one write takes the photos arriving together. The
  // hold lasts until no photo is on its way (those announced meanwhile included), at most four times as
  // long as the shooting's last write took and never over 300 ms, and never while a caller waits for that
  // write. A token dropped after the store is gone does nothing.
  std::shared_ptr<void> expectCommit(const UUID& sessionID);
  std::expected<CommitOutcome, StoreError> finishCommitOriginal(CommitInFlight commit);
  // commitOriginal for the files of one batch of a run (an import's): every file is installed first,
  // each Originals folder synced once, then every record is stored and all of them go into one write of
  // shooting.json, so the cost per file does not grow with the shooting. One answer per request, in
  // order, each as commitOriginal would give it; a failed write fails every commit it held (their files
  // removed), the others stand. A Live Photo's still comes before its video. Blocks the calling thread.
  std::vector<std::expected<CommitOutcome, StoreError>> commitOriginals(
      std::span<const CommitRequest> requests);
  // LiveShootingCommittedName::committedFilename.
  static std::string committedFilename(std::string_view photoID, std::string_view originalFilename,
                                       ShootingResourceRole role);
  // Capture values applied to a photo already held (through mutateAttributes); none for an unknown
  // shooting or a change that did not run.
  std::optional<LiveShootingAttributeCaptureApplyResult> applyCaptureAttributeSnapshot(
      const UUID& sessionID, const std::string& photoID, const std::map<std::string, UUID>& assignments,
      std::optional<std::int64_t> catalogRevision, bool overwriteExisting);
  // Fills camera make and model (read from `fileURL` under the lock) when both are absent, and the
  // capture source for an identity beginning with "file:"; writes when either was needed. The photo as
  // it now stands, or none for an unknown shooting or photo.
  std::optional<LiveShootingPhoto> ensureCameraMetadata(const UUID& sessionID, const std::string& photoID,
                                                        const std::filesystem::path& fileURL);
  // Stamps the photo's contentModifiedAt and the shooting's updatedAt with `at` and writes.
  void noteOriginalContentChanged(const UUID& sessionID, const std::string& photoID, Date at);
  // Re-links photos whose committed file is gone to the one unused file in Originals that bears the
  // sent name (canonically equivalent: NFC and NFD spellings match). Changes records only.
  void recoverMissingOriginals(const UUID& sessionID);
  // Diagnostics: how many files in the shooting's "Originals" no record and no staged Live Photo still
  // names (hidden files aside), e.g. left by a commit that was stopped before shooting.json held it. They
  // are never deleted (they may be the user's); a resend of the same bytes adopts its file. None for an
  // unknown shooting or an unreadable folder. Blocking (lists the folder); takes the lock twice, briefly.
  std::optional<std::size_t> unnamedOriginalCount(const UUID& sessionID) const;

 private:
  friend class ShootingStoreCoreView;
  // Forgets the staged still of a Live Photo whose video could not be recorded, and removes its file when
  // the store created it. Takes the lock.
  void dropStagedStill(const std::string& photoID);
  // A Live Photo still installed and waiting for its video; memory only, under `mutex_`.
  struct StagedLivePhoto {
    std::string originalFilename;
    std::string committedName;
    std::filesystem::path url;
    bool createdByStore = false;  // false when the still adopted a file already there
    std::string sourceDeviceID;
    std::string receiptIdentity;
  };
  std::map<std::string, StagedLivePhoto> stagedLivePhotos_;
  // The committed and paired names the shooting's records hold, in NFC.
  static std::set<std::string> namedOriginals(const LiveShootingSession& session);
  // Whether a record of the shooting, or another photo's staged still, names `name` in Originals; true
  // for an unknown shooting. Takes the lock.
  bool nameClaimedBySomeoneElse(const UUID& sessionID, const std::string& photoID,
                                const std::string& name) const;
  // Lets cursors still running their first round take in photos that arrived since they started;
  // true when a cursor took any in.
  static bool absorbRoundOneArrivals(LiveShootingSession& session);

  // The steps of one commit (Mac/Store/LiveShootingStoreIntake.cpp). prepareCommit takes the lock only
  // briefly and installs the file without it; recordCommitUnlocked stores the record and hands it to
  // the writer (or answers); awaitCommitUnlocked waits for that write; completeCommit, without the lock,
  // removes what a refusal left and queues the thumbnail.
  struct PreparedCommit;
  void prepareCommit(const CommitRequest& request, PreparedCommit& commit);
  void recordCommitUnlocked(const CommitRequest& request, PreparedCommit& commit);
  void awaitCommitUnlocked(const CommitRequest& request, PreparedCommit& commit);
  static void completeCommit(PreparedCommit& commit);

  // --- The writer (Mac/Store/LiveShootingStoreWriter.cpp); all under `mutex_` -------------------
  // How a commit is taken back when the write that holds it fails.
  struct CommitRollback {
    std::string photoID;
    std::optional<StagedLivePhoto> still;  // a Live Photo's still, staged again for its video
    Date previousUpdatedAt;
  };
  // The changes of one shooting not yet handed to a write.
  struct PendingWrite {
    std::uint64_t ticket = 0;  // the latest change's
    bool plain = false;        // holds a change no rollback takes back
    std::vector<CommitRollback> rollbacks;
  };
  struct WriteWaiter {
    UUID sessionID;
    std::optional<PersistResult> result;
    // Set for a commit begun with beginCommitOriginal: no thread waits for it until told; a writer that
    // leaves its change pending hands it to the writer's queue.
    std::move_only_function<void()> onWritten;
    bool detached = false;
  };
  // Hands the stored record to the writer and returns the change's ticket.
  std::uint64_t requestWriteUnlocked(const UUID& sessionID, std::optional<CommitRollback> rollback);
  // requestWriteUnlocked for a commit that appended one photo and touched nothing but that photo's
  // entries and the record's head (`ownEntriesOnly`; false when it changed others, say a migration).
  std::uint64_t requestCommitWriteUnlocked(const UUID& sessionID, CommitRollback rollback,
                                           bool ownEntriesOnly);
  // The photos committed into a shooting since its last snapshot, while nothing else changed it: the
  // chain holds as long as each change's revision is the one the previous commit left, so any other
  // change (which takes a revision of its own) breaks it and the next snapshot compares every photo.
  struct CommittedSinceSnapshot {
    std::uint64_t revision = 0;
    std::size_t photoCount = 0;  // the photo list's length after the last of them
    std::vector<std::string> photoIDs;
    bool holds = false;
  };
  std::map<UUID, CommittedSinceSnapshot> committedSinceSnapshot_;
  // Returns the outcome of the write that holds `ticket`, writing itself while no one else writes.
  // Releases `mutex_` while it writes or waits.
  PersistResult awaitWriteUnlocked(std::uint64_t ticket, const UUID& sessionID);
  // Writes pending shootings, one write each, until none is pending or `done` holds and every one still
  // pending has a caller waiting for it (who then writes it). Releases `mutex_` during the file work.
  // With `holds` (the writer's queue), a shooting with photos on their way is held (expectCommit).
  void writePendingUnlocked(const std::function<bool()>& done, bool holds = false);
  // The hold of expectCommit; true when it waited.
  bool holdForCommitsOnTheirWayUnlocked(const UUID& sessionID);
  struct CommitsOnTheirWay {
    std::uint64_t announced = 0;
    std::uint64_t arrived = 0;
  };
  std::map<UUID, CommitsOnTheirWay> commitsOnTheirWay_;
  // What the tokens of expectCommit reach the store through: a token dropped after the store is gone
  // (a connection closed late at shutdown) finds no store there.
  struct CommitExpectations {
    explicit CommitExpectations(LiveShootingStore* owner) : store(owner) {}
    std::mutex mutex;
    LiveShootingStore* store;
  };
  std::shared_ptr<CommitExpectations> expectations_ = std::make_shared<CommitExpectations>(this);
  void commitOnItsWayCame(const UUID& sessionID);
  std::map<UUID, std::chrono::steady_clock::duration> lastWriteTook_;
  // What the shooting's last record write in this run took; none before its first.
  std::optional<std::chrono::steady_clock::duration> lastWriteTook(const UUID& sessionID) const;
  std::condition_variable_any holdEnds_;  // a photo on its way came, a caller began to wait, or closing
  bool pendingWithoutWaiterUnlocked() const;
  // One write of the stored record; `skipped` when the shooting is gone or being removed.
  struct WriteOutcome {
    PersistResult result;
    bool skipped = false;
  };
  WriteOutcome writeRecordUnlocked(const UUID& sessionID);
  void takeBackCommitsUnlocked(const UUID& sessionID, const PendingWrite& batch, bool wasUnsaved);
  // Writes soon on the writer queue (with `writesBehind`).
  void scheduleWriterUnlocked();
  // Returns once every change stored so far was written (or failed) and no write is in flight.
  void drainWritesUnlocked();
  // Returns once no write of `sessionID` is in flight; its pending changes are not written (the caller
  // marked it removing).
  void awaitNoWriteOfUnlocked(const UUID& sessionID);
  // When a commit of that photo waits for its write, waits until that write ended and returns true (the
  // caller finds the photo again: a failed write took it back); false at once otherwise. A resend is
  // answered "duplicate" only for a record on disk.
  bool awaitCommitSettledUnlocked(const UUID& sessionID, const std::string& photoID);
  std::set<std::pair<UUID, std::string>> unsettledCommits_;  // commits whose write has not ended
  bool writesBehind_ = false;
  std::map<UUID, PendingWrite> pendingWrites_;
  std::map<std::uint64_t, WriteWaiter> writeWaiters_;
  std::uint64_t lastTicket_ = 0;
  // Each held shooting's revision (a ticket number: a new one with each change); one is given on first
  // ask to a shooting not changed since it was loaded. `libraryChecked_`: the revision at which a
  // shooting's file was last found inside the library.
  std::uint64_t revisionUnlocked(const UUID& sessionID) const;
  mutable std::map<UUID, std::uint64_t> revisions_;
  mutable std::map<UUID, std::uint64_t> libraryChecked_;
  bool writing_ = false;                     // a thread is inside writePendingUnlocked
  std::optional<UUID> writingSessionID_;     // the shooting whose file work is in flight
  bool writerScheduled_ = false;             // an item on writerQueue_ will write
  std::condition_variable_any writesEnded_;  // a write ended, or the writer stopped
  // The text each shooting last wrote; touched only by the thread that writes.
  std::map<UUID, std::unique_ptr<ShootingRecordEncoder>> encoders_;
  ShootingTextBuffers textBuffers_;  // the memory of written record texts, for the next writes
  std::unique_ptr<DispatchQueue> writerQueue_;

 protected:
  // Stores the record and writes it: returns once the write that holds it ended (the lock is released
  // meanwhile, so the caller re-finds what it reads afterwards). The stored form is the written one; a
  // failure keeps the change and marks the shooting unsaved, and a success also writes the shootings
  // still unsaved. Caller holds `mutex_`.
  PersistResult persistUnlocked(LiveShootingSession session);
  // persistUnlocked of the record as it is stored.
  PersistResult writeStoredUnlocked(const UUID& sessionID);
  // persistUnlocked for changes that report no outcome: with `writesBehind` it returns at once and the
  // writer queue writes soon; otherwise it waits as persistUnlocked does.
  void persistSoonUnlocked(LiveShootingSession session);
  void writeStoredSoonUnlocked(const UUID& sessionID);
  std::optional<std::filesystem::path> containerUnlocked(const LiveShootingSession& session) const;
  bool isWritableUnlocked(const LiveShootingSession& session) const;

  // Brings the selection maps of `session` in line with its photos; empty maps become absent. Neither
  // writes nor stamps updatedAt.
  static void stripDanglingSelection(LiveShootingSession& session);
  // Sets contentModifiedAt of the first photo with that ID; nothing for an unknown ID.
  static void stampContentModified(LiveShootingSession& session, const std::string& photoID, Date at);

  mutable std::mutex mutex_;
  std::filesystem::path root_;
  ShootingDeletionTombstone* tombstone_ = nullptr;
  std::optional<std::filesystem::path> legacyRoot_;
  std::map<UUID, LiveShootingSession> sessions_;
  // Containers found under a name other than the canonical upper-case one (a rename that failed).
  std::map<UUID, std::filesystem::path> containerOverrides_;
  mutable std::map<UUID, std::filesystem::path> accessedExternalRoots_;
  std::set<UUID> legacyFallback_;
  ShootingAccessTables access_;  // entries of the active library, and parked ones by libraryID
  std::unique_ptr<ShootingAccessCache> accessCache_;
  // Unsaved shootings and why. Changed by persistUnlocked, and dropped with the shooting; whoever changes
  // it otherwise calls noteUnsavedUnlocked after.
  std::map<UUID, PersistFailure> unsaved_;
  // Shootings whose removal has begun: commits and reactivation refuse them.
  std::set<UUID> removing_;
  // Arms or stops the retry timer and posts the unsaved set to the model when it changed. Caller holds
  // `mutex_`.
  void noteUnsavedUnlocked();

 private:
  void load();
  void loadExternal();
  void loadAccessCache();
  void saveAccessCacheUnlocked();
  void collapseToOneActiveSession();

  // The last decode of each library shooting's file, by the identity of the file it came from, so a
  // directory push re-reads only the files that changed since (an atomic write is a new inode).
  struct DiskDecode {
    std::filesystem::path file;
    std::array<std::int64_t, 5> identity{};
    LiveShootingSession session;
  };
  mutable std::mutex diskDecodesMutex_;
  mutable std::map<UUID, DiskDecode> diskDecodes_;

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

  // The retry of unsaved shootings (UnsavedShootingRetry) sets `retrying_`; the writer reads both.
  bool retrying_ = false;  // inside retryUnsavedUnlocked: persist starts no retry
  bool closing_ = false;   // the destructor began: nothing is scheduled any more

  // Where a shooting's files are stays in the core: the writer, the places part and the legacy move all
  // ask it.
 protected:
  // The one decision of where a shooting's files are. Caller holds `mutex_`. May fill or drop the
  // shooting's cached external folder; resolves the bookmark only when the cached folder is gone.
  ShootingStoragePlace storagePlaceUnlocked(const LiveShootingSession& session) const;
  // The real folder of each legacy shooting (its name may be lower case; Linux names are case-sensitive).
  std::map<UUID, std::filesystem::path> legacyFolders_;

 private:
  // The record as session.json holds it, keeping the legacy storage keys (bookmark, securityScoped,
  // displayPath) of the file it replaces, so that an external shooting can still be migrated later.
  static std::optional<std::string> legacySessionText(const LiveShootingSession& session,
                                                      const std::filesystem::path& previousFile);
};

}  // namespace kelmora
