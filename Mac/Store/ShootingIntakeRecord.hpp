#pragma once

#include <map>
#include <optional>
#include <string>

#include "Mac/Store/ShootingIntakeRequest.hpp"
#include "Mac/Store/ShootingRecordsView.hpp"
#include "Mac/Store/ShootingStoreLock.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Session/LiveShootingPhoto.hpp"

namespace kelmora {

class ShootingRecordWriter;
struct LiveShootingSession;
struct ShootingIntakeCommit;
struct StagedLivePhoto;

// The intake's record step (ShootingIntake runs it after ShootingIntakeInstall): under the store's lock a
// Live Photo's still staged to wait for its video, or the new photo's record added to the shooting with its
// Original version, group and capture values, the arrivals a running selection takes in, and the hand-over
// to the writer; then the answer once that write ended, and after the lock what a refusal left and the
// thumbnail. Holds references into the store and lives as long as the intake that holds it.
class ShootingIntakeRecord {
 public:
  ShootingIntakeRecord(ShootingRecordsView records, ShootingRecordWriter& writer,
                       std::map<std::string, StagedLivePhoto>& stagedLivePhotos);
  ShootingIntakeRecord(const ShootingIntakeRecord&) = delete;
  ShootingIntakeRecord& operator=(const ShootingIntakeRecord&) = delete;

  // Stores the record and hands it to the writer (its ticket in `commit.ticket`), or answers.
  void recordCommitUnlocked(const ShootingIntakeRequest& request, ShootingIntakeCommit& commit)
      REQUIRES(shootingStoreLock);
  // Waits for the write that holds the record and answers.
  void awaitCommitUnlocked(const ShootingIntakeRequest& request, ShootingIntakeCommit& commit)
      REQUIRES(shootingStoreLock);
  // Without the lock: removes what a refusal left and queues the thumbnail of a received photo.
  static void completeCommit(ShootingIntakeCommit& commit);

 private:
  // recordCommitUnlocked's steps: a Live Photo's still waits for its video; the new photo's record.
  void stageLiveStillUnlocked(const ShootingIntakeRequest& request, ShootingIntakeCommit& commit)
      REQUIRES(shootingStoreLock);
  static LiveShootingPhoto photoRecordOf(const ShootingIntakeRequest& request, ShootingIntakeCommit& commit,
                                         const LiveShootingSession& session,
                                         const std::optional<UUID>& groupID,
                                         const std::optional<StagedLivePhoto>& still, Date now);
  // Lets cursors still running their first round take in photos that arrived since they started;
  // true when a cursor took any in.
  static bool absorbRoundOneArrivals(LiveShootingSession& session);

  ShootingRecordsView records_;
  ShootingRecordWriter& writer_;
  std::map<std::string, StagedLivePhoto>& stagedLivePhotos_ GUARDED_BY(shootingStoreLock);
};

}  // namespace kelmora
