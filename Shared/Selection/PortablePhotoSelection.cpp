/*
 * Maps a photo's mark to and from a two-key JSON object; reading demands both keys, so neither
 * default can stand in for a missing value.
 */
#include "Shared/Selection/PortablePhotoSelection.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

void to_json(nlohmann::json& j, const PortablePhotoSelection& selection) {
  JsonObjectWriter w(j);
  w.field("state", selection.state);
  w.field("level", selection.level);
}

void from_json(const nlohmann::json& j, PortablePhotoSelection& selection) {
  JsonObjectReader r(j);
  r.required("state", selection.state);
  r.required("level", selection.level);
}

}  // namespace kelmora
