/*
 * Sorts an opened path into one of three outcomes by testing its extension, then its location,
 * then the library ID in its manifest.
 */
#include "Mac/Library/KelmoraLibraryDocument.hpp"

#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Shared/Library/KelmoraLibraryPackage.hpp"

namespace kelmora {
namespace fs = std::filesystem;

KelmoraLibraryDocument::Consideration KelmoraLibraryDocument::consider(
    const fs::path& url, const std::optional<UUID>& activeLibraryID,
    const std::optional<fs::path>& activeRoot) {
  using Decision = Consideration::Decision;
  const fs::path package = KelmoraLibraryPackage::standardized(url);
  if (!KelmoraLibraryPackage::hasPackageExtension(package)) {
    return {Decision::rejected, std::nullopt, std::string(kNotAPackage)};
  }
  const auto manifest = LibraryManifestStorage::read(package);
  // Tested before the manifest is required, so the active library is recognised by its path even
  // when its manifest cannot be read; the ID then comes from the caller.
  if (activeRoot && KelmoraLibraryPackage::standardized(*activeRoot) == package) {
    return {Decision::activeLibrary, manifest ? std::optional(manifest->libraryID) : activeLibraryID,
            std::nullopt};
  }
  if (!manifest) return {Decision::rejected, std::nullopt, std::string(kManifestRejected)};
  // A package at another path with the same library ID also counts as the active library.
  if (activeLibraryID && *activeLibraryID == manifest->libraryID) {
    return {Decision::activeLibrary, manifest->libraryID, std::nullopt};
  }
  return {Decision::alternateIgnored, manifest->libraryID, std::string(kAlternateIgnored)};
}

}  // namespace kelmora
