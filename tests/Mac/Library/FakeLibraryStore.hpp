#pragma once

#include <filesystem>

#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Library/LibraryStoreAccess.hpp"

namespace kelmora::test {

// A shooting store that only knows its root: it opens any folder with an accepted manifest and refuses
// while a shooting is active, as the real store's switch does.
class FakeLibraryStore : public LibraryStoreAccess {
 public:
  explicit FakeLibraryStore(std::filesystem::path root) : root_(std::move(root)) {}

  std::filesystem::path root() const override { return root_; }
  std::expected<void, LibrarySwitchError> switchLibrary(const std::filesystem::path& root) override {
    ++switches;
    if (activeShooting) return std::unexpected(LibrarySwitchError::storageActive);
    if (!LibraryManifestStorage::read(root)) return std::unexpected(LibrarySwitchError::storageUnavailable);
    root_ = root;
    return {};
  }
  bool hasActiveShooting() const override { return activeShooting; }

  bool activeShooting = false;
  int switches = 0;

 private:
  std::filesystem::path root_;
};

}  // namespace kelmora::test
