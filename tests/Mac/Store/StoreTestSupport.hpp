/*
 * Builds shootings and photo commits for store tests and reads results back from disk. A shooting
 * made in memory is written through the storage engine into a container below a root, and a file
 * can then be decoded again or compared as plain text. Failed writes throw, so a test cannot go on
 * with half-made data, while failed reads come back as empty values for the test to judge.
 */
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "Shared/Session/LiveShootingSession.hpp"
#include "Shared/Session/LiveShootingSessionDecoding.hpp"

namespace kelmora::test {

// The session ID is random, so two shootings with the same name and time still get separate
// default folders.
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

// An unreadable file gives the same empty string as an empty one, so comparing with "" does not
// prove that the file exists.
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

// The commit of a photo `identity` sent by the phone "phone" into the shooting, from a small staging file
// made for it in `staging`.
inline ShootingIntake::CommitRequest phonePhotoRequest(const std::filesystem::path& staging,
                                                       const UUID& sessionID, const std::string& identity) {
  ShootingIntake::CommitRequest r;
  r.sessionID = sessionID;
  r.sourceURL = staging / identity;
  if (!FileSystem::writeAtomically(r.sourceURL, "bytes of " + identity))
    throw std::runtime_error("cannot stage " + identity);
  r.sourceDeviceID = "phone";
  r.filename = identity + ".JPG";
  // The photo ID is derived from the same session, device and identity as the other fields, so
  // "phone" here must stay equal to sourceDeviceID.
  r.photoID = LiveShootingPhotoIdentity::photoID(sessionID, "phone", identity);
  r.receiptIdentity = identity;
  r.groupIntent = LivePhotoGroupIntent::activeCapture();
  return r;
}

}  // namespace kelmora::test
