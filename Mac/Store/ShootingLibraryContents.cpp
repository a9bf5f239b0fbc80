#include "Mac/Store/ShootingLibraryContents.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "Mac/Foundation/ShootingDecodeLog.hpp"
#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Store/ShootingContainerInventory.hpp"
#include "Mac/Store/ShootingDeletionTombstone.hpp"
#include "Mac/Store/ShootingRecordWriter.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Mac/Store/ShootingStorageLocator.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Store/UnsavedShootingRetry.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Foundation/MutexLock.hpp"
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

using KnownNames = std::set<std::string, std::less<>>;

bool somethingAt(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Removes a container for good. A container that is itself a symbolic link loses only the link.
std::expected<void, StoreError> deleteContainer(const fs::path& folder) {
  if (!somethingAt(folder)) return {};
  auto removed = isSymlinkOrMissing(folder) ? FileSystem::remove(folder) : FileSystem::removeTree(folder);
  if (!removed && removed.error() != FileSystemError::notFound)
    return std::unexpected(StoreError::deleteFailed);
  return {};
}

// Whether a Trash takes the folder (nothing there needs none).
bool trashTakes(const fs::path& folder) {
  auto trash = FileSystem::trashFor(folder);
  return trash || trash.error() == FileSystemError::notFound;
}

// The container to the Trash, as one rename (a link moves as the link), or with `withoutTrash` deleted
// for good.
std::expected<void, StoreError> discardContainer(const fs::path& folder, bool withoutTrash) {
  if (withoutTrash) return deleteContainer(folder);
  if (!somethingAt(folder)) return {};
  auto trashed = FileSystem::moveToTrash(folder);
  if (trashed || trashed.error() == FileSystemError::notFound) return {};
  if (trashed.error() == FileSystemError::unsupported) return std::unexpected(StoreError::trashUnavailable);
  return std::unexpected(StoreError::deleteFailed);
}

// The photos' own files: what removal matches a container's Originals against.
void addKnownNames(const LiveShootingSession& session, KnownNames& names) {
  // Only names that are one safe component can be matched against files; others stay unknown.
  for (const auto& photo : session.photos) {
    for (const auto& name : photo.resourceCommittedNames()) names.insert(name);
  }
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
  MutexLock lock(records_.mutex());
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

struct ShootingLibraryContents::Removal {
  std::vector<std::string> photoIDs;
  KnownNames knownNames;
  std::optional<fs::path> container;
  ShootingStorageKind kind = ShootingStorageKind::kelmoraLibrary;
  fs::path libraryCopy;
};

std::expected<ShootingLibraryContents::Removal, StoreError> ShootingLibraryContents::removalOfUnlocked(
    const UUID& sessionID) const {
  const LiveShootingSession* held = records_.sessionUnlocked(sessionID);
  if (held == nullptr || records_.removingUnlocked(sessionID))
    return std::unexpected(StoreError::missingSession);
  if (held->state == LiveShootingLifecycle::active) return std::unexpected(StoreError::storageActive);
  Removal removal;
  for (const auto& photo : held->photos) removal.photoIDs.push_back(photo.photoID);
  addKnownNames(*held, removal.knownNames);
  // The place, not the record, says whose folder this is: a shooting still served from its legacy
  // folder may carry an external record while that folder is its only copy.
  const ShootingStoragePlace place = records_.locatorUnlocked().storagePlaceUnlocked(*held);
  removal.kind = place.kind;
  removal.container = place.container;
  removal.libraryCopy = records_.rootUnlocked() / "Shootings" / sessionID.string();
  return removal;
}

std::expected<ShootingRemovalPlan, StoreError> ShootingLibraryContents::removalPlan(
    const UUID& sessionID) const {
  std::expected<Removal, StoreError> removal;
  {
    MutexLock lock(records_.mutex());
    removal = removalOfUnlocked(sessionID);
  }
  if (!removal) return std::unexpected(removal.error());
  ShootingRemovalPlan plan;
  std::set<std::string> unnamed;
  auto look = [&](const fs::path& folder) {
    const auto contents = ShootingStorageEngine::containerContents(folder, sessionID, removal->knownNames);
    unnamed.insert(contents.unnamedOriginals.begin(), contents.unnamedOriginals.end());
    plan.toTrash = plan.toTrash && trashTakes(folder);
  };
  if (removal->container) look(*removal->container);
  if (removal->kind == ShootingStorageKind::externalFolder && somethingAt(removal->libraryCopy))
    look(removal->libraryCopy);
  plan.unnamedFiles.assign(unnamed.begin(), unnamed.end());
  return plan;
}

std::expected<std::vector<std::string>, StoreError> ShootingLibraryContents::removeShooting(
    const UUID& sessionID, LiveShootingStore::ShootingRemoval mode,
    const std::vector<std::string>& confirmedUnnamedFiles) {
  using ShootingRemoval = LiveShootingStore::ShootingRemoval;
  std::expected<Removal, StoreError> found;
  {
    MutexLock lock(records_.mutex());
    found = removalOfUnlocked(sessionID);
    if (!found) return std::unexpected(found.error());
    view_.setRemovingUnlocked(sessionID, true);
    // A write in flight would put the folder back after it went.
    writer_.awaitNoWriteOfUnlocked(sessionID);
  }
  const Removal& removal = *found;
  auto fail = [&](StoreError error) -> std::expected<std::vector<std::string>, StoreError> {
    MutexLock lock(records_.mutex());
    view_.setRemovingUnlocked(sessionID, false);
    return std::unexpected(error);
  };
  const bool withoutTrash = mode == ShootingRemoval::deleteFilesWithoutTrash;
  const std::set<std::string, std::less<>> confirmed(confirmedUnnamedFiles.begin(),
                                                     confirmedUnnamedFiles.end());
  // A folder holding nothing but what the shooting's own machinery made goes with it. A file nothing of
  // the shooting names may be a user's own under a name like the store's: it goes to the Trash with the
  // shooting, where it can be taken back, but is deleted for good only when the user confirmed it by name.
  auto onlyOwn = [&](const fs::path& folder) {
    const auto contents = ShootingStorageEngine::containerContents(folder, sessionID, removal.knownNames);
    if (!contents.foreign.empty()) return false;
    return !withoutTrash || std::ranges::all_of(contents.unnamedOriginals, [&](const std::string& name) {
      return confirmed.contains(name);
    });
  };

  if (mode == ShootingRemoval::keepFiles) {
    if (removal.kind != ShootingStorageKind::externalFolder) return fail(StoreError::storageUnsafe);
  } else if (const auto& container = removal.container) {
    if (isProtectedLibraryPath(*container) || !onlyOwn(*container)) return fail(StoreError::storageUnsafe);
    const bool copyGoes = removal.kind == ShootingStorageKind::externalFolder &&
                          somethingAt(removal.libraryCopy) && onlyOwn(removal.libraryCopy) &&
                          !isProtectedLibraryPath(removal.libraryCopy);
    // Asked before anything moves, so that a refused Trash leaves both folders where they are.
    if (!withoutTrash && (!trashTakes(*container) || (copyGoes && !trashTakes(removal.libraryCopy))))
      return fail(StoreError::trashUnavailable);
    if (auto gone = discardContainer(*container, withoutTrash); !gone) return fail(gone.error());
    if (copyGoes) {
      if (auto gone = discardContainer(removal.libraryCopy, withoutTrash); !gone) return fail(gone.error());
    }
  } else if (removal.kind == ShootingStorageKind::externalFolder) {
    return fail(StoreError::storageUnavailable);
  }

  // A tombstone not written keeps the ID for this run and is written with its next change.
  if (auto* tombstone = view_.tombstone(); tombstone != nullptr) (void)tombstone->remember({sessionID});
  // A legacy folder left beside a shooting that moved out of it is a stale copy, never its only one.
  if (const auto& legacyRoot = view_.legacyRoot()) (void)deleteContainer(*legacyRoot / sessionID.string());
  {
    MutexLock lock(records_.mutex());
    // Its writes were skipped while it was being removed, so none is in flight.
    view_.setRemovingUnlocked(sessionID, false);
    view_.forgetShootingUnlocked(sessionID);
  }
  // The overview thumbnails can be rebuilt; a failure to drop them is of no consequence.
  (void)FileSystem::removeTree(places_.disposableThumbnailCacheUnlocked(sessionID));
  return removal.photoIDs;
}

bool ShootingLibraryContents::removeTransferredSource(const UUID& sessionID,
                                                      const fs::path& sourceContainer) {
  KnownNames knownNames;
  bool known = false;
  {
    MutexLock lock(records_.mutex());
    if (const LiveShootingSession* held = records_.sessionUnlocked(sessionID)) {
      if (held->state == LiveShootingLifecycle::active || records_.removingUnlocked(sessionID)) return false;
      addKnownNames(*held, knownNames);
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
    if (decoded) addKnownNames(decoded->session, knownNames);
  }

  std::error_code ec;
  // Removed for good, not to the Trash, as the copy holds it: so only with nothing in it the copy lacks.
  const auto contents = ShootingStorageEngine::containerContents(sourceContainer, sessionID, knownNames);
  const bool removable = fs::is_directory(fs::symlink_status(sourceContainer, ec)) &&
                         !isProtectedLibraryPath(sourceContainer) && contents.foreign.empty() &&
                         contents.unnamedOriginals.empty() && contents.intakeFiles.empty() &&
                         contents.journals.empty();
  const bool removed = removable && deleteContainer(sourceContainer).has_value();
  bool dropped = false;
  {
    MutexLock lock(records_.mutex());
    if (known) view_.setRemovingUnlocked(sessionID, false);
    if (!removed) return false;
    const LiveShootingSession* held = records_.sessionUnlocked(sessionID);
    const auto container = held == nullptr ? std::nullopt : records_.containerUnlocked(*held);
    if (container && resolved(*container) == resolved(sourceContainer)) {
      view_.forgetShootingUnlocked(sessionID);
      dropped = true;
    }
  }
  // The disposable thumbnail cache of a shooting no longer held: what stays is only cache.
  if (dropped) (void)FileSystem::removeTree(places_.disposableThumbnailCacheUnlocked(sessionID));
  return true;
}

}  // namespace kelmora
