#include <unistd.h>

#include <system_error>

#include "Mac/Library/KelmoraLibraryLocation.hpp"
#include "Mac/Library/ShootingContainerCopy.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Overview/OverviewThumbnailFileName.hpp"
#include "Shared/Session/LiveShootingSessionDecoding.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxShootingFileBytes = 512 * 1024 * 1024;

bool somethingExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

std::optional<LiveShootingSession> readContainerRecord(const fs::path& container) {
  auto text =
      FileSystem::readTextFile(container / ShootingStorageEngine::kShootingFile, kMaxShootingFileBytes);
  if (!text) return std::nullopt;
  auto decoded = LiveShootingSessionDecoding::decodeIfPossible(*text);
  if (!decoded) return std::nullopt;
  return std::move(decoded->session);
}

ShootingStorageKind kindOf(const LiveShootingSession& session) {
  return session.storage ? session.storage->kind : ShootingStorageKind::kelmoraLibrary;
}

}  // namespace

ShootingStoragePlace LiveShootingStore::storagePlaceUnlocked(const LiveShootingSession& session) const {
  const UUID& id = session.sessionID;
  const ShootingStorageKind kind = kindOf(session);
  const auto entryIt = access_.entries.find(id);
  const ShootingAccessEntry* entry = entryIt == access_.entries.end() ? nullptr : &entryIt->second;

  std::optional<fs::path> folder;
  if (kind == ShootingStorageKind::externalFolder) {
    auto cached = accessedExternalRoots_.find(id);
    if (cached != accessedExternalRoots_.end() && somethingExists(cached->second)) {
      folder = cached->second;
    } else if (entry != nullptr && entry->bookmark) {
      // A stale bookmark is used as it is: the folder it names is still checked before anything reads it.
      auto resolved = FolderBookmark::resolve(*entry->bookmark);
      if (resolved && somethingExists(resolved->path)) {
        accessedExternalRoots_[id] = resolved->path;
        folder = resolved->path;
      }
    }
    if (!folder) accessedExternalRoots_.erase(id);
  }

  ShootingStoragePlace place;
  if (legacyFallback_.contains(id) && legacyRoot_) {
    place.kind = ShootingStorageKind::kelmoraLibrary;
    auto real = legacyFolders_.find(id);
    place.container = real != legacyFolders_.end() ? real->second : *legacyRoot_ / id.string();
    place.originals = *place.container / "Originals";
    place.writable = true;
    place.displayPath = place.container->string();
    return place;
  }
  if (kind == ShootingStorageKind::kelmoraLibrary) {
    auto override = containerOverrides_.find(id);
    place.container =
        override != containerOverrides_.end() ? override->second : root_ / "Shootings" / id.string();
    place.originals = *place.container / "Originals";
    place.writable = true;
    place.displayPath = root_.string();
    return place;
  }
  place.kind = ShootingStorageKind::externalFolder;
  if (folder) {
    place.container = *folder;
    place.originals = *folder / "Originals";
    place.externalRoot = *folder;
    place.writable = FileSystem::canCreateFilesIn(*folder);
    place.displayPath = folder->string();
  } else {
    place.availability = ShootingStorageAvailability::unavailable;
    place.writable = false;
    if (entry != nullptr) place.displayPath = entry->displayPath;
  }
  place.compact = ShootingContainerCopy::compactLabel(place.displayPath);
  return place;
}

ShootingStorageStatus LiveShootingStore::storageStatus(const UUID& sessionID) const {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sessionID);
  if (it == sessions_.end()) return ShootingStorageStatus{};
  const ShootingStoragePlace place = storagePlaceUnlocked(it->second);
  ShootingStorageStatus status;
  status.kind = place.kind;
  status.available = place.isAvailable();
  status.writable = place.writable;
  status.compact = place.compact;
  status.fullPath = place.displayPath;
  status.canMove = it->second.state == LiveShootingLifecycle::ended && place.isAvailable();
  status.canReveal = place.isAvailable();
  status.canLocate = place.kind == ShootingStorageKind::externalFolder && !place.isAvailable();
  return status;
}

std::optional<fs::path> LiveShootingStore::shootingContainerURL(const UUID& sessionID) const {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sessionID);
  if (it == sessions_.end()) return std::nullopt;
  const ShootingStoragePlace place = storagePlaceUnlocked(it->second);
  if (!place.isAvailable()) return std::nullopt;
  return place.container;
}

std::expected<void, LiveShootingStore::LocateExternalError> LiveShootingStore::locateExternal(
    const UUID& sessionID, const fs::path& folder, bool securityScoped) {
  const auto record = readContainerRecord(folder);
  if (!record || record->sessionID != sessionID ||
      record->schemaVersion > LiveShootingSession::currentSchemaVersion) {
    return std::unexpected(LocateExternalError(StoreError::storageUnavailable));
  }
  auto bookmark = FolderBookmark::create(folder);
  if (!bookmark) return std::unexpected(LocateExternalError(bookmark.error()));
  adoptContainer(sessionID, folder, ShootingStorageKind::externalFolder, *bookmark, securityScoped);
  return {};
}

void LiveShootingStore::adoptContainer(const UUID& sessionID, const fs::path& container,
                                       ShootingStorageKind kind,
                                       const std::optional<std::vector<std::uint8_t>>& bookmark,
                                       bool securityScoped) {
  auto record = readContainerRecord(container);
  // A newer schema is never taken in: the next persist would write it back without what it added.
  if (!record || record->sessionID != sessionID ||
      record->schemaVersion > LiveShootingSession::currentSchemaVersion) {
    return;
  }
  record->storage = ShootingStorageRecord{ShootingStorageRecord::currentFormatVersion, kind};
  {
    std::lock_guard lock(mutex_);
    sessions_[sessionID] = *record;
    revisions_[sessionID] = ++lastTicket_;
    legacyFallback_.erase(sessionID);
    containerOverrides_.erase(sessionID);
    if (kind == ShootingStorageKind::externalFolder) {
      accessedExternalRoots_[sessionID] = container;
    } else {
      accessedExternalRoots_.erase(sessionID);
    }
    ShootingAccessEntry entry;
    entry.sessionID = sessionID;
    entry.kind = kind;
    entry.bookmark = bookmark;
    entry.securityScoped = securityScoped;
    if (kind == ShootingStorageKind::externalFolder) entry.displayPath = container.string();
    entry.name = record->name;
    entry.createdAt = record->createdAt;
    entry.updatedAt = record->updatedAt;
    entry.state = record->state;
    entry.photoCount = static_cast<std::int64_t>(record->photos.size());
    entry.groupCount = static_cast<std::int64_t>(record->groups.size());
    if (auto encoded = ShootingStorageEngine::encode(*record)) {
      entry.snapshot = ShootingAccessSnapshot(*encoded);
    }
    access_.entries[sessionID] = std::move(entry);
    // Queued for the one serial writer of access.json; the write itself runs outside the lock.
    saveAccessCacheUnlocked();
  }
  if (accessCacheDirectory_) {
    ShootingContainerCopy::mirrorThumbnails(container / "Thumbnails",
                                            disposableThumbnailCacheUnlocked(sessionID));
  }
}

bool LiveShootingStore::containerIsReachable(const fs::path& url) {
  std::error_code error;
  return fs::is_directory(url.parent_path(), error);
}

fs::path LiveShootingStore::disposableThumbnailCacheUnlocked(const UUID& sessionID) const {
  fs::path base;
  if (accessCacheDirectory_) {
    fs::path directory = accessCacheDirectory_->lexically_normal();
    if (directory.filename().empty()) directory = directory.parent_path();
    base = directory.parent_path();
  } else {
    base = KelmoraLibraryLocation::applicationSupportDirectory();
  }
  return base / "Shooting Overview Cache" / sessionID.string();
}

fs::path LiveShootingStore::overviewThumbnailDirectory(const UUID& sessionID) const {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sessionID);
  if (it != sessions_.end()) {
    const ShootingStoragePlace place = storagePlaceUnlocked(it->second);
    if (place.container) return *place.container / "Thumbnails";
  }
  return disposableThumbnailCacheUnlocked(sessionID);
}

std::vector<fs::path> LiveShootingStore::overviewThumbnailURLsUnlocked(
    const LiveShootingSession& session, const std::vector<std::string>& photoIDs) const {
  std::vector<fs::path> folders{disposableThumbnailCacheUnlocked(session.sessionID)};
  if (auto container = storagePlaceUnlocked(session).container) folders.push_back(*container / "Thumbnails");
  std::vector<fs::path> urls;
  for (const std::string& photoID : photoIDs) {
    const std::string name = ShootingStorageEngine::overviewThumbnailFileName(photoID);
    for (const fs::path& folder : folders) urls.push_back(folder / name);
  }
  return urls;
}

}  // namespace kelmora
