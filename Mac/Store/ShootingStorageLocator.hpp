#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "Mac/Store/ShootingStoragePlace.hpp"
#include "Mac/Store/ShootingStoreLock.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

struct LiveShootingSession;
struct ShootingAccessTables;

// The one decision of where a shooting's files are: the writer, the places part and the legacy move all
// ask it, so it sits beside the store's records rather than in any one part. It reads what the store
// passes at construction (the library root, the legacy folders, the access entries, the containers
// found under another name) and keeps the external folder it last found. Every member expects the
// store's lock held. Holds references into the store, which outlives it.
class ShootingStorageLocator {
 public:
  struct Records {
    const std::filesystem::path& root GUARDED_BY(shootingStoreLock);
    const std::optional<std::filesystem::path>& legacyRoot;
    const ShootingAccessTables& access GUARDED_BY(shootingStoreLock);
    // The external folder last found for each external shooting; filled and dropped by the decision.
    std::map<UUID, std::filesystem::path>& accessedExternalRoots GUARDED_BY(shootingStoreLock);
    // Legacy shootings still served from their legacy folder, and the real name of each such folder.
    const std::set<UUID>& legacyFallback GUARDED_BY(shootingStoreLock);
    const std::map<UUID, std::filesystem::path>& legacyFolders GUARDED_BY(shootingStoreLock);
    // Containers found under a name other than the canonical upper-case one (a rename that failed).
    const std::map<UUID, std::filesystem::path>& containerOverrides GUARDED_BY(shootingStoreLock);
  };
  explicit ShootingStorageLocator(Records records) : records_(records) {}

  // May fill or drop the shooting's cached external folder; resolves the bookmark only when the cached
  // folder is gone. Expects the store's lock held.
  ShootingStoragePlace storagePlaceUnlocked(const LiveShootingSession& session) const
      REQUIRES(shootingStoreLock);
  // Expects the store's lock held.
  std::optional<std::filesystem::path> containerUnlocked(const LiveShootingSession& session) const
      REQUIRES(shootingStoreLock);
  // A library container that does not exist yet is writable when its Shootings folder is.
  // Expects the store's lock held.
  bool isWritableUnlocked(const LiveShootingSession& session) const REQUIRES(shootingStoreLock);
  // The session.json of a shooting still written in its legacy folder; none for every other one.
  // Expects the store's lock held.
  std::optional<std::filesystem::path> legacySessionFileUnlocked(const LiveShootingSession& session) const
      REQUIRES(shootingStoreLock);

 private:
  Records records_;
};

}  // namespace kelmora
