#include "Mac/Store/LiveShootingStoreLibraryAccess.hpp"

#include "Mac/Store/ShootingLibraryContents.hpp"

namespace kelmora {

std::expected<void, LibrarySwitchError> LiveShootingStoreLibraryAccess::switchLibrary(
    const std::filesystem::path& root) {
  auto switched = store_.contents().switchLibrary(root);
  if (switched) return {};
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
