/*
 * Picks the default library folder from what is on disk and may move a legacy folder on the way.
 * resolveDefaultLibrary asks resolvePackage first and searches Pictures for the remembered ID only
 * when the answer points at nothing. resolvePackage weighs the package against the folder beside
 * it and leaves the move to renameLegacy, which checks the moved library and calls moveBack when
 * the check fails. No state is kept between calls, so the disk is read afresh each time.
 */
#include "Mac/Library/KelmoraLibraryLocation.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Shared/Json/JsonDocument.hpp"
#include "Shared/Library/KelmoraLibraryPackage.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Action = KelmoraLibraryResolution::Action;

// Does not follow links, so a dangling symlink still counts as something occupying the path. A
// status that cannot be read counts as nothing there.
bool somethingExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// Follows links, unlike somethingExists: a symlink to a folder is a folder here.
bool isFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(fs::status(path, error));
}

std::optional<UUID> idOf(const std::optional<KelmoraLibraryManifest>& manifest) {
  if (!manifest) return std::nullopt;
  return manifest->libraryID;
}

// The libraryID the access cache remembers. Only that key is needed here; a file that does not parse,
// or a libraryID that is not a UUID, means none.
std::optional<UUID> rememberedLibraryID(const fs::path& applicationSupport) {
  auto text = FileSystem::readTextFile(applicationSupport / "Shooting Library" / "access.json", 64 << 20);
  if (!text) return std::nullopt;
  auto parsed = parseJsonText(*text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto it = parsed->find("libraryID");
  if (it == parsed->end() || !it->is_string()) return std::nullopt;
  return UUID::parse(it->get<std::string>());
}

// One entry whose name parses as a UUID is enough; its type and contents are not looked at.
bool hasShootingContainers(const fs::path& root) {
  std::error_code error;
  fs::directory_iterator it(root / KelmoraLibraryPackage::shootingsFolderName, error);
  if (error) return false;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return false;
    if (UUID::parse(it->path().filename().string())) return true;
  }
  return false;
}

// The link itself is examined, so a symlink to an empty folder is not taken for a removable
// package.
bool isRemovableEmptyDirectory(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(folder, error))) return false;
  fs::directory_iterator it(folder, error);
  if (error) return false;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return false;
    if (it->path().filename() != ".DS_Store") return false;
  }
  return true;
}

// The .DS_Store goes first so that the folder is empty when its own turn comes; if that fails, the
// folder is left alone.
bool removeEmptyPackage(const fs::path& folder) {
  const fs::path store = folder / ".DS_Store";
  if (somethingExists(store) && !FileSystem::remove(store)) return false;
  return static_cast<bool>(FileSystem::remove(folder));
}

// Puts the library moved to the package path back at the legacy path after it failed its check there.
// When that move fails too the library stays at the package path and is named there: the legacy path
// no longer exists, and the store would begin an empty library of another ID in its place.
KelmoraLibraryResolution moveBack(const fs::path& package, const fs::path& legacy, const UUID& id,
                                  const char* diagnostic) {
  if (FileSystem::moveNoReplace(package, legacy)) return {legacy, Action::keptLegacy, id, diagnostic};
  return {package, Action::renamedLegacy, id, diagnostic};
}

KelmoraLibraryResolution renameLegacy(const fs::path& legacy, const fs::path& package,
                                      const KelmoraLibraryManifest& manifest) {
  const UUID id = manifest.libraryID;
  if (!FileSystem::moveNoReplace(legacy, package)) {
    return {legacy, Action::keptLegacy, id, library_diagnostic::renameFailed};
  }
  // Read again from the new place rather than trusting the value passed in. A manifest that no
  // longer reads ends in the same moveBack as one with another ID.
  const auto moved = LibraryManifestStorage::read(package);
  if (moved && moved->libraryID == id) {
    const fs::path shootings = package / KelmoraLibraryPackage::shootingsFolderName;
    // The check right below answers for a folder that could not be made.
    if (!somethingExists(shootings)) (void)FileSystem::createDirectories(shootings);
    if (somethingExists(shootings)) return {package, Action::renamedLegacy, id, std::nullopt};
    return moveBack(package, legacy, id, library_diagnostic::shootingsMissing);
  }
  return moveBack(package, legacy, id, library_diagnostic::libraryIDChanged);
}

}  // namespace

fs::path KelmoraLibraryLocation::applicationSupportDirectory() {
  return Paths::dataDirectory();
}

fs::path KelmoraLibraryLocation::picturesDirectory() {
  return Paths::picturesDirectory();
}

fs::path KelmoraLibraryLocation::shootingLibraryDirectory() {
  return applicationSupportDirectory() / "Shooting Library";
}

KelmoraLibraryResolution KelmoraLibraryLocation::resolveDefaultLibrary() {
  return resolveDefaultLibrary(picturesDirectory(), applicationSupportDirectory());
}

KelmoraLibraryResolution KelmoraLibraryLocation::resolveDefaultLibrary(const fs::path& pictures,
                                                                       const fs::path& applicationSupport) {
  const fs::path package = KelmoraLibraryPackage::defaultPackage(pictures);
  const std::optional<UUID> remembered = rememberedLibraryID(applicationSupport);
  KelmoraLibraryResolution resolution = resolvePackage(package);
  // Example: the user renamed the default package to "Trip.kelmoralibrary". resolvePackage then
  // names the default path, where nothing exists, and the remembered ID leads the search below to
  // Trip.
  if (somethingExists(resolution.url) || !remembered) return resolution;
  const auto candidates = packages(pictures, *remembered);
  const auto preferred = preferredPackage(candidates);
  if (!preferred) return resolution;
  // Several packages with one ID are probably copies, so the newest is used but reported as a
  // conflict.
  if (candidates.size() == 1) return {*preferred, Action::usePackage, remembered, std::nullopt};
  return {*preferred, Action::preservedConflict, remembered, library_diagnostic::sharedLibraryID};
}

KelmoraLibraryResolution KelmoraLibraryLocation::resolvePackage(const fs::path& package) {
  const fs::path P = KelmoraLibraryPackage::standardized(package);
  // Without the package extension there is no legacy folder to derive, so the path is used as
  // given, whether or not anything is there.
  if (!KelmoraLibraryPackage::hasPackageExtension(P)) {
    return {P, Action::usePackage, idOf(LibraryManifestStorage::read(P)), std::nullopt};
  }
  const fs::path L = KelmoraLibraryPackage::removingExtension(P);
  const bool legacyIsFolder = isFolder(L);
  const bool packageIsFolder = isFolder(P);
  // LM and PM are set only when the manifest has the accepted format version. Empty therefore
  // covers a missing file, a malformed one and one of another version, and the branches below have
  // to tell these apart.
  const auto LM = legacyIsFolder ? LibraryManifestStorage::read(L) : std::nullopt;
  const auto PM = packageIsFolder ? LibraryManifestStorage::read(P) : std::nullopt;

  // Something sits at the legacy manifest path but was not accepted, so the folder is never moved.
  // An accepted package beside it wins; otherwise the legacy folder stays the library.
  if (legacyIsFolder && somethingExists(LibraryManifestStorage::manifestPath(L)) && !LM) {
    if (!PM) return {L, Action::keptLegacy, std::nullopt, library_diagnostic::malformedManifest};
    return {P, Action::preservedConflict, PM->libraryID, library_diagnostic::malformedManifest};
  }
  // A legacy folder without a manifest counts as a library only if it holds shootings. Otherwise
  // it may be an unrelated folder of the same name, and the package path is chosen.
  if (legacyIsFolder && !LM && !packageIsFolder) {
    if (hasShootingContainers(L)) {
      return {L, Action::keptLegacy, std::nullopt, library_diagnostic::legacyWithoutManifest};
    }
    return {P, Action::usePackage, std::nullopt, std::nullopt};
  }
  // The somethingExists test also keeps the move away from a P that is a plain file or a dangling
  // link.
  if (LM && !packageIsFolder && !somethingExists(P)) return renameLegacy(L, P, *LM);
  // An empty package folder only blocks the path, so it is removed to make room for the legacy
  // library. PM must be empty too, which rules out a real package.
  if (LM && packageIsFolder && !PM && isRemovableEmptyDirectory(P)) {
    if (removeEmptyPackage(P)) return renameLegacy(L, P, *LM);
    return {L, Action::keptLegacy, LM->libraryID, library_diagnostic::renameFailed};
  }
  // From here on nothing is moved. With no legacy manifest the package stands alone, and its ID
  // may be empty.
  if (!LM) return {P, Action::usePackage, idOf(PM), std::nullopt};
  if (!PM) {
    if (!packageIsFolder && !somethingExists(P)) return {P, Action::usePackage, std::nullopt, std::nullopt};
    // P is taken by something that is neither an accepted library nor an empty folder, so the
    // legacy library stays in use and both are left as they are.
    return {L, Action::preservedConflict, LM->libraryID, library_diagnostic::destinationNotLibrary};
  }
  // Equal IDs mean the same library in two places, and the package wins without a diagnostic.
  // Different IDs also open the package, but as a conflict, so that the legacy library is not
  // forgotten silently.
  if (LM->libraryID == PM->libraryID) return {P, Action::usePackage, PM->libraryID, std::nullopt};
  return {P, Action::preservedConflict, PM->libraryID, library_diagnostic::libraryIDMismatch};
}

std::vector<fs::path> KelmoraLibraryLocation::packages(const fs::path& folder, const UUID& libraryID) {
  std::vector<fs::path> found;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return found;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    // Hidden entries are skipped before their manifests are read.
    if (name.empty() || name.front() == '.') continue;
    if (!KelmoraLibraryPackage::hasPackageExtension(it->path())) continue;
    const auto manifest = LibraryManifestStorage::read(it->path());
    if (manifest && manifest->libraryID == libraryID) found.push_back(it->path());
  }
  // Directory order is arbitrary on Linux; sorting keeps "the one listed first" stable between runs.
  std::sort(found.begin(), found.end());
  return found;
}

std::optional<fs::path> KelmoraLibraryLocation::preferredPackage(const std::vector<fs::path>& packages) {
  if (packages.empty()) return std::nullopt;
  // A package whose manifest no longer reads ranks lowest, so one with a readable date beats it.
  auto updatedAt = [](const fs::path& package) {
    const auto manifest = LibraryManifestStorage::read(package);
    return manifest ? manifest->updatedAt.secondsSince1970() : std::numeric_limits<double>::lowest();
  };
  fs::path choice = packages.front();
  for (std::size_t i = 1; i < packages.size(); ++i) {
    // The strict comparison keeps the earlier entry on a tie: with dates 100, 200 and 200 the
    // second package is chosen.
    if (updatedAt(packages[i]) > updatedAt(choice)) choice = packages[i];
  }
  return choice;
}

}  // namespace kelmora
