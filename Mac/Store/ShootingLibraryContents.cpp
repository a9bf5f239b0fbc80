#include "Mac/Store/ShootingLibraryContents.hpp"

#include <sys/stat.h>

#include <set>

#include "Mac/Foundation/ShootingDecodeLog.hpp"
#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Store/ShootingDeletionTombstone.hpp"
#include "Mac/Store/ShootingRecordWriter.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Mac/Store/ShootingStorageLocator.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Store/UnsavedShootingRetry.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Session/LiveShootingSessionDecoding.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

fs::path resolved(const fs::path& path) {
  std::error_code ec;
  auto result = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? path.lexically_normal() : result;
}

bool isSymlinkOrMissing(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode);
}

// Entries of a container the store does not manage: top-level entries that are not its own, and in
// Originals anything but the known files (a folder, a symbolic link or a stray file). Empty when the
// container cannot be listed.
std::vector<fs::path> unknownEntries(const fs::path& container, const std::set<std::string>& knownNames) {
  std::vector<fs::path> unknown;
  std::error_code ec;
  for (fs::directory_iterator it(container, ec), end; !ec && it != end; it.increment(ec)) {
    if (!ShootingStorageEngine::isManagedTopLevelEntry(it->path())) {
      unknown.push_back(it->path());
    }
  }
  for (fs::directory_iterator it(container / "Originals", ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().string();
    if (name == ".DS_Store") continue;
    std::error_code typeError;
    if (!knownNames.contains(name) || !it->is_regular_file(typeError) || it->is_symlink(typeError)) {
      unknown.push_back(it->path());
    }
  }
  return unknown;
}

std::expected<void, StoreError> deleteContainer(const fs::path& folder) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(folder, ec))) return {};
  // A container that is itself a symbolic link: remove the link, never what it points to.
  auto removed = isSymlinkOrMissing(folder) ? FileSystem::remove(folder) : FileSystem::removeTree(folder);
  if (!removed && removed.error() != FileSystemError::notFound)
    return std::unexpected(StoreError::deleteFailed);
  return {};
}

}  // namespace

bool ShootingLibraryContents::isProtectedLibraryPath(const fs::path& path) const {
  const fs::path root = records_.root();
  const auto target = resolved(path);
  const auto resolvedRoot = resolved(root);
  return target == resolvedRoot || target == resolvedRoot / "Shootings" ||
         target == resolved(root / "Shootings");
}

std::expected<void, StoreError> ShootingLibraryContents::switchLibrary(const fs::path& url) {
  const fs::path target = fs::absolute(url).lexically_normal();
  auto manifest = LibraryManifestStorage::read(target);
  if (!manifest) return std::unexpected(StoreError::storageUnavailable);
  auto lock = records_.lock();
  if (records_.anyActiveUnlocked()) return std::unexpected(StoreError::storageActive);
  if (target == fs::absolute(records_.rootUnlocked()).lexically_normal()) return {};
  // The store forgets the library's shootings here: a change still only in memory would go with them.
  writer_.drainWritesUnlocked();
  if (!unsaved_.retryUnsavedUnlocked().empty()) return std::unexpected(StoreError::unsavedChanges);
  // Writing releases the lock: the library must still be one the store may leave.
  if (records_.anyActiveUnlocked()) return std::unexpected(StoreError::storageActive);
  if (writer_.busyUnlocked()) return std::unexpected(StoreError::unsavedChanges);
  view_.openLibraryUnlocked(target, manifest->libraryID);
  return {};
}

std::expected<std::vector<std::string>, StoreError> ShootingLibraryContents::removeShooting(
    const UUID& sessionID, LiveShootingStore::ShootingRemoval mode) {
  using ShootingRemoval = LiveShootingStore::ShootingRemoval;
  std::vector<std::string> photoIDs;
  std::set<std::string> knownNames;
  std::optional<fs::path> container;
  ShootingStorageKind kind = ShootingStorageKind::kelmoraLibrary;
  fs::path libraryCopy;
  {
    auto lock = records_.lock();
    const LiveShootingSession* held = records_.sessionUnlocked(sessionID);
    if (held == nullptr || records_.removingUnlocked(sessionID))
      return std::unexpected(StoreError::missingSession);
    if (held->state == LiveShootingLifecycle::active) return std::unexpected(StoreError::storageActive);
    for (const auto& photo : held->photos) {
      photoIDs.push_back(photo.photoID);
      // Only names that are one safe component can be matched against files; others stay unknown.
      for (const auto& name : photo.resourceCommittedNames()) knownNames.insert(name);
    }
    // The place, not the record, says whose folder this is: a shooting still served from its legacy
    // folder may carry an external record while that folder is its only copy.
    const ShootingStoragePlace place = records_.locatorUnlocked().storagePlaceUnlocked(*held);
    kind = place.kind;
    container = place.container;
    libraryCopy = records_.rootUnlocked() / "Shootings" / sessionID.string();
    view_.setRemovingUnlocked(sessionID, true);
    // A write in flight would put the folder back after it went.
    writer_.awaitNoWriteOfUnlocked(sessionID);
  }
  auto fail = [&](StoreError error) -> std::expected<std::vector<std::string>, StoreError> {
    auto lock = records_.lock();
    view_.setRemovingUnlocked(sessionID, false);
    return std::unexpected(error);
  };

  if (mode == ShootingRemoval::keepFiles) {
    if (kind != ShootingStorageKind::externalFolder) return fail(StoreError::storageUnsafe);
  } else if (container) {
    if (isProtectedLibraryPath(*container) || !unknownEntries(*container, knownNames).empty()) {
      return fail(StoreError::storageUnsafe);
    }
    if (auto deleted = deleteContainer(*container); !deleted) return fail(deleted.error());
    std::error_code ec;
    if (kind == ShootingStorageKind::externalFolder && fs::exists(fs::symlink_status(libraryCopy, ec)) &&
        unknownEntries(libraryCopy, knownNames).empty() && !isProtectedLibraryPath(libraryCopy)) {
      if (auto deleted = deleteContainer(libraryCopy); !deleted) return fail(deleted.error());
    }
  } else if (kind == ShootingStorageKind::externalFolder) {
    return fail(StoreError::storageUnavailable);
  }

  if (auto* tombstone = view_.tombstone(); tombstone != nullptr) (void)tombstone->remember({sessionID});
  if (const auto& legacyRoot = view_.legacyRoot()) (void)deleteContainer(*legacyRoot / sessionID.string());
  {
    auto lock = records_.lock();
    // Its writes were skipped while it was being removed, so none is in flight.
    view_.setRemovingUnlocked(sessionID, false);
    view_.forgetShootingUnlocked(sessionID);
  }
  // The overview thumbnails can be rebuilt; a failure to drop them is of no consequence.
  (void)FileSystem::removeTree(places_.disposableThumbnailCacheUnlocked(sessionID));
  return photoIDs;
}

bool ShootingLibraryContents::removeTransferredSource(const UUID& sessionID,
                                                      const fs::path& sourceContainer) {
  std::set<std::string> knownNames;
  bool known = false;
  {
    auto lock = records_.lock();
    if (const LiveShootingSession* held = records_.sessionUnlocked(sessionID)) {
      if (held->state == LiveShootingLifecycle::active || records_.removingUnlocked(sessionID)) return false;
      for (const auto& photo : held->photos) {
        for (const auto& name : photo.resourceCommittedNames()) knownNames.insert(name);
      }
      known = true;
      view_.setRemovingUnlocked(sessionID, true);
      // A write in flight would put the folder back after it went.
      writer_.awaitNoWriteOfUnlocked(sessionID);
    }
  }
  if (!known) {
    auto text = FileSystem::readTextFile(sourceContainer / ShootingStorageEngine::kShootingFile);
    auto decoded =
        text ? LiveShootingSessionDecoding::decodeIfPossible(*text, ShootingDecodeLog::sink()) : std::nullopt;
    if (decoded) {
      for (const auto& photo : decoded->session.photos) {
        for (const auto& name : photo.resourceCommittedNames()) knownNames.insert(name);
      }
    }
  }

  std::error_code ec;
  const bool removable = fs::is_directory(fs::symlink_status(sourceContainer, ec)) &&
                         !isProtectedLibraryPath(sourceContainer) &&
                         unknownEntries(sourceContainer, knownNames).empty();
  const bool removed = removable && deleteContainer(sourceContainer).has_value();
  bool dropped = false;
  {
    auto lock = records_.lock();
    if (known) view_.setRemovingUnlocked(sessionID, false);
    if (!removed) return false;
    const LiveShootingSession* held = records_.sessionUnlocked(sessionID);
    const auto container = held == nullptr ? std::nullopt : records_.containerUnlocked(*held);
    if (container && resolved(*container) == resolved(sourceContainer)) {
      view_.forgetShootingUnlocked(sessionID);
      dropped = true;
    }
  }
  if (dropped) (void)FileSystem::removeTree(places_.disposableThumbnailCacheUnlocked(sessionID));
  return true;
}

}  // namespace kelmora
