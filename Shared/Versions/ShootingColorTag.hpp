#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace kelmora {

enum class ShootingColorTag { red, yellow, green, blue, purple };

inline constexpr std::array<ShootingColorTag, 5> kShootingColorTags = {
    ShootingColorTag::red, ShootingColorTag::yellow, ShootingColorTag::green, ShootingColorTag::blue,
    ShootingColorTag::purple};

std::string_view rawValue(ShootingColorTag tag);
// Exact, case-sensitive: "Red" is no colour.
std::optional<ShootingColorTag> shootingColorTagFromRaw(std::string_view text);

void to_json(nlohmann::json& j, const ShootingColorTag& tag);
void from_json(const nlohmann::json& j, ShootingColorTag& tag);

// The fourteen filmstrip review filters, known here only by their stored names.
enum class ShootingReviewFilter {
  all,
  picks,
  rejected,
  unrated,
  atLeast1,
  atLeast2,
  atLeast3,
  atLeast4,
  exactly5,
  red,
  yellow,
  green,
  blue,
  purple
};

std::string_view rawValue(ShootingReviewFilter filter);
std::optional<ShootingReviewFilter> shootingReviewFilterFromRaw(std::string_view text);

}  // namespace kelmora
