/*
 * Passes the record writer's lookups and changes straight on to the store's shared records and
 * keeps no state of its own, so the methods can be const even where they change the store.
 */
#include "Mac/Store/ShootingRecordWriterView.hpp"

#include "Mac/Store/ShootingRevisions.hpp"
#include "Mac/Store/ShootingStorageLocator.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

namespace fs = std::filesystem;

// The pointer is for use under the current hold of the lock; after a wait or file work that
// released it, look the record up again.
LiveShootingSession* ShootingRecordWriterView::sessionUnlocked(const UUID& sessionID) const {
  return records_.records.sessionUnlocked(sessionID);
}

bool ShootingRecordWriterView::removingUnlocked(const UUID& sessionID) const {
  return records_.records.removingUnlocked(sessionID);
}

std::optional<fs::path> ShootingRecordWriterView::containerUnlocked(
    const LiveShootingSession& session) const {
  return records_.records.containerUnlocked(session);
}

std::optional<fs::path> ShootingRecordWriterView::legacySessionFileUnlocked(
    const LiveShootingSession& session) const {
  return records_.records.locatorUnlocked().legacySessionFileUnlocked(session);
}

// Takes no revision or ticket itself; a caller that needs one asks newRevisionUnlocked separately.
void ShootingRecordWriterView::storeUnlocked(LiveShootingSession&& session) const {
  // Copied before the move, so the key does not depend on a moved-from session.
  const UUID id = session.sessionID;
  records_.records.sessionsUnlocked()[id] = std::move(session);
}

std::uint64_t ShootingRecordWriterView::newRevisionUnlocked(const UUID& sessionID) const {
  return records_.records.revisionsUnlocked().renewUnlocked(sessionID);
}

// Drawn from the same revisions object as newRevisionUnlocked, but tied to no shooting.
std::uint64_t ShootingRecordWriterView::nextTicketUnlocked() const {
  return records_.records.revisionsUnlocked().nextTicketUnlocked();
}

std::optional<std::uint64_t> ShootingRecordWriterView::storedRevisionUnlocked(const UUID& sessionID) const {
  return records_.records.revisionsUnlocked().storedUnlocked(sessionID);
}

}  // namespace kelmora
