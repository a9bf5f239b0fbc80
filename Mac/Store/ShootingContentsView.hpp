#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "Mac/Store/ShootingStoreLock.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

class ShootingDeletionTombstone;

// What the library-contents part reaches of the store beyond the records every part reads and the
// writer: the mark of a shooting being removed, the tombstone and the legacy folder a removal also
// clears, and the store's own two steps that touch everything it keeps about its shootings: forgetting
// one, and opening another library. Members ending in `Unlocked` expect the store's lock held. Holds
// references into the store, which outlives its parts.
class ShootingContentsView {
 public:
  struct Records {
    std::set<UUID>& removing GUARDED_BY(shootingStoreLock);
    // Fixed at construction: read with or without the lock.
    ShootingDeletionTombstone* tombstone;
    const std::optional<std::filesystem::path>& legacyRoot;
    // Forgets the held shooting and everything kept beside it (its revision, its last written text, its
    // access entry, its unsaved mark), posts the unsaved set and writes access.json.
    std::function<void(const UUID&)> forgetShooting;
    // Makes `root` the library (its manifest's `libraryID`), parking the access entries of the one left,
    // and loads its shootings. No write may be outstanding.
    std::function<void(const std::filesystem::path&, const UUID&)> openLibrary;
  };
  explicit ShootingContentsView(Records records) : records_(std::move(records)) {}

  ShootingDeletionTombstone* tombstone() const { return records_.tombstone; }
  const std::optional<std::filesystem::path>& legacyRoot() const { return records_.legacyRoot; }
  // Marks or unmarks the shooting as being removed: changes and writes refuse it meanwhile.
  // Expects the store's lock held.
  void setRemovingUnlocked(const UUID& sessionID, bool removing) const REQUIRES(shootingStoreLock);
  // Expects the store's lock held.
  void forgetShootingUnlocked(const UUID& sessionID) const REQUIRES(shootingStoreLock) {
    records_.forgetShooting(sessionID);
  }
  // Expects the store's lock held.
  void openLibraryUnlocked(const std::filesystem::path& root, const UUID& libraryID) const
      REQUIRES(shootingStoreLock) {
    records_.openLibrary(root, libraryID);
  }

 private:
  Records records_;
};

}  // namespace kelmora
