#pragma once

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
#include <vector>

#include "Mac/Store/ShootingIntakeAdoption.hpp"
#include "Mac/Store/ShootingIntakeInstall.hpp"
#include "Mac/Store/ShootingIntakeOutcome.hpp"
#include "Mac/Store/ShootingIntakeRecord.hpp"
#include "Mac/Store/ShootingIntakeRequest.hpp"
#include "Mac/Store/ShootingIntakeUpkeep.hpp"
#include "Mac/Store/ShootingRecordsView.hpp"
#include "Mac/Store/ShootingStoreLock.hpp"
#include "Shared/Attributes/LiveShootingAttributeCaptureApplyResult.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoTransfer.hpp"
#include "Shared/Media/LiveShootingEnumerations.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

enum class StoreError;
class ShootingAttributeChanges;
class ShootingRecordWriter;
struct StagedLivePhoto;

// The intake of received and imported originals, reached through LiveShootingStore::intake(): the
// install of a file into a shooting's Originals, the pairing of a Live Photo's still and video, the
// record of the photo and its write through the store's writer, and the upkeep of originals already
// held (camera facts, re-links of missing files, counts of unnamed files). The roads of a commit are
// here; each step is a part of its own, held here: ShootingIntakeInstall and ShootingIntakeRecord (the
// steps of one commit, in ShootingIntakeCommit), ShootingIntakeUpkeep (the upkeep members) and
// ShootingIntakeAdoption (the interrupted batches, committed through the batch road).
class ShootingIntake {
 public:
  // What a commit is asked (one received or imported file and the facts of its header) and what it came
  // to; declared apart, so that the intake's steps use them without this header.
  using CommitRequest = ShootingIntakeRequest;
  using CommitOutcome = ShootingIntakeOutcome;

  // `stagedLivePhotos`: the store's Live Photo stills waiting for their video (the writer stages one
  // again when the write of its video fails); `attributes`: the capture values applied to a held photo.
  ShootingIntake(ShootingRecordsView records, ShootingRecordWriter& writer,
                 std::map<std::string, StagedLivePhoto>& stagedLivePhotos,
                 ShootingAttributeChanges& attributes);
  ShootingIntake(const ShootingIntake&) = delete;
  ShootingIntake& operator=(const ShootingIntake&) = delete;
  ~ShootingIntake();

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

    // Made and taken by the intake alone: the state is defined beside it.
    struct State;
    explicit CommitInFlight(std::unique_ptr<State> state);
    std::unique_ptr<State> takeState();

   private:
    std::unique_ptr<State> state_;
  };
  CommitInFlight beginCommitOriginal(const CommitRequest& request, std::move_only_function<void()> onWritten);
  // beginCommitOriginal for several photos at once, in order, as commitOriginals does it: every file is
  // installed first, each Originals folder synced once, then every record is stored and handed to the
  // writer under one hold of the lock, so one write takes them all. `onWritten[i]` is the i-th photo's,
  // as for beginCommitOriginal. The photos must be of different keys (a second photo of a key is begun
  // once the first is recorded). One handle per request, in order.
  std::vector<CommitInFlight> beginCommitOriginals(std::span<const CommitRequest> requests,
                                                   std::vector<std::move_only_function<void()>> onWritten);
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
  // The names of those files, in the folder's order (same rules and locks as unnamedOriginalCount).
  std::optional<std::vector<std::string>> unnamedOriginals(const UUID& sessionID) const;
  // Records the files of an import or transfer batch that a stopped process installed (or only staged)
  // and never recorded, from the batch's journal (ShootingIntakeJournal): each photo as the batch would
  // have recorded it, from its installed file, else from its synced staging copy; a Live Photo of which
  // only one file is left becomes a photo of that file alone. A photo already recorded is left as it is.
  // The journal goes once nothing of it is left to record, and with it (or when there was none) the
  // staging copies of a stopped run (found through its run marker, ShootingCopyBatch::kRunMarker);
  // temporary files older than the process go from the container, and from Originals after a stopped
  // run. Only while nothing imports into the shooting. How many photos were recorded. Blocking.
  std::size_t adoptInterruptedBatch(const UUID& sessionID);
  // adoptInterruptedBatch for every shooting the store holds; the store runs it once it has loaded.
  std::size_t adoptInterruptedBatches();
  // Forgets the staged still of a Live Photo whose video could not be recorded, and removes its file when
  // the store created it. Takes the lock.
  void dropStagedStill(const std::string& photoID);

  // From now on a token of expectCommit that is dropped finds no store (the store's destructor began).
  void stopExpecting();

 private:
  // What the tokens of expectCommit reach the intake through: a token dropped after the store is gone
  // (a connection closed late at shutdown) finds no intake there.
  struct CommitExpectations {
    explicit CommitExpectations(ShootingIntake* owner) : intake(owner) {}
    std::mutex mutex;
    ShootingIntake* intake;
  };
  void commitOnItsWayCame(const UUID& sessionID);

  ShootingRecordsView records_;
  ShootingRecordWriter& writer_;
  // The steps of one commit. install_.prepareCommit takes the lock only briefly and installs the file
  // without it; record_.recordCommitUnlocked stores the record and hands it to the writer (or answers);
  // record_.awaitCommitUnlocked waits for that write; ShootingIntakeRecord::completeCommit, without the
  // lock, removes what a refusal left and queues the thumbnail. The roads above run them in that order.
  ShootingIntakeInstall install_;
  ShootingIntakeRecord record_;
  ShootingIntakeUpkeep upkeep_;
  ShootingIntakeAdoption adoption_;
  std::shared_ptr<CommitExpectations> expectations_;
};

}  // namespace kelmora
