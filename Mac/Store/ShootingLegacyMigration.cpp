/*
 * Brings shootings from the legacy folders into the library, or registers them at the external
 * folder they were kept in. Each folder's record is decoded first, and its legacy storage keys
 * then choose the route: a copy into the library, or the folder its bookmark leads to. A route
 * that cannot finish hands the record to `view_` and writes no marker, so a later run tries again.
 * No lock is taken here although Unlocked members are called, so the store's lock is expected to
 * be held already. The text written for a shooting still in its old folder carries the same
 * storage keys over.
 */
#include "Mac/Store/ShootingLegacyMigration.hpp"

#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Mac/Foundation/ShootingDecodeLog.hpp"
#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Library/ShootingContainerCopy.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingDeletionTombstone.hpp"
#include "Mac/Store/ShootingReviewSource.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Crypto/ByteEncoding.hpp"
#include "Shared/Json/JsonDocument.hpp"
#include "Shared/Session/LiveShootingSessionDecoding.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMarker = ".kelmora-migrated";

std::optional<LiveShootingSession> decodeRecord(std::string_view text) {
  auto decoded = LiveShootingSessionDecoding::decodeIfPossible(text, ShootingDecodeLog::sink());
  if (!decoded) return std::nullopt;
  return std::move(decoded->session);
}

std::optional<LiveShootingSession> readRecord(const fs::path& file) {
  auto text = FileSystem::readTextFile(file, ShootingStorageEngine::kLargestShootingFile);
  if (!text) return std::nullopt;
  return decodeRecord(*text);
}

// False also when the record is missing or cannot be decoded, not only when it belongs to another
// shooting.
bool holdsShooting(const fs::path& container, const UUID& id) {
  auto record = readRecord(container / ShootingStorageEngine::kShootingFile);
  return record && record->sessionID == id;
}

// Looks at the entry itself without following it, so a dangling symbolic link counts as existing.
// A lookup that fails counts as absent.
bool somethingExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

ShootingStorageRecord storageOf(ShootingStorageKind kind) {
  return ShootingStorageRecord{ShootingStorageRecord::currentFormatVersion, kind};
}

// The folder holds `record` as a complete current container: its own record and every original present.
bool verifyExternal(const fs::path& folder, const LiveShootingSession& record) {
  auto written = readRecord(folder / ShootingStorageEngine::kShootingFile);
  // The record is read back from disk. The photo count catches one that lost photos on the way: 12
  // in `record` against 11 read back fails.
  if (!written || written->sessionID != record.sessionID ||
      written->schemaVersion > LiveShootingSession::currentSchemaVersion ||
      written->photos.size() != record.photos.size()) {
    return false;
  }
  for (const std::string& name : ShootingContainerCopy::originalNames(record)) {
    const fs::path original = folder / "Originals" / name;
    if (somethingExists(original) && !ShootingContainerCopy::verifyCopy(original, original)) return false;
  }
  return true;
}

}  // namespace

ShootingLegacyMigration::ShootingLegacyMigration(ShootingPlacesView view, fs::path root,
                                                 ShootingStoragePlaces& places,
                                                 std::optional<fs::path> legacyRoot,
                                                 const ShootingDeletionTombstone* tombstone,
                                                 std::optional<fs::path> reviewSource)
    : view_(std::move(view)),
      places_(places),
      legacyRoot_(std::move(legacyRoot)),
      tombstone_(tombstone),
      reviewSource_(std::move(reviewSource)),
      root_(std::move(root)) {}

// Each key is read on its own: one that is absent or of the wrong type keeps its default and does
// not spoil the others. Text that is not a JSON object, or has no storage object, gives the
// defaults throughout.
ShootingLegacyMigration::LegacyStorage ShootingLegacyMigration::legacyStorage(std::string_view sessionJSON) {
  LegacyStorage storage;
  auto parsed = parseJsonText(sessionJSON);
  if (!parsed || !parsed->is_object()) return storage;
  auto object = parsed->find("storage");
  if (object == parsed->end() || !object->is_object()) return storage;
  // Only the exact string "externalFolder" changes the kind; any other value keeps the default.
  if (auto kind = object->find("kind");
      kind != object->end() && kind->is_string() && kind->get<std::string>() == "externalFolder") {
    storage.kind = ShootingStorageKind::externalFolder;
  }
  if (auto bookmark = object->find("bookmark"); bookmark != object->end() && bookmark->is_string()) {
    storage.bookmark = base64Decode(bookmark->get<std::string>());
  }
  if (auto scoped = object->find("securityScoped"); scoped != object->end() && scoped->is_boolean()) {
    storage.securityScoped = scoped->get<bool>();
  }
  if (auto path = object->find("displayPath"); path != object->end() && path->is_string()) {
    storage.displayPath = path->get<std::string>();
  }
  return storage;
}

// The writer's text for a shooting still served from its legacy folder: kept beside the migration, as
// both read the legacy storage keys.
std::optional<std::string> ShootingLegacyMigration::legacySessionText(const LiveShootingSession& session,
                                                                      const fs::path& previousFile) {
  // The current encoding is the base, and the legacy keys found in `previousFile` are added to it.
  // If that file cannot be read or has none of them, the plain encoding is the answer; none is
  // returned only when producing the text fails.
  auto encoded = ShootingStorageEngine::encode(session);
  if (!encoded) return std::nullopt;
  auto previous = FileSystem::readTextFile(previousFile, ShootingStorageEngine::kLargestShootingFile);
  if (!previous) return std::move(*encoded);
  const auto legacy = ShootingLegacyMigration::legacyStorage(*previous);
  // A false `securityScoped` alone is nothing to keep, yet it is written along with any other key:
  // a file with only a displayPath yields that displayPath and securityScoped false.
  if (!legacy.bookmark && !legacy.displayPath && !legacy.securityScoped) return std::move(*encoded);
  auto object = parseJsonText(*encoded);
  // Without the test for the key, operator[] would insert it, and the legacy keys would form a
  // storage object that has no kind.
  if (!object || !object->is_object() || !object->contains("storage")) return std::move(*encoded);
  nlohmann::json& storage = (*object)["storage"];
  if (legacy.bookmark) storage["bookmark"] = base64Encode(*legacy.bookmark);
  storage["securityScoped"] = legacy.securityScoped;
  if (legacy.displayPath) storage["displayPath"] = *legacy.displayPath;
  // The shooting file's own text form ("/" escaped, numbers as the encoder writes them), not the
  // library's default dump.
  auto text = writeJsonText(*object);
  if (!text) return std::nullopt;
  return std::move(*text);
}

void ShootingLegacyMigration::writeMigrationMarker(const fs::path& marker) const {
  // Stays empty when the manifest cannot be read or decoded; the marker is written all the same.
  std::string text;
  if (auto manifest = FileSystem::readTextFile(root_ / "library.json", 1024 * 1024)) {
    if (auto decoded = decodeLibraryManifest(*manifest)) text = decoded->libraryID.string();
  }
  // A marker that cannot be written costs one more look at the next start, nothing else: only its
  // existence is read, and only to skip a folder whose shooting the library already holds. Without it the
  // next start finds the library's copy (or, for an external shooting, its folder) again, copies nothing
  // and writes the marker then; no shooting is copied twice or lost.
  (void)FileSystem::writeAtomically(marker, text);
}

void ShootingLegacyMigration::migrateLegacyContainers() {
  if (!legacyRoot_) return;
  std::error_code error;
  // Collected before any folder is handled, because the loop below moves folders to the Trash and
  // a directory that changes during iteration may or may not show the change.
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(*legacyRoot_, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(it->path());
  }
  // A missing legacy folder ends here too, and a listing that broke off migrates nothing in this
  // run.
  if (error) return;
  for (const fs::path& entry : entries) {
    const auto id = UUID::parse(entry.filename().string());
    if (!id) continue;
    // Asked before the marker, so the folder of a removed shooting goes even if it was migrated
    // earlier.
    if (tombstone_ != nullptr && tombstone_->contains(*id)) {
      // The user removed this shooting. Its old folder goes to the Trash rather than away for good: the
      // tombstone is also written when a shooting is only dropped from the history.
      (void)FileSystem::moveToTrash(entry);
      continue;
    }
    const fs::path marker = entry / kMarker;
    const fs::path libraryContainer = root_ / "Shootings" / id->string();
    // The marker alone is not enough: if the library's copy is gone, the shooting is migrated
    // again. Migration gives an external shooting no library container, so it passes this test on
    // each run and is adopted again below, without a copy when its folder already holds it.
    if (somethingExists(marker) && holdsShooting(libraryContainer, *id)) continue;

    auto bytes = FileSystem::readTextFile(entry / ShootingStorageEngine::kLegacySessionFile,
                                          ShootingStorageEngine::kLargestShootingFile);
    if (!bytes) continue;
    auto record = decodeRecord(*bytes);
    // Folder name and record must agree on the id, or the container named after the folder would
    // receive another shooting's record.
    if (!record || record->sessionID != *id) continue;
    view_.noteLegacyFolderUnlocked(*id, entry);
    const LegacyStorage storage = legacyStorage(*bytes);

    // Looked up only for a record without reviews of its own, and only for its photo ids. An empty
    // find leaves the field absent.
    if (!record->reviews && reviewSource_) {
      std::set<std::string> photoIDs;
      for (const auto& photo : record->photos) photoIDs.insert(photo.photoID);
      auto reviews = ShootingStorageEngine::reviewsByPhoto(*reviewSource_, photoIDs);
      if (!reviews.empty()) record->reviews = std::move(reviews);
    }

    if (storage.kind == ShootingStorageKind::externalFolder) {
      migrateExternalLegacy(std::move(*record), storage, entry);
      continue;
    }
    // Reached, for instance, when an earlier run made the copy but could not write the marker. The
    // library's copy stays as it is.
    if (holdsShooting(libraryContainer, *id)) {
      writeMigrationMarker(marker);
      continue;
    }
    // Set before staging, so the record handed over for the copy already states library storage.
    record->storage = ShootingStorageRecord::library();
    if (ShootingContainerCopy::stageLibraryContainer(*record, entry, root_)) {
      writeMigrationMarker(marker);
    } else {
      view_.holdLegacyRecordUnlocked(std::move(*record), true);
    }
  }
}

void ShootingLegacyMigration::migrateExternalLegacy(LiveShootingSession record, const LegacyStorage& storage,
                                                    const fs::path& legacyDirectory) {
  const UUID id = record.sessionID;
  // Without a bookmark the folder is not searched for: `displayPath` is not tried in its place.
  if (!storage.bookmark) {
    view_.holdLegacyRecordUnlocked(std::move(record), true);
    return;
  }
  auto resolved = FolderBookmark::resolve(*storage.bookmark);
  std::error_code error;
  // The error_code overload does not throw, and a check that fails counts as the folder being
  // away.
  if (!resolved || !fs::exists(resolved->path, error)) {
    // Registered as an external shooting whose folder is away: found again once it comes back.
    LiveShootingSession copy = record;
    copy.storage = storageOf(ShootingStorageKind::externalFolder);
    ShootingAccessEntry entry;
    entry.sessionID = id;
    entry.kind = ShootingStorageKind::externalFolder;
    entry.bookmark = storage.bookmark;
    entry.securityScoped = storage.securityScoped;
    entry.displayPath = storage.displayPath;
    entry.name = copy.name;
    entry.createdAt = copy.createdAt;
    entry.updatedAt = copy.updatedAt;
    entry.state = copy.state;
    entry.photoCount = static_cast<std::int64_t>(copy.photos.size());
    entry.groupCount = static_cast<std::int64_t>(copy.groups.size());
    if (auto encoded = ShootingStorageEngine::encode(copy)) {
      entry.snapshot = ShootingAccessSnapshot(*encoded);
    }
    // Filled from `copy` before the next line moves it away. An entry already held under this id
    // is replaced.
    view_.accessTablesUnlocked().entries[id] = std::move(entry);
    view_.holdLegacyRecordUnlocked(std::move(copy), false);
    return;
  }
  const fs::path folder = resolved->path;
  LiveShootingSession updated = record;
  updated.storage = storageOf(ShootingStorageKind::externalFolder);
  // Has to come before the holdsShooting test below, which compares the id alone and would let a
  // folder with a newer record be adopted.
  if (auto present = readRecord(folder / ShootingStorageEngine::kShootingFile);
      present && present->sessionID == id &&
      present->schemaVersion > LiveShootingSession::currentSchemaVersion) {
    // The folder already holds this shooting in a newer form: serve the old copy, touch nothing there.
    view_.holdLegacyRecordUnlocked(std::move(updated), true);
    return;
  }
  // A folder that already holds the shooting is adopted as it stands; neither the originals nor
  // `updated` are written to it.
  if (!holdsShooting(folder, id)) {
    ShootingStorageEngine::prepareContainerDirectories(folder);
    // The chain stops at the first failure, so the record is written only after the copy succeeded
    // and checked only after it was written.
    const bool built = ShootingContainerCopy::copyContainerContents(
                           legacyDirectory, folder, ShootingContainerCopy::originalNames(record))
                           .has_value() &&
                       ShootingStorageEngine::writeShooting(updated, folder).has_value() &&
                       verifyExternal(folder, record);
    if (!built) {
      view_.holdLegacyRecordUnlocked(std::move(updated), true);
      return;
    }
  }
  places_.adoptContainer(id, folder, ShootingStorageKind::externalFolder, storage.bookmark,
                         storage.securityScoped);
  // Written last, so on this route the marker follows the adoption and is missing after each early
  // return above.
  writeMigrationMarker(legacyDirectory / kMarker);
}

}  // namespace kelmora
