#include "Shared/Filmstrip/ShootingReviewFilterRules.hpp"

namespace kelmora {

bool shootingReviewFilterIncludes(ShootingReviewFilter filter, bool pick, bool reject, std::int64_t rating,
                                  const std::optional<ShootingColorTag>& color) {
  switch (filter) {
    case ShootingReviewFilter::all:
      return true;
    case ShootingReviewFilter::picks:
      return pick;
    case ShootingReviewFilter::rejected:
      return reject;
    case ShootingReviewFilter::unrated:
      return rating == 0;
    case ShootingReviewFilter::atLeast1:
      return rating >= 1;
    case ShootingReviewFilter::atLeast2:
      return rating >= 2;
    case ShootingReviewFilter::atLeast3:
      return rating >= 3;
    case ShootingReviewFilter::atLeast4:
      return rating >= 4;
    case ShootingReviewFilter::exactly5:
      return rating == 5;
    case ShootingReviewFilter::red:
      return color == ShootingColorTag::red;
    case ShootingReviewFilter::yellow:
      return color == ShootingColorTag::yellow;
    case ShootingReviewFilter::green:
      return color == ShootingColorTag::green;
    case ShootingReviewFilter::blue:
      return color == ShootingColorTag::blue;
    case ShootingReviewFilter::purple:
      return color == ShootingColorTag::purple;
  }
  return false;
}

}  // namespace kelmora
