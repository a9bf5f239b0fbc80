#pragma once

#include <expected>
#include <filesystem>
#include <optional>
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
  // A copy of an ended shooting under a new identity in the active library, named from the source's
  // name and `nameSuffix` (numbered when that name is taken). Photo keys stay as they are.
  // missingSession, storageActive, storageUnavailable (no reachable container), copyFailed (nothing of
  // the copy is left behind then).
  static std::expected<LiveShootingSession, StoreError> duplicate(LiveShootingStore& store,
                                                                  const UUID& sessionID,
                                                                  std::string_view nameSuffix);

  // Stages the shooting's container into `libraryRoot`'s Shootings folder and swaps it in; the source
  // is not changed. Progress goes to `reporter` on the calling thread, which is polled for cancellation
  // between chunks; a cancelled copy removes its staging folder (ShootingTransferCleanupFailure when it
  // could not). StoreError missingSession,
  // storageActive, storageUnavailable (target not a library of format 1, source unreachable),
  // alreadyInLibrary; ShootingStorageError for the copy's own failures and `cancelled`.
  static std::expected<LibraryReceipt, ShootingLibraryCopyError> copyShootingToLibrary(
      LiveShootingStore& store, const UUID& sessionID, const std::filesystem::path& libraryRoot,
      const ShootingCopyReporter& reporter = {});

  // Gives the copy a new identity: its shooting.json is rewritten and its container moved (never
  // replacing) under the new name. Loaded into the store when the target is the store's library.
  // copyFailed when the copy cannot be read, moved or written (the old record is then put back).
  static std::expected<LiveShootingSession, StoreError> keepTransferCopy(LiveShootingStore& store,
                                                                         const LibraryReceipt& receipt);

  // Removes the source shooting with its folder; false when the store refuses.
  static bool deleteTransferSource(LiveShootingStore& store, const LibraryReceipt& receipt);

  // The first that exists of the staging folder, its parent, the library folder and its parent.
  static std::optional<std::filesystem::path> revealTarget(const std::optional<std::string>& stagingPath,
                                                           const std::string& libraryPath);
};

}  // namespace kelmora
