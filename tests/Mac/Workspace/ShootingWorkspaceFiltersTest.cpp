// Guards against filters that show rejected photos under `all`, apply culling slices to save-to-folder
// workspaces, count rejected or out-of-group photos, reorder photos with equal dates, or move the
// selection when a filter keeps its primary photo.

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"

#include <gtest/gtest.h>

#include "tests/Mac/Workspace/WorkspaceTestSupport.hpp"

namespace kelmora {
namespace {

using test::WorkspaceHarness;
using IDs = std::vector<std::string>;

// Four photos, p1 to p4, opened as a live shooting in which p2 is picked, p3 is rejected, p4 has
// four stars and p1 carries no mark. That spread lets each filter below be told apart by the
// photos it leaves visible.
class Filters : public ::testing::Test {
 protected:
  // p2 and p3 get the same capture date, 50 s after 1970, so a capture sort has a tie to resolve;
  // p1 and p4 keep whatever the helper gave them.
  LiveShootingSession shooting = [] {
    auto s = test::shootingWithPhotos(4);
    s.photos[1].captureDate = Date::fromSecondsSince1970(50);
    s.photos[2].captureDate = Date::fromSecondsSince1970(50);
    return s;
  }();
  // The harness takes `shooting` in its initializer, so it has to stay declared after it, and `m`
  // after the harness: members are initialized in declaration order.
  WorkspaceHarness h{{shooting}};
  ImageCaptureBackgroundShootingService& m = *h.model;
  void SetUp() override {
    h.flags.records["p2"].pick = true;
    h.flags.records["p3"].reject = true;
    h.flags.records["p4"].rating = 4;
    ASSERT_TRUE(h.topics.history()->presentLiveHistory(shooting, test::locatorIn("/o")));
  }
};

// With the default filter p3 is missing because of its reject mark, although no other condition
// excludes it. The star filter then finds p4 alone, as the other three have fewer than four stars,
// and clearing brings the filter back to `all`.
TEST_F(Filters, RejectedPhotosShowOnlyUnderTheRejectedFilter) {
  EXPECT_EQ(m.filters().visiblePhotoIDs(), (IDs{"p1", "p2", "p4"}));
  h.topics.filters()->updateReviewFilter(ShootingReviewFilter::rejected);
  EXPECT_EQ(m.filters().visiblePhotoIDs(), IDs{"p3"});
  h.topics.filters()->updateReviewFilter(ShootingReviewFilter::atLeast4);
  EXPECT_EQ(m.filters().visiblePhotoIDs(), IDs{"p4"});
  h.topics.filters()->clearReviewAndSelectionFilters();
  EXPECT_EQ(m.filters().reviewFilter.value(), ShootingReviewFilter::all);
}

// The pick puts p2 into the `final` slice, and nothing is in `preselection`.
TEST_F(Filters, SlicesApplyOnlyToLiveShootingsAndCountsSkipRejects) {
  h.topics.filters()->updateSelectionFilter(PhotoSelectionSlice::final);
  EXPECT_EQ(m.filters().visiblePhotoIDs(), IDs{"p2"});
  h.topics.filters()->updateSelectionFilter(PhotoSelectionSlice::preselection);
  EXPECT_TRUE(m.filters().visiblePhotoIDs().empty());
  // The counts are asked for while the `preselection` slice shows an empty strip, so they may not
  // depend on the active slice: 4 photos less the rejected p3 give 3, and the one pick gives 1.
  EXPECT_EQ(m.filters().selectionCount(PhotoSelectionSlice::all), 3);
  EXPECT_EQ(m.filters().selectionCount(PhotoSelectionSlice::final), 1);
  m.clearLiveBrowseForSession();  // a save-to-folder workspace ignores the slice
  EXPECT_EQ(m.filters().visiblePhotoIDs(), (IDs{"p1", "p2", "p4"}));
}

TEST_F(Filters, CaptureSortsKeepManualOrderForEqualDatesAndFallBackToAdded) {
  h.topics.filters()->setFilmstripSort(ShootingFilmstripSort::captureAscending);
  // A rejected p3 would be hidden and the tie with p2 could not be seen, so its record is removed
  // and the model is told to read that photo's marks again.
  h.flags.records.erase("p3");
  m.refreshReviews({"p3"});
  EXPECT_EQ(m.filters().visiblePhotoIDs(), (IDs{"p2", "p3", "p1", "p4"}));
  h.topics.filters()->setFilmstripSort(ShootingFilmstripSort::captureDescending);
  // Turning round the ascending list p2, p3, p1, p4 would give p4, p1, p3, p2. The expected list
  // ends in p2, p3 instead: the direction applies to the dates, while photos with equal dates stay
  // in manual order both ways.
  EXPECT_EQ(m.filters().visiblePhotoIDs(), (IDs{"p4", "p1", "p2", "p3"}));
}

// The toggles build a selection of two photos whose primary was added last: toggling p2 off and on
// again makes it primary after p1. The picks filter then hides p1, which has to leave the
// selection, while p2 stays selected and primary.
TEST_F(Filters, KeepingThePrimaryOnlyTrimsTheSelection) {
  h.topics.selection()->selectOnlyPhoto("p2", FilmstripSelectionOrigin::thumbnailClick);
  h.topics.selection()->togglePhotoSelection("p1", FilmstripSelectionOrigin::thumbnailClick);
  h.topics.selection()->togglePhotoSelection("p2", FilmstripSelectionOrigin::thumbnailClick);
  h.topics.selection()->togglePhotoSelection("p2",
                                             FilmstripSelectionOrigin::thumbnailClick);  // p2 primary, p1 too
  h.topics.filters()->updateReviewFilter(ShootingReviewFilter::picks);
  EXPECT_EQ(m.selection().selectedPhotoIDs.value(), std::set<std::string>{"p2"});
  EXPECT_EQ(m.selection().selectedPhotoID.value(), "p2");
}

// Replacing the workspace with an equal one must not notify subscribers again; a second
// notification would bring the count to 2.
TEST_F(Filters, SameCullingStateTwiceChangesNothing) {
  PhotoSelectionWorkspace workspace;
  workspace.selections["p1"] = PortablePhotoSelection{};
  int changes = 0;
  auto subscription = m.filters().liveSelections.subscribe([&](const auto&) { ++changes; }, {true});
  h.topics.filters()->replaceLiveSelectionWorkspace(workspace);
  h.topics.filters()->replaceLiveSelectionWorkspace(workspace);
  EXPECT_EQ(changes, 1);
}

// Three photos and one attribute with the `legacyGroup` role. Group membership exists twice here,
// as a photo's `groupID` and as an attribute value, and the tests check that the model keeps both
// in step.
class Groups : public ::testing::Test {
 protected:
  // These IDs are used by the initializer of `shooting`, so they must be declared before it.
  UUID groupA = UUID::random(), legacy = UUID::random(), valueA = UUID::random();
  LiveShootingSession shooting = [this] {
    auto s = test::shootingWithPhotos(3);
    s.photos[0].groupID = groupA;
    // The value "A" ends with `groupA`, which is the link that lets a group be translated into an
    // attribute value and back.
    s.attributes = std::vector<LiveShootingAttribute>{{legacy,
                                                       "Group",
                                                       0,
                                                       Date(),
                                                       {{valueA, "A", 0, Date(), groupA}},
                                                       LiveShootingAttributeRole::legacyGroup}};
    // p1 carries the group in both forms, the attribute map being keyed by the attribute's ID as a
    // string; p2 and p3 start without either.
    s.photoAttributes =
        std::map<std::string, LiveShootingPhotoAttributeMap>{{"p1", {{{legacy.string(), valueA}}}}};
    return s;
  }();
  WorkspaceHarness h{{shooting}};
  ImageCaptureBackgroundShootingService& m = *h.model;
  void SetUp() override {
    ASSERT_TRUE(h.topics.history()->presentLiveHistory(shooting, test::locatorIn("/o")));
  }
};

// Setting either filter rewrites the other, but only a concrete group has a counterpart. Value A
// becomes group A and the reverse, whereas "unassigned" on one side turns into no constraint on
// the other: `all()` for the group filter, an empty choice set for the attribute filter.
TEST_F(Groups, LegacyGroupAndAttributeFilterFollowEachOther) {
  LiveShootingAttributeBrowseFilter filter;
  filter.set(legacy, std::optional<UUID>(valueA));
  m.setAttributeBrowse(filter);
  EXPECT_EQ(m.liveGroupBrowse.value(), LiveGroupBrowseFilter::group(groupA));
  EXPECT_EQ(m.filters().visiblePhotoIDs(), IDs{"p1"});

  LiveShootingAttributeBrowseFilter unassigned;
  unassigned.set(legacy,
                 LiveShootingAttributeBrowseFilter::Choices{LiveShootingAttributeFilterChoice::unassigned()});
  m.setAttributeBrowse(unassigned);
  EXPECT_EQ(m.liveGroupBrowse.value(), LiveGroupBrowseFilter::all());

  m.setLiveGroupBrowse(LiveGroupBrowseFilter::group(groupA));
  EXPECT_EQ(m.attributeBrowse->choices(legacy).size(), 1u);
  m.setLiveGroupBrowse(LiveGroupBrowseFilter::unassigned());
  EXPECT_TRUE(m.attributeBrowse->choices(legacy).empty());
}

TEST_F(Groups, AssigningNoGroupRemovesTheLegacyValueAndNonParticipantsAreLeftAlone) {
  // Passing no group has to clear both forms; a value left in `attributeAssignments` would still
  // place p1 in group A for the attribute filter.
  m.applyLiveGroupAssignment({"p1"}, std::nullopt);
  EXPECT_FALSE(h.item("p1").liveGroupID);
  EXPECT_FALSE(h.item("p1").attributeAssignments.contains(legacy.string()));
  // p2 is taken out of live groups here, so the next assignment must leave its group as it was. p3
  // still participates and receives `valueA`, though the call names only the group.
  h.topics.selection()->reviseItems([](auto& items) { items[1].participatesInLiveGroup = false; });
  const auto before = h.item("p2");
  m.applyLiveGroupAssignment({"p2"}, groupA);
  EXPECT_EQ(h.item("p2").liveGroupID, before.liveGroupID);
  m.applyLiveGroupAssignment({"p3"}, groupA);
  EXPECT_EQ(h.item("p3").attributeAssignments.at(legacy.string()), valueA);
}

TEST_F(Groups, FollowLatestMovesTheBrowseFilterToTheNewestPhoto) {
  h.topics.selection()->setFollowLatest(true);
  h.topics.intake()->noteLatest("p3", m.intake().latestPreviewURL.value());
  // The click moves the selection away from the newest photo, so ending on p3 can only come from
  // the assignment below, with follow-latest on.
  h.topics.selection()->selectOnlyPhoto("p1", FilmstripSelectionOrigin::thumbnailClick);
  m.applyAttributeAssignments({{"p3", LiveShootingPhotoAttributeMap{{{legacy.string(), valueA}}}}});
  EXPECT_EQ(m.attributeBrowse->choices(legacy).size(), 1u);
  EXPECT_EQ(m.selection().selectedPhotoID.value(), "p3");
  // Removing the attribute from the catalog drops its constraint on the next sync.
  LiveShootingSession without = shooting;
  without.attributes.reset();
  m.syncLiveAttributes(without);
  EXPECT_FALSE(m.attributeBrowse->isActive());
}

}  // namespace
}  // namespace kelmora
