#pragma once

#include <string_view>
#include <vector>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

// Why a container of the active library, or a loaded shooting, is not offered as the library's. The
// text of a case is its name (used in diagnostics and as a sort tie-break).
enum class ActiveLibraryShootingExclusionReason {
  currentSession,            // the transfer source itself (given only by the transfer audit)
  notBackedByActiveLibrary,  // the shooting file is not the canonical one, or no container was found
  invalidShootingJSON,       // no shooting.json, undecodable, or a schema newer than this program's
  wrongSessionID,            // the file names another shooting than its folder
  storageUnavailable,        // shooting.json is a folder or cannot be read
  notLoadedInStore,          // never given: see ActiveLibraryShootingListing::notLoadedInStore
  otherLibrary,              // the file, links resolved, lies outside the library
};

std::string_view toString(ActiveLibraryShootingExclusionReason reason) noexcept;

struct ActiveLibraryShootingExclusion {
  UUID sessionID;  // the folder's UUID for a container, the shooting's for a loaded one
  ActiveLibraryShootingExclusionReason reason =
      ActiveLibraryShootingExclusionReason::notBackedByActiveLibrary;
  bool operator==(const ActiveLibraryShootingExclusion&) const = default;
};

// What the active library's "Shootings" folder holds, read afresh, compared with the loaded shootings.
struct ActiveLibraryShootingListing {
  // Decoded from disk (not the store's copies), newest createdAt first, equal dates by name in the
  // file manager's order.
  std::vector<LiveShootingSession> sessions;
  std::vector<ActiveLibraryShootingExclusion> exclusions;  // by sessionID text
  std::vector<UUID> notLoadedInStore;                      // listed but not loaded, by text
  bool directoryUnavailable = false;                       // "Shootings" could not be listed
};

}  // namespace kelmora
