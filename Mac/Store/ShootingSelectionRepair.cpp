#include "Mac/Store/ShootingSelectionRepair.hpp"

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/StandardizationReferenceListing.hpp"

namespace kelmora {

std::optional<LiveShootingSession> ShootingSelectionRepair::repairReferenceSelection(
    const UUID& sessionID, const std::optional<std::set<UUID>>& existingIDs) {
  // Listed before the lock so a slow disk holds up no other store operation.
  std::optional<std::set<UUID>> existing = existingIDs;
  if (!existing) existing = StandardizationReferenceListing::listIDs(core_.store().root());

  auto lock = core_.lock();
  const LiveShootingSession* held = core_.sessionUnlocked(sessionID);
  if (held == nullptr) return std::nullopt;
  if (!existing) return *held;  // an unreadable folder says nothing about which references exist
  LiveShootingSession session = *held;
  if (!session.normalizeReferenceSelection(*existing)) return session;
  session.updatedAt = Date::now().wholeSeconds();
  (void)core_.persistUnlocked(session);
  // The write released the lock: the shooting may have gone meanwhile.
  const LiveShootingSession* stored = core_.sessionUnlocked(sessionID);
  return stored == nullptr ? session : *stored;
}

bool ShootingSelectionRepair::reconcileDanglingSelection(const UUID& sessionID) {
  auto lock = core_.lock();
  LiveShootingSession* held = core_.sessionUnlocked(sessionID);
  if (held == nullptr) return false;
  LiveShootingSession session = *held;
  const auto selectionsBefore = session.selections;
  const auto cursorsBefore = session.selectionCursors;
  ShootingStoreCoreView::stripDanglingSelection(session);
  if (session.selections == selectionsBefore && session.selectionCursors == cursorsBefore) return false;
  session.updatedAt = Date::now().wholeSeconds();
  *held = session;
  (void)core_.persistUnlocked(std::move(session));
  return true;
}

}  // namespace kelmora
