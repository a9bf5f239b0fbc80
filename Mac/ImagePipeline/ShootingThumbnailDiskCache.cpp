/*
 * Keeps filmstrip thumbnails as JPEG files in a folder per library and, inside it, per shooting.
 * lookup and write check the entry name first, then work on the path that file builds, and report
 * hits and writes to the one shared folder() object. Removals at photo, shooting and library level
 * go through the same object.
 */
#include "Mac/ImagePipeline/ShootingThumbnailDiskCache.hpp"

#include "Mac/ImagePipeline/ShootingDiskCacheFolder.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Platform/Paths/Paths.hpp"

namespace kelmora::ShootingThumbnailDiskCache {

namespace fs = std::filesystem;

namespace {

std::string entryName(std::string_view identity) {
  std::string name(identity);
  name += ".jpg";
  return name;
}

}  // namespace

fs::path root() {
  return Paths::cacheDirectory() / "ShootingThumbnails";
}

// Passes the function root itself, not a path computed here.
ShootingDiskCacheFolder& folder() {
  // Never destroyed: loaders on background queues may still use it during exit.
  static auto* cache = new ShootingDiskCacheFolder(root, ShootingDiskCacheTunables::kThumbnailCacheBytes);
  return *cache;
}

fs::path file(const UUID& libraryID, const UUID& sessionID, std::string_view identity) {
  return root() / libraryID.string() / sessionID.string() / entryName(identity);
}

// A hit gives no hold on the file, which may be evicted before the caller opens it.
std::optional<fs::path> lookup(const UUID& libraryID, const UUID& sessionID, std::string_view identity) {
  if (!ShootingDiskCacheFolder::isEntryName(entryName(identity))) return std::nullopt;
  fs::path path = file(libraryID, sessionID, identity);
  if (!folder().noteHit(path)) return std::nullopt;
  return path;
}

bool write(const UUID& libraryID, const UUID& sessionID, std::string_view identity,
           const ImageBitmap& bitmap) {
  if (!ShootingDiskCacheFolder::isEntryName(entryName(identity)) || !folder().mayWrite()) return false;
  const fs::path path = file(libraryID, sessionID, identity);
  // The store creates missing parent folders, because the shooting's folder is not named
  // "Thumbnails". It also returns true when the entry already exists, leaving the older file as it
  // was.
  if (!ShootingThumbnailStore::write(bitmap, path)) return false;
  folder().noteWritten(path);
  return true;
}

void removePhoto(const UUID& libraryID, const UUID& sessionID, std::string_view photoID) {
  folder().removeMatching(root() / libraryID.string() / sessionID.string(),
                          ShootingDiskCacheFolder::photoPrefix(photoID));
}

void removeSession(const UUID& libraryID, const UUID& sessionID) {
  folder().removeTree(root() / libraryID.string() / sessionID.string());
}

void removeLibrary(const UUID& libraryID) {
  folder().removeTree(root() / libraryID.string());
}

}  // namespace kelmora::ShootingThumbnailDiskCache
