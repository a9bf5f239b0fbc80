// The user-facing catalog operations: create, open, register, activate, forget, rename, transfer.
#include <algorithm>
#include <system_error>

#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Library/ShootingLibraryCatalog.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Library/KelmoraLibraryPackage.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Error = ShootingLibraryCatalogError;

// The link itself is examined, not its target, so a dangling symbolic link also counts as
// something in the way. A path whose status cannot be read counts as absent.
bool somethingExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

// Builds the package on disk, then moves the store into it, and only then records it. A failure at
// any of these disk or store steps goes through `undo`, so the catalog never lists a package whose
// creation was refused.
std::expected<void, Error> ShootingLibraryCatalog::createLibrary(const fs::path& url) {
  const fs::path root = KelmoraLibraryPackage::standardized(url);
  if (!KelmoraLibraryPackage::hasPackageExtension(root)) return std::unexpected(Error::invalid);
  // Has to come before the first `undo`: that removes the whole tree at `root`, which is
  // acceptable only because nothing was there when the call began.
  if (somethingExists(root)) return std::unexpected(Error::alreadyExists);
  auto undo = [&](Error error) {
    // The creation has failed and reports `error`; a half-made package that stays is refused as a library.
    (void)FileSystem::removeTree(root);
    return std::unexpected(error);
  };
  if (!FileSystem::createDirectories(root)) return undo(Error::writeFailed);
  if (!LibraryManifestStorage::ensure(root)) return undo(Error::writeFailed);
  if (auto switched = store_.switchLibrary(root); !switched) return undo(mapSwitchError(switched.error()));
  remember(root, false);
  publish();
  return {};
}

// The manifest and extension are checked before the store is touched, and the library is recorded
// only after the switch succeeds. A refused switch therefore leaves the records as they were.
std::expected<void, Error> ShootingLibraryCatalog::openLibrary(const fs::path& url) {
  const fs::path root = KelmoraLibraryPackage::standardized(url);
  if (!LibraryManifestStorage::read(root)) return std::unexpected(Error::invalid);
  if (!KelmoraLibraryPackage::hasPackageExtension(root)) return std::unexpected(Error::invalid);
  if (auto switched = store_.switchLibrary(root); !switched)
    return std::unexpected(mapSwitchError(switched.error()));
  remember(root, isLocalDefaultPackage(root));
  publish();
  return {};
}

// Takes the same two checks as openLibrary but never asks the store to switch, so a library can be
// listed while another stays open, even during a shooting.
std::expected<void, Error> ShootingLibraryCatalog::registerLibrary(const fs::path& url) {
  const fs::path root = KelmoraLibraryPackage::standardized(url);
  if (!KelmoraLibraryPackage::hasPackageExtension(root)) return std::unexpected(Error::invalid);
  if (!LibraryManifestStorage::read(root)) return std::unexpected(Error::invalid);
  remember(root, isLocalDefaultPackage(root));
  publish();
  return {};
}

std::expected<void, Error> ShootingLibraryCatalog::activate(const UUID& libraryID) {
  const auto record = std::find_if(records_.begin(), records_.end(),
                                   [&](const Record& r) { return r.libraryID == libraryID; });
  if (record == records_.end()) return std::unexpected(Error::unavailable);
  const auto url = resolve(*record);
  if (!url) {
    // The entries are rebuilt even though the call fails, since the failed resolve may mean that
    // availability has changed since the last publish.
    publish();
    return std::unexpected(Error::unavailable);
  }
  if (auto switched = store_.switchLibrary(*url); !switched)
    return std::unexpected(mapSwitchError(switched.error()));
  // Remembers the url that was just resolved, which may differ from the one recorded earlier.
  remember(*url, isLocalDefaultPackage(*url));
  publish();
  return {};
}

std::expected<void, Error> ShootingLibraryCatalog::activateLocalDefault() {
  const auto record =
      std::find_if(records_.begin(), records_.end(), [](const Record& r) { return r.isLocalDefault; });
  // A recorded default takes the ordinary path through activate. If its record does not resolve,
  // the result is `unavailable`; `localDefaultURL_` is tried only when no record is marked as the
  // default.
  if (record != records_.end()) return activate(record->libraryID);
  if (auto switched = store_.switchLibrary(localDefaultURL_); !switched) {
    return std::unexpected(mapSwitchError(switched.error()));
  }
  remember(localDefaultURL_, isLocalDefaultPackage(localDefaultURL_));
  publish();
  return {};
}

std::expected<void, Error> ShootingLibraryCatalog::forget(const UUID& libraryID) {
  const auto record = std::find_if(records_.begin(), records_.end(),
                                   [&](const Record& r) { return r.libraryID == libraryID; });
  // An unknown library and the local default both report success with nothing changed, so
  // forgetting the same library twice is harmless.
  if (record == records_.end() || record->isLocalDefault) return {};
  if (activeLibraryID.value() == libraryID) {
    // Asked before the default is resolved, so an active shooting is the reason reported even if
    // the default is unreachable too.
    if (store_.hasActiveShooting()) return std::unexpected(Error::activeShooting);
    const auto local =
        std::find_if(records_.begin(), records_.end(), [](const Record& r) { return r.isLocalDefault; });
    const auto url = local != records_.end() ? resolve(*local) : std::nullopt;
    // Without a default to move to, the store would stay on a library the catalog no longer lists.
    if (!url) return std::unexpected(Error::unavailable);
    if (auto switched = store_.switchLibrary(*url); !switched) {
      return std::unexpected(mapSwitchError(switched.error()));
    }
  }
  // Reached for the open library only once the store has left it; every earlier return keeps the
  // record.
  std::erase_if(records_, [&](const Record& r) { return r.libraryID == libraryID; });
  save();
  publish();
  return {};
}

std::expected<void, Error> ShootingLibraryCatalog::renameActiveLibrary(const std::string& name) {
  const auto trimmed = normalized(name);
  // Counts grapheme clusters, not bytes: an "e" followed by a combining accent is one. A name of
  // 200 passes, 201 is refused.
  if (!trimmed || graphemeClusterCount(*trimmed) > maxNameLength) return std::unexpected(Error::invalidName);
  const fs::path root = store_.root();
  auto manifest = LibraryManifestStorage::read(root);
  if (!manifest) return std::unexpected(Error::unavailable);
  manifest->displayName = *trimmed;
  manifest->updatedAt = Date::now().wholeSeconds();
  if (!LibraryManifestStorage::write(*manifest, root)) return std::unexpected(Error::writeFailed);
  // The record follows the manifest, so a failed write leaves both names unchanged.
  const auto record = std::find_if(records_.begin(), records_.end(),
                                   [&](const Record& r) { return r.libraryID == manifest->libraryID; });
  if (record != records_.end()) record->customName = *trimmed;
  publish();
  return {};
}

std::optional<fs::path> ShootingLibraryCatalog::transferURL(const UUID& libraryID) const {
  for (const Entry& entry : entries.value()) {
    if (entry.libraryID != libraryID) continue;
    if (entry.available && !entry.isActive) return entry.url;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace kelmora
