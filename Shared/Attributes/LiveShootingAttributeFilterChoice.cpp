/*
 * Converts a filter choice to and from its one-key JSON object, where the key that is present
 * tells a value from `unassigned`.
 */
#include "Shared/Attributes/LiveShootingAttributeFilterChoice.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

void to_json(nlohmann::json& j, const LiveShootingAttributeFilterChoice& choice) {
  JsonObjectWriter w(j);
  if (choice.valueID) {
    w.field("value", *choice.valueID);
  } else {
    w.field("unassigned", true);
  }
}

void from_json(const nlohmann::json& j, LiveShootingAttributeFilterChoice& choice) {
  if (!j.is_object()) json_detail::throwWrongKind(j, "an object");
  // Presence alone decides, null included: older writers put other values under the key.
  if (j.contains("unassigned")) {
    choice = LiveShootingAttributeFilterChoice::unassigned();
    return;
  }
  JsonObjectReader r(j);
  if (!r.contains("value")) {
    throw JsonDecodeError(JsonErrorKind::invalidValue, "Unknown filter choice");
  }
  UUID id;
  // Decoding into a local first leaves the caller's choice unchanged when the UUID is malformed
  // and this throws.
  r.required("value", id);
  choice = LiveShootingAttributeFilterChoice::value(id);
}

}  // namespace kelmora
