#include "Mac/Store/ShootingStoreCoreView.hpp"

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"

namespace kelmora {

namespace fs = std::filesystem;

std::unique_lock<std::mutex> ShootingStoreCoreView::lock() const {
  return std::unique_lock(store_.mutex_);
}

LiveShootingSession* ShootingStoreCoreView::sessionUnlocked(const UUID& sessionID) const {
  auto it = store_.sessions_.find(sessionID);
  return it == store_.sessions_.end() ? nullptr : &it->second;
}

PersistResult ShootingStoreCoreView::persistUnlocked(LiveShootingSession session) const {
  return store_.persistUnlocked(std::move(session));
}

std::uint64_t ShootingStoreCoreView::revisionUnlocked(const UUID& sessionID) const {
  return store_.revisionUnlocked(sessionID);
}

bool ShootingStoreCoreView::removingUnlocked(const UUID& sessionID) const {
  return store_.removing_.contains(sessionID);
}

std::optional<fs::path> ShootingStoreCoreView::containerUnlocked(const LiveShootingSession& session) const {
  return store_.containerUnlocked(session);
}

bool ShootingStoreCoreView::isWritableUnlocked(const LiveShootingSession& session) const {
  return store_.isWritableUnlocked(session);
}

std::vector<fs::path> ShootingStoreCoreView::overviewThumbnailURLsUnlocked(
    const LiveShootingSession& session, const std::vector<std::string>& photoIDs) const {
  return store_.places_->overviewThumbnailURLsUnlocked(session, photoIDs);
}

void ShootingStoreCoreView::stripDanglingSelection(LiveShootingSession& session) {
  LiveShootingStore::stripDanglingSelection(session);
}

std::optional<std::chrono::steady_clock::duration> ShootingStoreCoreView::lastWriteTook(
    const UUID& sessionID) const {
  return store_.lastWriteTook(sessionID);
}

void ShootingStoreCoreView::dropStagedStill(const std::string& photoID) const {
  store_.dropStagedStill(photoID);
}

ShootingStoragePlace ShootingStoreCoreView::storagePlaceUnlocked(const LiveShootingSession& session) const {
  return store_.storagePlaceUnlocked(session);
}

fs::path ShootingStoreCoreView::rootUnlocked() const {
  return store_.root_;
}

ShootingAccessTables& ShootingStoreCoreView::accessTablesUnlocked() const {
  return store_.access_;
}

void ShootingStoreCoreView::saveAccessCacheUnlocked() const {
  store_.saveAccessCacheUnlocked();
}

void ShootingStoreCoreView::flushAccessCache() const {
  if (store_.accessCache_) store_.accessCache_->flush();
}

void ShootingStoreCoreView::holdLibraryRecordUnlocked(LiveShootingSession session) const {
  const UUID id = session.sessionID;
  store_.containerOverrides_.erase(id);
  store_.sessions_[id] = std::move(session);
  store_.revisions_[id] = ++store_.lastTicket_;
}

void ShootingStoreCoreView::holdAdoptedRecordUnlocked(LiveShootingSession session, const fs::path& container,
                                                      bool external) const {
  const UUID id = session.sessionID;
  store_.sessions_[id] = std::move(session);
  store_.revisions_[id] = ++store_.lastTicket_;
  store_.legacyFallback_.erase(id);
  store_.containerOverrides_.erase(id);
  if (external) {
    store_.accessedExternalRoots_[id] = container;
  } else {
    store_.accessedExternalRoots_.erase(id);
  }
}

void ShootingStoreCoreView::holdLegacyRecordUnlocked(LiveShootingSession session,
                                                     bool servedFromLegacyFolder) const {
  const UUID id = session.sessionID;
  store_.sessions_[id] = std::move(session);
  if (servedFromLegacyFolder) store_.legacyFallback_.insert(id);
}

void ShootingStoreCoreView::noteLegacyFolderUnlocked(const UUID& sessionID, const fs::path& folder) const {
  store_.legacyFolders_[sessionID] = folder;
}

}  // namespace kelmora
