#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/Library/ShootingLibraryCatalogRecord.hpp"

namespace kelmora {

// Turns catalog records that describe one library several times (a moved or renamed package, an old
// libraryID, two paths to one folder) into one record per library. Pure apart from the canonicaliser.
struct ShootingLibraryCatalogMerge {
  // What was found on disk for one catalog record.
  struct Probe {
    UUID catalogID;
    std::optional<UUID> manifestID;  // of the accepted manifest at the resolved location
    std::string storedPath;
    std::optional<std::string> resolvedPath;  // canonical path of the resolved location
    bool isLocalDefault = false;
    std::optional<std::vector<std::uint8_t>> bookmark;
    bool bookmarkStale = false;
    std::string name;
    std::optional<std::string> customName;
    std::optional<std::string> manifestDisplayName;
    bool active = false;
    bool reachable = false;
    bool libraryJSONExists = false;
  };

  struct Result {
    std::vector<ShootingLibraryCatalogRecord> records;
    std::optional<UUID> activeLibraryID;
  };

  // Path text to its canonical form (symbolic links resolved, standardised). Paths are then compared
  // under Unicode canonical equivalence.
  using Canonicalizer = std::function<std::string(const std::string&)>;

  // Resolves symbolic links as far as the path exists and standardises the rest.
  static std::string canonicalPath(const std::string& path);

  // One record per library, in the order of each library's first probe, and the active ID moved to
  // the record that absorbed it (unchanged when no group holds it). Two probes are one library when
  // their catalog IDs match, their manifest IDs match, or their canonical locations match; the relation
  // is closed transitively.
  static Result reconcile(const std::vector<Probe>& probes, const std::optional<UUID>& activeLibraryID,
                          const std::string& localDefaultPath,
                          const Canonicalizer& canonicalize = canonicalPath);
};

}  // namespace kelmora
