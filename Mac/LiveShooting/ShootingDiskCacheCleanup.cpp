/*
 * Forwards thumbnail and preview removals straight to the static functions of the two disk caches
 * and keeps no state of its own; the session index and snapshot overrides have empty bodies, so
 * calling them through the interface changes nothing.
 */
#include "Mac/LiveShooting/ShootingDiskCacheCleanup.hpp"

#include "Mac/ImagePipeline/ShootingPreviewDiskCache.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailDiskCache.hpp"

namespace kelmora {

void ShootingDiskCacheCleanup::removeThumbnailSession(const UUID& libraryID, const UUID& sessionID) {
  ShootingThumbnailDiskCache::removeSession(libraryID, sessionID);
}

void ShootingDiskCacheCleanup::removePreviewSession(const UUID& sessionID) {
  ShootingPreviewDiskCache::removeSession(sessionID);
}

void ShootingDiskCacheCleanup::removeThumbnailLibrary(const UUID& libraryID) {
  ShootingThumbnailDiskCache::removeLibrary(libraryID);
}

void ShootingDiskCacheCleanup::removeFromSessionIndex(const UUID&) {}

void ShootingDiskCacheCleanup::retireSnapshot(const UUID&) {}

}  // namespace kelmora
