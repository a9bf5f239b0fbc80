#pragma once

#include <filesystem>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// The disposable cache of filmstrip thumbnails for libraries on slow volumes:
// <user cache folder>/ShootingThumbnails/<library UUID>/<shooting UUID>/<cache identity>.jpg.
// Removals are silent (a missing folder is fine, errors are ignored), never follow a symbolic link and
// run on the caller's thread.
namespace ShootingThumbnailDiskCache {

// Paths::cacheDirectory() / "ShootingThumbnails". Not created here.
std::filesystem::path root();
// Deletes that shooting's folder under that library.
void removeSession(const UUID& libraryID, const UUID& sessionID);
// Deletes the library's folder with every shooting in it.
void removeLibrary(const UUID& libraryID);

}  // namespace ShootingThumbnailDiskCache

}  // namespace kelmora
