// Guards the inspection bitmap of a RAW photo against a native develop started when the picture is
// already at hand (a final large preview at native detail, or a develop kept in the cache), a second
// develop started beside one that runs, a develop started ahead of a zoom that competes with one the
// user waits for, and such a develop, called off, reported as failed. Real DNG files, developed by the
// real decoder and scheduler.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "Mac/Develop/ShootingRawDevelopScheduler.hpp"
#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/ImagePipeline/ShootingFitDisplayCache.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceLedger.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceManager.hpp"
#include "Mac/Viewer/ShootingViewerInspection.hpp"
#include "Mac/Viewer/ShootingViewerLoad.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/Viewer/ViewerHostDefaults.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/RawChartFixture.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// The workspace model as far as the inspection asks it: one filmstrip photo and the selection.
struct InspectionModel {
  std::vector<ShootingFilmstripItem> items;
  std::optional<std::string> selected;
};

struct InspectionHost final : test::ViewerHostDefaults {
  InspectionModel& m;
  explicit InspectionHost(InspectionModel& model) : m(model) {}
  const std::vector<ShootingFilmstripItem>& filmstripItems() override { return m.items; }
  std::vector<std::string> visibleFilmstripIDs() override { return {m.items.front().id}; }
  std::optional<std::string> selectedPhotoID() override { return m.selected; }
  void setSelectedPhotoID(const std::string& id) override { m.selected = id; }
  std::int64_t workspaceGeneration() override { return 1; }
};

class InspectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetCaches();
    ShootingRawDevelopScheduler::shared().setTraceSink([this](const std::string& line) {
      std::lock_guard hold(lock);
      if (line.starts_with("RAW_SCHED_ENQUEUE")) enqueued.push_back(line);
      if (line.starts_with("RAW_SCHED_PREEMPT_BACKGROUND")) ++preempted;
      if (line.starts_with("RAW_SCHED_PRIORITY_CHANGE")) raised.push_back(line);
    });
  }
  void TearDown() override {
    const std::weak_ptr<ShootingWorkspaceViewer> gone = viewer;
    if (viewer) viewer->releaseShootingViewerResources("test");
    viewer.reset();
    EXPECT_TRUE(test::runMainUntil([&] { return gone.expired() && test::backgroundDrained(); }));
    ShootingRawDevelopScheduler::shared().setTraceSink({});
    resetCaches();
  }
  static void resetCaches() {
    ShootingFitDisplayCache::removeAll();
    ShootingImageResourceLedger::shared().resetForTests();
    ShootingImageResourceManager::shared().resetForTests();
  }
  // Opens the viewer on a chart DNG of that size and waits for its fitted develop.
  void openChart(int width, int height) {
    raw = dir / (std::to_string(width) + ".dng");
    testing::RawChart chart;
    chart.width = width;
    chart.height = height;
    ASSERT_TRUE(testing::writeRawChart(raw, chart));
    ShootingFilmstripItem item;
    item.id = "R";
    item.path = raw.string();
    item.mediaType = ShootingMediaType::photo;
    model.items = {item};
    viewer = ShootingWorkspaceViewer::make(test::viewerProviders(std::make_shared<InspectionHost>(model)));
    viewer->beginViewerSelection("R", raw.string());
    ASSERT_TRUE(test::runMainUntil([&] {
      return *viewer->viewerPreviewTier == ShootingPreviewTier::largePreviewReady &&
             viewer->load().cachedDevelopedFullFrame("R", raw) != nullptr && test::backgroundDrained();
    }));
    std::lock_guard hold(lock);
    enqueued.clear();
  }
  // Holds the scheduler's one render slot with a render of another photo until `release`, so that
  // the viewer's develops wait in the queue.
  struct SlotHolder {
    std::promise<void> running, release;
    std::thread thread;
    SlotHolder() {
      auto gate = release.get_future().share();
      thread = std::thread([this, gate] {
        ShootingRawDevelopScheduleRequest hold;
        hold.photoID = "other";
        hold.renderKey = "test-holds-the-slot";
        hold.priority = ShootingRawDevelopPriority::interactiveFit;
        (void)ShootingRawDevelopScheduler::shared().run(hold, [this, gate]() -> ImageBitmapRef {
          running.set_value();
          gate.wait();
          return nullptr;
        });
      });
      running.get_future().wait();
    }
    ~SlotHolder() { letGo(); }  // also when an assertion left the test early
    void letGo() {
      if (!thread.joinable()) return;
      release.set_value();
      thread.join();
    }
  };
  std::vector<std::string> enqueuedLines() {
    std::lock_guard hold(lock);
    return enqueued;
  }

  MainQueueTestClock clock;  // holds back the delayed background develop: each test starts its own
  test::TempDir dir;
  fs::path raw;
  InspectionModel model;
  std::shared_ptr<ShootingWorkspaceViewer> viewer;
  std::mutex lock;
  std::vector<std::string> enqueued;
  std::atomic<int> preempted{0};
  std::vector<std::string> raised;
};

// The original's 600 px fit the screen, so the fitted develop of the current edit, final as it is
// published, is already the native picture.
TEST_F(InspectionTest, AFinalLargePreviewAtNativeDetailIsAdoptedWithoutADevelop) {
  openChart(600, 400);
  ASSERT_TRUE(viewer->largePreviewIsFinal()) << "a full-quality fitted develop of the current edit";
  ASSERT_TRUE(viewer->inspection().largePreviewIsNative("R", raw));
  viewer->inspection().ensureInspectionPreview(false, ShootingNativeRawTrigger::zoom);
  EXPECT_TRUE(viewer->inspection().inspectionPreviewMatchesSelection());
  EXPECT_EQ(viewer->inspectionPreview->value().sourceImage, viewer->largePreview->value().sourceImage);
  EXPECT_FALSE(*viewer->loadingOriginalResolution);
  ASSERT_TRUE(test::runMainUntil([] { return test::backgroundDrained(); }));
  EXPECT_TRUE(enqueuedLines().empty());
}

// A 4000 px original is fitted at 3200 px, short of native. A develop started ahead of a zoom waits at
// the speculative priority; the zoom that follows joins it (one develop) and shows the busy state; once
// kept, the develop is adopted from the cache at once without a second one.
TEST_F(InspectionTest, AnAutomaticDevelopIsSpeculativeAZoomJoinsItAndTheCacheServesTheNext) {
  openChart(4000, 2600);
  ASSERT_FALSE(viewer->inspection().largePreviewIsNative("R", raw));
  SlotHolder holder;
  viewer->inspection().ensureInspectionPreview(false, ShootingNativeRawTrigger::automatic);
  ASSERT_TRUE(test::runMainUntil([&] { return enqueuedLines().size() == 2; }));
  EXPECT_NE(enqueuedLines().back().find("priority=Auto"), std::string::npos) << enqueuedLines().back();
  viewer->inspection().ensureInspectionPreview(false, ShootingNativeRawTrigger::zoom);
  EXPECT_TRUE(*viewer->loadingOriginalResolution);
  {
    std::lock_guard hold(lock);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_NE(raised.front().find("priority=Zoom"), std::string::npos) << raised.front();
  }
  holder.letGo();
  ASSERT_TRUE(test::runMainUntil([&] { return viewer->inspection().inspectionPreviewMatchesSelection(); }));
  EXPECT_FALSE(*viewer->loadingOriginalResolution);
  EXPECT_EQ(viewer->inspectionPreview->value().sourceImage->width(), 4000);
  EXPECT_EQ(enqueuedLines().size(), 2u) << "one develop of the photo";

  viewer->clearInspectionPreview("test");
  viewer->inspection().ensureInspectionPreview(false, ShootingNativeRawTrigger::zoom);
  EXPECT_TRUE(viewer->inspection().inspectionPreviewMatchesSelection())
      << "a kept develop is adopted in the call";
  ASSERT_TRUE(test::runMainUntil([] { return test::backgroundDrained(); }));
  EXPECT_EQ(enqueuedLines().size(), 2u);
}

// A zoom with nothing running develops at the interactive priority.
TEST_F(InspectionTest, AZoomDevelopsAtTheInteractivePriority) {
  openChart(4000, 2600);
  viewer->inspection().ensureInspectionPreview(false, ShootingNativeRawTrigger::zoom);
  EXPECT_TRUE(*viewer->loadingOriginalResolution);
  ASSERT_TRUE(test::runMainUntil([&] { return viewer->inspection().inspectionPreviewMatchesSelection(); }));
  ASSERT_EQ(enqueuedLines().size(), 1u);
  EXPECT_NE(enqueuedLines().front().find("priority=Zoom"), std::string::npos) << enqueuedLines().front();
}

// A develop started ahead of a zoom waits while another render holds the scheduler's one slot; an
// interactive request arriving then clears it away. That is no failure: the busy state ends without
// "shooting.wb.rawFailed", and a zoom afterwards develops the picture.
TEST_F(InspectionTest, ASpeculativeDevelopClearedAwayByAnInteractiveOneIsNotReportedAsFailed) {
  openChart(4000, 2600);
  SlotHolder holder;
  viewer->inspection().ensureInspectionPreview(false, ShootingNativeRawTrigger::automatic);
  ASSERT_TRUE(test::runMainUntil([&] { return enqueuedLines().size() == 2; }));
  std::thread interactive([&] {
    ShootingRawDevelopScheduleRequest fit;
    fit.photoID = "another";
    fit.renderKey = "test-interactive";
    fit.priority = ShootingRawDevelopPriority::interactiveFit;
    (void)ShootingRawDevelopScheduler::shared().run(fit, [] { return ImageBitmapRef{}; });
  });
  ASSERT_TRUE(test::runMainUntil([&] { return preempted == 1; }));
  holder.letGo();
  interactive.join();
  ASSERT_TRUE(
      test::runMainUntil([&] { return !*viewer->loadingOriginalResolution && test::backgroundDrained(); }));
  EXPECT_FALSE(viewer->rawPreviewNotice->has_value()) << **viewer->rawPreviewNotice;
  EXPECT_FALSE(viewer->inspection().inspectionPreviewMatchesSelection());

  viewer->inspection().ensureInspectionPreview(false, ShootingNativeRawTrigger::zoom);
  ASSERT_TRUE(test::runMainUntil([&] { return viewer->inspection().inspectionPreviewMatchesSelection(); }));
}

}  // namespace
}  // namespace kelmora
