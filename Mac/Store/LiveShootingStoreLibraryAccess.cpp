/*
 * Forwards the library catalog's questions and its switch request to the shooting store, and
 * narrows the store's errors to the few outcomes the catalog tells apart.
 */
#include "Mac/Store/LiveShootingStoreLibraryAccess.hpp"

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingLibraryContents.hpp"

namespace kelmora {

std::filesystem::path LiveShootingStoreLibraryAccess::root() const {
  return store_.root();
}

bool LiveShootingStoreLibraryAccess::hasActiveShooting() const {
  return store_.currentActive().has_value();
}

std::expected<void, LibrarySwitchError> LiveShootingStoreLibraryAccess::switchLibrary(
    const std::filesystem::path& root) {
  auto switched = store_.contents().switchLibrary(root);
  if (switched) return {};
  // Three errors keep their meaning for the caller; any remaining StoreError, such as
  // deleteFailed, is reported as other.
  switch (switched.error()) {
    case StoreError::storageUnavailable:
      return std::unexpected(LibrarySwitchError::storageUnavailable);
    case StoreError::storageActive:
      return std::unexpected(LibrarySwitchError::storageActive);
    case StoreError::unsavedChanges:
      return std::unexpected(LibrarySwitchError::unsavedChanges);
    default:
      return std::unexpected(LibrarySwitchError::other);
  }
}

}  // namespace kelmora
