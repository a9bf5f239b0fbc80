#pragma once

#include <filesystem>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// The disposable cache of large previews for libraries on slow volumes:
// <user cache folder>/ShootingPreviews/<shooting UUID>/<cache identity>.jpg and its ".meta" file.
// Removals are silent, never follow a symbolic link and run on the caller's thread.
namespace ShootingPreviewDiskCache {

// Paths::cacheDirectory() / "ShootingPreviews". Not created here.
std::filesystem::path root();
// Deletes the shooting's folder.
void removeSession(const UUID& sessionID);

}  // namespace ShootingPreviewDiskCache

}  // namespace kelmora
