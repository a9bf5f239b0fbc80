// The viewer's demand flags wake the render schedulers once per change, never for a value the flag
// already has (every wake makes each waiting lane look at its work again), and only after the flag's
// lock is released, so a woken scheduler may read the flag at once.
#include "Mac/Develop/ShootingViewerInteractiveDemand.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kelmora {
namespace {

TEST(ShootingViewerInteractiveDemand, EachChangeWakesOnceAndARepeatedValueNever) {
  ShootingViewerInteractiveDemand demand;
  std::vector<std::pair<bool, bool>> wakes;  // fit, native as a woken scheduler reads them
  const auto token =
      demand.addListener([&] { wakes.emplace_back(demand.isFitActive(), demand.isNativeActive()); });

  demand.setFitActive(true);
  demand.setFitActive(true);
  EXPECT_EQ(wakes, (std::vector<std::pair<bool, bool>>{{true, false}})) << "two raises wake once";
  demand.setNativeActive(true);
  demand.setNativeActive(true);
  demand.setFitActive(false);
  demand.setNativeActive(false);
  demand.setNativeActive(false);
  EXPECT_EQ(wakes,
            (std::vector<std::pair<bool, bool>>{{true, false}, {true, true}, {false, true}, {false, false}}));
  EXPECT_FALSE(demand.isFitActive());

  demand.removeListener(token);
  demand.setFitActive(true);
  EXPECT_EQ(wakes.size(), 4u);
  EXPECT_TRUE(demand.isFitActive());
}

}  // namespace
}  // namespace kelmora
