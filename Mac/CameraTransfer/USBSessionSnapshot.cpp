/*
 * Stores a USB session snapshot as one JSON object and reads it back, and chooses from three
 * counts whether a restart restores an unfinished session or retires it. Reading is all or
 * nothing: a single bad field gives no snapshot. The two directions share the key names and the
 * date text, so a change to either must be made in both, or files already on disk stop loading.
 */
#include "Mac/CameraTransfer/USBSessionSnapshot.hpp"

#include <nlohmann/json.hpp>

#include "Platform/FileSystem/FileSystem.hpp"

namespace kelmora {

std::optional<USBSessionSnapshot> USBSessionSnapshot::read(const std::filesystem::path& file) {
  auto text = FileSystem::readTextFile(file, 16 * 1024 * 1024);
  if (!text) return std::nullopt;
  // With exceptions turned off, malformed text parses to a discarded value, which the object check
  // below refuses along with valid JSON of another shape.
  const auto json = nlohmann::json::parse(*text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  // `at` throws on a missing key and `get` on a value of the wrong type; both end in the catch
  // below, so a half-filled snapshot never leaves this function.
  try {
    USBSessionSnapshot snapshot;
    auto id = UUID::parse(json.at("sessionID").get<std::string>());
    const auto startedText = json.at("startedAt").get<std::string>();
    auto started = Date::parseISO8601(startedText);
    // Whole seconds in UTC only, the form this file is written in.
    if (!id || !started || started->iso8601String() != startedText) return std::nullopt;
    snapshot.session.sessionID = *id;
    snapshot.session.startedAt = *started;
    snapshot.session.sourceDeviceID = json.at("sourceDeviceID").get<std::string>();
    snapshot.session.sourceDisplayName = json.at("sourceDisplayName").get<std::string>();
    snapshot.session.destinationMacID = json.at("destinationMacID").get<std::string>();
    snapshot.session.destinationID = json.at("destinationID").get<std::string>();
    // Only absence is allowed here: a key that is present but null still fails in `get` and
    // rejects the whole file.
    if (json.contains("subfolder")) snapshot.session.subfolder = json.at("subfolder").get<std::string>();
    if (json.contains("filenamePrefix")) {
      snapshot.session.filenamePrefix = json.at("filenamePrefix").get<std::string>();
    }
    for (const auto& name : json.at("filenames")) snapshot.filenames.insert(name.get<std::string>());
    snapshot.completed = json.at("completed").get<bool>();
    return snapshot;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::expected<void, FileSystemError> USBSessionSnapshot::write(const std::filesystem::path& file) const {
  nlohmann::json json;
  json["sessionID"] = session.sessionID.string();
  json["startedAt"] = session.startedAt.iso8601String();
  json["sourceDeviceID"] = session.sourceDeviceID;
  json["sourceDisplayName"] = session.sourceDisplayName;
  json["destinationMacID"] = session.destinationMacID;
  json["destinationID"] = session.destinationID;
  if (session.subfolder) json["subfolder"] = *session.subfolder;
  if (session.filenamePrefix) json["filenamePrefix"] = *session.filenamePrefix;
  // Set before the loop so that a session without names writes an empty array; without the key,
  // `read` would refuse the file.
  json["filenames"] = nlohmann::json::array();
  for (const auto& name : filenames) json["filenames"].push_back(name);
  json["completed"] = completed;
  // A folder that cannot be made shows as the write's own failure.
  (void)FileSystem::createDirectories(file.parent_path());
  return FileSystem::writeAtomically(file, json.dump());
}

// Retires only when nothing is outstanding and at least as many photos were received as the
// snapshot names. With 10 names, 10 received and 0 outstanding retire; 9 received, or 1
// outstanding, restores. An empty snapshot with nothing outstanding retires.
ICBGRestoreAction ICBGRestorePolicy::action(std::size_t snapshotFilenames, std::size_t received,
                                            std::size_t outstanding) {
  if (outstanding > 0 || received < snapshotFilenames) return ICBGRestoreAction::restoreQuietly;
  return ICBGRestoreAction::retire;
}

}  // namespace kelmora
