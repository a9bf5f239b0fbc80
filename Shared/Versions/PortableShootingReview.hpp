#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace kelmora {

struct ShootingReviewRecord;

// One photo's review marks as carried inside `shooting.json`. The colour is plain text, checked only
// when adopted into the review-flag store.
struct PortableShootingReview {
  bool pick = false;
  bool reject = false;
  std::int64_t rating = 0;
  std::optional<std::string> colorTag;
  bool userDeleted = false;

  static PortableShootingReview blank() { return {}; }
  // pick, reject, rating and userDeleted copied; colour by name; no bookmark.
  static PortableShootingReview from(const ShootingReviewRecord& record);

  bool operator==(const PortableShootingReview&) const = default;
};

void to_json(nlohmann::json& j, const PortableShootingReview& review);
void from_json(const nlohmann::json& j, PortableShootingReview& review);

}  // namespace kelmora
