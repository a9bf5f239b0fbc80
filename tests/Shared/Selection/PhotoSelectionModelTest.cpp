// Guards the culling screen's state: a screen that opens straight into a running culling without the
// user resuming it, a change that is not handed over for saving (and so lost when the screen closes),
// late image results shown for a photo the screen has moved past, and unbounded thumbnail loads.
#include "Shared/Selection/PhotoSelectionModel.hpp"

#include <gtest/gtest.h>

#include "tests/Shared/Selection/SelectionTestSupport.hpp"

namespace kelmora {
namespace {

using selection_test::at;
using Mode = PhotoSelectionModelState::Mode;

// Stands in for the shooting that the model loads from and saves to. The callbacks hold a pointer
// to this object, so a Screen must outlive its models and must not be moved or copied in their
// place.
struct Screen {
  std::vector<std::string> photoIDs;
  PhotoSelectionWorkspace stored;  // what the shooting holds; saveWorkspace writes here
  int saves = 0;
  int changes = 0;

  PhotoSelectionModel<std::string> model(const std::string& key = "unassigned",
                                         PhotoComparisonFilterSpec filter = {}) {
    PhotoSelectionModel<std::string> m(
        key, std::nullopt, std::move(filter),
        [this](const PhotoComparisonFilterSpec&, const std::optional<UUID>&) {
          // The photos and the stored workspace are read when the model loads, not when it is
          // built, so a test can change them in between and see the effect at the next prepare or
          // reload.
          PhotoSelectionLoad load;
          for (const auto& id : photoIDs) load.photos.push_back({id, "/photos/" + id + ".jpg"});
          load.workspace = stored;
          // A non-zero count makes it visible whether the model passes the number on.
          load.excludedVideos = 1;
          return load;
        },
        [this](const PhotoSelectionWorkspace& workspace) {
          stored = workspace;
          ++saves;
        });
    m.onChange = [this] { ++changes; };
    return m;
  }
};

TEST(PhotoSelectionModel, OpeningModeFollowsThePhotosAndTheStoredCulling) {
  struct Case {
    std::vector<std::string> photos;
    bool running;
    Mode expected;
  };
  // No photo is empty, one is lone because there is nothing to compare it with, and three are
  // ready. The same three with a stored cursor open as paused, so the user has to resume.
  for (const auto& c :
       {Case{{}, false, Mode::empty}, Case{{"A"}, false, Mode::lone},
        Case{{"A", "B", "C"}, false, Mode::ready}, Case{{"A", "B", "C"}, true, Mode::paused}}) {
    Screen screen{c.photos, {}, 0, 0};
    if (c.running) {
      // The cursor is stored under the key that model() uses by default; under another key the
      // screen would not find it and would open as ready.
      screen.stored = PhotoSelectionEngine::start("unassigned", std::nullopt, c.photos, {}, at(0));
    }
    auto model = screen.model();
    // Building the model loads nothing, so every check on its contents has to follow prepare.
    EXPECT_FALSE(model.didPrepare());
    model.prepare(at(1));
    EXPECT_EQ(model.mode(), c.expected) << c.photos.size();
    EXPECT_EQ(model.excludedVideos(), 1);
    EXPECT_EQ(model.orderedIDs(), c.photos);
    EXPECT_EQ(screen.saves, 0);  // opening alone changes nothing stored
  }
}

TEST(PhotoSelectionModel, EveryDecisionIsSavedAndUndoReturnsToTheComparison) {
  Screen screen{{"A", "B", "C"}, {}, 0, 0};
  auto model = screen.model();
  model.prepare(at(0));
  model.decide(PhotoSelectionDecisionKind::keepCurrent, at(1));  // not comparing yet: ignored
  EXPECT_EQ(screen.saves, 0);

  model.start(at(2));
  EXPECT_EQ(model.mode(), Mode::compare);
  EXPECT_EQ(model.favoriteID(), "A");
  EXPECT_EQ(model.challengerID(), "B");
  // B replaces A and meets C, then B is kept and the queue is empty, which finishes the round. The
  // 3 saves are the start and the two decisions.
  model.decide(PhotoSelectionDecisionKind::replaceCurrent, at(3));
  model.decide(PhotoSelectionDecisionKind::keepCurrent, at(4));
  EXPECT_EQ(model.mode(), Mode::finished);
  EXPECT_EQ(screen.saves, 3);
  EXPECT_EQ(screen.stored, model.workspace());

  // Undoing the last decision puts C back as challenger and reopens the finished round. The result
  // must also reach the store, or reopening would bring back the finished state.
  model.undo(at(5));
  EXPECT_EQ(model.mode(), Mode::compare);
  EXPECT_EQ(model.challengerID(), "C");
  EXPECT_EQ(screen.stored, model.workspace());

  // Leaving and coming back: the culling waits, paused, until resumed.
  auto reopened = screen.model();
  // A second model on the same Screen sees only what was saved, so finding C again after resume
  // proves that the undo was stored.
  reopened.prepare(at(6));
  EXPECT_EQ(reopened.mode(), Mode::paused);
  reopened.resume();
  EXPECT_EQ(reopened.mode(), Mode::compare);
  EXPECT_EQ(reopened.challengerID(), "C");
  reopened.pause();
  EXPECT_EQ(reopened.mode(), Mode::paused);
  // Resetting removes the stored cursor, so the next opening is ready and not paused.
  reopened.reset(at(7));
  EXPECT_EQ(reopened.mode(), Mode::ready);
  EXPECT_TRUE(screen.stored.cursors.empty());
}

TEST(PhotoSelectionModel, AComparisonRecordsItsPhotosAndAppearsInTheResumeList) {
  Screen screen{{"A", "B"}, {}, 0, 0};
  // The comparison is created in the stored workspace before the model opens, because the model
  // recognises a comparison by finding its key there.
  const auto definition = PhotoSelectionEngine::openOrCreateComparison({}, screen.stored, at(0));
  const std::string key = PhotoSelectionEngine::comparisonKey(definition.comparisonID);
  auto model = screen.model(key);
  model.prepare(at(1));
  EXPECT_TRUE(model.isComparison());
  // Unlike a plain culling, opening a comparison saves once, because its photos are written into
  // the definition. Without them and without a cursor the resume list would leave it out.
  EXPECT_EQ(screen.saves, 1);
  EXPECT_EQ(screen.stored.comparisons.at(key).participantIDs, (std::vector<std::string>{"A", "B"}));
  auto items = PhotoSelectionEngine::listResumableComparisons(screen.stored);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].status, PhotoComparisonResumeStatus::ready);
  EXPECT_EQ(items[0].progressTotal, 2);

  model.start(at(2));
  // Starting stores a cursor for the comparison, and that moves its entry from ready to running.
  EXPECT_EQ(PhotoSelectionEngine::listResumableComparisons(screen.stored)[0].status,
            PhotoComparisonResumeStatus::running);
}

TEST(PhotoSelectionModel, LateOrForeignImagesAreDroppedAndThumbnailLoadsAreBounded) {
  Screen screen{{"A", "B", "C", "D", "E", "F"}, {}, 0, 0};
  auto model = screen.model();
  model.prepare(at(0));
  const auto first = model.beginLargeLoad();
  // Beginning a second load makes the first token stale, so its result is refused although photo A
  // is still on screen. A current token is not enough either: Z is refused because it is not among
  // the loaded photos.
  const auto second = model.beginLargeLoad();
  EXPECT_FALSE(model.storeLarge(first, "A", "old"));
  EXPECT_TRUE(model.storeLarge(second, "B", "new"));
  EXPECT_FALSE(model.storeLarge(second, "Z", "not on screen"));
  EXPECT_EQ(model.large().size(), 1u);

  // Of six requests the first four take the loading slots and E and F wait in order. The cast
  // discards the result on purpose, since only the counters matter here.
  for (const auto& id : model.orderedIDs()) (void)model.requestThumb(id);
  EXPECT_EQ(model.thumbInflight(), PhotoSelectionModelState::maxThumbLoads);
  EXPECT_EQ(model.thumbWait(), (std::deque<std::string>{"E", "F"}));
  EXPECT_FALSE(model.requestThumb("E"));  // already waiting, not queued twice
  // A finished load hands its slot straight to the next waiting photo, so E starts and the number
  // in flight stays at the limit.
  EXPECT_EQ(model.thumbLoadEnded(), "E");
  EXPECT_EQ(model.thumbInflight(), PhotoSelectionModelState::maxThumbLoads);
  // Each photo gets one retry; the second request for A is refused, which prevents endless
  // reloading of a broken image.
  EXPECT_TRUE(model.shouldRetryGalleryThumb("A"));
  EXPECT_FALSE(model.shouldRetryGalleryThumb("A"));

  // Photos that leave the screen take their images with them.
  model.storeThumb("C", "thumb");
  // Neither B, which has the large image, nor C, which has the thumbnail, is in the new list, so
  // both stores must end up empty after the reload.
  screen.photoIDs = {"A", "D"};
  model.reload(at(1));
  EXPECT_TRUE(model.large().empty());
  EXPECT_TRUE(model.thumbs().empty());
}

}  // namespace
}  // namespace kelmora
