#include "Mac/Store/ShootingStoreCoreView.hpp"

#include "Mac/Store/LiveShootingStore.hpp"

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
  return store_.overviewThumbnailURLsUnlocked(session, photoIDs);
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

}  // namespace kelmora
