#include "Mac/Store/ShootingStoreMigrations.hpp"

#include <string>
#include <vector>

#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Attributes/LiveShootingAttributeEngine.hpp"
#include "Shared/Session/LiveShootingSessionDecoding.hpp"

namespace kelmora::ShootingStoreMigrations {

namespace fs = std::filesystem;

namespace {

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

void readBack(LiveShootingSession& session, const fs::path& container) {
  auto text = FileSystem::readTextFile(container / ShootingStorageEngine::kShootingFile);
  if (!text) return;
  if (auto decoded = LiveShootingSessionDecoding::decodeIfPossible(*text))
    session = std::move(decoded->session);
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
    if (!session.storage) session.storage = ShootingStorageRecord::library();
    log().debug(prefix + " result=failed");
    return;
  }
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

void repairCaptureValues(LiveShootingSession& session, const fs::path& container) {
  LiveShootingAttributeEngine::syncLegacyGroupMirror(session);
  const auto noted = session.activeCaptureAttributes;
  LiveShootingAttributeEngine::seedActiveCaptureAttributesFromActiveGroupIfNeeded(session);
  auto sanitized = LiveShootingAttributeEngine::sanitizeCaptureAttributes(
      session.activeCaptureAttributes.value_or(std::map<std::string, UUID>{}),
      session.attributes.value_or(std::vector<LiveShootingAttribute>{}));
  if (sanitized.empty()) {
    session.activeCaptureAttributes.reset();
  } else {
    session.activeCaptureAttributes = std::move(sanitized);
  }
  if (noted == session.activeCaptureAttributes) return;
  session.updatedAt = Date::now().wholeSeconds();
  (void)ShootingStorageEngine::writeShooting(session, container);
}

}  // namespace

void applyIfNeeded(LiveShootingSession& session, const fs::path& container) {
  if (session.attributesMigrationVersion.value_or(0) < 1) {
    migrateAttributes(session, container);
  } else {
    repairCaptureValues(session, container);
  }
}

}  // namespace kelmora::ShootingStoreMigrations
