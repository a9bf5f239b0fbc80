#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "Mac/Store/ShootingRecordsView.hpp"
#include "Mac/Store/ShootingStoragePlace.hpp"
#include "Mac/Store/ShootingStoreLock.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"

namespace kelmora {

struct ShootingAccessTables;

// What the places part and the legacy move reach of the store beyond the records every part reads: the
// place decision, the access entries and their write, and the hold of the records they take in together
// with what the store keeps about where those records' files are (the external folder found, the legacy
// folder that still serves a shooting, a container found under another name). Members ending in
// `Unlocked` expect the store's lock held. Holds references into the store, which outlives its parts.
class ShootingPlacesView {
 public:
  struct Records {
    ShootingRecordsView records;
    ShootingAccessTables& access GUARDED_BY(shootingStoreLock);
    std::map<UUID, std::filesystem::path>& accessedExternalRoots GUARDED_BY(shootingStoreLock);
    std::set<UUID>& legacyFallback GUARDED_BY(shootingStoreLock);
    std::map<UUID, std::filesystem::path>& legacyFolders GUARDED_BY(shootingStoreLock);
    std::map<UUID, std::filesystem::path>& containerOverrides GUARDED_BY(shootingStoreLock);
    // The store's upkeep of access.json: a queued write (outside the lock) and a write now.
    std::function<void()> saveAccessCache;
    std::function<void()> flushAccessCache;
  };
  explicit ShootingPlacesView(Records records) : records_(std::move(records)) {}

  // Expects the store's lock held.
  ShootingStoragePlace storagePlaceUnlocked(const LiveShootingSession& session) const
      REQUIRES(shootingStoreLock);
  ShootingAccessTables& accessTablesUnlocked() const REQUIRES(shootingStoreLock) { return records_.access; }
  // Queues the write of access.json (the write runs outside the lock); flushAccessCache writes it now.
  void saveAccessCacheUnlocked() const REQUIRES(shootingStoreLock) { records_.saveAccessCache(); }
  void flushAccessCache() const { records_.flushAccessCache(); }
  // Holds `session`, read from the library's canonical container, under a new revision (not written).
  // Expects the store's lock held.
  void holdLibraryRecordUnlocked(LiveShootingSession session) const REQUIRES(shootingStoreLock);
  // Holds `session`, taken from `container`, under a new revision (not written); from now on its files
  // are there, and for an external shooting (`external`) that folder is the one found.
  // Expects the store's lock held.
  void holdAdoptedRecordUnlocked(LiveShootingSession session, const std::filesystem::path& container,
                                 bool external) const REQUIRES(shootingStoreLock);
  // Holds a legacy record as read (at load, no revision yet); `servedFromLegacyFolder` while its files
  // stay in its legacy folder. Expects the store's lock held.
  void holdLegacyRecordUnlocked(LiveShootingSession session, bool servedFromLegacyFolder) const
      REQUIRES(shootingStoreLock);
  // The real folder of a legacy shooting (its name may be lower case). Expects the store's lock held.
  void noteLegacyFolderUnlocked(const UUID& sessionID, const std::filesystem::path& folder) const
      REQUIRES(shootingStoreLock);

 private:
  Records records_;
};

}  // namespace kelmora
