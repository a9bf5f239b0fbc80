/*
 * Codes a pending attribute value as a JSON object of four members and reads the same keys back,
 * each as required, so a record lacking one fails instead of decoding partly.
 */
#include "Shared/LiveShooting/LiveShootingMirrorRecords.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

void to_json(nlohmann::json& j, const LiveShootingPendingAttributeValue& v) {
  JsonObjectWriter w(j);
  w.field("sessionID", v.sessionID);
  w.field("attributeID", v.attributeID);
  w.field("valueID", v.valueID);
  w.field("displayName", v.displayName);
}

void from_json(const nlohmann::json& j, LiveShootingPendingAttributeValue& v) {
  JsonObjectReader r(j);
  r.required("sessionID", v.sessionID);
  r.required("attributeID", v.attributeID);
  r.required("valueID", v.valueID);
  r.required("displayName", v.displayName);
}

}  // namespace kelmora
