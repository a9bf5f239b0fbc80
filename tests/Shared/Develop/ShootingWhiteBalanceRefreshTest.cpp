// Guards against white-balance refreshes that miss a photo whose rendering changed, redo photos that did
// not change, render thumbnails in an order that leaves the visible cells for last, count late results of a
// replaced run, or show a progress bar for the edit of one photo.

#include <gtest/gtest.h>

#include "Shared/Develop/ShootingViewerWhiteBalanceReload.hpp"
#include "Shared/Develop/ShootingWhiteBalanceApplyAll.hpp"
#include "Shared/Develop/ShootingWhiteBalancePopoverPolicy.hpp"
#include "Shared/Develop/ShootingWhiteBalanceProgressUI.hpp"
#include "Shared/Develop/ShootingWhiteBalanceRefresh.hpp"
#include "Shared/Develop/ShootingWhiteBalanceThumbPlan.hpp"
#include "Shared/Develop/ShootingWhiteBalanceThumbTrigger.hpp"

namespace kelmora {
namespace {

namespace Action = ShootingWhiteBalanceRefresh::Action;
using IDs = std::set<std::string>;

// The mix covers each path: raw1 and jpg1 follow the shooting, raw2 and heic1 have an override of
// their own, and mov takes no balance at all. No shooting-wide value is set, so the starting point
// is as shot.
ShootingWhiteBalanceRefresh::State state() {
  ShootingWhiteBalanceRefresh::State s;
  s.photos = {{"raw1", "a.NEF"}, {"raw2", "b.dng"}, {"jpg1", "c.jpg"}, {"heic1", "d.HEIC"}, {"mov", "e.mov"}};
  s.overrides["raw2"] = ShootingWhiteBalance::manual(3000, 0);
  s.renderedOverrides["heic1"] = {10, 0};
  return s;
}

// A photo counts as affected only when its effective balance differs before and after the action,
// not merely because the action names it. Setting raw2 to the 3000 and 0 it already has therefore
// affects nothing.
TEST(ShootingWhiteBalanceRefresh, AffectedPhotosAreThoseWhoseEffectiveBalanceChanges) {
  struct Case {
    const char* name;
    ShootingWhiteBalanceRefresh::AnyAction action;
    IDs expected;
  };
  // A shooting-wide change skips raw2 and heic1 because their own overrides still win. Applying to
  // all removes those overrides, so exactly these two change, while raw1 and jpg1 already had the
  // resulting balance.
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
    // A new state is built for every case, so no action can influence the next one.
    EXPECT_EQ(ShootingWhiteBalanceRefresh::affectedIDs(state(), c.action), c.expected) << c.name;
  }
}

// The arguments are the affected photos, the open photo, the visible cells and the filmstrip
// order. From the cells d, c, x, d the plan keeps d and c: x is not affected and the second d is a
// repeat. Of the rest, a and b follow the filmstrip, and z, which the filmstrip does not list,
// goes last instead of being lost.
TEST(ShootingWhiteBalanceThumbPlan, VisibleThenFilmstripOrderWithoutRepeatsAndTheOpenPhotoKeepsItsCell) {
  const auto plan = ShootingWhiteBalanceThumbPlan::make({"a", "b", "c", "d", "z"}, "c", {"d", "c", "x", "d"},
                                                        {"a", "b", "c", "d"});
  EXPECT_EQ(plan.viewer, "c");
  EXPECT_EQ(plan.visible, (std::vector<std::string>{"d", "c"})) << "the open photo's cell is refreshed too";
  EXPECT_EQ(plan.background, (std::vector<std::string>{"a", "b", "z"}));
  // The open photo q is not among the affected ones, so the viewer has nothing to reload. Without
  // a filmstrip order the photos come out sorted by ID, which keeps the result predictable.
  const auto unordered = ShootingWhiteBalanceThumbPlan::make({"b", "a"}, "q", {}, {});
  EXPECT_FALSE(unordered.viewer);
  EXPECT_EQ(unordered.background, (std::vector<std::string>{"a", "b"}));
}

// The return value says whether the order changed. Repeating the same call gives false, so a
// caller can tell that scrolling brought nothing new.
TEST(ShootingWhiteBalanceThumbQueue, PrioritizePutsVisiblePhotosFirst) {
  ShootingWhiteBalanceThumbQueue queue{1, {"a", "b", "c", "d"}, {"a", "b", "c", "d"}};
  EXPECT_TRUE(queue.prioritize({"c", "d"}, {"a", "b", "c", "d"}));
  EXPECT_EQ(queue.waiting, (std::vector<std::string>{"c", "d", "a", "b"}));
  EXPECT_FALSE(queue.prioritize({"c", "d"}, {"a", "b", "c", "d"}));
}

// Waiting photos have not been taken yet; outstanding ones have not been settled yet, whether
// taken or not. Each replace starts a run with a new ticket, and a result counts only if its
// ticket is current and its photo is still outstanding.
TEST(ShootingWhiteBalanceThumbQueue,
     ANewRunMakesTheOlderTicketStaleAndRequeueTakesBackOnlyOutstandingPhotos) {
  ShootingWhiteBalanceThumbQueue queue;
  EXPECT_FALSE(queue.prioritize({"a"}, {"a"})) << "an empty queue";
  const auto first = queue.replace({"a", "b"}, {"a", "b"});
  EXPECT_EQ(queue.pop(), (std::pair<std::string, std::int64_t>{"a", first}));
  EXPECT_TRUE(queue.finish("a", first));
  EXPECT_FALSE(queue.finish("a", first)) << "settled twice";
  // Since b is already waiting, it must not be queued a second time, or it would be rendered
  // twice.
  queue.requeue({"a", "b", "zz"});  // a is settled, b still waits, zz was never part of the run
  EXPECT_EQ(queue.waiting, (std::vector<std::string>{"b"}));
  const auto second = queue.replace({"c"}, {"c"});
  EXPECT_EQ(second, first + 1);
  // Photo c is outstanding in the new run, so its ID alone would match; only the old ticket shows
  // that the result belongs to the earlier run.
  EXPECT_FALSE(queue.finish("c", first)) << "a result of the replaced run";
  EXPECT_EQ(queue.outstanding, (std::set<std::string>{"c"}));
  // Taking c empties the waiting list, so the second pop returns nothing, yet c remains
  // outstanding until finish is called for it.
  EXPECT_TRUE(queue.pop());
  EXPECT_FALSE(queue.pop());
  EXPECT_EQ(queue.outstanding, (std::set<std::string>{"c"})) << "taking a photo does not settle it";
}

// The record starts as run 7 with 1 of 2 steps done. A step reported for run 6 returns nothing, so
// the caller keeps what it has.
TEST(ShootingWhiteBalanceProgress, StepsOfAnotherRunOrPastTheTotalChangeNothing) {
  const ShootingWhiteBalanceProgress progress{7, 1, 2, 0, 0};
  EXPECT_FALSE(progress.advanced(6, false, false));
  // A step returns a new record and leaves the old one alone: done is at 2 of 2, while progress
  // still reads 0.5 at the end of the test. The true flag also raises the fourth field from 0 to
  // 1.
  const auto done = progress.advanced(7, true, false);
  ASSERT_TRUE(done);
  EXPECT_EQ(*done, (ShootingWhiteBalanceProgress{7, 2, 2, 1, 0}));
  EXPECT_TRUE(done->isFinished());
  EXPECT_FALSE(done->advanced(7, false, true)) << "a surplus step";
  // A run with no photos counts as finished, and its fraction is fixed at 1.0 because 0 / 0 has no
  // usable value.
  const ShootingWhiteBalanceProgress empty{1, 0, 0, 0, 0};
  EXPECT_TRUE(empty.isFinished());
  EXPECT_EQ(empty.fraction(), 1.0);
  EXPECT_EQ(progress.fraction(), 0.5);
}

TEST(ShootingWhiteBalanceRules, TriggerBarConfirmationPopoverAndViewerReload) {
  using Trigger = ShootingWhiteBalanceThumbTrigger;
  struct TriggerCase {
    bool draft, model, gesture;
    Trigger expected;
  };
  // The expected pair says whether the open photo and then the thumbnails are refreshed. Keeping
  // thumbnails out of a drag avoids rendering the whole set again for every slider step.
  const TriggerCase triggers[] = {
      {true, true, false, {true, false}},   // a drag moves the open photo only
      {true, false, true, {false, false}},  // a draft that wrote nothing shows nothing new
      {false, false, true, {true, true}},   // the release of a gesture that changed the model
      {false, false, false, {false, false}},
  };
  // The three flags are printed as digits on failure, so "110" points to the first row.
  for (const auto& c : triggers)
    EXPECT_EQ(Trigger::make(c.draft, c.model, c.gesture), c.expected) << c.draft << c.model << c.gesture;

  EXPECT_TRUE(ShootingWhiteBalanceProgressUI::shouldRevealProgressBar("applyAll", 1));
  EXPECT_TRUE(ShootingWhiteBalanceProgressUI::shouldRevealProgressBar("shootingEdit", 2));
  // The kind of edit decides before the count does, so even 5000 steps of a single-photo edit stay
  // hidden.
  EXPECT_FALSE(ShootingWhiteBalanceProgressUI::shouldRevealProgressBar("photoEdit", 5000));

  EXPECT_FALSE(ShootingWhiteBalanceApplyAll::needsConfirmation(0));
  EXPECT_TRUE(ShootingWhiteBalanceApplyAll::needsConfirmation(1));
  // Both flags must be true for anything to happen. If either one is false the outcome equals the
  // default one, and the photo IDs passed in are dropped.
  EXPECT_EQ(ShootingWhiteBalanceApplyAll::outcome(true, false, {"a"}),
            ShootingWhiteBalanceApplyAll::Outcome{});
  EXPECT_EQ(ShootingWhiteBalanceApplyAll::outcome(false, true, {"a"}),
            ShootingWhiteBalanceApplyAll::Outcome{});
  EXPECT_EQ(ShootingWhiteBalanceApplyAll::outcome(true, true, {"a"}),
            (ShootingWhiteBalanceApplyAll::Outcome{true, {"a"}}));

  using Event = ShootingWhiteBalancePopoverEvent;
  // The first expected flag is the thumbnail refresh, the second the update of the open photo.
  // Only the confirmed event starts the refresh: a tap still waits for an answer, and cancelling
  // must leave everything as it was. Slider and commit events touch the open photo alone.
  const std::pair<Event, std::pair<bool, bool>> events[] = {{Event::opened, {false, false}},
                                                            {Event::sliderEditingStarted, {false, true}},
                                                            {Event::sliderEditingEnded, {false, true}},
                                                            {Event::valueCommitted, {false, true}},
                                                            {Event::applyAllTapped, {false, false}},
                                                            {Event::applyAllConfirmed, {true, true}},
                                                            {Event::applyAllCancelled, {false, false}}};
  for (const auto& [event, expected] : events) {
    EXPECT_EQ(ShootingWhiteBalancePopoverPolicy::startsThumbnailRefresh(event), expected.first)
        << static_cast<int>(event);
    EXPECT_EQ(ShootingWhiteBalancePopoverPolicy::updatesOpenPhoto(event), expected.second)
        << static_cast<int>(event);
  }

  // The first ID wins when present. The second is only a fallback and needs the flag, so with
  // false there is no photo to reload.
  EXPECT_EQ(ShootingViewerWhiteBalanceReload::viewerPhotoID("a", "b", true), "a");
  EXPECT_EQ(ShootingViewerWhiteBalanceReload::viewerPhotoID(std::nullopt, "b", true), "b");
  EXPECT_EQ(ShootingViewerWhiteBalanceReload::viewerPhotoID(std::nullopt, "b", false), std::nullopt);
}

}  // namespace
}  // namespace kelmora
