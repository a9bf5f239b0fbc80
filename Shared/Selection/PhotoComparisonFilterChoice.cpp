#include "Shared/Selection/PhotoComparisonFilterChoice.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

void to_json(nlohmann::json& j, const PhotoComparisonFilterChoice& choice) {
  JsonObjectWriter w(j);
  if (choice.valueID) {
    w.field("value", *choice.valueID);
  } else {
    w.field("unassigned", true);
  }
}

void from_json(const nlohmann::json& j, PhotoComparisonFilterChoice& choice) {
  JsonObjectReader r(j);
  if (r.contains("unassigned")) {
    choice = PhotoComparisonFilterChoice::unassigned();
    return;
  }
  if (!r.contains("value")) throw JsonDecodeError(JsonErrorKind::invalidValue, "Unknown filter choice");
  UUID valueID;
  r.required("value", valueID);
  choice = PhotoComparisonFilterChoice::value(valueID);
}

}  // namespace kelmora
