#include "Shared/Selection/PhotoComparisonDefinition.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

KELMORA_JSON_ENUM(PhotoComparisonOrigin, kPhotoComparisonOriginNames)

void to_json(nlohmann::json& j, const PhotoComparisonDefinition& d) {
  JsonObjectWriter w(j);
  w.field("comparisonID", d.comparisonID);
  w.field("filter", d.filter);
  w.field("participantIDs", d.participantIDs);
  w.field("createdAt", d.createdAt);
  w.field("updatedAt", d.updatedAt);
  if (d.origin != PhotoComparisonOrigin::attributeFilter) w.field("origin", d.origin);
}

void from_json(const nlohmann::json& j, PhotoComparisonDefinition& d) {
  JsonObjectReader r(j);
  d = PhotoComparisonDefinition{};
  r.required("comparisonID", d.comparisonID);
  r.required("filter", d.filter);
  r.optional("participantIDs", d.participantIDs);
  r.required("createdAt", d.createdAt);
  r.required("updatedAt", d.updatedAt);
  r.optional("origin", d.origin);
}

}  // namespace kelmora
