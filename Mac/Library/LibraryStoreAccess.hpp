#pragma once

#include <expected>
#include <filesystem>

namespace kelmora {

// Why the shooting store refused to open another library.
enum class LibrarySwitchError {
  storageUnavailable,  // the target has no accepted manifest or cannot be reached
  storageActive,       // a shooting is active, so the open library cannot be left
  unsavedChanges,      // a shooting's change cannot be written yet, so the open library cannot be left
  other,               // any other refusal
};

// What the library catalog needs of the shooting store: its open root, the switch and whether a shooting
// is active. The store implements it; the catalog holds a reference that outlives it. Members may take
// the store's lock; call them from the main queue like the catalog itself.
class LibraryStoreAccess {
 public:
  virtual ~LibraryStoreAccess() = default;
  // The root folder of the library the store has open.
  virtual std::filesystem::path root() const = 0;
  // Closes the open library and opens the one at `root`; on failure the old library stays open.
  virtual std::expected<void, LibrarySwitchError> switchLibrary(const std::filesystem::path& root) = 0;
  virtual bool hasActiveShooting() const = 0;
};

}  // namespace kelmora
