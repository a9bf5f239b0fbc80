// Guards against white-balance drags that write too often or too late, undo that brings back an
// intermediate slider value, thumbnails that keep the old balance, progress and notices shown for the
// wrong runs, and a thumbnail queue that reads the workspace's main-thread state.

#include <gtest/gtest.h>

#include <future>
#include <map>

#include "Mac/Develop/ShootingDevelopedThumbnailCache.hpp"
#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/Workspace/ShootingWorkspaceEditsTestSupport.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/RawChartFixture.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

ShootingRenderedWhiteBalance warm(double shift) {
  return {shift, 0};
}

struct WhiteBalanceTest : ::testing::Test {
  MainQueueTestClock clock;
  test::TempDir dir;
  LiveShootingStore store{{dir / "Library", std::nullopt}};
  test::FakeWorkspace workspace;
  LiveShootingSession shooting;
  test::FakeWorkspaceHost host{workspace};
  std::shared_ptr<ShootingWorkspaceEdits> edits;
  std::vector<bool> progressShown;
  Subscription shownSubscription;

  void SetUp() override {
    workspace.store = &store;
    shooting = test::placePhotos(store, workspace, dir / "files",
                                 {{"r1", "jpg"}, {"r2", "jpg"}, {"gone", "jpg"}, {"raw", "dng"}});
    workspace.reviewing = shooting.sessionID;
    workspace.selected = "r2";
    workspace.visible = {"r2", "gone"};
  }
  void make() {
    edits = test::makeEdits(std::make_shared<test::FakeWorkspaceHost>(host));
    shownSubscription =
        edits->whiteBalanceProgressShown.subscribe([&](bool shown) { progressShown.push_back(shown); });
  }
  std::optional<ShootingRenderedWhiteBalance> stored(const std::string& id) {
    auto now = store.session(shooting.sessionID);
    if (!now->renderedWhiteBalanceOverrides || !now->renderedWhiteBalanceOverrides->contains(id))
      return std::nullopt;
    return now->renderedWhiteBalanceOverrides->at(id);
  }
  std::vector<double> correctedShifts(const std::string& id) {
    std::lock_guard lock(workspace.correctedLock);
    std::vector<double> shifts;
    for (const auto& [identity, balance] : workspace.correctedCalls) {
      if (identity == "identity:" + id) shifts.push_back(balance.temperatureShift);
    }
    return shifts;
  }
  bool settled() const { return !*edits->whiteBalanceProgress; }
};

TEST_F(WhiteBalanceTest, ADragWritesEveryFifthOfASecondAndTheReleaseAfterAHundredFiftyMilliseconds) {
  make();
  edits->updatePhotoRenderedWhiteBalance("r1", warm(10), true);
  clock.advance(100ms);
  edits->updatePhotoRenderedWhiteBalance("r1", warm(20), true);
  clock.advance(50ms);
  edits->updatePhotoRenderedWhiteBalance("r1", warm(30), true);
  EXPECT_EQ(*edits->whiteBalanceRevision, 0);
  clock.advance(50ms);  // 0.2 s: one write, of the newest value
  EXPECT_EQ(*edits->whiteBalanceRevision, 1);
  EXPECT_EQ(stored("r1"), warm(30));
  edits->updatePhotoRenderedWhiteBalance("r1", warm(40), true);
  clock.advance(100ms);
  edits->updatePhotoRenderedWhiteBalance("r1", warm(50), true);
  clock.advance(100ms);  // 0.4 s
  EXPECT_EQ(*edits->whiteBalanceRevision, 2);
  EXPECT_EQ(stored("r1"), warm(50));
  clock.advance(50ms);
  EXPECT_FALSE(workspace.undo.canUndo());                         // intermediate values register no undo
  edits->updatePhotoRenderedWhiteBalance("r1", warm(60), false);  // released at 0.45 s
  clock.advance(149ms);
  EXPECT_EQ(*edits->whiteBalanceRevision, 2);
  EXPECT_EQ(stored("r1"), warm(50));
  clock.advance(1ms);  // 0.15 s after the release
  EXPECT_EQ(*edits->whiteBalanceRevision, 3);
  EXPECT_EQ(stored("r1"), warm(60));
  clock.advance(1s);
  EXPECT_EQ(*edits->whiteBalanceRevision, 3);  // the timers stopped with the gesture

  // The gesture's photo is rendered again with its new correction, through the thumbnail staging.
  ASSERT_TRUE(test::runMainUntil([&] { return workspace.staged["r1"].size() == 1 && settled(); }));
  EXPECT_EQ(correctedShifts("r1"), (std::vector<double>{60}));
  EXPECT_EQ(workspace.staged["r1"][0].bitmap->width(), 64);  // a 360 px thumbnail of a 64 px file
  EXPECT_EQ(workspace.staged.size(), 1u);
  EXPECT_EQ(workspace.count("removeViewerBitmaps r1"), 1);

  // Undo goes back to the value before the drag, not to the last intermediate one; redo returns.
  ASSERT_TRUE(workspace.undo.canUndo());
  EXPECT_EQ(workspace.undo.undoActionName(), L::text("undo.whiteBalance"));
  workspace.undo.undo();
  clock.advance(150ms);
  EXPECT_EQ(stored("r1"), std::nullopt);
  ASSERT_TRUE(test::runMainUntil([&] { return workspace.staged["r1"].size() == 2 && settled(); }));
  EXPECT_EQ(correctedShifts("r1"), (std::vector<double>{60, 0}));
  workspace.undo.redo();
  clock.advance(150ms);
  EXPECT_EQ(stored("r1"), warm(60));
  ASSERT_TRUE(test::runMainUntil([&] { return workspace.staged["r1"].size() == 3 && settled(); }));

  // A photo's edit never shows the progress bar, and the queue read no main-thread field.
  EXPECT_EQ(std::count(progressShown.begin(), progressShown.end(), true), 0);
  EXPECT_EQ(workspace.offMainReads.load(), 0);
}

TEST_F(WhiteBalanceTest, ReleasingOnTheStoredValueRegistersNoUndoAndRefreshesNothing) {
  make();
  edits->updatePhotoRenderedWhiteBalance("r1", warm(30), true);
  edits->updatePhotoRenderedWhiteBalance("r1", std::nullopt, false);
  clock.advance(1s);
  EXPECT_EQ(*edits->whiteBalanceRevision, 0);
  EXPECT_FALSE(workspace.undo.canUndo());
  EXPECT_EQ(workspace.thumbGeneration, 0);
}

TEST_F(WhiteBalanceTest, TheOpenPhotoFollowsTheDragThroughTheViewer) {
  workspace.selected = "r1";
  make();
  edits->updatePhotoRenderedWhiteBalance("r1", warm(30), true);
  clock.advance(200ms);
  EXPECT_EQ(workspace.count("removePreviewCacheEntry r1"), 1);
  EXPECT_EQ(workspace.count("queueLargePreview r1 bypass force"), 1);
  // The viewer holds the photo's loaded preview: the background run settles it without rendering.
  workspace.largePreviewToken = "r1";
  workspace.largePreview = ShootingDisplayImage{};
  edits->noteViewerStateChanged();
  edits->updatePhotoRenderedWhiteBalance("r1", warm(30), false);
  clock.advance(150ms);
  // The final write changed nothing, yet the gesture changed the photo: the viewer reloads it, and the
  // photo's cell is part of the run.
  EXPECT_EQ(workspace.count("queueLargePreview r1 bypass force"), 2);
  EXPECT_EQ(workspace.count("removeViewerBitmaps r1"), 1);
  ASSERT_TRUE(test::runMainUntil([&] { return settled(); }));
  EXPECT_TRUE(workspace.staged.empty());
  EXPECT_TRUE(correctedShifts("r1").empty());
}

TEST_F(WhiteBalanceTest, AShootingWideChangeShowsProgressAndNamesASkippedPhoto) {
  std::promise<void> release;
  auto gate = release.get_future().share();
  host.corrected = [&, gate](const ImageBitmapRef& image, const ShootingRenderedWhiteBalance&,
                             const std::string&, const std::optional<ShootingDevelopSettings>&) {
    gate.wait();
    return image;
  };
  make();
  std::filesystem::remove(workspace.items[2].path);  // "gone"
  edits->queueWhiteBalance(ShootingWhiteBalanceRefresh::Action::RenderedShooting{warm(25)}, false);
  clock.advance(150ms);
  ASSERT_TRUE(*edits->whiteBalanceProgress);
  // Every rendered photo, the open one too (the viewer reloads it and its cell is refreshed); the RAW
  // photo is not concerned.
  EXPECT_EQ(edits->whiteBalanceProgress.value()->total, 3);
  EXPECT_EQ(workspace.count("queueLargePreview r2 bypass force"), 1);
  clock.advance(399ms);
  EXPECT_FALSE(*edits->whiteBalanceProgressShown);
  clock.advance(1ms);
  EXPECT_TRUE(*edits->whiteBalanceProgressShown);
  // What the regular thumbnail pipeline asks about photos of the run.
  EXPECT_TRUE(edits->whiteBalanceThumbMissing("gone"));
  EXPECT_FALSE(edits->whiteBalanceThumbMissing("r1"));
  EXPECT_FALSE(edits->whiteBalanceThumbIsRaw("r1"));
  release.set_value();
  ASSERT_TRUE(test::runMainUntil([&] { return settled(); }));
  EXPECT_FALSE(*edits->whiteBalanceProgressShown);
  EXPECT_EQ(*edits->whiteBalanceProgressNotice, L::text("shooting.wb.progress.skipped"));
  EXPECT_EQ(workspace.count("noteThumbnailFailed gone"), 1);
  EXPECT_EQ(workspace.staged.size(), 2u);
  EXPECT_EQ(workspace.staged.count("r1"), 1u);
  EXPECT_EQ(workspace.staged.count("r2"), 1u);
  clock.advance(4s);
  EXPECT_FALSE(*edits->whiteBalanceProgressNotice);
}

TEST_F(WhiteBalanceTest, ApplyToAllCommitsThePreviewAndDropsEveryOverride) {
  make();
  edits->applyShootingWhiteBalanceToAllPhotos();  // no preview, no override: nothing at all
  EXPECT_EQ(*edits->whiteBalanceRevision, 0);
  EXPECT_EQ(workspace.thumbGeneration, 0);

  ASSERT_TRUE(store.edits().setPhotoRenderedWhiteBalance(shooting.sessionID, "r1", warm(40)));
  workspace.selected = "raw";
  edits->previewShootingWhiteBalance(ShootingWhiteBalance::asShot(), false);
  EXPECT_TRUE(*edits->shootingPreviewActive);
  EXPECT_FALSE(*edits->shootingPreviewBalance);
  edits->previewShootingWhiteBalance(ShootingWhiteBalance::manual(3000, 0), false);
  EXPECT_TRUE(edits->shootingPreviewApplies("raw"));
  EXPECT_FALSE(edits->shootingPreviewApplies("r1"));  // a rendered photo never shows it
  clock.advance(199ms);
  EXPECT_EQ(workspace.count("queueLargePreview raw bypass force"), 0);
  clock.advance(1ms);  // one reload per quiet 0.2 s
  EXPECT_EQ(workspace.count("queueLargePreview raw bypass force"), 1);

  edits->applyShootingWhiteBalanceToAllPhotos();
  auto now = store.session(shooting.sessionID);
  EXPECT_EQ(now->whiteBalance, ShootingWhiteBalance::manual(3000, 0));
  EXPECT_FALSE(now->renderedWhiteBalanceOverrides);
  EXPECT_FALSE(*edits->shootingPreviewActive);
  EXPECT_EQ(*edits->whiteBalanceRevision, 1);
  EXPECT_EQ(workspace.count("removeViewerBitmaps raw"), 1);  // the open RAW photo reloads in the viewer
  EXPECT_EQ(workspace.count("queueLargePreview raw bypass force"), 2);
  ASSERT_TRUE(test::runMainUntil([&] { return workspace.staged.contains("r1") && settled(); }));
  EXPECT_EQ(correctedShifts("r1"), (std::vector<double>{0}));
}

TEST_F(WhiteBalanceTest, TheManualSeedPrefersTheCurrentThenTheShootingsLastValues) {
  make();
  EXPECT_EQ(
      edits->manualWhiteBalanceSeed(ShootingWhiteBalance{ShootingWhiteBalance::Mode::manual, 1500, 200}),
      ShootingWhiteBalance::manual(2000, 150));
  EXPECT_EQ(edits->manualWhiteBalanceSeed(std::nullopt), ShootingWhiteBalance::manualDefault());
  ASSERT_TRUE(
      store.edits().setPhotoWhiteBalance(shooting.sessionID, "raw", ShootingWhiteBalance::manual(4200, 7)));
  EXPECT_EQ(edits->manualWhiteBalanceSeed(std::nullopt), ShootingWhiteBalance::manual(4200, 7));
}

TEST_F(WhiteBalanceTest, ANewerRunSupersedesTheOneDraining) {
  workspace.selected.reset();
  std::promise<void> release;
  auto gate = release.get_future().share();
  std::atomic<int> calls{0};
  host.corrected = [&, gate](const ImageBitmapRef& image, const ShootingRenderedWhiteBalance&,
                             const std::string&, const std::optional<ShootingDevelopSettings>&) {
    if (calls++ == 0) gate.wait();
    return image;
  };
  make();
  edits->startWhiteBalanceThumbJob({"r1"}, "photoEdit", false);
  ASSERT_TRUE(test::runMainUntil([&] { return calls.load() == 1; }));  // r1 is rendering
  edits->startWhiteBalanceThumbJob({"r2"}, "photoEdit", false);
  const auto second = edits->whiteBalanceProgress.value()->generation;
  EXPECT_EQ(edits->whiteBalanceProgress.value()->total, 1);
  release.set_value();
  ASSERT_TRUE(test::runMainUntil([&] { return settled(); }));
  EXPECT_EQ(workspace.staged.count("r1"), 0u);  // stale: neither staged nor counted
  EXPECT_EQ(workspace.staged.count("r2"), 1u);
  EXPECT_FALSE(*edits->whiteBalanceProgressNotice);
  EXPECT_GT(second, 1);
}

// A RAW file the decoder refuses has only its embedded preview, which shows the old balance.
TEST_F(WhiteBalanceTest, ARawPhotoThatCannotBeDevelopedCountsAsFailedNotRefreshed) {
  workspace.selected.reset();
  test::writeJpeg(workspace.items[3].path, 64, 48);  // "raw.dng": a preview the probe reads, no sensor data
  make();
  edits->startWhiteBalanceThumbJob({"raw", "r1"}, "shootingEdit", false);
  ASSERT_TRUE(test::runMainUntil([&] { return settled(); }));
  EXPECT_EQ(workspace.staged.count("raw"), 0u);
  EXPECT_EQ(workspace.staged.count("r1"), 1u);
  EXPECT_EQ(*edits->whiteBalanceProgressNotice, L::text("shooting.wb.progress.skipped"));
}

// The file neutral suggested is the selected photo's: a read begun for the photo shown before is
// dropped once the viewer selects another, also one that reads no neutral of its own.
TEST_F(WhiteBalanceTest, AFileNeutralReadBelongsToTheSelectionItWasBegunFor) {
  testing::RawChart chart;
  chart.kelvin = 3200;
  ASSERT_TRUE(testing::writeRawChart(workspace.items[3].path, chart));
  make();
  std::vector<std::optional<double>> published;
  const Subscription seen = edits->suggestedFileNeutralTemperature.subscribe(
      [&](const std::optional<double>& temperature) { published.push_back(temperature); });

  const auto readsRan = [] {
    auto ran = std::make_shared<std::atomic<bool>>(false);
    ShootingWorkspaceEdits::afterFileNeutralReads([ran] { *ran = true; });
    EXPECT_TRUE(test::runMainUntil([&] { return ran->load(); }));
    MainQueue::runUntilIdle();
  };

  edits->advanceFileNeutralGeneration();
  edits->refreshFileNeutral("raw", workspace.items[3].path);
  readsRan();
  ASSERT_TRUE(*edits->suggestedFileNeutralTemperature);
  EXPECT_NEAR(**edits->suggestedFileNeutralTemperature, 3200, 150);

  edits->advanceFileNeutralGeneration();
  edits->refreshFileNeutral("raw", workspace.items[3].path);
  published.clear();
  edits->advanceFileNeutralGeneration();  // a photo without a file to read
  readsRan();
  EXPECT_FALSE(*edits->suggestedFileNeutralTemperature);
  EXPECT_FALSE(*edits->suggestedFileNeutralTint);
  EXPECT_TRUE(std::ranges::none_of(published, [](const auto& value) { return value.has_value(); }));
}

// Refreshed thumbnails go into the shooting's developed-thumbnail cache and are read back from it, so a
// second refresh of unchanged photos (or a reopened shooting) develops nothing again.
TEST_F(WhiteBalanceTest, RefreshedThumbnailsAreWrittenToAndReadFromTheDevelopedThumbnailCache) {
  test::FakeWorkspace inShooting;
  inShooting.store = &store;
  const auto originals = dir / "Shoot" / "Originals";
  auto placed = test::placePhotos(store, inShooting, originals, {{"raw", "dng"}, {"r1", "jpg"}});
  ASSERT_TRUE(testing::writeRawChart(inShooting.items[0].path, {}));
  inShooting.reviewing = placed.sessionID;
  workspace.items = inShooting.items;
  workspace.reviewing = placed.sessionID;
  workspace.selected.reset();
  make();
  const auto cached = [&](const std::string& id) {
    const auto file =
        ShootingDevelopedThumbnailCache::file(originals / (id + (id == "raw" ? ".dng" : ".jpg")), id);
    return *file;
  };

  edits->startWhiteBalanceThumbJob({"raw", "r1"}, "shootingEdit", false);
  ASSERT_TRUE(test::runMainUntil([&] { return settled(); }));
  test::flush(ShootingDevelopedThumbnailCache::writeQueue());
  ASSERT_EQ(workspace.staged.count("raw"), 1u);
  EXPECT_FALSE(*edits->whiteBalanceProgressNotice);
  for (const std::string id : {"raw", "r1"}) {
    ASSERT_TRUE(std::filesystem::exists(cached(id))) << id;
    test::writeJpeg(cached(id), 10, 8);  // a picture only the cache holds, under its current token
  }
  ShootingRawDevelopment::removeAll();

  edits->startWhiteBalanceThumbJob({"raw", "r1"}, "shootingEdit", false);
  ASSERT_TRUE(test::runMainUntil([&] { return settled(); }));
  for (const std::string id : {"raw", "r1"}) {
    ASSERT_EQ(workspace.staged[id].size(), 2u) << id;
    EXPECT_EQ(workspace.staged[id].back().bitmap->width(), 10) << id;
  }
  EXPECT_EQ(correctedShifts("r1").size(), 1u) << "the cached thumbnail is not corrected again";
}

// A photo whose develop settings are being dragged shows them in its cell: the white-balance refresh
// renders with the draft, not with the settings stored before the drag.
TEST_F(WhiteBalanceTest, ARefreshedThumbnailShowsTheDevelopDraftOfItsPhoto) {
  make();
  ShootingDevelopSettings stored;
  stored.exposure = 0.5;
  ASSERT_TRUE(store.edits().setDevelopSettings(shooting.sessionID, "r1", stored));
  ShootingDevelopSettings dragged;
  dragged.exposure = 1.5;
  edits->updateDevelopSettings("r1", dragged, true);
  ASSERT_EQ(edits->developDraftSettings("r1"), dragged.normalized());

  edits->startWhiteBalanceThumbJob({"r1", "r2"}, "shootingEdit", false);
  ASSERT_TRUE(test::runMainUntil([&] { return settled(); }));
  std::lock_guard lock(workspace.correctedLock);
  std::map<std::string, std::optional<ShootingDevelopSettings>> developed;
  for (std::size_t i = 0; i < workspace.correctedCalls.size(); ++i)
    developed[workspace.correctedCalls[i].first] = workspace.correctedDevelop[i];
  ASSERT_TRUE(developed.contains("identity:r1"));
  EXPECT_EQ(developed["identity:r1"], dragged.normalized());
  // Another photo keeps its own (here: none).
  ASSERT_TRUE(developed.contains("identity:r2"));
  EXPECT_FALSE(developed["identity:r2"] && !developed["identity:r2"]->isIdentity());
}

}  // namespace
}  // namespace kelmora
