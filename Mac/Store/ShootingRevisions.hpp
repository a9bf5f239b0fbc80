#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "Mac/Store/ShootingStoreLock.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

struct LiveShootingSession;

// The revision of each held shooting: a ticket number, a new one with each change, so that a reader who
// rebuilds from the store (a directory, a summary) redoes only what changed since it last looked. The same
// counter numbers the writes that carry no revision. Owned by the store; every member expects the
// store's lock held.
class ShootingRevisions {
 public:
  // The shooting's revision; one is given on first ask to a shooting not changed since it was loaded.
  // Expects the store's lock held.
  std::uint64_t currentUnlocked(const UUID& sessionID) REQUIRES(shootingStoreLock);
  // Gives the shooting a new revision and returns it. Expects the store's lock held.
  std::uint64_t renewUnlocked(const UUID& sessionID) REQUIRES(shootingStoreLock);
  // A ticket that is no shooting's revision. Expects the store's lock held.
  std::uint64_t nextTicketUnlocked() REQUIRES(shootingStoreLock);
  // The revision given to the shooting so far; none when none was asked for since its load.
  // Expects the store's lock held.
  std::optional<std::uint64_t> storedUnlocked(const UUID& sessionID) const REQUIRES(shootingStoreLock);
  // Expects the store's lock held.
  void forgetUnlocked(const UUID& sessionID) REQUIRES(shootingStoreLock);
  // Expects the store's lock held.
  void forgetAllUnlocked() REQUIRES(shootingStoreLock);
  // Forgets the revisions of the shootings `held` no longer holds. Expects the store's lock held.
  void keepOnlyUnlocked(const std::map<UUID, LiveShootingSession>& held) REQUIRES(shootingStoreLock);

 private:
  std::map<UUID, std::uint64_t> revisions_ GUARDED_BY(shootingStoreLock);
  std::uint64_t lastTicket_ GUARDED_BY(shootingStoreLock) = 0;
};

}  // namespace kelmora
