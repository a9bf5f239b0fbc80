#pragma once

#include <cstdint>
#include <optional>

namespace kelmora {

// A tap on a star of a rating control. Pure.
namespace ShootingRatingInteraction {
// The tapped star clamped to 1...5; tapping the star the targets already share clears the rating (0).
// `uniformCurrent` is absent when the targets' ratings differ.
std::int64_t ratingAfterTap(std::int64_t star, std::optional<std::int64_t> uniformCurrent);
}  // namespace ShootingRatingInteraction

}  // namespace kelmora
