/*
 * Builds a stored review record from a portable one and converts stored records to and from JSON.
 * The bookmark is the special member: adopting takes it from the existing record and not from the
 * review, and in JSON it travels as Base64 text.
 */
#include "Shared/Versions/ShootingReviewRecord.hpp"

#include "Shared/Crypto/ByteEncoding.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Versions/PortableShootingReview.hpp"

namespace kelmora {

ShootingReviewRecord ShootingReviewRecord::adopting(const PortableShootingReview& review,
                                                    const std::optional<ShootingReviewRecord>& existing) {
  ShootingReviewRecord record;
  record.pick = review.pick;
  record.reject = review.reject;
  record.rating = review.rating;
  if (review.colorTag) record.colorTag = shootingColorTagFromRaw(*review.colorTag);
  record.userDeleted = review.userDeleted;
  // Only the bookmark survives from the stored record. A stored pick of true gives way to a
  // review's false.
  if (existing) record.movedBookmark = existing->movedBookmark;
  return record;
}

void to_json(nlohmann::json& j, const ShootingReviewRecord& r) {
  JsonObjectWriter w(j);
  w.field("pick", r.pick);
  w.field("reject", r.reject);
  w.field("rating", r.rating);
  w.optional("colorTag", r.colorTag);
  w.field("userDeleted", r.userDeleted);
  // JSON has no type for raw bytes, hence the text form. Without a bookmark the key is left out.
  if (r.movedBookmark) w.field("movedBookmark", base64Encode(*r.movedBookmark));
}

void from_json(const nlohmann::json& j, ShootingReviewRecord& r) {
  JsonObjectReader reader(j);
  reader.required("pick", r.pick);
  reader.required("reject", r.reject);
  reader.required("rating", r.rating);
  reader.optional("colorTag", r.colorTag);
  reader.required("userDeleted", r.userDeleted);
  std::optional<std::string> bookmark;
  reader.optional("movedBookmark", bookmark);
  // Without this, decoding into a record already in use would keep its old bookmark when the input
  // has none.
  r.movedBookmark.reset();
  if (bookmark) {
    r.movedBookmark = base64Decode(*bookmark);
    // Text that doesn't decode fails the whole read instead of passing for an absent bookmark. The
    // other members of r have been overwritten by then.
    if (!r.movedBookmark) throw JsonDecodeError(JsonErrorKind::invalidValue, "not Base64", "movedBookmark");
  }
}

}  // namespace kelmora
