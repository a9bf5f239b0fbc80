#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// Which folder became the library root at start-up, and why.
struct KelmoraLibraryResolution {
  enum class Action {
    usePackage,         // `url` as it is, normally the package
    renamedLegacy,      // the legacy folder was just moved to the package path
    keptLegacy,         // the legacy folder stays the library
    preservedConflict,  // package and legacy folder (or several packages) disagree; nothing moved
  };

  std::filesystem::path url;
  Action action = Action::usePackage;
  std::optional<UUID> libraryID;
  // A fixed English reason for anything unusual; logged as "library package " + diagnostic.
  std::optional<std::string> diagnostic;

  friend bool operator==(const KelmoraLibraryResolution&, const KelmoraLibraryResolution&) = default;
};

namespace library_diagnostic {
inline constexpr const char* sharedLibraryID = "multiple libraries share one libraryID";
inline constexpr const char* malformedManifest = "malformed library.json";
inline constexpr const char* legacyWithoutManifest = "legacy library has no library.json";
inline constexpr const char* destinationNotLibrary = "destination is not a Kelmora Library";
inline constexpr const char* libraryIDMismatch = "libraryID mismatch";
inline constexpr const char* renameFailed = "rename failed";
inline constexpr const char* libraryIDChanged = "libraryID changed during rename";
inline constexpr const char* shootingsMissing = "Shootings directory missing after rename";
}  // namespace library_diagnostic

}  // namespace kelmora
