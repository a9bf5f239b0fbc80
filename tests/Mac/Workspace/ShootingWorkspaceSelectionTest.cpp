// Guards against selection operations that scroll when the user clicked, lose the primary photo,
// range from the wrong end, step past the filmstrip, or leave the selection on removed photos.

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"

#include <gtest/gtest.h>

#include "tests/Mac/Workspace/WorkspaceTestSupport.hpp"

namespace kelmora {
namespace {

using test::WorkspaceHarness;
using IDSet = std::set<std::string>;

// The harness's parts, also counting fit prefetch pumps and thumbnail reconciles.
struct CountingParts final : test::HarnessParts {
  // References into the fixture's counters: the model holds this object through a shared pointer,
  // while a test reads or resets the counts directly.
  int& pumps;
  int& reconciles;
  CountingParts(test::WorkspaceHarness& harness, int& pumpCount, int& reconcileCount)
      : HarnessParts(harness), pumps(pumpCount), reconciles(reconcileCount) {}
  // Counts the call and does nothing else, so no prefetch work starts in these tests.
  void pumpFitPrefetch() override { ++pumps; }
  void scheduleThumbReconcile(double) override { ++reconciles; }
};

// Opens a shooting of ten photos, p1 to p10, in the harness. Photo pN sits at filmstrip index N -
// 1, which the viewport test relies on. The tests change the selection through `h.topics` and read
// the result through `m`, which refers to the model inside `h` and therefore has to be declared
// after it.
class Selection : public ::testing::Test {
 protected:
  LiveShootingSession shooting = test::shootingWithPhotos(10);
  WorkspaceHarness h{{shooting}};
  ImageCaptureBackgroundShootingService& m = *h.model;
  int pumps = 0;
  int reconciles = 0;
  void SetUp() override {
    // Opening comes before the counting parts are installed, so calls it makes to the harness's
    // earlier parts are not in the counters.
    ASSERT_TRUE(h.topics.history()->presentLiveHistory(shooting, test::locatorIn("/o")));
    m.setParts(std::make_shared<CountingParts>(h, pumps, reconciles));
  }
};

TEST_F(Selection, OpeningSelectsTheFirstPhotoAndScrollsToIt) {
  EXPECT_EQ(m.selection().selectedPhotoID.value(), "p1");
  EXPECT_EQ(m.selection().filmstripSelectionOrigin(), FilmstripSelectionOrigin::shootingOpen);
  // A scroll is requested when the pending generation equals the current one; with no scroll
  // outstanding the pending value is empty, as the next test checks.
  EXPECT_EQ(m.selection().filmstripEnsureVisiblePendingGeneration(),
            m.selection().filmstripEnsureVisibleGeneration());
}

TEST_F(Selection, ClicksKeysAndProgrammaticChangesScrollAsTheirOriginSays) {
  h.topics.selection()->selectOnlyPhoto("p3", FilmstripSelectionOrigin::thumbnailClick);
  EXPECT_FALSE(m.selection().filmstripEnsureVisiblePendingGeneration());
  // A programmatic change on its own leaves the filmstrip where it is; the scroll has to be asked
  // for with the third argument, as for p5 below.
  h.topics.selection()->selectOnlyPhoto("p4", FilmstripSelectionOrigin::programmatic);
  EXPECT_FALSE(m.selection().filmstripEnsureVisiblePendingGeneration());
  h.topics.selection()->selectOnlyPhoto("p5", FilmstripSelectionOrigin::programmatic, true);
  EXPECT_EQ(m.selection().filmstripEnsureVisiblePendingGeneration(),
            m.selection().filmstripEnsureVisibleGeneration());
  // Stepping needs no such argument: one step from p5 selects p6 and requests the scroll itself.
  h.topics.selection()->selectRelative(1);
  EXPECT_EQ(m.selection().selectedPhotoID.value(), "p6");
  EXPECT_EQ(m.selection().filmstripEnsureVisiblePendingGeneration(),
            m.selection().filmstripEnsureVisibleGeneration());
}

TEST_F(Selection, ToggleAndRange) {
  h.topics.selection()->selectOnlyPhoto("p2", FilmstripSelectionOrigin::thumbnailClick);
  // Toggling off the only selected photo must clear the primary as well as the set, or the primary
  // would name a photo that is not selected.
  h.topics.selection()->togglePhotoSelection("p2", FilmstripSelectionOrigin::thumbnailClick);
  EXPECT_TRUE(m.selection().selectedPhotoIDs->empty());
  EXPECT_FALSE(m.selection().selectedPhotoID.value());

  h.topics.selection()->selectOnlyPhoto("p2", FilmstripSelectionOrigin::thumbnailClick);
  // The range runs from p2, the photo selected just before, to p4 with both ends included.
  h.topics.selection()->selectPhotoRange("p4", false, FilmstripSelectionOrigin::thumbnailClick);
  EXPECT_EQ(m.selection().selectedPhotoIDs.value(), (IDSet{"p2", "p3", "p4"}));
  h.topics.selection()->togglePhotoSelection("p4",
                                             FilmstripSelectionOrigin::thumbnailClick);  // the primary leaves
  // The primary has to be a member of the selection, so when p4 leaves {p2, p3, p4} it passes to
  // p3, which is still selected.
  EXPECT_EQ(m.selection().selectedPhotoID.value(), "p3");
  h.topics.selection()->selectPhotoRange("p8", true, FilmstripSelectionOrigin::thumbnailClick);
  // The result has no gap: p4, toggled off a moment ago, is selected again because it lies between
  // the photos still selected and p8.
  EXPECT_EQ(m.selection().selectedPhotoIDs.value(), (IDSet{"p2", "p3", "p4", "p5", "p6", "p7", "p8"}));
}

TEST_F(Selection, ShiftStepsStopAtTheEnds) {
  h.topics.selection()->selectOnlyPhoto("p1", FilmstripSelectionOrigin::thumbnailClick);
  // Each step moves the primary end by one while p1 stays the fixed end, so three steps give p1 to
  // p4 with p4 as primary.
  for (int i = 0; i < 3; ++i) h.topics.selection()->extendVisibleSelection(1);
  EXPECT_EQ(m.selection().selectedPhotoIDs.value(), (IDSet{"p1", "p2", "p3", "p4"}));
  EXPECT_EQ(m.selection().selectedPhotoID.value(), "p4");
  // Ten steps back from p4 would pass the start, so the moving end stops at p1. That is also the
  // fixed end, and the range shrinks to the one photo.
  h.topics.selection()->extendVisibleSelection(-10);
  EXPECT_EQ(m.selection().selectedPhotoIDs.value(), IDSet{"p1"});
  h.topics.selection()->selectRelative(-3);
  EXPECT_EQ(m.selection().selectedPhotoID.value(), "p1");
  h.topics.selection()->selectOnlyPhoto("p10", FilmstripSelectionOrigin::thumbnailClick);
  h.topics.selection()->selectRelative(3);
  EXPECT_EQ(m.selection().selectedPhotoID.value(), "p10");
  // The delta keeps the 3 that was asked for, although the selection was already on the last photo
  // and did not move.
  EXPECT_EQ(m.selection().lastFilmstripNavDelta(), 3);
}

TEST_F(Selection, SelectAllContextMenuAndTargets) {
  h.topics.selection()->selectOnlyPhoto("p5", FilmstripSelectionOrigin::thumbnailClick);
  h.topics.selection()->selectAllVisiblePhotos();
  EXPECT_EQ(m.selection().selectedPhotoIDs->size(), 10u);
  // Selecting all widens the set but keeps the primary where it was, on p5, instead of moving it
  // to the first or last photo.
  EXPECT_EQ(m.selection().selectedPhotoID.value(), "p5");
  h.topics.selection()->prepareContextSelection("p7");  // inside the multi-selection: kept
  EXPECT_EQ(m.selection().selectedPhotoIDs->size(), 10u);
  // Narrows the selection to p1 and p2, so that p7 is now outside it and the context menu has to
  // replace the selection with p7 alone.
  h.topics.selection()->keepSelected(IDSet{"p1", "p2"});
  h.topics.selection()->prepareContextSelection("p7");
  EXPECT_EQ(m.selection().selectedPhotoIDs.value(), IDSet{"p7"});

  // The record is changed directly in the flag source, so the model learns of it only through the
  // refresh that follows.
  h.flags.records["p7"].reject = true;
  m.refreshReviews({"p7"});                                      // now hidden by the review filter
  ASSERT_EQ(m.selection().selectionTargets({"p7"}).size(), 1u);  // still reached
}

TEST_F(Selection, RemovalSelectsTheNextPhotoOrTheOneBefore) {
  // The order from before the removal is what tells which photo came next. No photo is really
  // removed here, so the same list serves both cases.
  const auto previous = m.filters().visiblePhotoIDs();
  h.topics.selection()->selectOnlyPhoto("p4", FilmstripSelectionOrigin::thumbnailClick);
  h.topics.selection()->applyRemovalSelection(previous, {"p4"});
  EXPECT_EQ(m.selection().selectedPhotoID.value(), "p5");
  h.topics.selection()->selectOnlyPhoto("p10", FilmstripSelectionOrigin::thumbnailClick);
  // p10 is the last photo and has no successor, so the selection falls back to the one before it.
  h.topics.selection()->applyRemovalSelection(previous, {"p10"});
  EXPECT_EQ(m.selection().selectedPhotoID.value(), "p9");
}

TEST_F(Selection, ViewportNotesAndMinimalScroll) {
  using Decision = FilmstripMinimalScrollPolicy::Decision;
  // Starts from zero so that the exact count below covers only the viewport notes.
  pumps = 0;
  h.topics.selection()->noteFilmstripViewport(10, 0, false);
  // A reported count of 0 is raised to 1, so the viewport is never empty.
  EXPECT_EQ(m.selection().viewportCount(), 1);
  h.topics.selection()->noteFilmstripViewport(2, 5, true);
  h.topics.selection()->noteFilmstripViewport(2, 5, true);
  // One pump for the first note and one for the change to (2, 5). The identical third note adds
  // none, yet it still asks for a reconcile, hence at least three of those.
  EXPECT_EQ(pumps, 2);  // the repeat only schedules the reconcile
  EXPECT_GE(reconciles, 3);
  // First index 2 and count 5 cover indexes 2 to 6, which are p3 to p7. Index 1 lies before that
  // range, index 6 is its last member and index 7 lies just after it.
  EXPECT_EQ(m.selection().filmstripMinimalScrollDecision("p2"), Decision::revealLeading);   // index 1
  EXPECT_EQ(m.selection().filmstripMinimalScrollDecision("p7"), Decision::none);            // index 6
  EXPECT_EQ(m.selection().filmstripMinimalScrollDecision("p8"), Decision::revealTrailing);  // index 7
  // p1 is still selected from the opening, so the estimate is built around index 0. It is marked
  // untrusted because nothing measured it.
  h.topics.selection()->noteFilmstripViewportAroundSelection(4);
  EXPECT_FALSE(m.selection().filmstripScrollViewportTrusted());
  // An estimated viewport (first 0 around p1) always scrolls.
  EXPECT_EQ(m.selection().filmstripMinimalScrollDecision("p1"), Decision::revealLeading);
  // Index 1 comes after the estimated first index 0, so it is revealed from the trailing side; a
  // trusted range containing it would give none.
  EXPECT_EQ(m.selection().filmstripMinimalScrollDecision("p2"), Decision::revealTrailing);
}

TEST_F(Selection, ScrollProbeGivesTheFirstIndexAndAVanishedViewChangesNothing) {
  m.setScrollProbe([] {
    return std::optional<ImageCaptureBackgroundShootingService::Components::ScrollProbe>({350, 100});
  });
  h.topics.selection()->syncFilmstripViewportFromScrollOffset();
  // 350 / 100 is 3.5, and the partly scrolled item counts as the first one, so the result is 3 and
  // not 4.
  EXPECT_EQ(m.selection().viewportFirst(), 3);
  EXPECT_TRUE(m.selection().filmstripScrollViewportTrusted());
  m.setScrollProbe(
      [] { return std::optional<ImageCaptureBackgroundShootingService::Components::ScrollProbe>(); });
  h.topics.selection()->syncFilmstripViewportFromScrollOffset();
  // An empty probe result must not be read as offset 0, which would throw the viewport back to the
  // start.
  EXPECT_EQ(m.selection().viewportFirst(), 3);
}

TEST_F(Selection, ResumeFollowLatestPrefersTheLatestVisiblePhoto) {
  h.topics.selection()->setFollowLatest(false);
  // Makes p3 the latest photo although p10 is last in the filmstrip, so the two possible targets
  // differ. The current preview URL is handed back as it is.
  h.topics.intake()->noteLatest("p3", m.intake().latestPreviewURL.value());
  h.topics.selection()->resumeFollowLatest();
  EXPECT_TRUE(m.selection().followLatest.value());
  EXPECT_EQ(m.selection().selectedPhotoID.value(), "p3");
  h.flags.records["p3"].reject = true;
  m.refreshReviews({"p3"});
  h.topics.selection()->resumeFollowLatest();
  // p3 is still the latest but is now hidden by the review filter, so the last visible photo is
  // taken instead.
  EXPECT_EQ(m.selection().selectedPhotoID.value(), "p10");
}

}  // namespace
}  // namespace kelmora
