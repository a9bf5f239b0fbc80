#include <sys/stat.h>

#include <set>

#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingDeletionTombstone.hpp"
#include "Mac/Store/ShootingRecordEncoder.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Json/JsonDocument.hpp"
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

// Entries of a container the store does not manage: top-level names outside the managed set, and in
// Originals anything but the known files (a folder, a symbolic link or a stray file). Empty when the
// container cannot be listed.
std::vector<fs::path> unknownEntries(const fs::path& container, const std::set<std::string>& knownNames) {
  std::vector<fs::path> unknown;
  std::error_code ec;
  for (fs::directory_iterator it(container, ec), end; !ec && it != end; it.increment(ec)) {
    if (!ShootingStorageEngine::managedTopLevel().contains(it->path().filename().string())) {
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

bool LiveShootingStore::isProtectedLibraryPath(const fs::path& path) const {
  fs::path root;
  {
    std::lock_guard lock(mutex_);
    root = root_;
  }
  const auto target = resolved(path);
  const auto resolvedRoot = resolved(root);
  return target == resolvedRoot || target == resolvedRoot / "Shootings" ||
         target == resolved(root / "Shootings");
}

std::expected<void, StoreError> LiveShootingStore::switchLibrary(const fs::path& url) {
  const fs::path target = fs::absolute(url).lexically_normal();
  auto manifest = LibraryManifestStorage::read(target);
  if (!manifest) return std::unexpected(StoreError::storageUnavailable);
  std::lock_guard lock(mutex_);
  for (const auto& [id, session] : sessions_) {
    if (session.state == LiveShootingLifecycle::active) return std::unexpected(StoreError::storageActive);
  }
  if (target == fs::absolute(root_).lexically_normal()) return {};
  // The store forgets the library's shootings here: a change still only in memory would go with them.
  drainWritesUnlocked();
  if (!retryUnsavedUnlocked().empty()) return std::unexpected(StoreError::unsavedChanges);
  // Writing releases the lock: the library must still be one the store may leave.
  for (const auto& [id, session] : sessions_) {
    if (session.state == LiveShootingLifecycle::active) return std::unexpected(StoreError::storageActive);
  }
  if (!pendingWrites_.empty() || writing_) return std::unexpected(StoreError::unsavedChanges);
  if (auto current = LibraryManifestStorage::read(root_))
    access_.parked[current->libraryID] = access_.entries;
  root_ = target;
  sessions_.clear();
  revisions_.clear();
  libraryChecked_.clear();
  encoders_.clear();  // no write is in flight: the writes were drained above
  accessedExternalRoots_.clear();
  containerOverrides_.clear();
  legacyFallback_.clear();
  auto parked = access_.parked.find(manifest->libraryID);
  access_.entries = parked == access_.parked.end() ? ShootingAccessTable{} : parked->second;
  // The reload stays under the lock so that no operation sees a half-loaded library.
  (void)FileSystem::createDirectories(root_ / "Shootings");
  {
    // One set of reader buffers for every shooting read.
    const JsonReaderBuffersKept readerBuffers(&FileSystem::adviseHugePages);
    load();
    loadExternal();
  }
  saveAccessCacheUnlocked();
  return {};
}

std::expected<std::vector<std::string>, StoreError> LiveShootingStore::removeShooting(const UUID& sessionID,
                                                                                      ShootingRemoval mode) {
  std::vector<std::string> photoIDs;
  std::set<std::string> knownNames;
  std::optional<fs::path> container;
  ShootingStorageKind kind = ShootingStorageKind::kelmoraLibrary;
  fs::path libraryCopy;
  {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sessionID);
    if (it == sessions_.end() || removing_.contains(sessionID))
      return std::unexpected(StoreError::missingSession);
    if (it->second.state == LiveShootingLifecycle::active) return std::unexpected(StoreError::storageActive);
    for (const auto& photo : it->second.photos) {
      photoIDs.push_back(photo.photoID);
      // Only names that are one safe component can be matched against files; others stay unknown.
      for (const auto& name : photo.resourceCommittedNames()) knownNames.insert(name);
    }
    if (it->second.storage && it->second.storage->kind == ShootingStorageKind::externalFolder) {
      kind = ShootingStorageKind::externalFolder;
    }
    container = containerUnlocked(it->second);
    libraryCopy = root_ / "Shootings" / sessionID.string();
    removing_.insert(sessionID);
    // A write in flight would put the folder back after it went.
    awaitNoWriteOfUnlocked(sessionID);
  }
  auto fail = [&](StoreError error) -> std::expected<std::vector<std::string>, StoreError> {
    std::lock_guard lock(mutex_);
    removing_.erase(sessionID);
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

  if (tombstone_ != nullptr) (void)tombstone_->remember({sessionID});
  if (legacyRoot_) (void)deleteContainer(*legacyRoot_ / sessionID.string());
  {
    std::lock_guard lock(mutex_);
    sessions_.erase(sessionID);
    revisions_.erase(sessionID);
    libraryChecked_.erase(sessionID);
    encoders_.erase(sessionID);  // not in use: its writes are skipped while it is being removed
    accessedExternalRoots_.erase(sessionID);
    access_.entries.erase(sessionID);
    legacyFallback_.erase(sessionID);
    containerOverrides_.erase(sessionID);
    unsaved_.erase(sessionID);
    removing_.erase(sessionID);
    noteUnsavedUnlocked();
    saveAccessCacheUnlocked();
  }
  // The overview thumbnails can be rebuilt; a failure to drop them is of no consequence.
  (void)FileSystem::removeTree(places_->disposableThumbnailCacheUnlocked(sessionID));
  return photoIDs;
}

bool LiveShootingStore::removeTransferredSource(const UUID& sessionID, const fs::path& sourceContainer) {
  std::set<std::string> knownNames;
  bool known = false;
  {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sessionID);
    if (it != sessions_.end()) {
      if (it->second.state == LiveShootingLifecycle::active || removing_.contains(sessionID)) return false;
      for (const auto& photo : it->second.photos) {
        for (const auto& name : photo.resourceCommittedNames()) knownNames.insert(name);
      }
      known = true;
      removing_.insert(sessionID);
      // A write in flight would put the folder back after it went.
      awaitNoWriteOfUnlocked(sessionID);
    }
  }
  if (!known) {
    auto text = FileSystem::readTextFile(sourceContainer / ShootingStorageEngine::kShootingFile);
    auto decoded = text ? LiveShootingSessionDecoding::decodeIfPossible(*text) : std::nullopt;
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
    std::lock_guard lock(mutex_);
    if (known) removing_.erase(sessionID);
    if (!removed) return false;
    auto it = sessions_.find(sessionID);
    const auto container = it == sessions_.end() ? std::nullopt : containerUnlocked(it->second);
    if (container && resolved(*container) == resolved(sourceContainer)) {
      sessions_.erase(sessionID);
      revisions_.erase(sessionID);
      libraryChecked_.erase(sessionID);
      encoders_.erase(sessionID);
      accessedExternalRoots_.erase(sessionID);
      access_.entries.erase(sessionID);
      legacyFallback_.erase(sessionID);
      containerOverrides_.erase(sessionID);
      unsaved_.erase(sessionID);
      noteUnsavedUnlocked();
      saveAccessCacheUnlocked();
      dropped = true;
    }
  }
  if (dropped) (void)FileSystem::removeTree(places_->disposableThumbnailCacheUnlocked(sessionID));
  return true;
}

}  // namespace kelmora
