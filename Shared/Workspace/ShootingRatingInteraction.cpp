/*
 * Turns a tapped star and the shared rating into the new rating.
 */
#include "Shared/Workspace/ShootingRatingInteraction.hpp"

#include <algorithm>

namespace kelmora::ShootingRatingInteraction {

std::int64_t ratingAfterTap(std::int64_t star, std::optional<std::int64_t> uniformCurrent) {
  const std::int64_t clamped = std::clamp<std::int64_t>(star, 1, 5);
  // Compares after clamping: a 7 on a shared 5 clears it.
  if (uniformCurrent && *uniformCurrent == clamped) return 0;
  return clamped;
}

}  // namespace kelmora::ShootingRatingInteraction
