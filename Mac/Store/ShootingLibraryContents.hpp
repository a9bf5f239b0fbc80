#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingContentsView.hpp"
#include "Mac/Store/ShootingRecordsView.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

class ShootingRecordWriter;
class ShootingStoragePlaces;
class UnsavedShootingRetry;

// Which library the store holds and the removal of its shootings, reached through
// LiveShootingStore::contents(): switching to another library package, deleting a shooting with its
// folder, and clearing the source folder of a shooting moved into another library. Folders are deleted
// without the store's lock, the shooting marked as being removed meanwhile so that no change or write
// reaches it. Thread-safe; lives as long as its store.
class ShootingLibraryContents {
 public:
  ShootingLibraryContents(ShootingRecordsView records, ShootingRecordWriter& writer,
                          ShootingContentsView view, UnsavedShootingRetry& unsaved,
                          const ShootingStoragePlaces& places)
      : records_(records), writer_(writer), view_(std::move(view)), unsaved_(unsaved), places_(places) {}
  ShootingLibraryContents(const ShootingLibraryContents&) = delete;
  ShootingLibraryContents& operator=(const ShootingLibraryContents&) = delete;

  // Makes the package at `url` the root and loads it. storageUnavailable when its library.json is not
  // a readable manifest of format 1; storageActive while any shooting is active; unsavedChanges when a
  // shooting of the open library is still unsaved after one more write of each (its change would be
  // lost with the library).
  std::expected<void, StoreError> switchLibrary(const std::filesystem::path& url);
  // Removes an ended shooting and returns its photo IDs in order. The shooting is marked as being
  // removed for the whole call, so commits, edits and reactivation refuse it. Deleting never follows a
  // symbolic link. missingSession, storageActive, storageUnsafe (unknown entries, a protected path, or
  // keepFiles for a shooting whose place is not an external folder), storageUnavailable (external folder
  // away), deleteFailed.
  std::expected<std::vector<std::string>, StoreError> removeShooting(const UUID& sessionID,
                                                                     LiveShootingStore::ShootingRemoval mode);
  // The source of a shooting moved into another library: removes `sourceContainer` only when it is a
  // folder holding nothing but the managed folders and the named originals (the store's record of the
  // shooting, else the folder's own shooting.json), and then drops the shooting from the store when its
  // container is that folder; no tombstone is left, since the moved copy carries the same UUID. False,
  // with nothing changed, for a live shooting, a missing folder or a foreign entry in it (and when the
  // removal failed partway).
  bool removeTransferredSource(const UUID& sessionID, const std::filesystem::path& sourceContainer);
  // True when `path`, symlinks resolved, is the library root or its Shootings folder.
  bool isProtectedLibraryPath(const std::filesystem::path& path) const;

 private:
  ShootingRecordsView records_;
  ShootingRecordWriter& writer_;
  ShootingContentsView view_;
  UnsavedShootingRetry& unsaved_;
  const ShootingStoragePlaces& places_;
};

}  // namespace kelmora
