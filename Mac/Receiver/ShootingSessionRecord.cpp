/*
 * Converts session records to and from the JSON objects of the history file, and reads the smaller
 * hint that the migration takes from the USB snapshot. Writer and reader use the same keys with
 * the same split into required and optional, so a key renamed on one side only would leave saved
 * records undecodable.
 */
#include "Mac/Receiver/ShootingSessionRecord.hpp"

#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

std::optional<std::string> ShootingSessionRecord::customTitle() const {
  // A title of "  Harbour " gives "Harbour"; one of spaces alone gives nothing, just like an
  // absent title. The stored displayName keeps its spaces.
  if (!displayName) return std::nullopt;
  auto trimmed = trimmingWhitespaceAndNewlines(*displayName);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

void to_json(nlohmann::json& j, const ShootingSessionRecord& v) {
  JsonObjectWriter w(j);
  w.field("sessionID", v.sessionID);
  w.field("startedAt", v.startedAt);
  w.optional("endedAt", v.endedAt);
  w.field("sourceDeviceID", v.sourceDeviceID);
  w.field("sourceDisplayName", v.sourceDisplayName);
  w.field("destinationMacID", v.destinationMacID);
  w.field("destinationID", v.destinationID);
  w.field("destinationDisplay", v.destinationDisplay);
  w.optional("subfolder", v.subfolder);
  w.optional("filenamePrefix", v.filenamePrefix);
  w.optional("displayName", v.displayName);
  w.field("completed", v.completed);
}

// A new key belongs among the optional ones: as a required key it would make records saved before
// it fail to decode, and the index skips those.
void from_json(const nlohmann::json& j, ShootingSessionRecord& v) {
  JsonObjectReader r(j);
  r.required("sessionID", v.sessionID);
  r.required("startedAt", v.startedAt);
  r.optional("endedAt", v.endedAt);
  r.required("sourceDeviceID", v.sourceDeviceID);
  r.required("sourceDisplayName", v.sourceDisplayName);
  r.required("destinationMacID", v.destinationMacID);
  r.required("destinationID", v.destinationID);
  r.required("destinationDisplay", v.destinationDisplay);
  r.optional("subfolder", v.subfolder);
  r.optional("filenamePrefix", v.filenamePrefix);
  r.optional("displayName", v.displayName);
  r.required("completed", v.completed);
}

void from_json(const nlohmann::json& j, LiveSnapshotHint& v) {
  JsonObjectReader r(j);
  r.required("sessionID", v.sessionID);
  r.required("startedAt", v.startedAt);
  r.required("sourceDeviceID", v.sourceDeviceID);
  r.required("sourceDisplayName", v.sourceDisplayName);
  r.required("destinationMacID", v.destinationMacID);
  r.required("destinationID", v.destinationID);
  r.optional("subfolder", v.subfolder);
  r.optional("filenamePrefix", v.filenamePrefix);
  r.required("completed", v.completed);
}

}  // namespace kelmora
