#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

class ImageBitmap;
class ShootingDiskCacheFolder;

// The disposable cache of filmstrip thumbnails for libraries on slow volumes:
// <user cache folder>/ShootingThumbnails/<library UUID>/<shooting UUID>/<cache identity>.jpg, within
// ShootingDiskCacheTunables::kThumbnailCacheBytes (least recently used entries go first). Every call
// runs on the caller's thread and is thread-safe. Failures are silent: a write that cannot be made
// leaves no file and returns false, and readers fall back to the original. Removals never follow a
// symbolic link.
namespace ShootingThumbnailDiskCache {

// Paths::cacheDirectory() / "ShootingThumbnails". Not created here.
std::filesystem::path root();
// The entry's file; `identity` is the photo's cache identity. Pure.
std::filesystem::path file(const UUID& libraryID, const UUID& sessionID, std::string_view identity);

// The entry's file when it is there, marked as just used; none otherwise.
std::optional<std::filesystem::path> lookup(const UUID& libraryID, const UUID& sessionID,
                                            std::string_view identity);
// Writes `bitmap` as the entry (a JPEG of the thumbnail store's quality, never half-written, never
// replacing an entry there). False without writing while the volume is short of free space, or when
// `identity` is no cache entry name.
bool write(const UUID& libraryID, const UUID& sessionID, std::string_view identity,
           const ImageBitmap& bitmap);

// Deletes the photo's entries in that shooting's folder (names beginning with its photo key and "_").
void removePhoto(const UUID& libraryID, const UUID& sessionID, std::string_view photoID);
// Deletes that shooting's folder under that library.
void removeSession(const UUID& libraryID, const UUID& sessionID);
// Deletes the library's folder with every shooting in it.
void removeLibrary(const UUID& libraryID);

// The cache's byte budget and running total.
ShootingDiskCacheFolder& folder();

}  // namespace ShootingThumbnailDiskCache

}  // namespace kelmora
