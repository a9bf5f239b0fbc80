/*
 * Works out where a shooting's files live, whether they can be written and which path to show. An
 * external folder is looked up first in the cache of opened folders and then through its saved
 * bookmark; library shootings get a path built from the root unless an override exists.
 */
#include <unistd.h>

#include <system_error>

#include "Mac/Library/ShootingContainerCopy.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Platform/FileSystem/FileSystem.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

bool somethingExists(const fs::path& path) {
  std::error_code error;
  // The error_code overload returns false instead of throwing, so a path that cannot be examined
  // counts as absent.
  return fs::exists(path, error);
}

ShootingStorageKind kindOf(const LiveShootingSession& session) {
  // A session without a storage record is treated as stored in the library.
  return session.storage ? session.storage->kind : ShootingStorageKind::kelmoraLibrary;
}

}  // namespace

// The caller must hold mutex_: although const, this updates accessedExternalRoots_.
ShootingStoragePlace LiveShootingStore::storagePlaceUnlocked(const LiveShootingSession& session) const {
  const UUID& id = session.sessionID;
  const ShootingStorageKind kind = kindOf(session);
  const auto entryIt = access_.entries.find(id);
  const ShootingAccessEntry* entry = entryIt == access_.entries.end() ? nullptr : &entryIt->second;

  std::optional<fs::path> folder;
  if (kind == ShootingStorageKind::externalFolder) {
    auto cached = accessedExternalRoots_.find(id);
    if (cached != accessedExternalRoots_.end() && somethingExists(cached->second)) {
      folder = cached->second;
    } else if (entry != nullptr && entry->bookmark) {
      // A stale bookmark is used as it is: the folder it names is still checked before anything reads it.
      auto resolved = FolderBookmark::resolve(*entry->bookmark);
      if (resolved && somethingExists(resolved->path)) {
        accessedExternalRoots_[id] = resolved->path;
        folder = resolved->path;
      }
    }
    // Drops a cached folder that has vanished, so later calls go back to the bookmark.
    if (!folder) accessedExternalRoots_.erase(id);
  }

  ShootingStoragePlace place;
  // The legacy fallback takes precedence over the session's own storage kind, even for an external
  // shooting.
  if (legacyFallback_.contains(id) && legacyRoot_) {
    place.kind = ShootingStorageKind::kelmoraLibrary;
    auto real = legacyFolders_.find(id);
    place.container = real != legacyFolders_.end() ? real->second : *legacyRoot_ / id.string();
    place.originals = *place.container / "Originals";
    place.writable = true;
    place.displayPath = place.container->string();
    return place;
  }
  if (kind == ShootingStorageKind::kelmoraLibrary) {
    auto override = containerOverrides_.find(id);
    place.container =
        override != containerOverrides_.end() ? override->second : root_ / "Shootings" / id.string();
    place.originals = *place.container / "Originals";
    place.writable = true;
    place.displayPath = root_.string();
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
    // container and originals stay unset here; the path last recorded in the access entry is still
    // shown.
    place.availability = ShootingStorageAvailability::unavailable;
    place.writable = false;
    if (entry != nullptr) place.displayPath = entry->displayPath;
  }
  place.compact = ShootingContainerCopy::compactLabel(place.displayPath);
  return place;
}

}  // namespace kelmora
