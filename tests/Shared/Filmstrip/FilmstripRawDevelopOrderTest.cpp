// Guards against RAW thumbnail develops that run far from what the user looks at before the visible
// ones, or a prewarm that starts while other work runs.
#include "Shared/Filmstrip/FilmstripRawDevelopOrder.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "Shared/Filmstrip/FilmstripRawPrewarmPolicy.hpp"

namespace kelmora {
namespace {

// The number in an ID equals its position in the strip, so p10 is at index 10 and the window
// bounds in the tests can be read straight against the IDs.
std::vector<std::string> numbered(int n) {
  std::vector<std::string> ids;
  for (int i = 0; i < n; ++i) ids.push_back(fmt::format("p{}", i));
  return ids;
}

// Runs nextIndex until every pending develop has run; the photo IDs in the order they ran.
std::vector<std::string> runOrder(std::vector<FilmstripRawDevelopOrder::Pending> pending,
                                  const std::vector<std::string>& ids, int first, int count) {
  std::vector<std::string> order;
  // The loop ends only because nextIndex gives no value for an empty list, which the last check of
  // the first test covers.
  while (auto next = FilmstripRawDevelopOrder::nextIndex(pending, ids, first, count)) {
    // The index points into the pending list, not into the strip. The ID has to be read before the
    // erase, which shifts the later entries down.
    order.push_back(pending[*next].photoID);
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(*next));
  }
  return order;
}

TEST(FilmstripRawDevelopOrderTest, VisibleFirstThenByDistanceFromTheCentreThenAbsentOldestFirst) {
  const auto ids = numbered(14);
  // The window holds positions 4 to 11, so p5 and p10 run before p2 although p2 has the lowest
  // number. "gone" is not in the strip and comes last.
  EXPECT_EQ(runOrder({{"p2", 1}, {"p10", 2}, {"p5", 3}, {"gone", 4}}, ids, 4, 8),
            (std::vector<std::string>{"p5", "p10", "p2", "gone"}));
  // Being visible outweighs age: p12 was queued first but lies outside positions 0 to 5.
  EXPECT_EQ(runOrder({{"p12", 1}, {"p2", 2}}, ids, 0, 6), (std::vector<std::string>{"p2", "p12"}));
  EXPECT_EQ(runOrder({{"p8", 1}, {"p12", 2}}, ids, 9, 2), (std::vector<std::string>{"p12", "p8"}));
  // A photo queued twice keeps both entries. Photos absent from the strip follow, the lower number
  // first, so y with 3 precedes x with 7.
  EXPECT_EQ(runOrder({{"x", 7}, {"y", 3}, {"p1", 9}, {"p1", 5}}, ids, 0, 3),
            (std::vector<std::string>{"p1", "p1", "y", "x"}));
  // Both entries are for the same photo, so the lower number decides: the entry with 5, at index
  // 1.
  EXPECT_EQ(FilmstripRawDevelopOrder::nextIndex({{"p1", 9}, {"p1", 5}}, ids, 0, 3), 1u);
  EXPECT_FALSE(FilmstripRawDevelopOrder::nextIndex({}, ids, 0, 3));
}

TEST(FilmstripRawDevelopOrderTest, PrewarmGateCentreAndCandidates) {
  using Policy = FilmstripRawPrewarmPolicy::Gate;
  // This gate is open. Raising either of the two counts from 0 to 1 is enough to close it, as the
  // next two lines show.
  EXPECT_TRUE(FilmstripRawPrewarmPolicy::mayStart(Policy{false, 0, 0, true, true}));
  EXPECT_FALSE(FilmstripRawPrewarmPolicy::mayStart(Policy{false, 1, 0, true, true}));
  EXPECT_FALSE(FilmstripRawPrewarmPolicy::mayStart(Policy{false, 0, 1, true, true}));
  // The window 3 to 7 has its centre at 5, which is clamped to 3, the last index of four photos.
  // Without a window the given index is used, here 7, unless it lies outside the strip: 12 of 10
  // falls back to 0.
  EXPECT_EQ(FilmstripRawPrewarmPolicy::centerIndex(3, 5, std::nullopt, 4), 3);
  EXPECT_EQ(FilmstripRawPrewarmPolicy::centerIndex(0, 0, 7, 10), 7);
  EXPECT_EQ(FilmstripRawPrewarmPolicy::centerIndex(0, 0, 12, 10), 0);
  const auto ids = numbered(8);
  const auto raw = [](const std::string& id) { return id != "p4"; };
  const auto done = [](const std::string& id) { return id == "p2"; };
  // The walk goes outwards from index 3 and takes the later photo first at each distance: p3, p4,
  // p2, p5, p1. p4 fails the first test and p2 is already done, and neither uses up one of the
  // three places.
  EXPECT_EQ(FilmstripRawPrewarmPolicy::candidates(ids, 3, raw, done, 3),
            (std::vector<std::string>{"p3", "p5", "p1"}));
  EXPECT_EQ(FilmstripRawPrewarmPolicy::attemptKey("a", "k|1"), "a|k|1");
}

}  // namespace
}  // namespace kelmora
