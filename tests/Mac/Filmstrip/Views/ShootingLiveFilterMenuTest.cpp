// Guards the review filter controls against rows, menu entries and switch segments that show one
// filter while the model applies another, a choice that cannot be switched off again, and a filtered
// filmstrip that still shows (or loses) the wrong photos.
#include "Mac/Filmstrip/Views/ShootingLiveFilterMenu.hpp"

#include <QMenu>
#include <QTest>

#include "Mac/Filmstrip/Views/ShootingReviewFilterList.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/ShootingSelectionSwitch.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceFilmstripModel.hpp"
#include "tests/Mac/Workspace/Views/ShootingActionViewsFixture.hpp"

namespace kelmora {
namespace {

using F = ShootingReviewFilter;
using Segment = ShootingSelectionSwitch::Segment;
using IDs = std::vector<std::string>;

// Fixture for tests that click real rows, trigger real menu actions and then read the outcome back
// from the model's filters. The marks set below are shared by the tests: of the four photos,
// ids[1] is picked, ids[2] is rejected, and ids[0] and ids[3] stay unmarked, which is where the
// expected counts and visible lists come from.
class ShootingLiveFilterMenuTest : public test::ShootingActionViewsTest {
 protected:
  void SetUp() override {
    test::ShootingActionViewsTest::SetUp();
    topics().marks()->applyPick({ids[1]});
    topics().marks()->applyReject({ids[2]});
  }

  // The entry of `filter` in the menu as it is about to show.
  static QAction* entry(ShootingLiveFilterMenu& menu, F filter) {
    // The menu is never popped up, so the signal is emitted by hand to make it bring its entries
    // up to date. An action fetched earlier should not be reused after this, because the entries
    // may have been rebuilt.
    Q_EMIT menu.filterMenu()->aboutToShow();
    for (QAction* action : menu.filterMenu()->actions()) {
      // Matching goes by the raw value kept in the action's data, not by its text, so the lookup
      // does not depend on the wording shown to the user.
      if (action->data().toString().toStdString() == rawValue(filter)) return action;
    }
    // A null result is a valid answer: one test uses it to prove that a filter is not offered.
    // Callers that trigger the result rely on the entry being there.
    return nullptr;
  }
};

TEST_F(ShootingLiveFilterMenuTest, RowsChooseAndSwitchOffFiltersOverTheWholeShooting) {
  ShootingReviewFilterList list(makeShootingWorkspaceFilmstripModel(*assembly), window.get());
  EXPECT_EQ(list.row(F::all)->count(), 4);  // rejected photos count here, though hidden
  EXPECT_EQ(list.row(F::picks)->count(), 1);
  EXPECT_EQ(list.row(F::rejected)->count(), 1);
  EXPECT_TRUE(list.row(F::all)->isActive());
  // With no filter on, ids[2] is left out because it is rejected, so three photos show while the
  // row counts four.
  EXPECT_EQ(model().filters().visiblePhotoIDs(), (IDs{ids[0], ids[1], ids[3]}));

  QTest::mouseClick(list.row(F::picks), Qt::LeftButton);
  EXPECT_EQ(model().filters().reviewFilter.value(), F::picks);
  EXPECT_TRUE(list.row(F::picks)->isActive());
  EXPECT_FALSE(list.row(F::all)->isActive());
  EXPECT_EQ(model().filters().visiblePhotoIDs(), (IDs{ids[1]}));

  QTest::mouseClick(list.row(F::picks), Qt::LeftButton);  // the active row switches off
  EXPECT_EQ(model().filters().reviewFilter.value(), F::all);
  QTest::mouseClick(list.row(F::rejected), Qt::LeftButton);
  EXPECT_EQ(model().filters().visiblePhotoIDs(), (IDs{ids[2]}));
  QTest::mouseClick(list.row(F::all), Qt::LeftButton);
  // The second click lands on the row that is already active. Switching off means going back to
  // all, so here it must change nothing.
  QTest::mouseClick(list.row(F::all), Qt::LeftButton);  // all stays all
  EXPECT_EQ(model().filters().reviewFilter.value(), F::all);
  EXPECT_TRUE(list.row(F::all)->isActive());
}

TEST_F(ShootingLiveFilterMenuTest, MenuEntriesToggleAndTheLabelFollows) {
  // With false the menu offers picks as well as rejected, and its title follows the review filter
  // alone. The test after this one passes true.
  ShootingLiveFilterMenu menu(makeShootingWorkspaceFilmstripModel(*assembly), false, window.get());
  EXPECT_EQ(menu.title().toStdString(), L::text("shooting.review.filter"));
  EXPECT_TRUE(menu.isCleared());
  EXPECT_EQ(menu.font().weight(), QFont::Normal);
  Q_EMIT menu.filterMenu()->aboutToShow();
  EXPECT_TRUE(menu.filterMenu()->actions().front()->isChecked());  // the reset carries the check

  entry(menu, F::picks)->trigger();
  EXPECT_EQ(model().filters().reviewFilter.value(), F::picks);
  EXPECT_EQ(menu.title().toStdString(), L::text("shooting.review.picks"));
  EXPECT_EQ(menu.font().weight(), QFont::DemiBold);
  EXPECT_EQ(model().filters().visiblePhotoIDs(), (IDs{ids[1]}));
  // The entry is fetched again so that the menu refreshes first; the check mark is then read from
  // the state after the trigger above.
  QAction* picks = entry(menu, F::picks);
  EXPECT_TRUE(picks->isChecked());
  picks->trigger();  // choosing the checked filter again returns to all
  EXPECT_EQ(model().filters().reviewFilter.value(), F::all);

  entry(menu, F::rejected)->trigger();
  EXPECT_EQ(model().filters().visiblePhotoIDs(), (IDs{ids[2]}));
  // The first action is the reset entry. The menu is refreshed before it is taken, since front()
  // needs a filled list.
  Q_EMIT menu.filterMenu()->aboutToShow();
  menu.filterMenu()->actions().front()->trigger();
  EXPECT_EQ(model().filters().reviewFilter.value(), F::all);
  EXPECT_EQ(model().filters().visiblePhotoIDs().size(), 3u);
}

TEST_F(ShootingLiveFilterMenuTest, WithTheSelectionTheMenuNamesTheSliceAndClearsBoth) {
  ShootingLiveFilterMenu menu(makeShootingWorkspaceFilmstripModel(*assembly), true, window.get());
  EXPECT_EQ(menu.title().toStdString(), L::text("shooting.selection.more"));
  EXPECT_EQ(entry(menu, F::picks), nullptr);  // only the rejected photos are offered here
  entry(menu, F::rejected)->trigger();
  EXPECT_EQ(menu.title().toStdString(), L::text("shooting.review.rejected"));
  // The slice is changed through the topics, not through the menu, so the title has to follow
  // changes made elsewhere. Both filters are now active and the title joins them, slice first.
  topics().filters()->updateSelectionFilter(PhotoSelectionSlice::unreviewed);
  EXPECT_EQ(menu.title().toStdString(), L::text("shooting.selection.filter.unreviewed") + " \u00B7 " +
                                            L::text("shooting.review.rejected"));
  Q_EMIT menu.filterMenu()->aboutToShow();
  // One reset has to clear both filters; if it cleared only the review filter, the unreviewed
  // slice would go on hiding photos.
  menu.filterMenu()->actions().front()->trigger();
  EXPECT_EQ(model().filters().reviewFilter.value(), F::all);
  EXPECT_EQ(model().filters().selectionFilter.value(), PhotoSelectionSlice::all);
}

// The controls hold the model only through the filmstrip's view of it: neither keeps the model alive,
// and once it is gone a row, an entry built before and the menu rebuilt after do nothing.
TEST_F(ShootingLiveFilterMenuTest, TheControlsFollowTheModelOnlyWhileItLives) {
  const auto view = makeShootingWorkspaceFilmstripModel(*assembly);
  // A weak pointer lets the test watch the model without keeping it alive itself, which would
  // defeat the check after closing.
  const std::weak_ptr<ImageCaptureBackgroundShootingService> weakModel = assembly->model();
  ShootingReviewFilterList list(view, window.get());
  ShootingLiveFilterMenu menu(view, false, window.get());
  // This entry is built while the model lives and is kept on purpose, to be triggered after the
  // model is gone.
  QAction* picks = entry(menu, F::picks);
  ASSERT_NE(picks, nullptr);
  ASSERT_NE(view->lock(), nullptr);

  closeWorkspace();
  // The list, the menu and the view all still exist here, so an expired pointer shows that none of
  // them owns the model.
  EXPECT_TRUE(weakModel.expired());
  EXPECT_EQ(view->lock(), nullptr);
  EXPECT_EQ(view->thumbnails(), nullptr);
  EXPECT_EQ(view->removal(), nullptr);
  // The old action has to be triggered before the menu is refreshed below, because that refresh
  // leaves the menu without actions.
  picks->trigger();
  QTest::mouseClick(list.row(F::rejected), Qt::LeftButton);
  EXPECT_TRUE(menu.isCleared());
  Q_EMIT menu.filterMenu()->aboutToShow();
  EXPECT_TRUE(menu.filterMenu()->actions().isEmpty());
}

TEST_F(ShootingLiveFilterMenuTest, SelectionSwitchSegmentsCountAndSwitch) {
  ShootingSelectionSwitch selector(assembly->model(), assembly->topics(), window.get());
  // Four photos less the rejected ids[2] give three, whereas the list's row for all counts four.
  EXPECT_EQ(selector.segment(Segment::all)->count(), 3);  // rejected photos are not counted
  EXPECT_EQ(selector.segment(Segment::chosen)->count(), 1);
  EXPECT_EQ(selector.segment(Segment::rejected)->count(), 1);
  EXPECT_TRUE(selector.segment(Segment::all)->isActive());

  QTest::mouseClick(selector.segment(Segment::rejected), Qt::LeftButton);
  EXPECT_EQ(model().filters().reviewFilter.value(), F::rejected);
  EXPECT_TRUE(selector.segment(Segment::rejected)->isActive());
  EXPECT_FALSE(selector.segment(Segment::all)->isActive());
  QTest::mouseClick(selector.segment(Segment::rejected), Qt::LeftButton);
  EXPECT_EQ(model().filters().reviewFilter.value(), F::all);

  // A review filter is set first so that the click on chosen has something to clear. Chosen works
  // through the selection filter, with the slice final, and picks left active beside it would
  // narrow the photos twice.
  topics().filters()->updateReviewFilter(F::picks);
  QTest::mouseClick(selector.segment(Segment::chosen), Qt::LeftButton);
  EXPECT_EQ(model().filters().reviewFilter.value(), F::all);
  EXPECT_EQ(model().filters().selectionFilter.value(), PhotoSelectionSlice::final);
  EXPECT_TRUE(selector.segment(Segment::chosen)->isActive());
  // A second click on the active segment returns the selection filter to all, just as rejected
  // does with the review filter.
  QTest::mouseClick(selector.segment(Segment::chosen), Qt::LeftButton);
  EXPECT_EQ(model().filters().selectionFilter.value(), PhotoSelectionSlice::all);
  QTest::mouseClick(selector.segment(Segment::all), Qt::LeftButton);
  EXPECT_TRUE(selector.segment(Segment::all)->isActive());
}

}  // namespace
}  // namespace kelmora
