/*
 * Reduces a review record to its portable form and moves that form to and from JSON. The colour
 * stays plain text on both ways, so reading does not reject an unknown colour name.
 */
#include "Shared/Versions/PortableShootingReview.hpp"

#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Versions/ShootingReviewRecord.hpp"

namespace kelmora {

PortableShootingReview PortableShootingReview::from(const ShootingReviewRecord& record) {
  PortableShootingReview review{record.pick, record.reject, record.rating, std::nullopt, record.userDeleted};
  if (record.colorTag) review.colorTag = std::string(rawValue(*record.colorTag));
  return review;
}

void to_json(nlohmann::json& j, const PortableShootingReview& r) {
  JsonObjectWriter w(j);
  w.field("pick", r.pick);
  w.field("reject", r.reject);
  w.field("rating", r.rating);
  w.optional("colorTag", r.colorTag);
  w.field("userDeleted", r.userDeleted);
}

void from_json(const nlohmann::json& j, PortableShootingReview& r) {
  JsonObjectReader reader(j);
  // Writer and reader must keep the same keys. Only `colorTag` is read as optional; the rating is
  // taken without a range check.
  reader.required("pick", r.pick);
  reader.required("reject", r.reject);
  reader.required("rating", r.rating);
  reader.optional("colorTag", r.colorTag);
  reader.required("userDeleted", r.userDeleted);
}

}  // namespace kelmora
