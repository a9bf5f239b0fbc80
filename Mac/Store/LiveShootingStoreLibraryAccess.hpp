#pragma once

#include "Mac/Library/LibraryStoreAccess.hpp"

namespace kelmora {

class LiveShootingStore;

// The shooting store as the library catalog sees it. A separate object because the store's own
// switchLibrary reports the store's full StoreError; this maps it to the catalog's outcomes. Holds a
// reference to the store, which must outlive it. Thread-safety as the store's.
class LiveShootingStoreLibraryAccess final : public LibraryStoreAccess {
 public:
  explicit LiveShootingStoreLibraryAccess(LiveShootingStore& store) : store_(store) {}

  std::filesystem::path root() const override;
  std::expected<void, LibrarySwitchError> switchLibrary(const std::filesystem::path& root) override;
  bool hasActiveShooting() const override;

 private:
  LiveShootingStore& store_;
};

}  // namespace kelmora
