#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "Mac/Store/ShootingStoreLock.hpp"
#include "Shared/Foundation/Mutex.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

struct LiveShootingSession;
class ShootingRevisions;
class ShootingStorageLocator;

// What every part of the shooting store reads of the store's records: the one lock, the held records,
// which shootings are being removed, where a shooting's files are and its revision. The store makes one
// for each part it makes, so a part reaches these and nothing else of it; the writer and the other
// parts a part calls are handed to it beside this. Members ending in `Unlocked` expect the lock held
// (`MutexLock lock(records.mutex())`) and never take it; the others take it themselves. Holds references into
// the store: it lives no longer than the part that holds it.
class ShootingRecordsView {
 public:
  struct Records {
    Mutex& mutex;
    const std::filesystem::path& root GUARDED_BY(shootingStoreLock);
    std::map<UUID, LiveShootingSession>& sessions GUARDED_BY(shootingStoreLock);
    // Shootings whose removal has begun: changes refuse them.
    const std::set<UUID>& removing GUARDED_BY(shootingStoreLock);
    const ShootingStorageLocator& locator;
    ShootingRevisions& revisions;
  };
  explicit ShootingRecordsView(Records records) : records_(records) {}

  // The lock, for a part's MutexLock, its waits and its file work without it.
  Mutex& mutex() const RETURN_CAPABILITY(shootingStoreLock) { return records_.mutex; }
  // The library's root, taken under the lock.
  std::filesystem::path root() const EXCLUDES(shootingStoreLock);
  const std::filesystem::path& rootUnlocked() const REQUIRES(shootingStoreLock) { return records_.root; }

  // A copy of the held record, taken under the lock.
  std::optional<LiveShootingSession> session(const UUID& sessionID) const EXCLUDES(shootingStoreLock);
  // The held record, or null; valid until the lock is released.
  LiveShootingSession* sessionUnlocked(const UUID& sessionID) const REQUIRES(shootingStoreLock);
  // Every held record, by shooting; valid until the lock is released.
  std::map<UUID, LiveShootingSession>& sessionsUnlocked() const REQUIRES(shootingStoreLock) {
    return records_.sessions;
  }
  // Expects the store's lock held.
  bool anyActiveUnlocked() const REQUIRES(shootingStoreLock);
  // True while the shooting's removal runs: changes refuse it.
  bool removingUnlocked(const UUID& sessionID) const REQUIRES(shootingStoreLock) {
    return records_.removing.contains(sessionID);
  }
  // Expects the store's lock held.
  std::optional<std::filesystem::path> containerUnlocked(const LiveShootingSession& session) const
      REQUIRES(shootingStoreLock);
  // Expects the store's lock held.
  bool isWritableUnlocked(const LiveShootingSession& session) const REQUIRES(shootingStoreLock);
  const ShootingStorageLocator& locatorUnlocked() const REQUIRES(shootingStoreLock) {
    return records_.locator;
  }
  // The held shooting's revision (a new one with each change), and the revisions themselves for a part
  // that puts a record back. Expects the store's lock held.
  std::uint64_t revisionUnlocked(const UUID& sessionID) const REQUIRES(shootingStoreLock);
  ShootingRevisions& revisionsUnlocked() const REQUIRES(shootingStoreLock) { return records_.revisions; }

 private:
  Records records_;
};

}  // namespace kelmora
