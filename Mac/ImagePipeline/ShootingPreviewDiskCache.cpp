#include "Mac/ImagePipeline/ShootingPreviewDiskCache.hpp"

#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Paths/Paths.hpp"

namespace kelmora::ShootingPreviewDiskCache {

std::filesystem::path root() {
  return Paths::cacheDirectory() / "ShootingPreviews";
}

void removeSession(const UUID& sessionID) {
  (void)FileSystem::removeTree(root() / sessionID.string());
}

}  // namespace kelmora::ShootingPreviewDiskCache
