#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Mac/Store/ShootingAccessSnapshot.hpp"
#include "Mac/Store/ShootingRecordWriterView.hpp"
#include "Mac/Store/ShootingStoreLock.hpp"
#include "Mac/Store/ShootingTextBuffers.hpp"
#include "Mac/Store/StagedLivePhoto.hpp"
#include "Mac/Store/UnsavedShootings.hpp"
#include "Platform/Dispatch/DispatchWorkItem.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

class DispatchQueue;
class ShootingRecordEncoder;
class StagedFileReplacement;
struct LiveShootingSession;
struct ShootingAccessEntry;

// The store's record writer, owned by the store's core and handed to the parts that write.
// A change is stored under the store's lock and handed over as a ticket. One thread at a time writes,
// the lock released during the file work: a caller that must know its outcome becomes that writer when
// none is writing, else waits for the write that holds its ticket. Changes that arrive while a write is
// in flight go into the next write of their shooting, one write for all of them (group commit); each
// shooting's text is made from the text last written, re-encoding only what changed
// (ShootingRecordEncoder). A commit is answered only once the write that holds it is durable; a write
// that fails takes back every commit it held before anyone else sees the record.
// In a shooting under way whose record is large (`journalFromBytes`), commits that touched only their photos
// are made durable by a line in the shooting's commit journal (ShootingCommitJournal) and answered; the
// record itself is written once no commit came for a while (or a change of another kind, or the store's
// close, asks for it), and that write ends the journal.
// Members ending in `Unlocked` expect the store's lock held and may release it while they write or wait;
// the others say what they take. Lives as long as its store.
class ShootingRecordWriter {
 public:
  using Result = std::expected<void, PersistFailure>;

  // What a shooting's first journal line is taken to cost, for the hold before it.
  static constexpr std::chrono::milliseconds kFirstLineHold{5};
  // The most a journal holds before the record is written whole, below what a start reads of one.
  static constexpr std::size_t kLargestJournal = 64 << 20;

  // `writesBehind`: changes that report no outcome are written soon on the writer's queue. A shooting
  // whose record last wrote at least `journalFromBytes` takes its commits through the journal; its record
  // waits `journalQuiet` after the last journaled commit, and at most `journalLongest` after the first.
  ShootingRecordWriter(ShootingRecordWriterView view, bool writesBehind, std::size_t journalFromBytes,
                       std::chrono::milliseconds journalQuiet, std::chrono::milliseconds journalLongest);
  ShootingRecordWriter(const ShootingRecordWriter&) = delete;
  ShootingRecordWriter& operator=(const ShootingRecordWriter&) = delete;
  ~ShootingRecordWriter();

  // Stores the record and writes it: returns once the write that holds it ended (the lock is released
  // meanwhile, so the caller re-finds what it reads afterwards). The stored form is the written one; a
  // failure keeps the change and marks the shooting unsaved, and a success also writes the shootings
  // still unsaved. A shooting whose removal has begun is refused (placeUnavailable).
  [[nodiscard]] Result persistUnlocked(LiveShootingSession session) REQUIRES(shootingStoreLock);
  // persistUnlocked for a change whose caller has no outcome to report: a failure keeps the change and
  // marks the shooting unsaved, which the interface's list of unsaved shootings shows and the store's
  // retry writes again, so nothing is left for the caller to drop.
  void persistOrKeepUnsavedUnlocked(LiveShootingSession session) REQUIRES(shootingStoreLock);
  // persistUnlocked of the record as it is stored.
  [[nodiscard]] Result writeStoredUnlocked(const UUID& sessionID) REQUIRES(shootingStoreLock);
  // persistUnlocked for changes that report no outcome: with `writesBehind` it returns at once and the
  // writer queue writes soon; otherwise it waits as persistUnlocked does.
  void persistSoonUnlocked(LiveShootingSession session) REQUIRES(shootingStoreLock);
  // Expects the store's lock held.
  void writeStoredSoonUnlocked(const UUID& sessionID) REQUIRES(shootingStoreLock);

  // A write of the held record that this writer did not make failed (a migration as the shooting is
  // loaded): the record keeps the change and the shooting is marked unsaved, as a failed write here
  // marks it, so the store's retry writes it through this writer. Nothing for a shooting not held or
  // being removed. Expects the store's lock held.
  void noteWriteFailedUnlocked(const UUID& sessionID) REQUIRES(shootingStoreLock);

  // Hands the stored record to the writer and returns the change's ticket (the shooting's new revision).
  // Expects the store's lock held.
  std::uint64_t requestWriteUnlocked(const UUID& sessionID) REQUIRES(shootingStoreLock);
  // Returns the outcome of the write that holds `ticket`, writing itself while no one else writes.
  // Expects the store's lock held.
  [[nodiscard]] Result awaitWriteUnlocked(std::uint64_t ticket, const UUID& sessionID)
      REQUIRES(shootingStoreLock);

  // Hands the photo just appended to the held record to the writer, with what takes it back when the
  // write fails (its Live Photo still staged again, the record's previous updatedAt), and returns the
  // write's ticket. Its waiter is registered at once: the lock may be released before the commit waits
  // (a batch records all first), and a write in between must leave its result there. `ownEntriesOnly`:
  // the commit touched nothing but that photo's entries and the record's head (false when it changed
  // others, say a migration), so the next write compares only the photos committed since its last.
  std::uint64_t requestCommitWriteUnlocked(const UUID& sessionID, const std::string& photoID,
                                           std::optional<StagedLivePhoto> still, Date previousUpdatedAt,
                                           bool ownEntriesOnly) REQUIRES(shootingStoreLock);
  // No thread waits for the write of `ticket` (from requestCommitWriteUnlocked): `onWritten` is told,
  // without the lock, once it ended, and the writer's queue writes it soon.
  void detachCommitWriteUnlocked(std::uint64_t ticket, std::move_only_function<void()> onWritten)
      REQUIRES(shootingStoreLock);
  // When a commit of that photo waits for its write, waits until that write ended and returns true (the
  // caller finds the photo again: a failed write took it back); false at once otherwise. A resend is
  // answered "duplicate" only for a record on disk. Expects the store's lock held.
  bool awaitCommitSettledUnlocked(const UUID& sessionID, const std::string& photoID)
      REQUIRES(shootingStoreLock);

  // Returns once every change stored so far was written (or failed) and no write is in flight.
  // Expects the store's lock held.
  void drainWritesUnlocked() REQUIRES(shootingStoreLock);
  // Returns once no write of `sessionID` is in flight; its pending changes are not written (the caller
  // marked it removing). Expects the store's lock held.
  void awaitNoWriteOfUnlocked(const UUID& sessionID) REQUIRES(shootingStoreLock);
  // True while a change waits for its write or a write is in flight.
  bool busyUnlocked() const REQUIRES(shootingStoreLock) { return writing_ || !pendingWrites_.empty(); }
  // Forgets the text a shooting (or every shooting) last wrote; only while none of its writes is in
  // flight. Expects the store's lock held.
  void forgetEncoderUnlocked(const UUID& sessionID) REQUIRES(shootingStoreLock);
  // Expects the store's lock held.
  void forgetEncodersUnlocked() REQUIRES(shootingStoreLock);

  // A photo of the shooting is on its way (expectCommit), or one announced came or was given up. While
  // one is on its way the writer's queue holds that shooting's next write. Expects the store's lock held.
  void commitAnnouncedUnlocked(const UUID& sessionID) REQUIRES(shootingStoreLock);
  // Expects the store's lock held.
  void commitCameUnlocked(const UUID& sessionID) REQUIRES(shootingStoreLock);
  // The store is closing: a write held for photos on their way goes at once, and a record waiting after
  // its journal waits for the close's drain. Expects the store's lock held.
  void endHoldsUnlocked() REQUIRES(shootingStoreLock) {
    journalWake_.cancel();
    holdEnds_.notify_all();
  }
  // The start replayed the commit journal in `container` into the held record but could not write it: the
  // shooting's next write ends that journal without taking its photos again. Expects the store's lock held.
  void journalHeldUnlocked(const UUID& sessionID, const std::filesystem::path& container)
      REQUIRES(shootingStoreLock);
  // Returns once what the writer's queue holds ran (at once on that queue itself). Without the lock.
  void syncQueue() EXCLUDES(shootingStoreLock);

  // What the shooting's last record write in this run took; none before its first. Takes the lock.
  std::optional<std::chrono::steady_clock::duration> lastWriteTook(const UUID& sessionID) const
      EXCLUDES(shootingStoreLock);
  // What gives a buffer back to the written texts' memory, for the snapshots read from access.json.
  ShootingAccessSnapshot::Recycler textRecycler() const { return textBuffers_.recycler(); }

 private:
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
    bool ownEntriesOnly = true;     // its commits touched only their photos' entries and the head
    bool owedAfterJournal = false;  // journaled commits wait for the record to be written
  };
  // The lines a shooting's journal holds since its record was last written.
  struct JournalLines {
    std::chrono::steady_clock::time_point first;
    std::chrono::steady_clock::time_point last;
    std::chrono::steady_clock::duration appendTook{};
    std::size_t bytes = 0;
    bool refused = false;  // an append failed or the journal could not be removed: whole writes only
  };
  struct WriteWaiter {
    UUID sessionID;
    std::optional<Result> result;
    // Set for a commit begun with beginCommitOriginal: no thread waits for it until told; a writer that
    // leaves its change pending hands it to the writer's queue.
    std::move_only_function<void()> onWritten;
    bool detached = false;
  };
  // The photos committed into a shooting since its last snapshot, while nothing else changed it: the
  // chain holds as long as each change's revision is the one the previous commit left, so any other
  // change (which takes a revision of its own) breaks it and the next snapshot compares every photo.
  struct CommittedSinceSnapshot {
    std::uint64_t revision = 0;
    std::size_t photoCount = 0;  // the photo list's length after the last of them
    std::vector<std::string> photoIDs;
    bool holds = false;
  };
  struct CommitsOnTheirWay {
    std::uint64_t announced = 0;
    std::uint64_t arrived = 0;
  };
  // One write of the stored record; `skipped` when the shooting is gone or being removed.
  struct WriteOutcome {
    Result result;
    bool skipped = false;
    // Written, but beside a journal that neither went nor names this record: a start would put the
    // journal's head over it, so the shooting stays unsaved until a later write marks or ends the journal.
    bool journalUnmarked = false;
  };
  // What one record write does to the shooting's commit journal.
  struct JournalPart {
    bool ends = false;      // the write ends the journal: its lines are all in the record
    bool outlives = false;  // a journal this run could not read stays beside the record
  };

  // The shooting's changes not yet written, under the new revision of one more change.
  // Expects the store's lock held.
  PendingWrite& nextChangeUnlocked(const UUID& sessionID) REQUIRES(shootingStoreLock);
  // Writes pending shootings, one write each, until none is pending or `done` holds and every one still
  // pending has a caller waiting for it (who then writes it). Releases the lock during the file work.
  // With `holds` (the writer's queue), a shooting with photos on their way is held (expectCommit).
  void writePendingUnlocked(const std::function<bool()>& done, bool holds = false)
      REQUIRES(shootingStoreLock);
  // The hold of expectCommit, of at most `holdPerWrite` times what the write to come took last; true
  // when it waited. Expects the store's lock held.
  bool holdForCommitsOnTheirWayUnlocked(const UUID& sessionID,
                                        std::optional<std::chrono::steady_clock::duration> lastTook)
      REQUIRES(shootingStoreLock);
  // The next shooting to write: one whose record waits after its journal only on the writer's queue
  // once its time came, or while draining. Expects the store's lock held.
  std::optional<UUID> nextDueUnlocked(bool onWriterQueue) const REQUIRES(shootingStoreLock);
  // When the record of a journaled shooting is due. Expects the store's lock held.
  std::chrono::steady_clock::time_point journalDueUnlocked(const UUID& sessionID) const
      REQUIRES(shootingStoreLock);
  // Whether `batch` goes into the journal rather than a whole write. Expects the store's lock held.
  bool journalsUnlocked(const UUID& sessionID, const PendingWrite& batch, bool wasUnsaved)
      REQUIRES(shootingStoreLock);
  // Appends the batch's commits to the journal, the lock released during the file work.
  // Expects the store's lock held.
  [[nodiscard]] Result journalCommitsUnlocked(const UUID& sessionID, const PendingWrite& batch)
      REQUIRES(shootingStoreLock);
  // Arms the writer queue's wake for the earliest record waiting after its journal. Expects the lock held.
  void armJournalWakeUnlocked() REQUIRES(shootingStoreLock);
  // Takes the photos of a journal in `container` that this run did not write into `session`; true when
  // the next write of the record ends that journal. Expects the lock held (on the writing thread).
  bool mergeForeignJournalUnlocked(LiveShootingSession& session, const std::filesystem::path& container)
      REQUIRES(shootingStoreLock);
  // Expects the store's lock held.
  bool pendingWithoutWaiterUnlocked() const REQUIRES(shootingStoreLock);
  // Expects the store's lock held.
  WriteOutcome writeRecordUnlocked(const UUID& sessionID) REQUIRES(shootingStoreLock);
  // Whether the write of `session` ends or outlives a journal in `container`, taking the photos of one
  // this run did not write (mergeForeignJournalUnlocked). Expects the lock held (on the writing thread).
  JournalPart journalPartUnlocked(const UUID& sessionID, LiveShootingSession& session,
                                  const std::filesystem::path& container) REQUIRES(shootingStoreLock);
  // Names the record about to replace the old one in the journal it ends or outlives, and logs a failure;
  // false when that failed. Without the lock, during the file work.
  [[nodiscard]] static bool markJournal(const UUID& sessionID, const std::filesystem::path& container,
                                        std::string_view recordText, JournalPart journal);
  // After a successful write: forgets a journal that ended, else lets no line follow the ones the record
  // now holds. Expects the store's lock held.
  void settleJournalUnlocked(const UUID& sessionID, JournalPart journal, bool journalEnded)
      REQUIRES(shootingStoreLock);
  // The photos committed since the shooting's last snapshot while their chain holds at `revision`;
  // null when every photo must be compared. Expects the store's lock held.
  const std::vector<std::string>* committedSinceUnlocked(const UUID& sessionID,
                                                         const LiveShootingSession& session,
                                                         std::optional<std::uint64_t> revision) const
      REQUIRES(shootingStoreLock);
  // The shooting's access entry brought up to what was written, and access.json saved.
  // Expects the store's lock held.
  void storeAccessEntryUnlocked(const ShootingAccessEntry& written, const std::filesystem::path& container,
                                bool external, ShootingAccessSnapshot accessSnapshot)
      REQUIRES(shootingStoreLock);
  // Expects the store's lock held.
  void takeBackCommitsUnlocked(const UUID& sessionID, const PendingWrite& batch, bool wasUnsaved)
      REQUIRES(shootingStoreLock);
  // Writes soon on the writer queue (with `writesBehind`, and for commits no thread waits for).
  // Expects the store's lock held.
  void scheduleWriterUnlocked() REQUIRES(shootingStoreLock);

  ShootingRecordWriterView view_;
  bool writesBehind_ = false;
  std::map<UUID, CommittedSinceSnapshot> committedSinceSnapshot_ GUARDED_BY(shootingStoreLock);
  std::map<UUID, CommitsOnTheirWay> commitsOnTheirWay_ GUARDED_BY(shootingStoreLock);
  std::map<UUID, std::chrono::steady_clock::duration> lastWriteTook_ GUARDED_BY(shootingStoreLock);
  std::condition_variable_any holdEnds_;  // a photo on its way came, a caller began to wait, or closing
  std::set<std::pair<UUID, std::string>> unsettledCommits_
      GUARDED_BY(shootingStoreLock);  // commits whose write has not ended
  std::map<UUID, PendingWrite> pendingWrites_ GUARDED_BY(shootingStoreLock);
  std::map<std::uint64_t, WriteWaiter> writeWaiters_ GUARDED_BY(shootingStoreLock);
  std::size_t journalFromBytes_;
  std::chrono::milliseconds journalQuiet_;
  std::chrono::milliseconds journalLongest_;
  std::map<UUID, JournalLines> journals_
      GUARDED_BY(shootingStoreLock);  // touched by the thread that writes, under the lock
  std::set<UUID> foreignJournals_
      GUARDED_BY(shootingStoreLock);  // as journals_: a journal there that this run did not write
  std::map<UUID, std::filesystem::path> journalLookedFor_
      GUARDED_BY(shootingStoreLock);  // as journals_: where one was looked for
  std::set<UUID> heldJournals_
      GUARDED_BY(shootingStoreLock);  // as journals_: foreign journals whose photos the held record has
  DispatchWorkItem journalWake_ GUARDED_BY(shootingStoreLock);
  std::optional<std::chrono::steady_clock::time_point> journalWakeAt_ GUARDED_BY(shootingStoreLock);
  int draining_ GUARDED_BY(shootingStoreLock) = 0;  // threads inside drainWritesUnlocked: every record is due
  bool writing_ GUARDED_BY(shootingStoreLock) = false;  // a thread is inside writePendingUnlocked
  std::optional<UUID> writingSessionID_
      GUARDED_BY(shootingStoreLock);                            // the shooting whose file work is in flight
  bool writerScheduled_ GUARDED_BY(shootingStoreLock) = false;  // an item on writerQueue_ will write
  std::condition_variable_any writesEnded_;                     // a write ended, or the writer stopped
  // Each shooting's shooting.json with the copy prepared for its next write, and the text it last
  // wrote there (shared with the access entry), which that copy repeats.
  struct RecordFile {
    std::unique_ptr<StagedFileReplacement> file;
    ShootingAccessSnapshot lastWritten;
  };
  // The text each shooting last wrote; touched only by the thread that writes.
  std::map<UUID, std::unique_ptr<ShootingRecordEncoder>> encoders_;
  std::map<UUID, RecordFile> recordFiles_;  // as encoders_
  ShootingTextBuffers textBuffers_;         // the memory of written record texts, for the next writes
  std::unique_ptr<DispatchQueue> writerQueue_;
};

}  // namespace kelmora
