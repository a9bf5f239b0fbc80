#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "Mac/Store/ShootingRecordsView.hpp"
#include "Mac/Store/ShootingStoreLock.hpp"
#include "Mac/Store/UnsavedShootings.hpp"
#include "Shared/Foundation/Mutex.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"

namespace kelmora {

struct ShootingAccessTables;
struct StagedLivePhoto;

// What the store's record writer reaches of the store beyond the records every part reads: the store of
// a changed record, the revisions it gives, the unsaved shootings and the two flags of their retry and
// of the store's close, the staged Live Photo stills a failed commit stages again, and the access entry
// a written external shooting refreshes. `noteUnsaved` and `saveAccessCache` are the store's own
// upkeep after the writer changed those (the post of the unsaved set, the queued write of access.json).
// Members ending in `Unlocked` expect the store's lock held. Holds references into the store, which
// outlives the writer.
class ShootingRecordWriterView {
 public:
  struct Records {
    ShootingRecordsView records;
    std::map<UUID, PersistFailure>& unsaved GUARDED_BY(shootingStoreLock);
    // Inside a retry of the unsaved shootings: a write starts no retry.
    const bool& retrying GUARDED_BY(shootingStoreLock);
    // The store's destructor began: nothing is scheduled any more.
    const bool& closing GUARDED_BY(shootingStoreLock);
    std::map<std::string, StagedLivePhoto>& stagedLivePhotos GUARDED_BY(shootingStoreLock);
    ShootingAccessTables& access GUARDED_BY(shootingStoreLock);
    std::function<void()> noteUnsaved;
    std::function<void()> saveAccessCache;
  };
  explicit ShootingRecordWriterView(Records records) : records_(std::move(records)) {}

  // The lock, for the writer's waits and for its file work without it.
  Mutex& mutex() const RETURN_CAPABILITY(shootingStoreLock) { return records_.records.mutex(); }
  // Expects the store's lock held.
  LiveShootingSession* sessionUnlocked(const UUID& sessionID) const REQUIRES(shootingStoreLock);
  // Expects the store's lock held.
  bool removingUnlocked(const UUID& sessionID) const REQUIRES(shootingStoreLock);
  // Expects the store's lock held.
  std::optional<std::filesystem::path> containerUnlocked(const LiveShootingSession& session) const
      REQUIRES(shootingStoreLock);
  // The session.json of a shooting still written in its legacy folder; none for every other one.
  // Expects the store's lock held.
  std::optional<std::filesystem::path> legacySessionFileUnlocked(const LiveShootingSession& session) const
      REQUIRES(shootingStoreLock);
  // Holds `session` as the shooting's record (the writer writes it next). Expects the store's lock held.
  void storeUnlocked(LiveShootingSession&& session) const REQUIRES(shootingStoreLock);
  // Gives the shooting a new revision and returns it; nextTicketUnlocked numbers a write without one.
  std::uint64_t newRevisionUnlocked(const UUID& sessionID) const REQUIRES(shootingStoreLock);
  // Expects the store's lock held.
  std::uint64_t nextTicketUnlocked() const REQUIRES(shootingStoreLock);
  // The revision given to the shooting so far; none when none was asked for since its load.
  // Expects the store's lock held.
  std::optional<std::uint64_t> storedRevisionUnlocked(const UUID& sessionID) const
      REQUIRES(shootingStoreLock);
  // The shootings whose last change did not reach the disk, and why; noteUnsavedUnlocked after a change.
  std::map<UUID, PersistFailure>& unsavedUnlocked() const REQUIRES(shootingStoreLock) {
    return records_.unsaved;
  }
  // Arms or stops the retry timer and posts the unsaved set when it changed. Expects the store's lock held.
  void noteUnsavedUnlocked() const REQUIRES(shootingStoreLock) { records_.noteUnsaved(); }
  bool retryingUnlocked() const REQUIRES(shootingStoreLock) { return records_.retrying; }
  bool closingUnlocked() const REQUIRES(shootingStoreLock) { return records_.closing; }
  // Expects the store's lock held.
  std::map<std::string, StagedLivePhoto>& stagedLivePhotosUnlocked() const REQUIRES(shootingStoreLock) {
    return records_.stagedLivePhotos;
  }
  ShootingAccessTables& accessTablesUnlocked() const REQUIRES(shootingStoreLock) { return records_.access; }
  // Queues the write of access.json (the write runs outside the lock).
  void saveAccessCacheUnlocked() const REQUIRES(shootingStoreLock) { records_.saveAccessCache(); }

 private:
  Records records_;
};

}  // namespace kelmora
