#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Shared/Versions/ShootingColorTag.hpp"

namespace kelmora {

// Every review filter, in the order menus and stored lists use.
inline constexpr std::array<ShootingReviewFilter, 14> kShootingReviewFilters = {
    ShootingReviewFilter::all,      ShootingReviewFilter::picks,    ShootingReviewFilter::rejected,
    ShootingReviewFilter::unrated,  ShootingReviewFilter::atLeast1, ShootingReviewFilter::atLeast2,
    ShootingReviewFilter::atLeast3, ShootingReviewFilter::atLeast4, ShootingReviewFilter::exactly5,
    ShootingReviewFilter::red,      ShootingReviewFilter::yellow,   ShootingReviewFilter::green,
    ShootingReviewFilter::blue,     ShootingReviewFilter::purple};

// Whether a photo with these marks passes a review filter: `all` always; `picks`/`rejected` the flag;
// `unrated` rating 0; `atLeastN` rating >= N; `exactly5` rating 5; a colour its tag.
bool shootingReviewFilterIncludes(ShootingReviewFilter filter, bool pick, bool reject, std::int64_t rating,
                                  const std::optional<ShootingColorTag>& color);

// What a filter is called. The rating filters read the same in every language ("≥ 3", "5"), so their
// title is the text itself; the others are catalog keys ("shooting.review.picks").
struct ShootingReviewFilterTitle {
  std::string_view text;
  bool isCatalogKey = true;
};
ShootingReviewFilterTitle shootingReviewFilterTitle(ShootingReviewFilter filter);

// Choosing the filter already in force switches it off; choosing anything else (the cleared value
// included) makes it the filter.
namespace ShootingReviewFilterToggle {
template <class T>
T toggled(const T& current, const T& selecting, const T& cleared) {
  if (!(selecting == cleared) && selecting == current) return cleared;
  return selecting;
}
}  // namespace ShootingReviewFilterToggle

}  // namespace kelmora
