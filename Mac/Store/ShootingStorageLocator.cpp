/*
 * Works out where a shooting's files are and whether they can be written. `storagePlaceUnlocked`
 * makes the decision and the other members build on its answer: the legacy place comes first, then
 * the library, then the external folder. Finding an external folder also updates the store's map
 * of accessed roots, so even these const members change shared state and need the store's lock.
 */
#include "Mac/Store/ShootingStorageLocator.hpp"

#include <unistd.h>

#include <system_error>

#include "Mac/Library/ShootingContainerCopy.hpp"
#include "Mac/Store/ShootingAccessCache.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Platform/Bookmarks/FolderBookmark.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

// Uses the overload that does not throw: a path that cannot be examined counts as not there.
bool somethingExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// A record without storage details counts as kept in the library.
ShootingStorageKind kindOf(const LiveShootingSession& session) {
  return session.storage ? session.storage->kind : ShootingStorageKind::kelmoraLibrary;
}

}  // namespace

ShootingStoragePlace ShootingStorageLocator::storagePlaceUnlocked(const LiveShootingSession& session) const {
  const UUID& id = session.sessionID;
  const ShootingStorageKind kind = kindOf(session);
  const auto entryIt = records_.access.entries.find(id);
  const ShootingAccessEntry* entry = entryIt == records_.access.entries.end() ? nullptr : &entryIt->second;

  std::optional<fs::path> folder;
  if (kind == ShootingStorageKind::externalFolder) {
    auto cached = records_.accessedExternalRoots.find(id);
    // Checked on every call, so a folder that went away, say with its disk, is not reported from
    // the cache.
    if (cached != records_.accessedExternalRoots.end() && somethingExists(cached->second)) {
      folder = cached->second;
    } else if (entry != nullptr && entry->bookmark) {
      // A stale bookmark is used as it is: the folder it names is still checked before anything reads it.
      auto resolved = FolderBookmark::resolve(*entry->bookmark);
      if (resolved && somethingExists(resolved->path)) {
        records_.accessedExternalRoots[id] = resolved->path;
        folder = resolved->path;
      }
    }
    // Forgets a root that is gone, so a later call goes by the bookmark and not by the old path.
    if (!folder) records_.accessedExternalRoots.erase(id);
  }

  ShootingStoragePlace place;
  // Tested before the kind, so a shooting in the fallback set is placed in the legacy library
  // whatever its record says. Without a legacy root the set has no effect.
  if (records_.legacyFallback.contains(id) && records_.legacyRoot) {
    place.kind = ShootingStorageKind::kelmoraLibrary;
    auto real = records_.legacyFolders.find(id);
    place.container =
        real != records_.legacyFolders.end() ? real->second : *records_.legacyRoot / id.string();
    place.originals = *place.container / "Originals";
    place.writable = true;
    place.displayPath = place.container->string();
    return place;
  }
  if (kind == ShootingStorageKind::kelmoraLibrary) {
    // With root /L, ID X and no override the container is /L/Shootings/X, while the path shown to
    // the user is /L.
    auto override = records_.containerOverrides.find(id);
    place.container = override != records_.containerOverrides.end()
                          ? override->second
                          : records_.root / "Shootings" / id.string();
    place.originals = *place.container / "Originals";
    place.writable = true;
    place.displayPath = records_.root.string();
    return place;
  }
  place.kind = ShootingStorageKind::externalFolder;
  if (folder) {
    place.container = *folder;
    place.originals = *folder / "Originals";
    place.externalRoot = *folder;
    place.writable = FileSystem::canCreateFilesIn(*folder);
    place.displayPath = folder->string();
  } else {
    // `container` stays unset here, which `containerUnlocked` passes on as none; the path from the
    // access entry is still given for display.
    place.availability = ShootingStorageAvailability::unavailable;
    place.writable = false;
    if (entry != nullptr) place.displayPath = entry->displayPath;
  }
  place.compact = ShootingContainerCopy::compactLabel(place.displayPath);
  return place;
}

std::optional<fs::path> ShootingStorageLocator::containerUnlocked(const LiveShootingSession& session) const {
  return storagePlaceUnlocked(session).container;
}

// Asks the file system instead of reading the place's `writable`, which is set to true for library
// and legacy places without a check.
bool ShootingStorageLocator::isWritableUnlocked(const LiveShootingSession& session) const {
  auto container = containerUnlocked(session);
  if (!container) return false;
  // A library container that does not exist yet is writable when its Shootings folder is.
  std::error_code ec;
  auto probe = std::filesystem::exists(*container, ec) ? *container : container->parent_path();
  return FileSystem::canCreateFilesIn(probe);
}

std::optional<fs::path> ShootingStorageLocator::legacySessionFileUnlocked(
    const LiveShootingSession& session) const {
  if (!records_.legacyFallback.contains(session.sessionID) || !records_.legacyRoot) return std::nullopt;
  // The container can be dereferenced because the test above is the one that makes
  // `storagePlaceUnlocked` return its legacy place, where it is set.
  return *storagePlaceUnlocked(session).container / ShootingStorageEngine::kLegacySessionFile;
}

}  // namespace kelmora
