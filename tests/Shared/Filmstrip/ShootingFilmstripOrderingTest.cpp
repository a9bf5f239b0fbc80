// Guards against a filmstrip order that shuffles photos with equal dates, moves hidden photos when a
// visible block is dragged, or accepts a drag that would drop photos.

#include "Shared/Filmstrip/ShootingFilmstripOrdering.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using namespace ShootingFilmstripOrdering;
using IDs = std::vector<std::string>;

Date at(double s) {
  return Date::fromSecondsSince1970(s);
}

TEST(ShootingFilmstripOrdering, SortsStablyWithManualIndexThenIDTieBreaks) {
  // After the ID come the manual index and the dates of capture, adding and modification. "b" and
  // "d" are equal in everything but the ID, so only the last tie-break can order them.
  const std::vector<ShootingFilmstripSortKey> keys{
      {"c", 0, at(20), at(1), at(5)},
      {"a", 1, at(10), at(1), at(9)},
      {"b", 2, at(20), at(3), at(5)},
      {"d", 2, at(20), at(3), at(5)},
  };
  EXPECT_EQ(orderedIDs(keys, ShootingFilmstripSort::manual), (IDs{"c", "a", "b", "d"}));
  EXPECT_EQ(orderedIDs(keys, ShootingFilmstripSort::captureAscending), (IDs{"a", "c", "b", "d"}));
  // Only the date is reversed. The ties at 20 keep c, b, d as in the ascending order, so switching
  // direction does not shuffle photos taken at the same time.
  EXPECT_EQ(orderedIDs(keys, ShootingFilmstripSort::captureDescending), (IDs{"c", "b", "d", "a"}));
  EXPECT_EQ(orderedIDs(keys, ShootingFilmstripSort::addedDescending), (IDs{"b", "d", "c", "a"}));
  EXPECT_EQ(orderedIDs(keys, ShootingFilmstripSort::modifiedDescending), (IDs{"a", "c", "b", "d"}));
}

TEST(ShootingFilmstripOrdering, MoveBlockKeepsVisibleOrderOfTheBlock) {
  const IDs visible{"a", "b", "c", "d", "e"};
  struct Case {
    IDs moving;
    std::optional<std::string> before;
    IDs expected;
  } cases[] = {
      {{"d", "b"}, "a", {"b", "d", "a", "c", "e"}},
      {{"a"}, std::nullopt, {"b", "c", "d", "e", "a"}},
      {{"b"}, "b", visible},
      {{"b", "c"}, "c", visible},
      {{"hidden"}, "a", visible},
      {{"a"}, "missing", visible},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(moveBlock(visible, c.moving, c.before), c.expected);
  }
}

TEST(ShootingFilmstripOrdering, WriteVisibleOrderRefillsOnlyVisibleSlots) {
  const IDs global{"a", "x", "b", "y", "c"};
  // The visible photos own slots 0, 2 and 4, which are refilled with c, a, b. "x" and "y" keep
  // slots 1 and 3.
  EXPECT_EQ(writeVisibleOrder(global, {"a", "b", "c"}, {"c", "a", "b"}), (IDs{"c", "x", "a", "y", "b"}));
  // The new order must hold exactly the visible photos. "q" in place of "b", a list without "b",
  // or a visible "z" that the full order lacks would lose or invent a photo, so the full order
  // comes back unchanged.
  EXPECT_EQ(writeVisibleOrder(global, {"a", "b"}, {"a", "q"}), global);
  EXPECT_EQ(writeVisibleOrder(global, {"a", "b"}, {"a"}), global);
  EXPECT_EQ(writeVisibleOrder(global, {"a", "z"}, {"z", "a"}), global);
  const IDs twice{"a", "x", "b", "a"};  // a damaged order holding a photo twice stays as it is
  // "a" and "b" match three slots here while the new order has only two IDs, so the slots cannot
  // be refilled one for one.
  EXPECT_EQ(writeVisibleOrder(twice, {"a", "b"}, {"b", "a"}), twice);
}

}  // namespace
}  // namespace kelmora
