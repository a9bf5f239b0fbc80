/*
 * Enters shooting records into the store's session table and adjusts the tables that say where
 * their files are, with the store's lock held throughout. How a record arrived decides which
 * location entries are dropped or set. Library and adopted records also get a new revision; legacy
 * ones do not.
 */
#include "Mac/Store/ShootingPlacesView.hpp"

#include "Mac/Store/ShootingRevisions.hpp"
#include "Mac/Store/ShootingStorageLocator.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

namespace fs = std::filesystem;

ShootingStoragePlace ShootingPlacesView::storagePlaceUnlocked(const LiveShootingSession& session) const {
  return records_.records.locatorUnlocked().storagePlaceUnlocked(session);
}

void ShootingPlacesView::holdLibraryRecordUnlocked(LiveShootingSession session) const {
  // Copied first because `session` is moved from below, while the ID is still needed as a key.
  const UUID id = session.sessionID;
  records_.containerOverrides.erase(id);
  records_.records.sessionsUnlocked()[id] = std::move(session);
  (void)records_.records.revisionsUnlocked().renewUnlocked(id);
}

void ShootingPlacesView::holdAdoptedRecordUnlocked(LiveShootingSession session, const fs::path& container,
                                                   bool external) const {
  const UUID id = session.sessionID;
  records_.records.sessionsUnlocked()[id] = std::move(session);
  (void)records_.records.revisionsUnlocked().renewUnlocked(id);
  records_.legacyFallback.erase(id);
  records_.containerOverrides.erase(id);
  if (external) {
    records_.accessedExternalRoots[id] = container;
  } else {
    // Drops a root left by an earlier external hold of the same ID.
    records_.accessedExternalRoots.erase(id);
  }
}

void ShootingPlacesView::holdLegacyRecordUnlocked(LiveShootingSession session,
                                                  bool servedFromLegacyFolder) const {
  const UUID id = session.sessionID;
  records_.records.sessionsUnlocked()[id] = std::move(session);
  // False leaves an existing mark in place; holdAdoptedRecordUnlocked is what clears it.
  if (servedFromLegacyFolder) records_.legacyFallback.insert(id);
}

void ShootingPlacesView::noteLegacyFolderUnlocked(const UUID& sessionID, const fs::path& folder) const {
  records_.legacyFolders[sessionID] = folder;
}

}  // namespace kelmora
