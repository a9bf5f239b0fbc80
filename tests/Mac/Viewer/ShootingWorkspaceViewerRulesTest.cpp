// Guards the native-resolution rule (a screen proxy passed off as native detail, or a full render
// thrown away as too small) and the upright size of quarter-turned files.
#include "Mac/Viewer/ShootingWorkspaceViewerRules.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using namespace ShootingWorkspaceViewerRules;

TEST(ShootingWorkspaceViewerRules, NativeResolutionNeedsNinetyPercentAndMoreThanTheScreenLimit) {
  struct Case {
    std::int64_t bitmap, original;
    bool native;
  };
  const Case cases[] = {
      {3200, 4000, false}, {3600, 4000, true},  {3599, 4000, false}, {3201, 3400, true}, {3200, 3400, false},
      {2700, 3000, true},  {2699, 3000, false}, {1, 1, true},        {2880, 3200, true}, {2879, 3200, false},
      {5400, 6000, true},  {5000, 6000, false}, {0, 1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isNativeResolution(c.bitmap, c.original), c.native) << c.bitmap << " of " << c.original;
  }
}

TEST(ShootingWorkspaceViewerRules, QuarterTurnsSwapTheSidesAndEmptySidesCountAsOne) {
  EXPECT_EQ(orientedSize(4032, 3024, 8), (std::pair<std::int64_t, std::int64_t>{3024, 4032}));
  EXPECT_EQ(orientedSize(4032, 3024, 3), (std::pair<std::int64_t, std::int64_t>{4032, 3024}));
  EXPECT_EQ(orientedSize(0, 0, 6), (std::pair<std::int64_t, std::int64_t>{1, 1}));
  EXPECT_EQ(lastCharacters("abcdef", 3), "def");
  EXPECT_EQ(lastCharacters("ab", 24), "ab");
  EXPECT_EQ(lastCharacters("xé", 1), "é");
}

}  // namespace
}  // namespace kelmora
