// Guards against pick and reject that toggle the wrong way over a mixed selection, lose a photo's
// rating or colour, write marks under one alias only, cannot be undone and redone exactly, or leave
// the selection on a photo the filter just hid.

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"

#include <gtest/gtest.h>

#include "tests/Mac/Workspace/WorkspaceTestSupport.hpp"

namespace kelmora {
namespace {

using test::WorkspaceHarness;

class Marks : public ::testing::Test {
 protected:
  LiveShootingSession shooting = test::shootingWithPhotos(5);
  WorkspaceHarness h{{shooting}};
  void SetUp() override {
    h.flags.records["p1"].rating = 3;
    h.flags.records["p1"].colorTag = ShootingColorTag::red;
    h.flags.records["p2"].pick = true;
    h.flags.records["p3"].reject = true;
    h.flags.records["p3"].rating = 1;
    ASSERT_TRUE(h.topics.history()->presentLiveHistory(shooting, test::locatorIn("/o")));
  }
  std::vector<std::string> visible() const { return h.model->filters().visiblePhotoIDs(); }
};

TEST_F(Marks, PickTogglesOverTheTargetsAndKeepsRatingAndColour) {
  h.topics.marks()->applyPick({"p1", "p2"});
  EXPECT_TRUE(h.item("p1").pick);
  EXPECT_TRUE(h.item("p2").pick);
  EXPECT_EQ(h.item("p1").rating, 3);
  EXPECT_EQ(h.item("p1").colorTag, ShootingColorTag::red);
  h.topics.marks()->applyPick({"p1", "p2"});
  EXPECT_FALSE(h.item("p1").pick);
  EXPECT_FALSE(h.item("p2").pick);
}

TEST_F(Marks, MarksReachEveryAliasOfThePhoto) {
  h.topics.intake()->noteCaptureIdentity("claim-p4", "p4");
  h.topics.marks()->applyReject({"p4"});
  EXPECT_TRUE(h.flags.records["p4"].reject);
  EXPECT_TRUE(h.flags.records["claim-p4"].reject);
}

TEST_F(Marks, UndoAndRedoRestoreEveryMarkUnderTheActionName) {
  h.topics.selection()->reviseItems(
      [](auto& items) { items[2].reject = false; });  // show p3 despite its reject
  h.topics.marks()->applyPick({"p1", "p3"});
  EXPECT_TRUE(h.item("p1").pick);
  EXPECT_TRUE(h.item("p3").pick);
  EXPECT_FALSE(h.flags.records["p3"].reject);
  EXPECT_EQ(h.undo->undoActionName(), "Pick");

  h.undo->undo();
  EXPECT_FALSE(h.flags.records["p1"].pick);
  EXPECT_EQ(h.flags.records["p1"].rating, 3);
  EXPECT_EQ(h.flags.records["p1"].colorTag, ShootingColorTag::red);
  EXPECT_FALSE(h.flags.records["p3"].pick);
  EXPECT_FALSE(h.flags.records["p3"].reject);  // as the filmstrip showed it when the pick was made
  EXPECT_EQ(h.flags.records["p3"].rating, 1);
  EXPECT_FALSE(h.item("p1").pick);
  EXPECT_TRUE(h.undo->canRedo());
  EXPECT_EQ(h.undo->redoActionName(), "Pick");

  h.undo->redo();
  EXPECT_TRUE(h.item("p1").pick);
  EXPECT_TRUE(h.flags.records["p3"].pick);
  h.undo->undo();
  EXPECT_FALSE(h.item("p1").pick);
}

TEST_F(Marks, NoTargetNoUndo) {
  h.topics.selection()->clearPhotoSelection();
  h.topics.marks()->applyPick({});
  EXPECT_FALSE(h.undo->canUndo());
}

TEST_F(Marks, AdvanceAfterRatingMovesOnAndRejectUnderPicksFilterSelectsTheNextPick) {
  auto& m = *h.model;
  m.setAdvanceAfterRating(true);
  ASSERT_EQ(visible(), (std::vector<std::string>{"p1", "p2", "p4", "p5"}));  // p3 is rejected
  h.topics.selection()->selectOnlyPhoto("p5", FilmstripSelectionOrigin::thumbnailClick);
  h.topics.marks()->applyPick({"p5"});
  EXPECT_EQ(m.selection().selectedPhotoID.value(), "p4");  // the last photo: the one before it

  h.topics.marks()->applyPick({"p4"});
  h.topics.filters()->updateReviewFilter(ShootingReviewFilter::picks);
  ASSERT_EQ(visible(), (std::vector<std::string>{"p2", "p4", "p5"}));
  h.topics.selection()->selectOnlyPhoto("p2", FilmstripSelectionOrigin::thumbnailClick);
  h.topics.marks()->applyReject({"p2"});
  EXPECT_EQ(m.selection().selectedPhotoIDs.value(), std::set<std::string>{"p4"});
}

// Without advance a photo the mark hides stays selected (and shown) until the user steps on.
TEST_F(Marks, WithoutAdvanceUnpickingUnderPicksFilterKeepsThePhotoSelected) {
  auto& m = *h.model;
  h.topics.filters()->updateReviewFilter(ShootingReviewFilter::picks);
  h.topics.selection()->selectOnlyPhoto("p2", FilmstripSelectionOrigin::thumbnailClick);
  h.topics.marks()->applyPick({"p2"});
  EXPECT_TRUE(visible().empty());
  EXPECT_EQ(m.selection().selectedPhotoID.value(), "p2");
}

// A pick under a review filter: the visible order after it and where the selection lands, with the
// order before the pick taken once for both the targets and the navigation.
struct FilteredPickCase {
  const char* name;
  ShootingReviewFilter filter;
  bool advance;
  std::string picked;
  std::vector<std::string> visibleBefore;
  std::vector<std::string> visibleAfter;
  std::string selectedAfter;
};

void PrintTo(const FilteredPickCase& c, std::ostream* os) {
  *os << c.name;
}

class FilteredPick : public Marks, public ::testing::WithParamInterface<FilteredPickCase> {};

TEST_P(FilteredPick, LeavesTheFilteredOrderAndSelectionAsThePickMadeThem) {
  const auto& c = GetParam();
  auto& m = *h.model;
  h.topics.marks()->applyReject({"p4"});
  m.setAdvanceAfterRating(c.advance);
  h.topics.filters()->updateReviewFilter(c.filter);
  ASSERT_EQ(visible(), c.visibleBefore);
  const std::string& picked = c.picked;
  h.topics.selection()->selectOnlyPhoto(picked, FilmstripSelectionOrigin::thumbnailClick);
  h.topics.marks()->applyPick({picked});
  EXPECT_TRUE(h.item(picked).pick);
  EXPECT_EQ(visible(), c.visibleAfter);
  EXPECT_EQ(m.selection().selectedPhotoID.value(), c.selectedAfter);
  EXPECT_EQ(m.selection().selectedPhotoIDs.value(), std::set<std::string>{c.selectedAfter});
}

INSTANTIATE_TEST_SUITE_P(
    Marks, FilteredPick,
    ::testing::Values(
        // The pick clears the reject, so the photo leaves the rejected filter; without advance it stays
        // selected until the user steps on.
        FilteredPickCase{"rejectedWithoutAdvance",
                         ShootingReviewFilter::rejected,
                         false,
                         "p3",
                         {"p3", "p4"},
                         {"p4"},
                         "p3"},
        FilteredPickCase{
            "rejectedWithAdvance", ShootingReviewFilter::rejected, true, "p3", {"p3", "p4"}, {"p4"}, "p4"},
        // A pick keeps the photo unrated: it stays, and only an advance moves on (from the last photo,
        // back to the one before it).
        FilteredPickCase{"unratedWithoutAdvance",
                         ShootingReviewFilter::unrated,
                         false,
                         "p5",
                         {"p2", "p5"},
                         {"p2", "p5"},
                         "p5"},
        FilteredPickCase{"unratedWithAdvance",
                         ShootingReviewFilter::unrated,
                         true,
                         "p5",
                         {"p2", "p5"},
                         {"p2", "p5"},
                         "p2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Marks, MarkedPhotosMoveToTheFrontWhenSortedByModification) {
  h.topics.filters()->setFilmstripSort(ShootingFilmstripSort::modifiedDescending);
  h.topics.marks()->applyPick({"p4"});
  EXPECT_EQ(visible().front(), "p4");
}

TEST(WorkspaceSelectionAfterRange, Cases) {
  const std::vector<std::string> previous{"a", "b", "c", "d"};
  struct Case {
    std::set<std::string> acted;
    std::set<std::string> still;
    std::optional<std::string> expected;
  } cases[] = {
      {{"b"}, {"a", "b", "c", "d"}, "c"},
      {{"c", "d"}, {"a", "b"}, "b"},
      {{"a", "b", "c", "d"}, {"a", "b", "c", "d"}, "d"},
      {{"a", "b", "c", "d"}, {}, std::nullopt},
      {{"x"}, {"a"}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShootingWorkspaceMarks::selectionAfterRange(previous, c.acted, c.still), c.expected);
  }
}

}  // namespace
}  // namespace kelmora
