/*
 * Answers where a shooting's files are and takes records found on disk into the store. The queries
 * take the lock, look the session up and decide its place anew on each call, so an answer holds
 * for that moment and not for later. Two paths bring a record in: locateExternal, which checks a
 * folder and hands it to adoptContainer, and materializeActiveLibrarySession, which loads from the
 * open library. Both refuse a record whose schema is newer than this program's. Each reads the
 * record before it takes the lock, then changes the store's tables under it.
 */
#include "Mac/Store/ShootingStoragePlaces.hpp"

#include <system_error>

#include "Mac/Foundation/ShootingDecodeLog.hpp"
#include "Mac/Library/KelmoraLibraryLocation.hpp"
#include "Mac/Library/ShootingContainerCopy.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingAccessCache.hpp"
#include "Mac/Store/ShootingCommitJournal.hpp"
#include "Mac/Store/ShootingLibraryListing.hpp"
#include "Mac/Store/ShootingRecordWriter.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Mac/Store/ShootingStoreMigrations.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Foundation/MutexLock.hpp"
#include "Shared/Overview/OverviewThumbnailFileName.hpp"
#include "Shared/Session/LiveShootingSessionDecoding.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

// A file that cannot be read and text that cannot be decoded both give none, so callers see one
// outcome for either. Touches no store state and needs no lock.
std::optional<LiveShootingSession> readContainerRecord(const fs::path& container) {
  auto text = FileSystem::readTextFile(container / ShootingStorageEngine::kShootingFile,
                                       ShootingStorageEngine::kLargestShootingFile);
  if (!text) return std::nullopt;
  auto decoded = LiveShootingSessionDecoding::decodeIfPossible(*text, ShootingDecodeLog::sink());
  if (!decoded) return std::nullopt;
  // The photos a run answered from the container's commit journal are the record's too; the journal goes
  // with the record's next write.
  (void)ShootingCommitJournal::replay(decoded->session, container, true);
  return std::move(decoded->session);
}

}  // namespace

ShootingStorageStatus ShootingStoragePlaces::storageStatus(const UUID& sessionID) const {
  MutexLock lock(records_.mutex());
  const LiveShootingSession* session = records_.sessionUnlocked(sessionID);
  if (session == nullptr) return ShootingStorageStatus{};
  const ShootingStoragePlace place = view_.storagePlaceUnlocked(*session);
  ShootingStorageStatus status;
  status.kind = place.kind;
  status.available = place.isAvailable();
  status.writable = place.writable;
  status.compact = place.compact;
  status.fullPath = place.displayPath;
  // A shooting that has not ended cannot be moved, even when its place is available.
  status.canMove = session->state == LiveShootingLifecycle::ended && place.isAvailable();
  status.canReveal = place.isAvailable();
  // The opposite case to canReveal, and for external folders only. With an external folder that
  // cannot be found, canMove and canReveal are false and canLocate is true; once it is found,
  // canLocate turns false and canReveal true.
  status.canLocate = place.kind == ShootingStorageKind::externalFolder && !place.isAvailable();
  return status;
}

std::optional<fs::path> ShootingStoragePlaces::shootingContainerURL(const UUID& sessionID) const {
  MutexLock lock(records_.mutex());
  const LiveShootingSession* session = records_.sessionUnlocked(sessionID);
  if (session == nullptr) return std::nullopt;
  const ShootingStoragePlace place = view_.storagePlaceUnlocked(*session);
  if (!place.isAvailable()) return std::nullopt;
  return place.container;
}

// Unlike shootingContainerURL, this asks the records view for the container directly and makes no
// availability test of its own.
std::optional<fs::path> ShootingStoragePlaces::containerFolder(const UUID& sessionID) const {
  MutexLock lock(records_.mutex());
  const LiveShootingSession* session = records_.sessionUnlocked(sessionID);
  if (session == nullptr) return std::nullopt;
  return records_.containerUnlocked(*session);
}

// Every check that can fail with an error comes before adoptContainer, the first call that changes
// the store, so an error return leaves the shooting's record and access entry as they were.
std::expected<void, ShootingStoragePlaces::LocateExternalError> ShootingStoragePlaces::locateExternal(
    const UUID& sessionID, const fs::path& folder, bool securityScoped) {
  // The ID test keeps a folder that holds some other shooting from being linked to this one. All
  // three refusals give the same error.
  const auto record = readContainerRecord(folder);
  if (!record || record->sessionID != sessionID ||
      record->schemaVersion > LiveShootingSession::currentSchemaVersion) {
    return std::unexpected(LocateExternalError(StoreError::storageUnavailable));
  }
  // Made before adoption because the access entry has to carry it: the entry is what remembers the
  // folder in a later run.
  auto bookmark = FolderBookmark::create(folder);
  if (!bookmark) return std::unexpected(LocateExternalError(bookmark.error()));
  adoptContainer(sessionID, folder, ShootingStorageKind::externalFolder, *bookmark, securityScoped);
  return {};
}

// Reads the record from the container, stamps the new storage kind on it, then replaces the held
// record and the access entry in one hold of the lock, so no reader sees one without the other.
// The file in the container is not rewritten here.
void ShootingStoragePlaces::adoptContainer(const UUID& sessionID, const fs::path& container,
                                           ShootingStorageKind kind,
                                           const std::optional<std::vector<std::uint8_t>>& bookmark,
                                           bool securityScoped) {
  auto record = readContainerRecord(container);
  // A newer schema is never taken in: the next persist would write it back without what it added.
  if (!record || record->sessionID != sessionID ||
      record->schemaVersion > LiveShootingSession::currentSchemaVersion) {
    return;
  }
  // Stamped before the record is encoded and held, so the snapshot in the access entry and the
  // copy in memory both name the new kind, whatever kind the file named.
  record->storage = ShootingStorageRecord{ShootingStorageRecord::currentFormatVersion, kind};
  {
    MutexLock lock(records_.mutex());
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
    // A record that cannot be encoded leaves the entry without a snapshot; the entry is stored all
    // the same.
    if (auto encoded = ShootingStorageEngine::encode(*record)) {
      entry.snapshot = ShootingAccessSnapshot(*encoded);
    }
    // Moves the record away, so everything the entry copies from it, the snapshot included, has to
    // be taken above this line.
    view_.holdAdoptedRecordUnlocked(std::move(*record), container,
                                    kind == ShootingStorageKind::externalFolder);
    view_.accessTablesUnlocked().entries[sessionID] = std::move(entry);
    // Queued for the one serial writer of access.json; the write itself runs outside the lock.
    view_.saveAccessCacheUnlocked();
  }
  // Runs after the lock is released, so copying files does not hold up other users of the store.
  // Skipped when no access cache folder was given at construction.
  if (accessCacheDirectory_) {
    ShootingContainerCopy::mirrorThumbnails(container / "Thumbnails",
                                            disposableThumbnailCacheUnlocked(sessionID));
  }
}

// Tests the parent and not the path itself: for Originals/a.jpg it asks whether Originals is a
// folder. The error code form makes a failed test read as false instead of throwing.
bool ShootingStoragePlaces::containerIsReachable(const fs::path& url) {
  std::error_code error;
  return fs::is_directory(url.parent_path(), error);
}

std::optional<fs::path> ShootingStoragePlaces::expectedOriginalURL(const UUID& sessionID,
                                                                   std::string_view committedName) const {
  // Checked before the name is joined to any path, and before the lock is taken, since it depends
  // on the name alone.
  if (!FileSystem::isSafeComponent(committedName)) return std::nullopt;
  MutexLock lock(records_.mutex());
  const LiveShootingSession* session = records_.sessionUnlocked(sessionID);
  if (session == nullptr) return std::nullopt;
  if (auto container = records_.containerUnlocked(*session)) return *container / "Originals" / committedName;
  // A known shooting without a container still gets a path, so none keeps its two meanings:
  // unknown shooting or refused name.
  return fs::path("/.kelmora-unavailable") / sessionID.string() / committedName;
}

std::optional<fs::path> ShootingStoragePlaces::originalURL(const UUID& sessionID,
                                                           std::string_view committedName) const {
  auto url = expectedOriginalURL(sessionID, committedName);
  std::error_code ec;
  // The link itself is tested, not its target, so a symbolic link whose target is gone still
  // counts as present. A status that cannot be read counts as absent.
  if (!url || !fs::exists(fs::symlink_status(*url, ec))) return std::nullopt;
  return url;
}

fs::path ShootingStoragePlaces::disposableThumbnailCacheUnlocked(const UUID& sessionID) const {
  fs::path base;
  if (accessCacheDirectory_) {
    fs::path directory = accessCacheDirectory_->lexically_normal();
    // A trailing slash leaves an empty last component, which has to go before the parent is taken.
    // "/a/Access/" becomes "/a/Access" and then "/a", the same base as for "/a/Access"; without
    // this step the base would be "/a/Access".
    if (directory.filename().empty()) directory = directory.parent_path();
    base = directory.parent_path();
  } else {
    base = KelmoraLibraryLocation::applicationSupportDirectory();
  }
  return base / "Shooting Overview Cache" / sessionID.string();
}

fs::path ShootingStoragePlaces::overviewThumbnailDirectory(const UUID& sessionID) const {
  {
    MutexLock lock(records_.mutex());
    if (const LiveShootingSession* session = records_.sessionUnlocked(sessionID)) {
      const ShootingStoragePlace place = view_.storagePlaceUnlocked(*session);
      if (place.container) return *place.container / "Thumbnails";
    }
  }
  // Reached for an unknown shooting as well as for a place without a container.
  return disposableThumbnailCacheUnlocked(sessionID);
}

std::vector<fs::path> ShootingStoragePlaces::overviewThumbnailURLsUnlocked(
    const LiveShootingSession& session, const std::vector<std::string>& photoIDs) const {
  std::vector<fs::path> folders{disposableThumbnailCacheUnlocked(session.sessionID)};
  if (auto container = view_.storagePlaceUnlocked(session).container) {
    folders.push_back(*container / "Thumbnails");
  }
  // Grouped by photo, cache folder first. Two photos with a container give four paths: cache and
  // container for the first, then cache and container for the second. Existence is not tested.
  std::vector<fs::path> urls;
  for (const std::string& photoID : photoIDs) {
    const std::string name = ShootingStorageEngine::overviewThumbnailFileName(photoID);
    for (const fs::path& folder : folders) urls.push_back(folder / name);
  }
  return urls;
}

// Reads the disk without the lock, then takes it and checks again what may have changed meanwhile:
// whether the store now holds the shooting, and whether the library is still the same one.
std::optional<LiveShootingSession> ShootingStoragePlaces::materializeActiveLibrarySession(
    const UUID& sessionID) {
  if (auto loaded = records_.session(sessionID); loaded && listing_.isSessionBackedByActiveLibrary(sessionID))
    return loaded;
  // Remembered so that the record read from this root can be matched against the root found under
  // the lock.
  const fs::path root = records_.root();
  auto decoded = ShootingLibraryListing::librarySessionOnDisk(sessionID, root);
  if (!decoded || decoded->schemaVersion > LiveShootingSession::currentSchemaVersion) return std::nullopt;

  MutexLock lock(records_.mutex());
  const fs::path currentRoot = records_.rootUnlocked();
  // Another caller may have loaded it meanwhile: its in-memory copy may hold changes not yet on disk.
  if (const LiveShootingSession* held = records_.sessionUnlocked(sessionID)) {
    // Tested against the current root and before the root comparison below, so a held record that
    // the newly opened library backs is returned even after a switch.
    if (ShootingLibraryListing::librarySessionOnDisk(sessionID, currentRoot)) return *held;
  }
  if (currentRoot != root) return std::nullopt;  // the library was switched meanwhile
  const fs::path container = currentRoot / "Shootings" / sessionID.string();
  LiveShootingSession session = std::move(*decoded);
  // Gathers the outcome of both possible writes below; one failure is enough to mark the record
  // unsaved.
  bool written = true;
  // A record lying in the library may still name another kind, or none. It is corrected and
  // written before the migrations run on it.
  if (!session.storage || session.storage->kind != ShootingStorageKind::kelmoraLibrary) {
    session.storage = ShootingStorageRecord::library();
    written = ShootingStorageEngine::writeShooting(session, container).has_value();
  }
  // The same one-time migrations a shooting gets when the library is loaded.
  if (!ShootingStoreMigrations::applyIfNeeded(session, container)) written = false;
  // Held only after the migrations, so the store and the caller get the migrated record. A failed
  // write does not stop the load; it is reported to the writer once the record is held.
  view_.holdLibraryRecordUnlocked(session);
  if (!written) writer_.noteWriteFailedUnlocked(sessionID);
  return session;
}

std::optional<ShootingAccessEntry> ShootingStoragePlaces::accessEntry(const UUID& sessionID) const {
  MutexLock lock(records_.mutex());
  const ShootingAccessTable& entries = view_.accessTablesUnlocked().entries;
  auto it = entries.find(sessionID);
  if (it == entries.end()) return std::nullopt;
  // Returns a copy, because the table may change as soon as the lock is released.
  return it->second;
}

void ShootingStoragePlaces::flushAccessCache() {
  view_.flushAccessCache();
}

}  // namespace kelmora
