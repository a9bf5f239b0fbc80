// Guards against the overview choosing the wrong four photos for a shooting (rejected ones before
// unreviewed ones, picks thinned while there are few, uneven spreads) and against reconciling a
// thumbnail folder into the wrong files to make or drop.

#include "Shared/Overview/OverviewThumbnailSelection.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using IDs = std::vector<std::string>;

// Candidates "<prefix><i>" with orders from `first`.
std::vector<OverviewThumbnailCandidate> make(const std::string& prefix, int count, int first, bool pick,
                                             bool reject) {
  std::vector<OverviewThumbnailCandidate> out;
  // Orders run upward from the given start, so groups built with separate ranges can be joined
  // without clashing. The final false marks the candidates as not deleted.
  for (int i = 0; i < count; ++i) {
    out.push_back(
        OverviewThumbnailSelection::candidate(prefix + std::to_string(i), first + i, pick, reject, false));
  }
  return out;
}

std::vector<OverviewThumbnailCandidate> join(
    std::initializer_list<std::vector<OverviewThumbnailCandidate>> parts) {
  std::vector<OverviewThumbnailCandidate> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(OverviewThumbnailSelection, SampleSpreadsEvenly) {
  const std::vector<int> ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Values equal their indexes, so the sampled values can be read directly as the chosen
  // positions.
  const auto first = [&](int n) { return std::vector<int>(ten.begin(), ten.begin() + n); };
  struct Case {
    int n, take;
    std::vector<int> indexes;
  };
  // The picks fit i * (n - 1) / (take - 1), rounded with halves going up. For 10 take 4 the step
  // is 3, giving 0, 3, 6, 9; for 6 take 3 it is 2.5, giving 0, 3, 5. Taking one has no step and
  // uses n / 2, the middle. Asking for more than there are returns everything, and zero or a
  // negative number returns nothing.
  const Case cases[] = {{10, 4, {0, 3, 6, 9}}, {6, 4, {0, 2, 3, 5}}, {5, 4, {0, 1, 3, 4}}, {6, 3, {0, 3, 5}},
                        {9, 2, {0, 8}},        {2, 1, {1}},          {4, 1, {2}},          {5, 1, {2}},
                        {3, 4, {0, 1, 2}},     {3, 0, {}},           {0, 4, {}},           {3, -1, {}}};
  for (const Case& c : cases) {
    EXPECT_EQ(OverviewThumbnailSelection::sample(first(c.n), c.take), c.indexes) << c.n << " take " << c.take;
  }
}

TEST(OverviewThumbnailSelection, DesiredIDsByClass) {
  struct Case {
    const char* what;
    std::vector<OverviewThumbnailCandidate> candidates;
    int slots;
    IDs expected;
  };
  // Slots are filled by class: picks, then unreviewed, then rejected, and the class that overflows
  // the remaining slots is sampled evenly. Six picks for four slots give positions 0, 2, 3, 5 and
  // leave no room for others. One pick leaves three slots for ten unreviewed, giving 0, 5, 9. The
  // pick leads although its order is 50, so class outranks order.
  const Case cases[] = {
      {"none", {}, 4, {}},
      {"no slots", make("u", 3, 0, false, false), 0, {}},
      {"three unreviewed", make("u", 3, 0, false, false), 4, {"u0", "u1", "u2"}},
      {"six picks thinned",
       join({make("u", 3, 0, false, false), make("p", 6, 10, true, false)}),
       4,
       {"p0", "p2", "p3", "p5"}},
      {"a late pick first",
       join({make("u", 10, 0, false, false), make("p", 1, 50, true, false)}),
       4,
       {"p0", "u0", "u5", "u9"}},
      {"rejected fill last",
       join({make("p", 2, 0, true, false), make("u", 1, 2, false, false), make("r", 5, 3, false, true)}),
       4,
       {"p0", "p1", "u0", "r2"}},
      {"two rejected spread",
       join({make("u", 2, 0, false, false), make("r", 5, 2, false, true)}),
       4,
       {"u0", "u1", "r0", "r4"}},
      {"picked and rejected counts as rejected",
       join({make("b", 1, 0, true, true), make("u", 1, 1, false, false)}),
       4,
       {"u0", "b0"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OverviewThumbnailSelection::desiredIDs(c.candidates, c.slots), c.expected) << c.what;
  }
}

TEST(OverviewThumbnailSelection, OrderDecidesNotInputAndDeletedPicksAreRejected) {
  std::vector<OverviewThumbnailCandidate> shuffled{
      OverviewThumbnailSelection::candidate("five", 5, false, false, false),
      OverviewThumbnailSelection::candidate("one", 1, false, false, false),
      OverviewThumbnailSelection::candidate("three", 3, false, false, false)};
  // The input is out of order, and the result follows the order numbers 1, 3, 5.
  EXPECT_EQ(OverviewThumbnailSelection::desiredIDs(shuffled, 4), (IDs{"one", "three", "five"}));

  // Deletion overrides the pick: the candidate is built as picked but comes out unselected and
  // rejected, so it falls behind "u" despite its lower order.
  const auto deleted = OverviewThumbnailSelection::candidate("d", 0, true, false, true);
  EXPECT_FALSE(deleted.selected);
  EXPECT_TRUE(deleted.rejected);
  EXPECT_EQ(OverviewThumbnailSelection::desiredIDs(
                {deleted, OverviewThumbnailSelection::candidate("u", 1, false, false, false)}, 4),
            (IDs{"u", "d"}));
}

TEST(OverviewThumbnailSelection, Reconcile) {
  using Plan = OverviewThumbnailPlan;
  // The plan's three lists are the names to make, to drop and to keep, from the desired names
  // first and the existing ones second.
  EXPECT_EQ(OverviewThumbnailSelection::reconcile({"a", "b"}, {}), (Plan{{"a", "b"}, {}, {}}));
  EXPECT_EQ(OverviewThumbnailSelection::reconcile({}, {"a", "b"}), (Plan{{}, {"a", "b"}, {}}));
  EXPECT_EQ(OverviewThumbnailSelection::reconcile({"a", "b"}, {"a", "b"}), (Plan{{}, {}, {"a", "b"}}));
  // A repeated stale name is listed for dropping as often as it occurs, and "a" is kept without
  // being made again.
  EXPECT_EQ(OverviewThumbnailSelection::reconcile({"c", "a"}, {"x", "a", "x"}),
            (Plan{{"c"}, {"x", "x"}, {"a"}}));
}

}  // namespace
}  // namespace kelmora
