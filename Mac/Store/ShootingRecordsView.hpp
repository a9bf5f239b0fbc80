#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

struct LiveShootingSession;
class ShootingRevisions;
class ShootingStorageLocator;

// What every part of the shooting store reads of the store's records: the one lock, the held records,
// which shootings are being removed, where a shooting's files are and its revision. The store makes one
// for each part it makes, so a part reaches these and nothing else of it; the writer and the other
// parts a part calls are handed to it beside this. Members ending in `Unlocked` expect the lock held
// (from `lock`) and never take it; the others take it themselves. Holds references into the store: it
// lives no longer than the part that holds it.
class ShootingRecordsView {
 public:
  struct Records {
    std::mutex& mutex;
    const std::filesystem::path& root;
    std::map<UUID, LiveShootingSession>& sessions;
    // Shootings whose removal has begun: changes refuse them.
    const std::set<UUID>& removing;
    const ShootingStorageLocator& locator;
    ShootingRevisions& revisions;
  };
  explicit ShootingRecordsView(Records records) : records_(records) {}

  [[nodiscard]] std::unique_lock<std::mutex> lock() const;
  // The lock itself, for a part's waits and for its file work without it.
  std::mutex& mutex() const { return records_.mutex; }
  // The library's root, taken under the lock.
  std::filesystem::path root() const;
  const std::filesystem::path& rootUnlocked() const { return records_.root; }

  // A copy of the held record, taken under the lock.
  std::optional<LiveShootingSession> session(const UUID& sessionID) const;
  // The held record, or null; valid until the lock is released.
  LiveShootingSession* sessionUnlocked(const UUID& sessionID) const;
  // Every held record, by shooting; valid until the lock is released.
  std::map<UUID, LiveShootingSession>& sessionsUnlocked() const { return records_.sessions; }
  // Expects the store's lock held.
  bool anyActiveUnlocked() const;
  // True while the shooting's removal runs: changes refuse it.
  bool removingUnlocked(const UUID& sessionID) const { return records_.removing.contains(sessionID); }
  // Expects the store's lock held.
  std::optional<std::filesystem::path> containerUnlocked(const LiveShootingSession& session) const;
  // Expects the store's lock held.
  bool isWritableUnlocked(const LiveShootingSession& session) const;
  const ShootingStorageLocator& locatorUnlocked() const { return records_.locator; }
  // The held shooting's revision (a new one with each change), and the revisions themselves for a part
  // that puts a record back. Expects the store's lock held.
  std::uint64_t revisionUnlocked(const UUID& sessionID) const;
  ShootingRevisions& revisionsUnlocked() const { return records_.revisions; }

 private:
  Records records_;
};

}  // namespace kelmora
