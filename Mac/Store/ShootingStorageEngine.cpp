#include "Mac/Store/ShootingStorageEngine.hpp"

#include <nlohmann/json.hpp>

#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Json/JsonDocument.hpp"
#include "Shared/Session/LiveShootingSessionDecoding.hpp"

namespace kelmora::ShootingStorageEngine {

namespace fs = std::filesystem;

namespace {

void ensureBackup(const fs::path& container, std::string_view target) {
  // copyNoReplace claims the name, so an existing backup is never refreshed and two writers never race.
  (void)FileSystem::copyNoReplace(container / kShootingFile, container / target);
}

bool holdsLegacyCrops(const fs::path& file) {
  auto text = FileSystem::readTextFile(file);
  if (!text) return false;
  auto parsed = parseJsonText(*text);
  if (!parsed || !parsed->is_object()) return false;
  auto crops = parsed->find("crops");
  if (crops == parsed->end() || !crops->is_object()) return false;
  for (const auto& [key, value] : crops->items()) {
    if (LiveShootingSessionDecoding::isLegacyOriginSizeCropJSON(value)) return true;
  }
  return false;
}

}  // namespace

const std::set<std::string, std::less<>>& managedTopLevel() {
  static const std::set<std::string, std::less<>> names = {
      "shooting.json",          "Originals",   "Thumbnails", "Edits", "Versions", "Trash", ".DS_Store",
      ".kelmora-shooting.json", "session.json"};
  return names;
}

void prepareContainerDirectories(const fs::path& container) {
  for (const char* name : {"Originals", "Thumbnails", "Edits", "Versions", "Trash"}) {
    (void)FileSystem::createDirectories(container / name);
  }
}

std::expected<std::string, ShootingWriteError> encode(const LiveShootingSession& session) {
  auto text = encodeJson(session);
  if (!text) return std::unexpected(ShootingWriteError::encodingFailed);
  return std::move(*text);
}

std::expected<void, ShootingWriteError> writeShooting(const LiveShootingSession& session,
                                                      const fs::path& container) {
  if (!FileSystem::createDirectories(container))
    return std::unexpected(ShootingWriteError::containerUnavailable);
  if (holdsLegacyCrops(container / kShootingFile)) ensureLegacyCropDecodeBackup(container);
  auto text = encode(session);
  if (!text) return std::unexpected(text.error());
  if (!FileSystem::writeAtomically(container / kShootingFile, *text)) {
    return std::unexpected(ShootingWriteError::writeFailed);
  }
  return {};
}

void ensureLegacyCropDecodeBackup(const fs::path& container) {
  ensureBackup(container, kLegacyCropBackup);
}

void ensureAttributeMigrationBackup(const fs::path& container) {
  ensureBackup(container, kAttributeBackup);
}

}  // namespace kelmora::ShootingStorageEngine
