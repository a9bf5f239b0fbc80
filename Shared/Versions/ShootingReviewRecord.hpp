#pragma once

#include "Shared/Versions/ShootingColorTag.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

struct PortableShootingReview;

// One photo's review marks as the review-flag store keeps them. `movedBookmark` is opaque here and
// never leaves the computer.
struct ShootingReviewRecord {
  bool pick = false;
  bool reject = false;
  std::int64_t rating = 0;  // 0...5 after any change through the store's setters
  std::optional<ShootingColorTag> colorTag;
  bool userDeleted = false;
  std::optional<std::vector<std::uint8_t>> movedBookmark;  // Base64 in JSON

  static ShootingReviewRecord blank() { return {}; }
  // Adopts a portable review: marks copied unclamped, unknown colour text gives no colour, the bookmark
  // comes from the record already stored for the photo (none when there is none).
  static ShootingReviewRecord adopting(const PortableShootingReview& review,
                                       const std::optional<ShootingReviewRecord>& existing);

  bool operator==(const ShootingReviewRecord&) const = default;
};

void to_json(nlohmann::json& j, const ShootingReviewRecord& record);
void from_json(const nlohmann::json& j, ShootingReviewRecord& record);

}  // namespace kelmora
