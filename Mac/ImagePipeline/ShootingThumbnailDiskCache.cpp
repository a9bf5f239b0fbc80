#include "Mac/ImagePipeline/ShootingThumbnailDiskCache.hpp"

#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Paths/Paths.hpp"

namespace kelmora::ShootingThumbnailDiskCache {

std::filesystem::path root() {
  return Paths::cacheDirectory() / "ShootingThumbnails";
}

void removeSession(const UUID& libraryID, const UUID& sessionID) {
  (void)FileSystem::removeTree(root() / libraryID.string() / sessionID.string());
}

void removeLibrary(const UUID& libraryID) {
  (void)FileSystem::removeTree(root() / libraryID.string());
}

}  // namespace kelmora::ShootingThumbnailDiskCache
