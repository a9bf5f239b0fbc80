#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// When a shooting counts as held by the active library: its own readable record at the library's own
// place for its ID. The overview shows only such shootings.
struct ActiveLibraryShooting {
  static constexpr std::string_view missingContainerReason = "no active-library shooting container";

  // True when `readableSessionID` is `sessionID` and `shootingFile`, links resolved, is
  // <libraryRoot>/<shootingsDirectoryName>/<UPPER-UUID>/<shootingFileName>, links resolved. Resolves
  // symbolic links on disk; no readable ID answers false without touching the disk.
  static bool isBackedByActiveLibrary(const std::filesystem::path& libraryRoot, const UUID& sessionID,
                                      const std::filesystem::path& shootingFile,
                                      const std::optional<UUID>& readableSessionID,
                                      std::string_view shootingsDirectoryName = "Shootings",
                                      std::string_view shootingFileName = "shooting.json");

  // The candidates for which `isBacked` holds, first occurrences only, in input order. `isBacked` is
  // asked for every candidate, repeated ones included.
  static std::vector<UUID> visibleSessionIDs(const std::vector<UUID>& candidates,
                                             const std::function<bool(const UUID&)>& isBacked);
};

// May a shooting take photos into the active library: only one of its active shootings.
struct ActiveLibraryIngest {
  template <typename Set>
  static bool accepts(const UUID& sessionID, const Set& activeSessionIDs) {
    return activeSessionIDs.contains(sessionID);
  }
};

// May an unfinished USB session snapshot be restored: not when completed or tombstoned.
struct ShootingResurrection {
  static constexpr bool allowsUSBRestore(bool tombstoned, bool snapshotCompleted) {
    return !tombstoned && !snapshotCompleted;
  }
};

}  // namespace kelmora
