/*
 * Brings a loaded shooting record to its current form step by step while keeping the record in
 * memory in line with its file. applyIfNeeded runs the version, favourite and attribute steps in
 * that order on one session. Each step copies the fields its engine must leave alone, runs the
 * engine, then puts those fields back or compares them. A step that breaks its guard or cannot
 * write reads the container's record again, and the next step works on that. The capture value
 * repair keeps an unwritten result instead and reports it by returning false. applyInMemory runs
 * the same engines without guards or files.
 */
#include "Mac/Store/ShootingStoreMigrations.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "Mac/Foundation/ShootingDecodeLog.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"
#include "Shared/Session/LiveShootingSessionDecoding.hpp"
#include "Shared/VersionEngine/ShootingFavoriteMigration.hpp"
#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"

namespace kelmora::ShootingStoreMigrations {

namespace fs = std::filesystem;

namespace {

// Made on first use and never deleted, so it can still be used while other statics are being
// destroyed.
const Logger& log() {
  static const Logger* logger = new Logger("app.kelmora", "transfer");
  return *logger;
}

std::vector<std::string> photoIDs(const LiveShootingSession& session) {
  std::vector<std::string> ids;
  for (const auto& photo : session.photos) ids.push_back(photo.photoID);
  return ids;
}

std::vector<UUID> groupIDs(const LiveShootingSession& session) {
  std::vector<UUID> ids;
  for (const auto& group : session.groups) ids.push_back(group.groupID);
  return ids;
}

// Undoes a step by decoding the container's record over `session`. When the file cannot be read or
// decoded, `session` stays as the step left it.
void readBack(LiveShootingSession& session, const fs::path& container) {
  auto text = FileSystem::readTextFile(container / ShootingStorageEngine::kShootingFile);
  if (!text) return;
  if (auto decoded = LiveShootingSessionDecoding::decodeIfPossible(*text, ShootingDecodeLog::sink()))
    session = std::move(decoded->session);
}

bool everyPhotoHasVersions(const LiveShootingSession& session) {
  // Without a version map, only a shooting that has no photos passes.
  if (!session.photoVersions) return session.photos.empty();
  // Asked on every open: a look-up in the map per photo walks it from its root through nodes spread
  // over the heap, where one pass over its keys into a hashed set answers each photo in one step.
  std::unordered_set<std::string_view> withVersions;
  withVersions.reserve(session.photoVersions->size());
  // The views point into the map's own keys, so the map must not change while the set is in use.
  for (const auto& [photoID, versions] : *session.photoVersions) withVersions.insert(photoID);
  // Only the key is looked for, not what is stored under it. With photos A and B and a map holding
  // just A this is false, so the migration runs even when the stored number is current.
  return std::all_of(session.photos.begin(), session.photos.end(),
                     [&](const auto& photo) { return withVersions.contains(photo.photoID); });
}

void migrateVersions(LiveShootingSession& session, const fs::path& container) {
  if (session.photoVersionsMigrationVersion.value_or(0) >=
          ShootingPhotoVersionEngine::currentMigrationVersion &&
      everyPhotoHasVersions(session)) {
    return;
  }
  const std::string prefix = "MAC LIVE VERSIONS action=migrate sessionID=" + session.sessionID.string();
  const auto photos = photoIDs(session);
  const auto selections = session.selections;
  const auto outcome = ShootingPhotoVersionEngine::migrateIfNeeded(session);
  // Put back before the guard and the write, so nothing the engine does to the selections reaches
  // the file.
  session.selections = selections;
  // The lists are compared in order, so photos A, B turned into B, A count as a changed identity
  // too and the result is dropped.
  if (photoIDs(session) != photos) {
    readBack(session, container);
    log().debug(prefix + " result=identityGuard");
    return;
  }
  const auto* migrated = std::get_if<ShootingPhotoVersionEngine::MigrationOutcome::Migrated>(&outcome.value);
  // Any other outcome leaves the file alone, so opening an already migrated shooting costs no
  // write here.
  if (migrated == nullptr) return;
  if (ShootingStorageEngine::writeShooting(session, container)) {
    log().debug(prefix + " result=ok photos=" + std::to_string(migrated->photosEnsured));
  } else {
    readBack(session, container);
    log().debug(prefix + " result=writeFailed");
  }
}

void migrateFavorites(LiveShootingSession& session, const fs::path& container) {
  if (!ShootingFavoriteMigration::needsMigration(session)) return;
  const std::string prefix = "MAC LIVE FAVORITES action=migrate sessionID=" + session.sessionID.string();
  const auto photos = photoIDs(session);
  const auto attributes = session.attributes;
  const auto photoAttributes = session.photoAttributes;
  const auto crops = session.crops;
  const auto develop = session.developSettings;
  const auto outcome = ShootingFavoriteMigration::migrate(session);
  // These fields are compared, not put back: one difference drops the whole result. The selections
  // and review marks are left out of the check, since the favourites end up as review marks.
  if (photoIDs(session) != photos || session.attributes != attributes ||
      session.photoAttributes != photoAttributes || session.crops != crops ||
      session.developSettings != develop) {
    readBack(session, container);
    log().debug(prefix + " result=identityGuard");
    return;
  }
  const auto* migrated = std::get_if<ShootingFavoriteMigration::Migrated>(&outcome);
  if (migrated == nullptr) return;
  // Keeps the record's own time, only brought to whole seconds; the capture value repair stamps
  // the current time instead.
  session.updatedAt = session.updatedAt.wholeSeconds();
  if (ShootingStorageEngine::writeShooting(session, container)) {
    log().debug(prefix + " result=ok favorites=" + std::to_string(migrated->favoritesSet) +
                " touched=" + std::to_string(migrated->photosTouched));
  } else {
    readBack(session, container);
    log().debug(prefix + " result=writeFailed");
  }
}

void migrateAttributes(LiveShootingSession& session, const fs::path& container) {
  const std::string prefix = "MAC LIVE ATTRIBUTES action=migrate sessionID=" + session.sessionID.string();
  const auto photos = photoIDs(session);
  const auto groups = groupIDs(session);
  const auto selections = session.selections;
  const auto cursors = session.selectionCursors;
  const auto reviews = session.reviews;
  ShootingStorageEngine::ensureAttributeMigrationBackup(container);
  auto outcome = LiveShootingAttributeEngine::migrateGroupsIfNeeded(session);
  if (outcome.kind == LiveShootingAttributeMigrationOutcome::Kind::failed) {
    readBack(session, container);
    // Comes after the read back, which may bring in a record that has no storage entry; such a
    // record is held as one of the library.
    if (!session.storage) session.storage = ShootingStorageRecord::library();
    log().debug(prefix + " result=failed");
    return;
  }
  // What the user picked and reviewed is restored from the copies before the write, whereas a
  // change to the photo or group IDs cannot be mended this way and drops the result.
  session.selections = selections;
  session.selectionCursors = cursors;
  session.reviews = reviews;
  if (photoIDs(session) != photos || groupIDs(session) != groups) {
    readBack(session, container);
    log().debug(prefix + " result=identityGuard");
    return;
  }
  if (ShootingStorageEngine::writeShooting(session, container)) {
    log().debug(prefix + " result=ok");
  } else {
    readBack(session, container);
    log().debug(prefix + " result=writeFailed");
  }
}

// False when the repair changed the record and could not write it: the repair is kept, as the file
// lacks only what it derives from the record itself.
bool repairCaptureValues(LiveShootingSession& session, const fs::path& container) {
  LiveShootingAttributeEngine::syncLegacyGroupMirror(session);
  // Copied after the mirror sync and before the seeding, so the comparison below sees what seeding
  // and sanitizing did to the capture values. A change made by the sync alone starts no write.
  const auto noted = session.activeCaptureAttributes;
  LiveShootingAttributeEngine::seedActiveCaptureAttributesFromActiveGroupIfNeeded(session);
  auto sanitized = LiveShootingAttributeEngine::sanitizeCaptureAttributes(
      session.activeCaptureAttributes.value_or(std::map<std::string, UUID>{}),
      session.attributes.value_or(std::vector<LiveShootingAttribute>{}));
  // An empty result is stored as no map at all. A record that had none and gets none then compares
  // equal and is not rewritten on each open, while one that held an empty map differs and is
  // written.
  if (sanitized.empty()) {
    session.activeCaptureAttributes.reset();
  } else {
    session.activeCaptureAttributes = std::move(sanitized);
  }
  if (noted == session.activeCaptureAttributes) return true;
  session.updatedAt = Date::now().wholeSeconds();
  if (ShootingStorageEngine::writeShooting(session, container)) return true;
  log().debug("MAC LIVE ATTRIBUTES action=repairCaptureValues sessionID=" + session.sessionID.string() +
              " result=writeFailed");
  return false;
}

}  // namespace

bool applyIfNeeded(LiveShootingSession& session, const fs::path& container) {
  // The pre-attribute backup is the file as the older program left it: taken before the version and
  // favourite migrations rewrite it (the favourite one drops ratings), not only before the attribute one.
  if (session.attributesMigrationVersion.value_or(0) < 1) {
    ShootingStorageEngine::ensureAttributeMigrationBackup(container);
  }
  migrateVersions(session, container);
  migrateFavorites(session, container);
  // Read again from the record in hand, because a read back in either step above may have replaced
  // it since the first check.
  if (session.attributesMigrationVersion.value_or(0) < 1) {
    migrateAttributes(session, container);
    return true;
  }
  return repairCaptureValues(session, container);
}

// Attributes come first here, unlike in applyIfNeeded. The outcomes are discarded and there is no
// read back, so whatever the engines leave in `session` stays.
void applyInMemory(LiveShootingSession& session) {
  (void)LiveShootingAttributeEngine::migrateGroupsIfNeeded(session);
  (void)ShootingPhotoVersionEngine::migrateIfNeeded(session);
  (void)ShootingFavoriteMigration::migrate(session);
}

}  // namespace kelmora::ShootingStoreMigrations
