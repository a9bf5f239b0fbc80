// Guards against a footer that names the wrong kind of bitmap, shows a loading suffix where none can
// come, or speaks of another photo's layer.
#include "Shared/Viewer/ShootingViewerDisplayedResolutionStatus.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

namespace R = ShootingViewerDisplayedResolutionStatus;

TEST(ShootingViewerDisplayedResolutionStatusTest, WordingTable) {
  struct Case {
    std::int64_t w, h;
    bool raw, loading;
    std::optional<std::string> expected;
    std::optional<R::Role> role;
  };
  // For raw photos the longer side picks the role, with both limits inclusive: 512 is still a
  // thumbnail, 513 is medium, a height of 3200 is still medium and 3201 is the original.
  const Case cases[] = {
      {6000, 4000, false, true, "JPEG \u00B7 6000 \u00D7 4000", R::Role::jpeg},
      {512, 300, true, true, "Thumbnail \u00B7 512 \u00D7 300 | Medium l\u00E4dt \u2026", R::Role::thumbnail},
      {512, 300, true, false, "Thumbnail \u00B7 512 \u00D7 300", R::Role::thumbnail},
      {513, 300, true, false, "Medium \u00B7 513 \u00D7 300", R::Role::medium},
      {2400, 3200, true, true, "Medium \u00B7 2400 \u00D7 3200 | Original l\u00E4dt \u2026", R::Role::medium},
      {3201, 2000, true, true, "Original \u00B7 3201 \u00D7 2000", R::Role::original},
      {0, 2000, true, false, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // label takes loading before raw, the reverse of the struct's order; swapping the two bools
    // would still compile.
    EXPECT_EQ(R::label("p", "p", c.w, c.h, c.loading, c.raw, 3200, 512, std::nullopt), c.expected) << c.w;
    // The medium hint goes in with each row, yet the measured size decides: 512 still reads as a
    // thumbnail, and a zero width gives no role at all.
    EXPECT_EQ(R::role(c.w, c.h, c.raw, 3200, 512, R::ResourceHint::medium), c.role) << c.w;
  }
  EXPECT_EQ(R::label("p", "q", 10, 10, false, false, 3200, 512, std::nullopt), std::nullopt);
  // Equal IDs are not enough: two empty ones match but name no photo, so there is no label.
  EXPECT_EQ(R::label("", "", 10, 10, false, false, 3200, 512, std::nullopt), std::nullopt);
  EXPECT_EQ(R::label(std::nullopt, "", 10, 10, false, false, 3200, 512, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace kelmora
