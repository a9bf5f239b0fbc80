// Guards the order waiting RAW renders start in: an urgent fit (nothing on screen yet) first, then
// priority, then the newest request; a wrong order leaves the viewer waiting behind prefetch.
#include "Shared/Develop/ShootingRawDevelopPriorityPolicy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelmora {
namespace {

using P = ShootingRawDevelopPriority;
using ShootingRawDevelopPriorityPolicy::Candidate;

struct OrderCase {
  std::string name;
  Candidate a;
  Candidate b;
  bool aFirst;
};

// GoogleTest finds this overload through the argument's namespace, so a failing case is reported
// by its name and not as a dump of the struct's bytes.
void PrintTo(const OrderCase& c, std::ostream* os) {
  *os << c.name;
}

class ShootingRawDevelopPriorityPolicyTest : public ::testing::TestWithParam<OrderCase> {};

// Each pair is asked in both directions, so a comparison that answers the same whichever way round
// it is called fails one of the two checks. A case must therefore never hold two equal candidates,
// because neither could then run before the other.
TEST_P(ShootingRawDevelopPriorityPolicyTest, RunsTheRightCandidateFirst) {
  const auto& c = GetParam();
  EXPECT_EQ(ShootingRawDevelopPriorityPolicy::shouldRunBefore(c.a, c.b), c.aFirst);
  EXPECT_EQ(ShootingRawDevelopPriorityPolicy::shouldRunBefore(c.b, c.a), !c.aFirst);
}

// The first two cases differ only in the fit's boolean: with false the fit beats the newer zoom,
// with true it loses to it. The last case ties on priority, so the larger request number, 3 over
// 2, decides. The names become part of the test names and must stay unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShootingRawDevelopPriorityPolicyTest,
    ::testing::Values(
        OrderCase{
            "urgentFitBeatsZoom", {P::interactiveFit, false, 1}, {P::interactiveNative, false, 2}, true},
        OrderCase{"fitWithPreviewYieldsToZoom",
                  {P::interactiveFit, true, 1},
                  {P::interactiveNative, false, 2},
                  false},
        OrderCase{"higherPriorityFirst", {P::speculativeNative, true, 1}, {P::backgroundFit, true, 2}, true},
        OrderCase{"newestWinsWithinAPriority", {P::background, true, 3}, {P::background, true, 2}, true}),
    [](const auto& info) { return info.param.name; });

TEST(ShootingRawDevelopPriorityPolicyPickTest, PicksTheBestAndTheFirstOfEquals) {
  EXPECT_FALSE(ShootingRawDevelopPriorityPolicy::pickNext({}));
  const std::vector<Candidate> same = {{P::background, true, 5}, {P::background, true, 5}};
  EXPECT_EQ(ShootingRawDevelopPriorityPolicy::pickNext(same), same[0]);
  // Priority outranks age: the interactive request numbered 2 is picked although a background
  // request numbered 3 is newer.
  const std::vector<Candidate> mixed = {
      {P::background, true, 1}, {P::interactiveNative, true, 2}, {P::background, true, 3}};
  EXPECT_EQ(ShootingRawDevelopPriorityPolicy::pickNext(mixed)->enqueueOrder, 2u);
  EXPECT_EQ(shootingRawDevelopPriorityFromRaw(15), P::backgroundFit);
  // A raw number without a priority yields an empty result, not a default priority.
  EXPECT_FALSE(shootingRawDevelopPriorityFromRaw(11));
  EXPECT_EQ(laneFor(P::backgroundFit), ShootingRawDevelopSchedulerLane::fit);
  EXPECT_EQ(laneFor(P::speculativeNative), ShootingRawDevelopSchedulerLane::nativeOrBackground);
}

}  // namespace
}  // namespace kelmora
