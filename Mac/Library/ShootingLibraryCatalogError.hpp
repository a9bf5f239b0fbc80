#pragma once

#include "Mac/Library/LibraryStoreAccess.hpp"

namespace kelmora {

// Why a catalog operation was refused.
enum class ShootingLibraryCatalogError {
  invalid,         // not a library package, no accepted manifest, or another store refusal
  unavailable,     // unknown or unreachable library, or the open library's manifest is unreadable
  activeShooting,  // a shooting is active, so the open library cannot be left
  unsavedChanges,  // a shooting's change cannot be written yet, so the open library cannot be left
  alreadyExists,   // something is already where a new library is to be created
  invalidName,     // empty after trimming, or over 200 user-perceived characters
  writeFailed,     // creating the package or writing its manifest failed
};

inline ShootingLibraryCatalogError mapSwitchError(LibrarySwitchError error) {
  switch (error) {
    case LibrarySwitchError::storageUnavailable:
      return ShootingLibraryCatalogError::unavailable;
    case LibrarySwitchError::storageActive:
      return ShootingLibraryCatalogError::activeShooting;
    case LibrarySwitchError::unsavedChanges:
      return ShootingLibraryCatalogError::unsavedChanges;
    case LibrarySwitchError::other:
      break;
  }
  return ShootingLibraryCatalogError::invalid;
}

}  // namespace kelmora
