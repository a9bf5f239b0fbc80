/*
 * Gives the parts of the store access to its records through references into the store. The
 * members that take the lock hand back copies, which stay usable after it is released; the
 * `Unlocked` ones run under the caller's lock and return pointers into the held map or pass the
 * question on to the locator and the revisions.
 */
#include "Mac/Store/ShootingRecordsView.hpp"

#include <algorithm>

#include "Mac/Store/ShootingRevisions.hpp"
#include "Mac/Store/ShootingStorageLocator.hpp"
#include "Shared/Foundation/MutexLock.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

namespace fs = std::filesystem;

fs::path ShootingRecordsView::root() const {
  MutexLock lock(mutex());
  return records_.root;
}

std::optional<LiveShootingSession> ShootingRecordsView::session(const UUID& sessionID) const {
  MutexLock lock(mutex());
  auto it = records_.sessions.find(sessionID);
  if (it == records_.sessions.end()) return std::nullopt;
  return it->second;
}

// The map is held by reference, so this const method still yields a mutable record: a change
// through the pointer changes the store's own.
LiveShootingSession* ShootingRecordsView::sessionUnlocked(const UUID& sessionID) const {
  auto it = records_.sessions.find(sessionID);
  return it == records_.sessions.end() ? nullptr : &it->second;
}

bool ShootingRecordsView::anyActiveUnlocked() const {
  return std::any_of(records_.sessions.begin(), records_.sessions.end(),
                     [](const auto& entry) { return entry.second.state == LiveShootingLifecycle::active; });
}

std::optional<fs::path> ShootingRecordsView::containerUnlocked(const LiveShootingSession& session) const {
  return records_.locator.containerUnlocked(session);
}

bool ShootingRecordsView::isWritableUnlocked(const LiveShootingSession& session) const {
  return records_.locator.isWritableUnlocked(session);
}

// Not a pure read: an ID without a revision is given one here.
std::uint64_t ShootingRecordsView::revisionUnlocked(const UUID& sessionID) const {
  return records_.revisions.currentUnlocked(sessionID);
}

}  // namespace kelmora
