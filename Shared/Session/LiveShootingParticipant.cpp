/*
 * Writes and reads one participant as JSON under the same keys in both directions; personID is the
 * one field that may be absent.
 */
#include "Shared/Session/LiveShootingParticipant.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

void to_json(nlohmann::json& j, const LiveShootingParticipant& p) {
  JsonObjectWriter w(j);
  w.field("deviceID", p.deviceID);
  w.optional("personID", p.personID);
  w.field("displayName", p.displayName);
  w.field("connectionState", p.connectionState);
  w.field("joinedAt", p.joinedAt);
  w.field("lastSeenAt", p.lastSeenAt);
}

// connectionState is read as required, so its default in the struct does not stand in for a
// missing key.
void from_json(const nlohmann::json& j, LiveShootingParticipant& p) {
  JsonObjectReader r(j);
  r.required("deviceID", p.deviceID);
  r.optional("personID", p.personID);
  r.required("displayName", p.displayName);
  r.required("connectionState", p.connectionState);
  r.required("joinedAt", p.joinedAt);
  r.required("lastSeenAt", p.lastSeenAt);
}

}  // namespace kelmora
