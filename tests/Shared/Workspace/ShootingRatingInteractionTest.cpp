// Guards the star tap rule against out-of-range stars and a tap on the shared rating that sets it
// again instead of clearing it.
#include "Shared/Workspace/ShootingRatingInteraction.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

TEST(ShootingRatingInteraction, RatingAfterTap) {
  struct Case {
    std::int64_t star;
    std::optional<std::int64_t> shared;
    std::int64_t expected;
  };
  const Case cases[] = {
      {0, std::nullopt, 1}, {-3, 1, 0}, {0, 2, 1}, {7, std::nullopt, 5}, {7, 5, 0}, {3, 3, 0}, {3, 2, 3},
      {3, std::nullopt, 3}, {5, 0, 5},  {1, 1, 0}, {4, std::nullopt, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShootingRatingInteraction::ratingAfterTap(c.star, c.shared), c.expected) << c.star;
  }
}

}  // namespace
}  // namespace kelmora
