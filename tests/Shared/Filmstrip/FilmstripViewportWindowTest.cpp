// Guards against viewport arithmetic that indexes past the filmstrip or scrolls when the photo is
// already on screen.

#include "Shared/Filmstrip/FilmstripViewportWindow.hpp"

#include <gtest/gtest.h>

#include "Shared/Filmstrip/FilmstripMinimalScrollPolicy.hpp"

namespace kelmora {
namespace {

using namespace FilmstripViewportWindow;
using Decision = FilmstripMinimalScrollPolicy::Decision;

TEST(FilmstripViewportWindow, WindowsStayInsideTheItems) {
  // The index is the offset divided by the stride, rounded down: 250 / 100 gives 2. 5000 would
  // give 50 and is clamped to 9, the last of ten. A stride of 0 gives index 0, which avoids
  // dividing by it.
  EXPECT_EQ(firstIndex(250, 10, 100), 2);
  EXPECT_EQ(firstIndex(5000, 10, 100), 9);
  EXPECT_EQ(firstIndex(-5, 10, 100), 0);
  EXPECT_EQ(firstIndex(250, 10, 0), 0);
  // The pair holds the first and last index, both included. Five items from 8 would reach 12 and
  // are cut at 9.
  EXPECT_EQ(indices(8, 5, 10), (std::pair{8LL, 9LL}));
  EXPECT_EQ(indices(20, 5, 10), (std::pair{9LL, 9LL}));
  EXPECT_FALSE(indices(0, 0, 10));
  // The selected photo is placed last in the opening window: 9 with eight visible starts at 9 - 8
  // + 1 = 2. The start never goes below 0, and 50 is clamped so that the window ends at the last
  // of the 20 photos, hence 12.
  EXPECT_EQ(openSeedFirstIndex(9, 8, 20), 2);
  EXPECT_EQ(openSeedFirstIndex(3, 8, 20), 0);
  EXPECT_EQ(openSeedFirstIndex(50, 8, 20), 12);
  EXPECT_EQ(openSeedFirstIndex(2, 8, 3), 0);
}

TEST(FilmstripMinimalScrollPolicy, TrustedViewportScrollsOnlyOutside) {
  struct Case {
    long long index, first, count;
    // When false, the window does not count as proof that the photo is on screen. 12 lies within
    // rows 10 to 14 and is revealed all the same.
    bool trusted;
    Decision expected;
  } cases[] = {
      {12, 10, 5, false, Decision::revealTrailing},
      {10, 10, 5, false, Decision::revealLeading},
      {9, 10, 5, true, Decision::revealLeading},
      {14, 10, 5, true, Decision::none},
      {15, 10, 5, true, Decision::revealTrailing},
      {19, 40, 5, true, Decision::none},
      {3, 0, 0, true, Decision::none},
  };
  for (const auto& c : cases) {
    // With 20 photos, a window that starts at 40 is pulled back to 19, so photo 19 counts as
    // visible. An empty window gives no scroll.
    EXPECT_EQ(FilmstripMinimalScrollPolicy::decide(c.index, 20, c.first, c.count, c.trusted), c.expected)
        << c.index << " " << c.first;
  }
}

}  // namespace
}  // namespace kelmora
