#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Mac/LiveShooting/ShootingTransferSheet.hpp"
#include "Mac/Store/LiveShootingStore.hpp"

namespace kelmora {

// Copies of whole shootings: a duplicate inside the active library, and a copy into another library
// with its two endings (keep the copy as a shooting of its own, or delete the source). Stateless; every
// member blocks on file work, so call them off the main queue. The store is taken by reference and
// guards itself.
struct ShootingLibraryTransfer {
  // A copy of an ended shooting under an independent identity (independentSession) in the active
  // library, named by duplicateDisplayName. Its shooting.json is read back and its originals checked
  // by size before the store takes it. missingSession, storageActive, storageUnavailable (no reachable
  // container), copyFailed (nothing of the copy is left behind then).
  static std::expected<LiveShootingSession, StoreError> duplicate(LiveShootingStore& store,
                                                                  const UUID& sessionID,
                                                                  std::string_view nameSuffix);

  // The shooting under a new identity that shares nothing with its source: a new sessionID, ended,
  // library storage, participants disconnected, every photo under a new photo ID (canonical upper-case
  // UUID text) with every per-photo map, the photo IDs inside versions, trashed versions, residues,
  // selection cursors and comparisons following. Keys that name no photo stay. A per-photo map left
  // empty is stored as absent. Pure.
  static LiveShootingSession independentSession(const LiveShootingSession& from, Date now);

  // "<original> – <suffix>" (en dash; the suffix trimmed), else with " 2", " 3", ... the first not in
  // `existing` (compared exactly). Pure.
  static std::string duplicateDisplayName(const std::string& original, const std::set<std::string>& existing,
                                          std::string_view suffix);

  // Stages the shooting's container into `libraryRoot`'s Shootings folder and swaps it in; the source
  // is not changed. Progress goes to `reporter` on the calling thread, which is polled for cancellation
  // between chunks; a cancelled copy removes its staging folder (ShootingTransferCleanupFailure when it
  // could not). The installed copy is read back and must be this shooting, the source must still be
  // there, and the references the shooting selected are copied along. The store's own library takes
  // only a shooting kept in an outside folder (it moves home). StoreError missingSession,
  // storageActive, storageUnavailable (target not a library package of format 1, source unreachable or
  // gone, copy unreadable: the copy is then removed), alreadyInLibrary, copyFailed (a reference not
  // copied); ShootingStorageError for the copy's own failures and `cancelled`.
  static std::expected<LibraryReceipt, ShootingLibraryCopyError> copyShootingToLibrary(
      LiveShootingStore& store, const UUID& sessionID, const std::filesystem::path& libraryRoot,
      const ShootingCopyReporter& reporter = {});

  // Gives the copy an independent identity (independentSession): its shooting.json is rewritten and
  // its container moved (never replacing) under the new name, then read back. Taken into the store when
  // the target is the store's library. storageUnavailable when the copy cannot be read before or after;
  // copyFailed when it cannot be moved or written (the old record is then put back).
  static std::expected<LiveShootingSession, StoreError> keepTransferCopy(LiveShootingStore& store,
                                                                         const LibraryReceipt& receipt);

  // Removes the source shooting's folder when it holds nothing foreign, and the source from the store
  // (LiveShootingStore::removeTransferredSource); a copy into the store's own library then takes its
  // place under the same UUID. False, with both copies kept, when the source cannot go.
  static bool deleteTransferSource(LiveShootingStore& store, const LibraryReceipt& receipt);

  // The first that exists of the staging folder, its parent, the library folder and its parent.
  static std::optional<std::filesystem::path> revealTarget(const std::optional<std::string>& stagingPath,
                                                           const std::string& libraryPath);
};

}  // namespace kelmora
