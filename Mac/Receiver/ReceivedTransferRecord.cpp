/*
 * Converts a received-file record to and from a JSON object. Reading fills in defaults for absent
 * fields and throws on an unusable date, which lets the history loader skip that one record.
 */
#include "Mac/Receiver/ReceivedTransferRecord.hpp"

#include <cmath>

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

namespace {

// Seconds from 2001-01-01 back to 0001-01-01, the platform's "distant past".
constexpr double kDistantPastSinceReferenceDate = -63114076800.0;

// Refuses NaN and infinity because merging() sorts by the difference of two dates, and a NaN would
// break that ordering.
double readReferenceSeconds(const nlohmann::json& value) {
  if (!value.is_number()) json_detail::throwWrongKind(value, "a number");
  const double seconds = value.get<double>();
  if (!std::isfinite(seconds)) {
    throw JsonDecodeError(JsonErrorKind::invalidValue, "date is not finite", "receivedAt");
  }
  return seconds;
}

}  // namespace

Date ReceivedTransferRecord::distantPast() {
  return Date::fromSecondsSinceReferenceDate(kDistantPastSinceReferenceDate);
}

void to_json(nlohmann::json& j, const ReceivedTransferRecord& v) {
  JsonObjectWriter w(j);
  w.field("id", v.id);
  w.field("deviceID", v.deviceID);
  w.field("filename", v.filename);
  w.field("finalPath", v.finalPath);
  w.field("receivedAt", v.receivedAt.secondsSinceReferenceDate());
  w.field("usedFallback", v.usedFallback);
  w.optional("fileSize", v.fileSize);
  w.optional("kind", v.kind);
  w.optional("livePhotoPairID", v.livePhotoPairID);
}

void from_json(const nlohmann::json& j, ReceivedTransferRecord& v) {
  JsonObjectReader r(j);
  std::optional<UUID> id;
  r.optional("id", id);
  // A record stored without an id gets a different one at each load until the history is saved, so
  // comparing ids across loads does not recognise it.
  v.id = id.value_or(UUID::random());
  r.required("deviceID", v.deviceID);
  // Texts and the fallback flag are reset before their optional reads, so a reused `v` does not
  // keep an earlier record's values.
  v.filename.clear();
  r.optional("filename", v.filename);
  v.finalPath.clear();
  r.optional("finalPath", v.finalPath);
  if (const nlohmann::json* date = r.find("receivedAt")) {
    v.receivedAt = Date::fromSecondsSinceReferenceDate(readReferenceSeconds(*date));
  } else {
    // A record without a date sorts towards the end of a newest-first list.
    v.receivedAt = ReceivedTransferRecord::distantPast();
  }
  v.usedFallback = false;
  r.optional("usedFallback", v.usedFallback);
  r.optional("fileSize", v.fileSize);
  r.optional("kind", v.kind);
  r.optional("livePhotoPairID", v.livePhotoPairID);
}

}  // namespace kelmora
