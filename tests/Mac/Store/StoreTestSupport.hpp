#pragma once

#include <filesystem>
#include <string>

#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Session/LiveShootingSession.hpp"
#include "Shared/Session/LiveShootingSessionDecoding.hpp"

namespace kelmora::test {

inline LiveShootingSession makeShooting(std::string name, double createdAt,
                                        LiveShootingLifecycle state = LiveShootingLifecycle::ended) {
  LiveShootingSession session;
  session.sessionID = UUID::random();
  session.name = std::move(name);
  session.createdAt = Date::fromSecondsSince1970(createdAt);
  session.updatedAt = session.createdAt;
  session.state = state;
  session.attributesMigrationVersion = 1;
  session.storage = ShootingStorageRecord::library();
  return session;
}

// Writes the shooting into root/Shootings/<folderName> (the canonical name by default).
inline std::filesystem::path placeShooting(const std::filesystem::path& root,
                                           const LiveShootingSession& session, std::string folderName = {}) {
  if (folderName.empty()) folderName = session.sessionID.string();
  auto container = root / "Shootings" / folderName;
  if (!ShootingStorageEngine::writeShooting(session, container)) throw std::runtime_error("write failed");
  return container;
}

inline std::string readText(const std::filesystem::path& file) {
  return FileSystem::readTextFile(file).value_or("");
}

inline std::optional<LiveShootingSession> readShootingFile(const std::filesystem::path& file) {
  auto text = FileSystem::readTextFile(file);
  if (!text) return std::nullopt;
  auto decoded = LiveShootingSessionDecoding::decodeIfPossible(*text);
  if (!decoded) return std::nullopt;
  return decoded->session;
}

}  // namespace kelmora::test
