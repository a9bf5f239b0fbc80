#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "Mac/Library/KelmoraLibraryResolution.hpp"

namespace kelmora {

// Finds the default library ("Kelmora Library.kelmoralibrary" in the Pictures folder), moving a legacy
// plain folder "Kelmora Library" into the package path when that is safe. Deletes nothing but an empty
// package folder (holding at most ".DS_Store"). Stateless, never throws; runs on the caller's thread
// and does blocking file I/O. Two resolutions at once are not coordinated.
struct KelmoraLibraryLocation {
  // $XDG_DATA_HOME/Kelmora: the home of "Shooting Library/access.json" and the catalog. Not created.
  static std::filesystem::path applicationSupportDirectory();
  // The XDG Pictures folder. Not created.
  static std::filesystem::path picturesDirectory();
  // "<applicationSupportDirectory>/Shooting Library".
  static std::filesystem::path shootingLibraryDirectory();

  // The default library of this user: resolvePackage of the default package, then, when nothing is
  // there and access.json remembers a libraryID, a renamed package with that ID in Pictures.
  static KelmoraLibraryResolution resolveDefaultLibrary();
  // The same with the folders given (tests, and callers that already know them).
  static KelmoraLibraryResolution resolveDefaultLibrary(const std::filesystem::path& pictures,
                                                        const std::filesystem::path& applicationSupport);

  // Decides between the package P and the legacy folder beside it (P without its extension).
  static KelmoraLibraryResolution resolvePackage(const std::filesystem::path& package);

  // The packages directly in `folder` whose accepted manifest has `libraryID`, in listing order.
  static std::vector<std::filesystem::path> packages(const std::filesystem::path& folder,
                                                     const UUID& libraryID);
  // The package with the latest updatedAt; ties keep the one listed first.
  static std::optional<std::filesystem::path> preferredPackage(
      const std::vector<std::filesystem::path>& packages);
};

}  // namespace kelmora
