#pragma once

#include <map>
#include <string>

#include "Mac/Store/ShootingIntakeRequest.hpp"
#include "Mac/Store/ShootingRecordsView.hpp"
#include "Mac/Store/ShootingStoreLock.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

class ShootingRecordWriter;
struct ShootingIntakeCommit;
struct StagedLivePhoto;

// The intake's steps before the record (ShootingIntake runs them for each commit): under the store's lock,
// briefly, the shooting, its state, the photo's key and its folder; then, without the lock, the install of
// the file into the shooting's Originals (never over another file), its permissions and the facts read from
// it before the record is made. What it finds and does goes into the commit; a refusal is its answer.
// Blocking file work on the calling thread. Holds references into the store and lives as long as the
// intake that holds it.
class ShootingIntakeInstall {
 public:
  ShootingIntakeInstall(ShootingRecordsView records, ShootingRecordWriter& writer,
                        std::map<std::string, StagedLivePhoto>& stagedLivePhotos);
  ShootingIntakeInstall(const ShootingIntakeInstall&) = delete;
  ShootingIntakeInstall& operator=(const ShootingIntakeInstall&) = delete;

  // Takes the lock only briefly and installs the file without it. Sets `commit.answer` when the commit is
  // answered here, `commit.restart` when a commit of the same photo was still being written and the steps
  // must begin again.
  void prepareCommit(const ShootingIntakeRequest& request, ShootingIntakeCommit& commit);
  // Forgets the staged still of a Live Photo whose video could not be recorded, and removes its file when
  // the store created it. Takes the lock.
  void dropStagedStill(const std::string& photoID);

 private:
  // prepareCommit's steps: under the lock the shooting, its state, the photo's key and its folder (false
  // once answered, or when the steps begin again); then, without it, the install of the file.
  bool chooseKeyAndFolder(const ShootingIntakeRequest& request, ShootingIntakeCommit& commit);
  void installOriginal(const ShootingIntakeRequest& request, ShootingIntakeCommit& commit);
  // Whether a record of the shooting, or another photo's staged still, names `name` in Originals; true
  // for an unknown shooting. Takes the lock.
  bool nameClaimedBySomeoneElse(const UUID& sessionID, const std::string& photoID,
                                const std::string& name) const;

  ShootingRecordsView records_;
  ShootingRecordWriter& writer_;
  std::map<std::string, StagedLivePhoto>& stagedLivePhotos_ GUARDED_BY(shootingStoreLock);
};

}  // namespace kelmora
