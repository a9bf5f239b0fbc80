#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

class ImageBitmap;
class ShootingDiskCacheFolder;

// The disposable cache of large previews for libraries on slow volumes:
// <user cache folder>/ShootingPreviews/<shooting UUID>/<cache identity>.jpg and its "<cache
// identity>.meta", within ShootingDiskCacheTunables::kPreviewCacheBytes (least recently used entries go
// first, a meta file with its preview). Every call runs on the caller's thread and is thread-safe.
// Failures are silent: a failed write leaves no file and returns false, readers fall back to the
// original. Removals never follow a symbolic link.
namespace ShootingPreviewDiskCache {

// The facts of the original a preview was made from, kept beside the preview.
struct Meta {
  std::int64_t width = 0;  // in display orientation
  std::int64_t height = 0;
  std::int64_t orientation = 1;  // EXIF orientation of the original
  std::int64_t bytes = 0;        // the original's file size
  friend bool operator==(const Meta&, const Meta&) = default;
};

// Paths::cacheDirectory() / "ShootingPreviews". Not created here.
std::filesystem::path root();
// The preview and meta files of an entry. Pure.
std::filesystem::path file(const UUID& sessionID, std::string_view identity);
std::filesystem::path metaFile(const UUID& sessionID, std::string_view identity);

// The meta file's text: "<width> <height> <orientation> <bytes>" and a line feed.
std::string formatMeta(const Meta& meta);
// Pieces split at spaces and line feeds (empty ones dropped); the first four must be decimal integers
// (optional "+" or "-") within 64 bits; later pieces are ignored. None otherwise.
std::optional<Meta> parseMeta(std::string_view text);
// The entry's meta file parsed; none when missing, unreadable or malformed.
std::optional<Meta> readMeta(const UUID& sessionID, std::string_view identity);

// The entry's preview when it is there, marked as just used (with its meta file); none otherwise.
std::optional<std::filesystem::path> lookup(const UUID& sessionID, std::string_view identity);
// Writes the preview JPEG of an entry (never half-written, never replacing one there).
bool write(const UUID& sessionID, std::string_view identity, const ImageBitmap& preview);
// Writes the entry's meta file atomically (replacing an older one). Write it after the preview.
bool writeMeta(const UUID& sessionID, std::string_view identity, const Meta& meta);

// Deletes the photo's previews and meta files (names beginning with its photo key and "_").
void removePhoto(const UUID& sessionID, std::string_view photoID);
// Deletes the shooting's folder.
void removeSession(const UUID& sessionID);

// The cache's byte budget and running total.
ShootingDiskCacheFolder& folder();

}  // namespace ShootingPreviewDiskCache

}  // namespace kelmora
