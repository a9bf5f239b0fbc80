#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mac/Store/ShootingPlacesView.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"
#include "Shared/Session/ShootingStorageRecord.hpp"

namespace kelmora {

class ShootingDeletionTombstone;
class ShootingStoragePlaces;
struct LiveShootingSession;

// The one-time move of the legacy "Live Shootings" folders (session.json) into the library, run once by
// the store's constructor before the library is loaded: a library shooting is staged into the library's
// Shootings folder, an external one gets a current container in its own folder; a folder marked as moved
// whose library copy exists is left alone, and what cannot be moved is served from its legacy folder. A
// shooting the user removed goes to the Trash. Runs before any other thread reaches the store, so it
// works on the held records without the lock (which adopting a container takes itself).
class ShootingLegacyMigration {
 public:
  // `legacyRoot`: the folder of the legacy shootings; `reviewSource`: the review marks the legacy
  // records kept apart (shooting-photo-flags.json). `tombstone` is not owned and may be null.
  ShootingLegacyMigration(ShootingPlacesView view, std::filesystem::path root, ShootingStoragePlaces& places,
                          std::optional<std::filesystem::path> legacyRoot,
                          const ShootingDeletionTombstone* tombstone,
                          std::optional<std::filesystem::path> reviewSource);

  // Without the lock, before any other thread reaches the store (above), so the lock check is not made.
  void migrateLegacyContainers() NO_THREAD_SAFETY_ANALYSIS;

  // The storage object of a legacy session.json, read apart from the record decoder.
  struct LegacyStorage {
    ShootingStorageKind kind = ShootingStorageKind::kelmoraLibrary;
    std::optional<std::vector<std::uint8_t>> bookmark;
    bool securityScoped = false;
    std::optional<std::string> displayPath;
    bool operator==(const LegacyStorage&) const = default;
  };
  static LegacyStorage legacyStorage(std::string_view sessionJSON);
  // The record as session.json holds it, keeping the legacy storage keys (bookmark, securityScoped,
  // displayPath) of the file it replaces, so that an external shooting can still be migrated later: the
  // writer's text for a shooting still served from its legacy folder. None when it cannot be encoded.
  static std::optional<std::string> legacySessionText(const LiveShootingSession& session,
                                                      const std::filesystem::path& previousFile);

 private:
  void migrateExternalLegacy(LiveShootingSession record, const LegacyStorage& storage,
                             const std::filesystem::path& legacyDirectory) NO_THREAD_SAFETY_ANALYSIS;
  void writeMigrationMarker(const std::filesystem::path& marker) const;

  ShootingPlacesView view_;
  ShootingStoragePlaces& places_;
  std::optional<std::filesystem::path> legacyRoot_;
  const ShootingDeletionTombstone* tombstone_;
  std::optional<std::filesystem::path> reviewSource_;
  std::filesystem::path root_;  // the library's, fixed while the migration runs
};

}  // namespace kelmora
