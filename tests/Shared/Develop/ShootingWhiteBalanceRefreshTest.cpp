// Guards against white-balance refreshes that miss a photo whose rendering changed, redo photos that did
// not change, or render thumbnails in an order that leaves the visible cells for last.

#include <gtest/gtest.h>

#include "Shared/Develop/ShootingWhiteBalanceRefresh.hpp"
#include "Shared/Develop/ShootingWhiteBalanceThumbPlan.hpp"

namespace kelmora {
namespace {

namespace Action = ShootingWhiteBalanceRefresh::Action;
using IDs = std::set<std::string>;

ShootingWhiteBalanceRefresh::State state() {
  ShootingWhiteBalanceRefresh::State s;
  s.photos = {{"raw1", "a.NEF"}, {"raw2", "b.dng"}, {"jpg1", "c.jpg"}, {"heic1", "d.HEIC"}, {"mov", "e.mov"}};
  s.overrides["raw2"] = ShootingWhiteBalance::manual(3000, 0);
  s.renderedOverrides["heic1"] = {10, 0};
  return s;
}

TEST(ShootingWhiteBalanceRefresh, AffectedPhotosAreThoseWhoseEffectiveBalanceChanges) {
  struct Case {
    const char* name;
    ShootingWhiteBalanceRefresh::AnyAction action;
    IDs expected;
  };
  const std::vector<Case> cases = {
      {"shooting manual: RAW photos without an override",
       Action::Shooting{ShootingWhiteBalance::manual(6000, 5)},
       {"raw1"}},
      {"shooting as shot equals no shooting value", Action::Shooting{ShootingWhiteBalance::asShot()}, {}},
      {"rendered shooting: rendered photos without an override",
       Action::RenderedShooting{{{5, 0}}},
       {"jpg1"}},
      {"photo override on a RAW photo",
       Action::PhotoOverride{"raw1", ShootingWhiteBalance::manual(4000, 0)},
       {"raw1"}},
      {"the same override again", Action::PhotoOverride{"raw2", ShootingWhiteBalance::manual(3000, 0)}, {}},
      {"a RAW override on a rendered photo changes nothing",
       Action::PhotoOverride{"jpg1", ShootingWhiteBalance::manual(4000, 0)},
       {}},
      {"removing a rendered override", Action::RenderedPhotoOverride{"heic1", std::nullopt}, {"heic1"}},
      {"apply to all drops both kinds of override", Action::ApplyAll{}, {"raw2", "heic1"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShootingWhiteBalanceRefresh::affectedIDs(state(), c.action), c.expected) << c.name;
  }
}

TEST(ShootingWhiteBalanceThumbPlan, OpenPhotoThenVisibleThenFilmstripOrderWithoutRepeats) {
  const auto plan = ShootingWhiteBalanceThumbPlan::make({"a", "b", "c", "d", "z"}, "c", {"d", "c", "x"},
                                                        {"a", "b", "c", "d"});
  EXPECT_EQ(plan.viewer, "c");
  EXPECT_EQ(plan.visible, (std::vector<std::string>{"d"}));
  EXPECT_EQ(plan.background, (std::vector<std::string>{"a", "b", "z"}));
  const auto unordered = ShootingWhiteBalanceThumbPlan::make({"b", "a"}, "q", {}, {});
  EXPECT_FALSE(unordered.viewer);
  EXPECT_EQ(unordered.background, (std::vector<std::string>{"a", "b"}));
}

TEST(ShootingWhiteBalanceThumbQueue, PrioritizePutsVisiblePhotosFirst) {
  ShootingWhiteBalanceThumbQueue queue{1, {"a", "b", "c", "d"}, {"a", "b", "c", "d"}};
  EXPECT_TRUE(queue.prioritize({"c", "d"}, {"a", "b", "c", "d"}));
  EXPECT_EQ(queue.waiting, (std::vector<std::string>{"c", "d", "a", "b"}));
  EXPECT_FALSE(queue.prioritize({"c", "d"}, {"a", "b", "c", "d"}));
}

}  // namespace
}  // namespace kelmora
