#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingContentsView.hpp"
#include "Mac/Store/ShootingRecordsView.hpp"
#include "Mac/Store/ShootingRemovalPlan.hpp"
#include "Mac/Store/ShootingStoreLock.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

class ShootingRecordWriter;
class ShootingStoragePlaces;
class UnsavedShootingRetry;

// Which library the store holds and the removal of its shootings, reached through
// LiveShootingStore::contents(): switching to another library package, deleting a shooting by moving
// its folder to the Trash, and clearing the source folder of a shooting moved into another library.
// Folders are moved or deleted without the store's lock, the shooting marked as being removed meanwhile
// so that no change or write reaches it. Thread-safe; lives as long as its store.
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
  // Removes an ended shooting and returns its photo IDs in order. Its container (and an external
  // shooting's leftover copy in the library) goes to the Trash of its volume (FileSystem::moveToTrash),
  // from where restoring it brings the shooting back at the next load; with deleteFilesWithoutTrash it
  // is deleted for good. What the shooting's own machinery left goes with it (its journals, the files
  // its intake still has under way: ShootingStorageEngine::containerContents); so do files under a name
  // the store gives its originals that nothing of the shooting names (removalPlan's unnamedFiles), but
  // deleted for good only when each is in `confirmedUnnamedFiles`, the list the user confirmed (a
  // library copy holding one that is not is left in place, as one with a foreign entry); anything else
  // in it keeps it. The shooting is marked as being removed for the whole call, so
  // commits, edits and reactivation refuse it. Never follows a symbolic link. missingSession,
  // storageActive, storageUnsafe (a foreign entry, an unconfirmed unnamed file deleted for good, a
  // protected path, or keepFiles for a shooting whose place is not an external folder), storageUnavailable
  // (external folder away), trashUnavailable (no Trash takes a folder, checked before anything moves),
  // deleteFailed.
  std::expected<std::vector<std::string>, StoreError> removeShooting(
      const UUID& sessionID, LiveShootingStore::ShootingRemoval mode,
      const std::vector<std::string>& confirmedUnnamedFiles = {});
  // What removeShooting with deleteFiles would do with the shooting's files, for the confirmation the
  // user answers first: whether a Trash takes its folders, and the files nothing of the shooting names
  // that go with it, by name (of its container and of an external shooting's library copy).
  // Blocking (lists its Originals); takes the lock briefly. missingSession, storageActive.
  std::expected<ShootingRemovalPlan, StoreError> removalPlan(const UUID& sessionID) const;
  // The source of a shooting moved into another library: removes `sourceContainer` only when it is a
  // folder holding nothing but the managed folders and the named originals (the store's record of the
  // shooting, else the folder's own shooting.json), and then drops the shooting from the store when its
  // container is that folder; no tombstone is left, since the moved copy carries the same UUID. False,
  // with nothing changed, for a live shooting, a missing folder or a foreign entry in it (and when the
  // removal failed partway).
  [[nodiscard]] bool removeTransferredSource(const UUID& sessionID,
                                             const std::filesystem::path& sourceContainer);
  // True when `path`, symlinks resolved, is the library root or its Shootings folder.
  bool isProtectedLibraryPath(const std::filesystem::path& path) const;

 private:
  // What a removal reads of the shooting under the lock.
  struct Removal;
  std::expected<Removal, StoreError> removalOfUnlocked(const UUID& sessionID) const
      REQUIRES(shootingStoreLock);

  ShootingRecordsView records_;
  ShootingRecordWriter& writer_;
  ShootingContentsView view_;
  UnsavedShootingRetry& unsaved_;
  const ShootingStoragePlaces& places_;
};

}  // namespace kelmora
