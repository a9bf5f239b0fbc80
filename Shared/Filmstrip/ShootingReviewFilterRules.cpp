/*
 * Decides whether a photo passes a review filter and gives each filter its title. Both functions
 * are pure switches over the same enum without a default case, so a new filter needs a case in
 * each; otherwise it lets no photo through and is titled like the filter that shows everything.
 */
#include "Shared/Filmstrip/ShootingReviewFilterRules.hpp"

namespace kelmora {

bool shootingReviewFilterIncludes(ShootingReviewFilter filter, bool pick, bool reject, std::int64_t rating,
                                  const std::optional<ShootingColorTag>& color) {
  switch (filter) {
    case ShootingReviewFilter::all:
      return true;
    // The two flags are read independently: a photo with both set passes `picks` and `rejected`
    // alike.
    case ShootingReviewFilter::picks:
      return pick;
    case ShootingReviewFilter::rejected:
      return reject;
    case ShootingReviewFilter::unrated:
      // Only exactly 0 counts as unrated; a negative rating would match none of the rating
      // filters.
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
      // An empty optional never equals a tag, so a photo without a colour fails all five colour
      // filters.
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

ShootingReviewFilterTitle shootingReviewFilterTitle(ShootingReviewFilter filter) {
  switch (filter) {
    case ShootingReviewFilter::all:
      return {"shooting.review.filter.all"};
    case ShootingReviewFilter::picks:
      return {"shooting.review.picks"};
    case ShootingReviewFilter::rejected:
      return {"shooting.review.rejected"};
    case ShootingReviewFilter::unrated:
      return {"shooting.review.unrated"};
    case ShootingReviewFilter::atLeast1:
      // The false marks the text as ready to show; left out, the default would declare it a
      // catalog key.
      return {"\u2265 1", false};
    case ShootingReviewFilter::atLeast2:
      return {"\u2265 2", false};
    case ShootingReviewFilter::atLeast3:
      return {"\u2265 3", false};
    case ShootingReviewFilter::atLeast4:
      return {"\u2265 4", false};
    case ShootingReviewFilter::exactly5:
      return {"5", false};
    case ShootingReviewFilter::red:
      return {"shooting.review.color.red"};
    case ShootingReviewFilter::yellow:
      return {"shooting.review.color.yellow"};
    case ShootingReviewFilter::green:
      return {"shooting.review.color.green"};
    case ShootingReviewFilter::blue:
      return {"shooting.review.color.blue"};
    case ShootingReviewFilter::purple:
      return {"shooting.review.color.purple"};
  }
  return {"shooting.review.filter.all"};
}

}  // namespace kelmora
