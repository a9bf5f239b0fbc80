#pragma once

#include <cstdint>
#include <optional>

#include "Shared/Versions/ShootingColorTag.hpp"

namespace kelmora {

// Whether a photo with these marks passes a review filter: `all` always; `picks`/`rejected` the flag;
// `unrated` rating 0; `atLeastN` rating >= N; `exactly5` rating 5; a colour its tag.
bool shootingReviewFilterIncludes(ShootingReviewFilter filter, bool pick, bool reject, std::int64_t rating,
                                  const std::optional<ShootingColorTag>& color);

}  // namespace kelmora
