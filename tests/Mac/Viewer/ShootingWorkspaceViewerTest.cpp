// Guards the viewer's bitmaps against sideways or oversized previews, a stale load overwriting the
// photo now selected, prefetch that never fills the neighbours, keeps running under memory pressure or
// competes with the viewer's own picture, a cache reset that leaves leases held, a failed decode that
// leaves the viewer busy, edit tokens that miss an edit, a RAW draft cached as the final picture, a RAW
// develop of an earlier look shown as the current one, and an interim picture shown over (or after) a
// RAW develop already kept.
#include "Mac/Viewer/ShootingViewerCompare.hpp"
#include "Mac/Viewer/ShootingViewerInspection.hpp"
#include "Mac/Viewer/ShootingViewerLoad.hpp"
#include "Mac/Viewer/ShootingViewerPhotoFacts.hpp"
#include "Mac/Viewer/ShootingViewerPrefetch.hpp"
#include "Mac/Viewer/ShootingViewerPreviewReader.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Develop/ShootingViewerInteractiveDemand.hpp"
#include "Mac/ImagePipeline/ShootingCALayerContentsBitmap.hpp"
#include "Mac/ImagePipeline/ShootingFitDisplayCache.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceLedger.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceManager.hpp"
#include "Mac/ImagePipeline/ShootingPreviewDiskCache.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Shared/Session/LiveShootingSession.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Mac/Viewer/ViewerHostDefaults.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/DngFixture.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"
#include "tests/Support/ImageIO/RawChartFixture.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using testing::ImageFixtures;
using Tier = ShootingPreviewTier;

// The workspace model as far as the viewer asks it: its filmstrip, selection and edits.
struct FakeModel {
  std::vector<ShootingFilmstripItem> items;
  std::optional<std::string> selected;
  std::atomic<std::int64_t> workspaceGeneration{1};
  std::optional<UUID> reviewing;
  std::optional<LiveShootingSession> reviewedRecord;
  LiveShootingStore* store = nullptr;
  std::map<std::string, PhotoCropGeometry> crops;
  std::optional<std::pair<std::string, ShootingDevelopSettings>> developDraft;
  bool previewApplies = false;
  bool whiteBalanceDraft = false;
  std::optional<ShootingWhiteBalance> previewBalance;
  std::int64_t whiteBalanceRevision = 0;
  std::vector<std::string> log;
  std::vector<std::string> fileNeutralCalls;

  ShootingWorkspaceViewer::Providers host();

  void add(const std::string& id, const fs::path& path, ShootingMediaType type = ShootingMediaType::photo) {
    ShootingFilmstripItem it;
    it.id = id;
    it.path = path.string();
    it.mediaType = type;
    items.push_back(it);
  }
};

// The viewer's host over a FakeModel, which outlives it.
struct FakeHost final : test::ViewerHostDefaults {
  FakeModel& m;
  explicit FakeHost(FakeModel& model) : m(model) {}

  const std::vector<ShootingFilmstripItem>& filmstripItems() override { return m.items; }
  void updateFilmstripItem(const std::string& id,
                           const std::function<void(ShootingFilmstripItem&)>& f) override {
    for (auto& it : m.items) {
      if (it.id == id) f(it);
    }
  }
  std::vector<std::string> visibleFilmstripIDs() override {
    std::vector<std::string> ids;
    for (const auto& it : m.items) ids.push_back(it.id);
    return ids;
  }
  std::optional<std::string> selectedPhotoID() override { return m.selected; }
  void setSelectedPhotoID(const std::string& id) override { m.selected = id; }
  std::optional<UUID> reviewingLiveSessionID() override { return m.reviewing; }
  const LiveShootingSession* reviewedShooting() override {
    return m.reviewedRecord ? &*m.reviewedRecord : nullptr;
  }
  LiveShootingStore* store() override { return m.store; }
  std::int64_t workspaceGeneration() override { return m.workspaceGeneration.load(); }
  std::optional<PhotoCropGeometry> photoCrops(const std::string& id) override {
    const auto found = m.crops.find(id);
    return found == m.crops.end() ? std::nullopt : std::optional(found->second);
  }
  std::optional<ShootingDevelopSettings> developDraft(const std::string& id) override {
    return m.developDraft && m.developDraft->first == id ? std::optional(m.developDraft->second)
                                                         : std::nullopt;
  }
  bool shootingPreviewApplies(const std::string&) override { return m.previewApplies; }
  bool shootingPreviewActive() override { return m.previewApplies; }
  bool whiteBalanceDraft() override { return m.whiteBalanceDraft; }
  std::optional<ShootingWhiteBalance> shootingPreviewBalance() override { return m.previewBalance; }
  std::int64_t whiteBalanceRevision() override { return m.whiteBalanceRevision; }
  void log(const std::string& line) override { m.log.push_back(line); }
  void advanceFileNeutralGeneration() override { m.fileNeutralCalls.push_back("advance"); }
  void refreshFileNeutral(const std::string& id, const std::string& /*path*/) override {
    m.fileNeutralCalls.push_back("refresh " + id);
  }
};

ShootingWorkspaceViewer::Providers FakeModel::host() {
  return test::viewerProviders(std::make_shared<FakeHost>(*this));
}

class ShootingWorkspaceViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::toolsInstalled({"convert", "exiftool", "heif-enc", "ffmpeg"}));
    resetProcessCaches();
    originals = dir / "Shootings" / "S" / "Originals";
    fs::create_directories(originals);
  }
  void TearDown() override {
    if (viewer) viewer->releaseShootingViewerResources("test");
    // A background job still running holds the viewer and reads the model through the host: the model
    // is a member of this fixture, so it may go only once the last job let the viewer go.
    const std::weak_ptr<ShootingWorkspaceViewer> gone = viewer;
    viewer.reset();
    EXPECT_TRUE(test::runMainUntil([&] { return gone.expired(); }));
    MainQueue::runUntilIdle();
    resetProcessCaches();
  }
  static void resetProcessCaches() {
    ShootingFitDisplayCache::removeAll();
    ShootingImageResourceLedger::shared().resetForTests();
    ShootingImageResourceManager::shared().resetForTests();
  }

  // A fixture file moved into the shooting's Originals (where posters and thumbnails live beside it).
  fs::path original(const fs::path& made) {
    const fs::path to = originals / made.filename();
    fs::rename(made, to);
    return to;
  }
  // A `width` x `height` JPEG tagged with the EXIF orientation.
  fs::path jpeg(const std::string& name, int width, int height, int orientation) {
    const auto file = fixtures.convert(
        {"-size", std::to_string(width) + "x" + std::to_string(height), "gradient:red-blue"}, name);
    fixtures.exiftool({"-Orientation#=" + std::to_string(orientation)}, file);
    return original(file);
  }

  // A 120 x 80 DNG whose embedded preview is a JPEG of the same size.
  fs::path rawWithPreview(const std::string& name) {
    const auto preview = fixtures.convert({"-size", "120x80", "gradient:green-blue"}, "preview.jpg");
    std::ifstream in(preview, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    return original(fixtures.write(name, testing::dng(120, 80, 1, 80, "Kelmora", "Test Body", bytes)));
  }
  void makeViewer() { viewer = ShootingWorkspaceViewer::make(model.host()); }
  void select(const std::string& id) {
    for (const auto& it : model.items) {
      if (it.id == id) viewer->beginViewerSelection(id, it.path);
    }
  }
  bool settle(const std::function<bool()>& done) { return test::runMainUntil(done); }
  bool ready() const {
    return *viewer->viewerPreviewTier == Tier::largePreviewReady && viewer->largePreviewIsFinal();
  }

  test::TempDir dir;
  fs::path originals;
  ImageFixtures fixtures;
  FakeModel model;
  std::shared_ptr<ShootingWorkspaceViewer> viewer;
};

TEST_F(ShootingWorkspaceViewerTest, SelectingPublishesAnUprightCappedPreviewOfEachKindOfFile) {
  struct Case {
    std::string name;
    fs::path file;
    ShootingMediaType type;
    std::int64_t layoutWidth, layoutHeight;  // the photo's upright size
    std::int64_t maxWidth, maxHeight;        // the published bitmap at most
  };
  const std::vector<Case> cases = {
      {"jpeg o6 above the cap", jpeg("big.jpg", 3000, 2000, 6), ShootingMediaType::photo, 2000, 3000, 1600,
       2400},
      {"heic", original(fixtures.twoTone("t.heic")), ShootingMediaType::photo, 60, 40, 60, 40},
      {"png", original(fixtures.quadrants("q.png")), ShootingMediaType::photo, 60, 40, 60, 40},
      {"mp4 turned 90", original(fixtures.video("v.mp4", 90)), ShootingMediaType::video, 48, 64, 48, 64},
      // No RAW development yet: a camera RAW shows its embedded preview.
      {"dng", rawWithPreview("r.dng"), ShootingMediaType::photo, 120, 80, 120, 80},
  };
  for (const auto& c : cases) model.add(c.name, c.file, c.type);
  makeViewer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    select(c.name);
    ASSERT_TRUE(settle([&] { return ready() && viewer->largePreviewToken() == c.name; }));
    const auto& shown = **viewer->largePreview;
    ASSERT_TRUE(shown.sourceImage);
    EXPECT_EQ(shown.sourceImage->width(), c.maxWidth);
    EXPECT_EQ(shown.sourceImage->height(), c.maxHeight);
    EXPECT_EQ(shown.pointSize, (ShootingDisplaySize{double(c.layoutWidth), double(c.layoutHeight)}));
    EXPECT_EQ(shown.editRevision, "none|asShot|r0|dev0");
    const auto& entry = viewer->previewCache().at(c.name);
    EXPECT_EQ(entry.width, c.layoutWidth);
    EXPECT_EQ(entry.height, c.layoutHeight);
    EXPECT_EQ(*viewer->inspectedURL, c.file);
    EXPECT_EQ(*viewer->usbPreviewPending, 0);
    EXPECT_EQ(model.log.back(), "SHOOT preview ready id=" + c.name);
    // The ledger carries the remembered preview, pinned while it is the selection.
    const auto record = ShootingImageResourceLedger::shared().record("fit:" + c.name);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->retention, ShootingImageResourceRetention::pinned);
  }
  // A photo's poster was written once beside the original.
  EXPECT_TRUE(fs::exists(originals.parent_path() / "Thumbnails"));
}

// Every selection advances the file-neutral generation before the new photo's neutral is read, so a
// read begun for the photo shown before is dropped even when the new one has no file to read.
TEST_F(ShootingWorkspaceViewerTest, EverySelectionLeavesTheFileNeutralReadOfThePhotoBefore) {
  model.add("A", jpeg("a.jpg", 60, 40, 1));
  model.add("noFile", fs::path());
  makeViewer();
  select("A");
  select("noFile");
  EXPECT_EQ(model.fileNeutralCalls, (std::vector<std::string>{"advance", "refresh A", "advance"}));
  // Back on a photo that loads, so the viewer wants no fit render any more (a process-wide flag).
  select("A");
  ASSERT_TRUE(settle([&] { return ready(); }));
}

TEST_F(ShootingWorkspaceViewerTest, AStaleLoadNeverReplacesThePhotoNowSelected) {
  model.add("A", original(fixtures.quadrants("a.png")));  // 60 x 40
  model.add("B", jpeg("b.jpg", 80, 50, 6));               // 50 x 80 upright
  makeViewer();
  select("A");
  select("B");
  ASSERT_TRUE(settle([&] { return ready() && *viewer->usbPreviewPending == 0; }));
  EXPECT_EQ(viewer->largePreviewToken(), "B");
  EXPECT_EQ((*viewer->largePreview)->sourceImage->width(), 50);
  EXPECT_EQ((*viewer->largePreview)->sourceImage->height(), 80);
  EXPECT_EQ(model.selected, "B");

  // An unreadable file fails the load: the tier says so and the log names the photo.
  model.add("broken", original(fixtures.write("broken.jpg", {'n', 'o', 'p', 'e'})));
  select("broken");
  ASSERT_TRUE(settle([&] { return *viewer->viewerPreviewTier == Tier::failed; }));
  EXPECT_EQ(model.log.back(), "SHOOT preview failed id=broken");
  EXPECT_EQ(*viewer->usbPreviewPending, 0);
}

TEST_F(ShootingWorkspaceViewerTest, SelectionFillsThePrefetchWindowAndRestoresAWarmNeighbourAtOnce) {
  for (int i = 0; i < 7; ++i)
    model.add("p" + std::to_string(i), jpeg(ImageFixtures::numbered("p", i, ".jpg"), 90, 60, 1));
  model.add("clip", original(fixtures.video("clip.mp4", 0)), ShootingMediaType::video);
  makeViewer();
  select("p3");
  const auto token = viewer->currentViewerEditToken("p3");
  auto windowFilled = [&] {
    if (!ready() || viewer->prefetch().previewPrefetchInflight() ||
        !viewer->prefetch().fitPrefetchInflightIDs().empty())
      return false;
    for (int i = 0; i < 7; ++i) {
      if (!ShootingFitDisplayCache::containsEntryWithoutTouching("p" + std::to_string(i), token))
        return false;
    }
    return viewer->prefetch().previewPrefetchAttempted().size() == 4;
  };
  ASSERT_TRUE(settle(windowFilled));
  // The four preview neighbours (two on each side) are remembered beside the selection.
  for (const char* id : {"p1", "p2", "p3", "p4", "p5"})
    EXPECT_TRUE(viewer->previewCache().contains(id)) << id;
  EXPECT_EQ(viewer->previewCache().size(), 5u);
  // The video has no fit bitmap to prefetch; every still was attempted once for its edit token.
  EXPECT_EQ(viewer->prefetch().fitPrefetchAttempted().size(), 6u);
  EXPECT_FALSE(
      ShootingFitDisplayCache::containsEntryWithoutTouching("clip", viewer->currentViewerEditToken("clip")));

  // Stepping on shows the warm neighbour in the same call, before any load.
  select("p4");
  EXPECT_EQ(*viewer->viewerPreviewTier, Tier::largePreviewReady);
  ASSERT_TRUE(viewer->largePreview->has_value());
  EXPECT_EQ(viewer->prefetch().fitPrefetchStride(), (ShootingFitPrefetchStride{1, 1}));
  // Jumping five positions back forgets the stride.
  select("clip");
  select("p2");
  EXPECT_EQ(viewer->prefetch().fitPrefetchStride(), std::nullopt);
}

TEST_F(ShootingWorkspaceViewerTest, WhileTheViewerWaitsForItsOwnPictureNoNeighbourFitPrefetchStarts) {
  // The tiers that keep the fit lane for the viewer also raise the interactive fit demand, so the pass
  // stops before it picks a lane: no neighbour's develop competes with the picture the user waits for.
  // Once the viewer shows something, one neighbour at a time is prefetched on the fit lane.
  for (int i = 0; i < 5; ++i)
    model.add("p" + std::to_string(i), jpeg(ImageFixtures::numbered("f", i, ".jpg"), 90, 60, 1));
  makeViewer();
  model.selected = "p2";
  struct Case {
    Tier tier;
    bool starts;
  };
  for (const Case& c : {Case{Tier::loadingLargePreview, false}, Case{Tier::loadingInspection, false},
                        Case{Tier::largePreviewReady, true}, Case{Tier::developingNativeRaw, true}}) {
    SCOPED_TRACE(std::string(rawValue(c.tier)));
    viewer->setViewerPreviewTier(c.tier);
    // The flag the RAW render scheduler reads to hold speculative develops back.
    EXPECT_EQ(ShootingViewerInteractiveDemand::shared().isFitActive(), !c.starts);
    viewer->prefetch().pumpFitPrefetch();
    viewer->prefetch().pumpFitPrefetch();  // a second pass while the first job runs starts nothing more
    const auto lanes = viewer->prefetch().fitPrefetchLaneOccupancy();
    EXPECT_EQ(viewer->prefetch().fitPrefetchInflightIDs().size(), c.starts ? 1u : 0u);
    EXPECT_EQ(lanes.fit, c.starts);
    EXPECT_FALSE(lanes.background);
    // The viewer waits again, so the job's completion starts no further neighbour before the next case.
    viewer->setViewerPreviewTier(Tier::loadingLargePreview);
    ASSERT_TRUE(settle([&] { return viewer->prefetch().fitPrefetchInflightIDs().empty(); }));
  }
  EXPECT_EQ(viewer->prefetch().fitPrefetchAttempted().size(), 2u);
}

TEST_F(ShootingWorkspaceViewerTest, APreviewPrefetchOutlivedByItsSelectionFreesTheSlotAndKeepsNothing) {
  for (int i = 0; i < 5; ++i)
    model.add("p" + std::to_string(i), jpeg(ImageFixtures::numbered("q", i, ".jpg"), 90, 60, 1));
  makeViewer();
  select("p2");
  ASSERT_TRUE(settle([&] { return viewer->prefetch().previewPrefetchInflight(); }));
  const auto attempted = viewer->prefetch().previewPrefetchAttempted();
  const auto cached = viewer->previewCache().size();
  model.selected.reset();  // the selection moves on while the neighbour loads
  ASSERT_TRUE(settle([&] { return !viewer->prefetch().previewPrefetchInflight(); }));
  test::flush(viewer->previewQueue());
  MainQueue::runUntilIdle();
  EXPECT_FALSE(viewer->prefetch().previewPrefetchInflight());
  EXPECT_EQ(viewer->prefetch().previewPrefetchAttempted(), attempted)
      << "the neighbour was recorded as attempted";
  EXPECT_EQ(viewer->previewCache().size(), cached) << "the neighbour's preview was kept";
}

TEST_F(ShootingWorkspaceViewerTest, MemoryPressurePausesTheFitPrefetchUntilTheProbeOrANormalEvent) {
  MainQueueTestClock clock;
  for (int i = 0; i < 5; ++i)
    model.add("p" + std::to_string(i), jpeg(ImageFixtures::numbered("p", i, ".jpg"), 90, 60, 1));
  makeViewer();
  select("p0");
  ASSERT_TRUE(settle([&] {
    return ready() && viewer->prefetch().fitPrefetchAttempted().size() == 4 &&
           viewer->prefetch().fitPrefetchInflightIDs().empty();
  }));
  const auto generation = viewer->prefetch().fitPrefetchGeneration();

  // The watch delivers what the system reports; here an injected warning.
  MemoryPressureSource::Options calm;
  calm.interval = std::chrono::hours(1);
  calm.reader = [] { return MemoryPressureReading{}; };
  viewer->prefetch().installMemoryPressureWatch(calm);
  viewer->prefetch().memoryPressureSource()->inject(MemoryPressureEvent::of(MemoryPressureLevel::warning));
  ASSERT_TRUE(settle([&] { return viewer->prefetch().fitPrefetchPausedForPressure(); }));
  EXPECT_GT(viewer->prefetch().fitPrefetchGeneration(), generation);
  // The selected photo's fit bitmap is protected; the four others were the oldest unprotected.
  EXPECT_EQ(ShootingFitDisplayCache::retainedPhotoIDs(), (std::set<std::string>{"p0"}));
  // Prefetch would now refill them, but the pause holds it back.
  viewer->prefetch().pumpFitPrefetch();
  EXPECT_TRUE(viewer->prefetch().fitPrefetchInflightIDs().empty());

  clock.advance(std::chrono::seconds(1));
  viewer->prefetch().handleMemoryPressure(
      MemoryPressureEvent::of(MemoryPressureLevel::warning));  // moves the probe
  clock.advance(std::chrono::milliseconds(2000));
  EXPECT_TRUE(viewer->prefetch().fitPrefetchPausedForPressure());
  clock.advance(std::chrono::milliseconds(500));
  EXPECT_FALSE(viewer->prefetch().fitPrefetchPausedForPressure());
  // Resumed: the trimmed bitmaps' attempts still stand, so the neighbours are not rendered again.
  EXPECT_TRUE(viewer->prefetch().fitPrefetchInflightIDs().empty());

  // Critical drops every fit bitmap and the attempts, and only a normal event resumes.
  viewer->prefetch().handleMemoryPressure(MemoryPressureEvent{false, true, true});
  EXPECT_TRUE(viewer->prefetch().fitPrefetchPausedForPressure());
  EXPECT_TRUE(viewer->prefetch().fitPrefetchPressureWasCritical());
  EXPECT_TRUE(viewer->prefetch().fitPrefetchAttempted().empty());
  EXPECT_TRUE(ShootingFitDisplayCache::retainedPhotoIDs().empty());
  clock.advance(std::chrono::seconds(30));
  EXPECT_TRUE(viewer->prefetch().fitPrefetchPausedForPressure());
  viewer->prefetch().handleMemoryPressure(MemoryPressureEvent::of(MemoryPressureLevel::normal));
  EXPECT_FALSE(viewer->prefetch().fitPrefetchPausedForPressure());
  ASSERT_TRUE(settle([&] {
    return viewer->prefetch().fitPrefetchAttempted().size() == 4 &&
           viewer->prefetch().fitPrefetchInflightIDs().empty();
  }));
}

TEST_F(ShootingWorkspaceViewerTest, TheSoftBudgetEvictsAtMostSixRawResultsSparingProtectedAndLeasedOnes) {
  makeViewer();
  // Twenty RAW results of 100 MB: 2 GB against 1,120 MiB wants nine of them gone, oldest first.
  auto& ledger = ShootingImageResourceLedger::shared();
  for (int i = 0; i < 20; ++i) {
    const std::string photo = i == 0 ? "selected" : "r" + std::to_string(i);
    ledger.registerResource(
        ShootingImageResourceRecord::make(
            "raw:k" + std::to_string(i), photo, ShootingImageResourceKind::rawDevelopCache,
            ShootingImageResourceRetention::reusable, 1, 1, 100'000'000, "", "raw", 0, i, true, std::nullopt),
        false);
  }
  auto& manager = ShootingImageResourceManager::shared();
  manager.notePhotoSelected(std::string("r1"));  // a recent selection
  // The main viewer still shows the develop result of k2.
  const auto shown = manager.acquireLease(manager.beginNativeBake("r2", "k2", 1, 1, 4),
                                          ShootingImageResourceLeaseCategory::mainViewer, "test");
  const auto evicted = [&] {
    std::set<std::string> ids;
    for (const auto& record : ledger.allRecords()) ids.insert(record.id);
    std::set<std::string> gone;
    for (int i = 0; i < 20; ++i) {
      if (!ids.contains("raw:k" + std::to_string(i))) gone.insert("raw:k" + std::to_string(i));
    }
    return gone;
  };
  viewer->prefetch().applySoftResourceBudgetIfNeeded(std::string("selected"));
  // Six candidates handled: the leased one stays, five go; none of the protected photos' results.
  EXPECT_EQ(evicted(), (std::set<std::string>{"raw:k3", "raw:k4", "raw:k5", "raw:k6", "raw:k7"}));
  // The rest waits for the next call, which again passes over the leased result.
  viewer->prefetch().applySoftResourceBudgetIfNeeded(std::string("selected"));
  EXPECT_EQ(evicted().size(), 8u);
  EXPECT_FALSE(evicted().contains("raw:k2"));
  // 12 x 100 MB is still above the budget, but its one candidate is the leased result: it stays.
  viewer->prefetch().applySoftResourceBudgetIfNeeded(std::string("selected"));
  EXPECT_EQ(evicted().size(), 8u);
}

TEST_F(ShootingWorkspaceViewerTest, AFitJobOverlappingACacheResetStoresNothing) {
  for (int i = 0; i < 3; ++i)
    model.add("p" + std::to_string(i), jpeg(ImageFixtures::numbered("p", i, ".jpg"), 90, 60, 1));
  makeViewer();
  // The neighbours' large previews are already remembered, so no preview prefetch runs: after the
  // reset only the completions of fit jobs pump the fit prefetch again.
  for (const std::string id : {"p1", "p2"}) {
    auto own = *ShootingCALayerContentsBitmap::renderIntoOwnBuffer(
        32, 16, [](std::span<std::uint8_t>, std::size_t) {});
    viewer->prefetch().rememberLargePreview(
        id, ShootingDisplayGeometry::displayImage(own, nullptr, std::nullopt), 32, 16, 100, 1, id);
  }
  select("p0");
  // The completion of the running job waits on the main queue until the reset has happened.
  ASSERT_TRUE(settle([&] { return !viewer->prefetch().fitPrefetchInflightIDs().empty(); }));
  const std::string running = *viewer->prefetch().fitPrefetchInflightIDs().begin();
  const std::string staleToken = viewer->currentViewerEditToken(running);
  viewer->clearViewerBitmapCaches("test");
  EXPECT_TRUE(viewer->prefetch().fitPrefetchInflightIDs().empty());
  EXPECT_FALSE(viewer->largePreview->has_value());
  // The selection still counts as shown, so the prefetch legitimately starts again; a crop gives the
  // running photo a new edit token, which tells a later job's record from the voided job's.
  model.crops[running] = PhotoCropGeometry{};
  const std::string freshToken = viewer->currentViewerEditToken(running);
  ASSERT_NE(freshToken, staleToken);
  // Later jobs are started only by the chain of completions that begins with the voided one, so once
  // the running photo is recorded under its new token the voided completion has run.
  ASSERT_TRUE(
      settle([&] { return viewer->prefetch().fitPrefetchAttempted().contains(running + "|" + freshToken); }));
  EXPECT_FALSE(viewer->prefetch().fitPrefetchAttempted().contains(running + "|" + staleToken));
  EXPECT_FALSE(ShootingFitDisplayCache::cached(running, staleToken));
  EXPECT_TRUE(ShootingFitDisplayCache::cached(running, freshToken));
}

// The thumbnails start their flights with this stamp: it must come from memory only, and only while fresh.
TEST_F(ShootingWorkspaceViewerTest, TheStampMemoryAnswersForTwoSecondsWithoutTheDisk) {
  MainQueueTestClock clock;
  const fs::path file = jpeg("s.jpg", 30, 20, 1);
  model.add("s", file);
  makeViewer();
  EXPECT_FALSE(viewer->cachedStamp(file.string()));
  const auto stamp = viewer->currentOriginalStamp(file.string(), false);
  ASSERT_TRUE(stamp);
  fs::remove(file);
  EXPECT_EQ(viewer->cachedStamp(file.string()), stamp);
  clock.advance(std::chrono::milliseconds(1900));
  EXPECT_EQ(viewer->cachedStamp(file.string()), stamp);
  clock.advance(std::chrono::milliseconds(100));
  EXPECT_FALSE(viewer->cachedStamp(file.string()));
}

// The viewer view refreshes on this signal instead of polling: it must come with every change of the
// occupancy and only then.
TEST_F(ShootingWorkspaceViewerTest, PlaybackOccupancyIsAnnouncedOncePerChange) {
  makeViewer();
  int sent = 0;
  const auto subscription = viewer->playbackOccupancyChanged.subscribe([&] { ++sent; });
  viewer->notePlaybackOccupiesVideo(true, std::string("v"));
  EXPECT_EQ(sent, 1);
  EXPECT_TRUE(viewer->playbackOccupies("v"));
  viewer->notePlaybackOccupiesVideo(true, std::string("v"));
  EXPECT_EQ(sent, 1);
  viewer->notePlaybackOccupiesVideo(true, std::string("w"));
  EXPECT_EQ(sent, 2);
  viewer->stopPlayback();
  EXPECT_EQ(sent, 3);
  viewer->stopPlayback();
  EXPECT_EQ(sent, 3);
  EXPECT_FALSE(viewer->playbackOccupies("w"));
}

TEST_F(ShootingWorkspaceViewerTest, CacheResetEndsEveryLeaseOnceAndLetsTheBitmapsGo) {
  model.add("A", original(fixtures.quadrants("a.png")));
  model.add("B", original(fixtures.quadrants("b.png")));
  makeViewer();
  auto own = [] {
    return *ShootingCALayerContentsBitmap::renderIntoOwnBuffer(32, 16,
                                                               [](std::span<std::uint8_t>, std::size_t) {});
  };
  std::weak_ptr<const ImageBitmap> gone;
  {
    const auto a = own(), b = own();
    gone = a;
    for (const auto& [id, bitmap] : {std::pair{"A", a}, std::pair{"B", b}}) {
      auto image = ShootingDisplayGeometry::displayImage(bitmap, nullptr, std::nullopt);
      viewer->prefetch().rememberLargePreview(id, image, 32, 16, 100, 1, id);
    }
  }
  ASSERT_EQ(viewer->previewCacheLeases().size(), 2u);
  const auto leaseA = viewer->previewCacheLeases().at("A");
  EXPECT_FALSE(leaseA->ended());
  leaseA->end();  // ended elsewhere first: the reset leaves it alone
  const auto leaseB = viewer->previewCacheLeases().at("B");
  viewer->clearViewerBitmapCaches("test");
  EXPECT_TRUE(leaseB->ended());
  EXPECT_TRUE(viewer->previewCacheLeases().empty());
  EXPECT_TRUE(viewer->previewCache().empty());
  test::flush(ShootingDisplayGeometry::releaseQueue());
  EXPECT_TRUE(gone.expired());
  const auto snapshot = ShootingImageResourceManager::shared().snapshot(4);
  EXPECT_EQ(snapshot.withActiveLeases, 0);
}

TEST_F(ShootingWorkspaceViewerTest, PreviewCacheTrimKeepsOnlyTheFocusAndTheComparedPhotos) {
  for (int i = 0; i < 9; ++i)
    model.add("p" + std::to_string(i), original(fixtures.quadrants(ImageFixtures::numbered("q", i, ".png"))));
  makeViewer();
  model.selected = "p0";
  auto small = [] { return *ImageBitmap::fromStraightRGBA(4, 4, std::vector<std::uint8_t>(64, 255)); };
  viewer->compare().setCompareRetainPhotoIDs({"p8", ""});
  for (int i = 3; i <= 8; ++i) {
    auto image = ShootingDisplayGeometry::displayImage(small(), nullptr, std::nullopt);
    viewer->prefetch().rememberLargePreview("p" + std::to_string(i), image, 4, 4, 10, 1, "x");
  }
  auto image = ShootingDisplayGeometry::displayImage(small(), nullptr, std::nullopt);
  viewer->prefetch().rememberLargePreview("p0", image, 4, 4, 10, 1, "x");
  // Seven entries against 5 + 1 compared: everything outside the keep set goes, not just the oldest.
  std::set<std::string> kept;
  for (const auto& [id, entry] : viewer->previewCache()) kept.insert(id);
  EXPECT_EQ(kept, (std::set<std::string>{"p0", "p8"}));
  EXPECT_FALSE(ShootingImageResourceLedger::shared().record("fit:p3"));
}

TEST_F(ShootingWorkspaceViewerTest, TheSoftBudgetDropsRememberedPreviewsButNeverAProtectedOne) {
  makeViewer();
  model.selected = "p0";
  auto small = [] { return *ImageBitmap::fromStraightRGBA(4, 4, std::vector<std::uint8_t>(64, 255)); };
  viewer->compare().setCompareRetainPhotoIDs({"p1"});
  for (int i = 0; i < 4; ++i) {
    const std::string id = "p" + std::to_string(i);
    viewer->prefetch().rememberLargePreview(
        id, ShootingDisplayGeometry::displayImage(small(), nullptr, std::nullopt), 4, 4, 10, 1, "x");
    // As if each were a 24-megapixel preview: 4 x 400 MB against 1,120 MiB.
    auto record = *ShootingImageResourceLedger::shared().record("fit:" + id);
    record.estimatedBytes = 400'000'000;
    ShootingImageResourceLedger::shared().registerResource(record, false);
  }
  // A developed RAW image the main viewer shows is never the budget's to drop.
  const auto shown =
      *ShootingCALayerContentsBitmap::renderIntoOwnBuffer(8, 8, [](std::span<std::uint8_t>, std::size_t) {});
  ShootingRawDevelopment::store("x9|shown", shown, "x9");
  auto rawRecord = *ShootingImageResourceLedger::shared().record("raw:x9|shown");
  rawRecord.estimatedBytes = 400'000'000;
  ShootingImageResourceLedger::shared().registerResource(rawRecord, false);
  const auto lease = ShootingImageResourceManager::shared().acquireLease(
      *shown, ShootingImageResourceLeaseCategory::mainViewer, "viewer");
  viewer->prefetch().applySoftResourceBudgetIfNeeded("p0");
  EXPECT_EQ(ShootingRawDevelopment::cachedImage("x9|shown"), shown);
  lease->end();
  ShootingRawDevelopment::removeAll();
  // The selected and the compared photo stay; the others go from the cache and the ledger.
  std::set<std::string> kept;
  for (const auto& [id, entry] : viewer->previewCache()) kept.insert(id);
  EXPECT_TRUE(kept.contains("p0"));
  EXPECT_TRUE(kept.contains("p1"));
  EXPECT_LT(kept.size(), 4u);
  for (const char* id : {"p2", "p3"}) {
    EXPECT_EQ(kept.contains(id),
              ShootingImageResourceLedger::shared().record(std::string("fit:") + id).has_value());
  }
}

TEST_F(ShootingWorkspaceViewerTest, SlowVolumesKeepDecodedPreviewsOnDiskByFileIdentity) {
  test::XdgSandbox xdg;
  const auto tiff = original(fixtures.quadrants("q.tif"));
  fixtures.exiftool({"-Orientation#=6"}, tiff);
  makeViewer();
  const UUID session = UUID::random();
  const auto first = viewer->reader().loadLargePreview(tiff, "T", session, KelmoraLibraryVolumeKind::network,
                                                       false, std::nullopt);
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->fromDisk);
  EXPECT_EQ(std::pair(first->width, first->height), (std::pair<std::int64_t, std::int64_t>{40, 60}));
  EXPECT_TRUE(first->identity.starts_with(ShootingPreviewPolicy::photoKey("T") + "_"));
  EXPECT_TRUE(fs::exists(ShootingPreviewDiskCache::file(session, first->identity)));
  EXPECT_TRUE(fs::exists(ShootingPreviewDiskCache::metaFile(session, first->identity)));
  const auto again = viewer->reader().loadLargePreview(tiff, "T", session, KelmoraLibraryVolumeKind::network,
                                                       false, std::nullopt);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->fromDisk);
  EXPECT_EQ(std::tuple(again->width, again->height, again->orientation),
            std::tuple(first->width, first->height, 6));
  EXPECT_FALSE(
      viewer->reader()
          .loadLargePreview(tiff, "T", session, KelmoraLibraryVolumeKind::network, true, std::nullopt)
          ->fromDisk);
  // A local library keeps nothing on disk.
  const UUID local = UUID::random();
  viewer->reader().loadLargePreview(tiff, "T", local, KelmoraLibraryVolumeKind::local, false, std::nullopt);
  EXPECT_FALSE(fs::exists(ShootingPreviewDiskCache::metaFile(local, first->identity)));
}

TEST_F(ShootingWorkspaceViewerTest, SelectionJPEGMemoryKeepsTheNewestTwentyFour) {
  makeViewer();
  const auto image = ShootingDisplayGeometry::displayImage(
      *ImageBitmap::fromStraightRGBA(2, 2, std::vector<std::uint8_t>(16, 255)), nullptr, std::nullopt);
  for (int i = 0; i < 30; ++i)
    viewer->load().rememberViewerJPEG(ImageFixtures::numbered("p", i, ""), "portable", image);
  EXPECT_EQ(viewer->load().viewerJPEGOrder().front(), "p6");
  // Storing a photo again makes it the newest, so the next new one pushes out p6, not p10.
  viewer->load().rememberViewerJPEG("p10", "portable", image);
  viewer->load().rememberViewerJPEG("p30", "portable", image);
  EXPECT_EQ(viewer->load().viewerJPEGOrder().size(), 24u);
  EXPECT_EQ(viewer->load().viewerJPEGRAM().size(), 24u);
  EXPECT_EQ(viewer->load().viewerJPEGOrder().front(), "p7");
  EXPECT_EQ(viewer->load().viewerJPEGOrder()[22], "p10");
  EXPECT_FALSE(viewer->load().viewerJPEGRAM().contains("p6"));
}

// A RAW photo developed before it is selected (by a compare pane, say) while its fitted picture is in
// no memory cache: the kept develop is shown in the selection's own turn, as the final picture, and
// no interim picture (its persistent thumbnail, through the selection JPEG) comes before or after it.
TEST_F(ShootingWorkspaceViewerTest, ARawPhotoDevelopedBeforeIsShownAtOnceWithoutAnInterimPicture) {
  const auto raw = originals / "chart.dng";
  ASSERT_TRUE(testing::writeRawChart(raw, testing::RawChart{}));  // 600 x 400
  const auto thumbnail = ShootingThumbnailStore::persistentFile(raw, "R");
  ASSERT_TRUE(thumbnail);
  fs::create_directories(thumbnail->parent_path());
  fs::rename(fixtures.convert({"-size", "360x240", "gradient:red-blue"}, "thumb.jpg"), *thumbnail);
  model.add("R", raw);
  makeViewer();
  const auto request = viewer->facts().rawViewerRequest(raw, "R", ShootingViewerIntent::fitDisplay);
  ASSERT_TRUE(request);
  ASSERT_TRUE(ShootingRawDevelopment::image(raw, *request, viewer->reader().fileIdentity("R", raw.string()),
                                            ShootingRawDevelopPriority::interactiveFit, "R", 0, 0, false,
                                            {}));
  const auto edgeOf = [](const ShootingDisplayImage& image) {
    const auto shown = image.screenProxy ? image.screenProxy : image.sourceImage;
    return shown ? std::max(shown->width(), shown->height()) : 0;
  };
  std::vector<int> shownEdges;
  const auto subscription = viewer->largePreview.subscribe(
      [&](const std::optional<ShootingDisplayImage>& image) {
        if (image) shownEdges.push_back(edgeOf(*image));
      },
      {.skipFirst = true});

  select("R");
  ASSERT_TRUE(viewer->largePreview->has_value()) << "the kept develop waits for no other work";
  EXPECT_EQ(edgeOf(**viewer->largePreview), 600);
  EXPECT_TRUE(viewer->largePreviewIsFinal());
  EXPECT_EQ(*viewer->viewerPreviewTier, Tier::largePreviewReady);
  ASSERT_TRUE(settle([] { return test::backgroundDrained(); }));
  MainQueue::runUntilIdle();
  EXPECT_EQ(shownEdges, std::vector<int>{600}) << "only the develop was ever shown";
  EXPECT_FALSE(viewer->load().viewerJPEGRAM().contains("R")) << "no selection JPEG was loaded";
}

// A fit develop that ends after the photo's look moved on (another white balance, an edit undone) was
// shown and kept under the new look as if it were that look. Its result is waiting on the main queue
// when the look changes: it must be dropped, and the load develops the current look instead.
TEST_F(ShootingWorkspaceViewerTest, AFitDevelopWhoseLookMovedOnWhileItRanIsNeverShown) {
  const auto raw = originals / "chart.dng";
  ASSERT_TRUE(testing::writeRawChart(raw, testing::RawChart{}));  // 600 x 400
  const auto middle = [](const ImageBitmapRef& image) {
    const auto* p = image->pixels().data() + std::size_t(image->height() / 2) * image->stride() +
                    std::size_t(image->width() / 2) * 4;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  struct Case {
    std::string name;
    std::function<void(FakeModel&)> moveOn;
    bool lookChanges;
  };
  const std::vector<Case> cases = {
      {"another white balance",
       [](FakeModel& m) {
         m.reviewedRecord->whiteBalance = ShootingWhiteBalance::manual(2800, 40);
         ++m.whiteBalanceRevision;
       },
       true},
      // The revision alone: the same look, developed again from what the first develop kept.
      {"a white-balance revision", [](FakeModel& m) { ++m.whiteBalanceRevision; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    model.items.clear();
    model.whiteBalanceRevision = 0;
    auto shooting = test::makeShooting("S", 1000, LiveShootingLifecycle::active);
    model.reviewing = shooting.sessionID;
    model.reviewedRecord = shooting;
    model.add("R", raw);
    makeViewer();
    const auto identity = viewer->reader().fileIdentity("R", raw.string());
    ShootingRawDevelopment::removeAll();
    std::vector<std::optional<std::string>> shownRevisions;
    const auto subscription = viewer->largePreview.subscribe(
        [&](const std::optional<ShootingDisplayImage>& image) {
          // What a develop publishes: the chart at its own size.
          if (image && image->screenProxy && image->screenProxy->width() == 600)
            shownRevisions.push_back(image->editRevision);
        },
        {.skipFirst = true});
    const std::string before = viewer->currentViewerEditToken("R");

    select("R");
    // The develop ends and its result waits on the main queue, which nothing drains meanwhile.
    const auto end = std::chrono::steady_clock::now() + test::kQueueTestTimeout;
    while (BackgroundWork::inFlight() != 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(BackgroundWork::inFlight(), 0);
    c.moveOn(model);
    const std::string after = viewer->currentViewerEditToken("R");
    EXPECT_EQ(before != after, c.lookChanges);

    ASSERT_TRUE(settle([] { return test::backgroundDrained(); }));
    const auto request = viewer->facts().rawViewerRequest(raw, "R", ShootingViewerIntent::fitDisplay);
    ASSERT_TRUE(request);
    const auto current = ShootingRawDevelopment::image(
        raw, *request, identity, ShootingRawDevelopPriority::interactiveFit, "R", 0, 0, false, {});
    ASSERT_TRUE(current);
    ASSERT_TRUE(viewer->largePreview->has_value());
    const auto& shown = **viewer->largePreview;
    EXPECT_EQ(middle(shown.screenProxy), middle(current)) << "the look shown is the current one";
    EXPECT_EQ(shown.editRevision, std::optional(after));
    EXPECT_TRUE(ready()) << "and shown as final";
    for (const auto& revision : shownRevisions) EXPECT_EQ(revision, std::optional(after));
    const auto kept = ShootingFitDisplayCache::cached("R", after);
    ASSERT_TRUE(kept);
    EXPECT_EQ(middle(kept->image), middle(current)) << "the look kept under the current edit is that edit's";
  }
}

TEST_F(ShootingWorkspaceViewerTest, AFailedInspectionDecodeEndsTheBusyState) {
  // A JPEG with a rendered correction takes the corrected decode, a PNG the plain one; when the file
  // turns unreadable after selection, neither may leave the viewer spinning.
  auto shooting = test::makeShooting("S", 1000, LiveShootingLifecycle::active);
  LiveShootingPhoto photo;
  photo.photoID = "J";
  photo.sessionID = shooting.sessionID;
  photo.filename = "j.jpg";
  photo.committedName = "j.jpg";
  shooting.photos.push_back(LiveShootingPhoto::make(photo));
  shooting.renderedWhiteBalance = ShootingRenderedWhiteBalance{30, 0};
  test::placeShooting(dir.path(), shooting);
  LiveShootingStore store(LiveShootingStore::Locations{dir.path(), std::nullopt});
  model.store = &store;
  model.reviewing = shooting.sessionID;
  model.reviewedRecord = shooting;
  struct Case {
    std::string id;
    fs::path file;
    int width;
  };
  const std::vector<Case> cases = {{"J", jpeg("j.jpg", 90, 60, 1), 90},
                                   {"P", original(fixtures.quadrants("p.png")), 60}};
  for (const auto& c : cases) model.add(c.id, c.file);
  makeViewer();
  EXPECT_EQ(viewer->currentViewerEditToken("J"), "none|asShot|r|30|0|dev0");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    select(c.id);
    ASSERT_TRUE(settle([&] { return ready(); }));
    // The first inspection decodes the file at full size and is shown.
    viewer->inspection().ensureInspectionPreview(false, ShootingNativeRawTrigger::zoom);
    ASSERT_TRUE(settle([&] { return viewer->inspection().inspectionPreviewMatchesSelection(); }));
    EXPECT_EQ((*viewer->inspectionPreview)->sourceImage->width(), c.width);
    // The file breaks; a forced inspection decodes nothing and the viewer is no longer busy.
    fixtures.write("broken", {'x'});
    fs::rename(fixtures.path("broken"), c.file);
    viewer->load().setLoadingOriginalResolution(true);
    viewer->inspection().ensureInspectionPreview(true, ShootingNativeRawTrigger::zoom);
    ASSERT_TRUE(settle([&] { return !*viewer->loadingOriginalResolution; }));
    EXPECT_EQ(*viewer->viewerPreviewTier, Tier::largePreviewReady);
  }
  // Without a large preview, a failed inspection turns the loading tier into failed.
  viewer->releaseShootingViewerResources("test");
  model.selected = "P";
  viewer->load().setInspectedURL(cases[1].file);
  viewer->inspection().ensureInspectionPreview(true, ShootingNativeRawTrigger::zoom);
  EXPECT_EQ(*viewer->viewerPreviewTier, Tier::loadingInspection);
  ASSERT_TRUE(settle([&] { return *viewer->viewerPreviewTier == Tier::failed; }));
}

TEST_F(ShootingWorkspaceViewerTest, ARawRequestIsADraftWhileAnyEditIsLiveForBothIntents) {
  // The native request once ignored every draft and took the fit's bound, and a shooting-wide preview
  // did not make the fit a draft: a draft must never be cached as, or looked up for, the final picture.
  const auto raw = rawWithPreview("r.dng");
  model.add("R", raw);
  makeViewer();
  ShootingDevelopSettings exposure;
  exposure.exposure = 0.5;
  struct Case {
    std::string name;
    std::function<void()> edit;
    bool draft;
  };
  const std::vector<Case> cases = {
      {"no edit", [] {}, false},
      {"white balance draft", [&] { model.whiteBalanceDraft = true; }, true},
      {"develop draft",
       [&] {
         model.developDraft = {{"R", exposure}};
       },
       true},
      {"shooting preview", [&] { model.previewApplies = true; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model.whiteBalanceDraft = false;
    model.developDraft.reset();
    model.previewApplies = false;
    c.edit();
    const auto fit = viewer->facts().rawViewerRequest(raw, "R", ShootingViewerIntent::fitDisplay);
    const auto native = viewer->facts().rawViewerRequest(raw, "R", ShootingViewerIntent::inspectionNative);
    ASSERT_TRUE(fit && native);
    EXPECT_FALSE(fit->nativeResolution);
    EXPECT_EQ(fit->maxPixel, 3200);
    EXPECT_EQ(fit->draft, c.draft);
    EXPECT_TRUE(native->nativeResolution);
    EXPECT_EQ(native->maxPixel, 2400);
    EXPECT_EQ(native->draft, c.draft);
  }
}

TEST_F(ShootingWorkspaceViewerTest, TheFitAndNativeDevelopsAreFoundUnderTheKeysTheyWereStoredBy) {
  const auto raw = originals / "chart.dng";
  testing::RawChart chart;  // larger than a fitted develop, so that the native one is a develop of its own
  chart.width = 4000;
  chart.height = 2600;
  ASSERT_TRUE(testing::writeRawChart(raw, chart));
  model.add("R", raw);
  makeViewer();
  select("R");
  ASSERT_TRUE(settle([&] { return *viewer->viewerPreviewTier == Tier::largePreviewReady; }));
  ASSERT_TRUE(settle([&] { return viewer->load().cachedDevelopedFullFrame("R", raw) != nullptr; }));
  viewer->inspection().ensureInspectionPreview(false, ShootingNativeRawTrigger::zoom);
  ASSERT_TRUE(settle([&] { return viewer->inspection().inspectionPreviewMatchesSelection(); }));
  // Tracking the photo afresh looks the native up by the request it would make now.
  viewer->inspection().trackNativeRaw("R", raw);
  EXPECT_TRUE(std::holds_alternative<ShootingNativeRawDebugPhase::CacheHit>(viewer->nativeRawStatus->phase));
  // A draft is neither stored nor taken for the final picture.
  model.whiteBalanceDraft = true;
  EXPECT_EQ(viewer->load().cachedDevelopedFullFrame("R", raw), nullptr);
  viewer->inspection().trackNativeRaw("R", raw);
  EXPECT_FALSE(std::holds_alternative<ShootingNativeRawDebugPhase::CacheHit>(viewer->nativeRawStatus->phase));
}

TEST_F(ShootingWorkspaceViewerTest, EditTokensFollowCropDevelopDraftAndShootingPreview) {
  model.add("A", original(fixtures.quadrants("a.png")));
  makeViewer();
  ShootingDevelopSettings exposure;
  exposure.exposure = 0.5;
  const auto manual = ShootingWhiteBalance::manual(4000, 5);
  struct Case {
    std::string name;
    std::function<void()> edit;
    std::string token;
  };
  const std::vector<Case> cases = {
      {"unedited", [] {}, "none|asShot|r0|dev0"},
      {"identity draft",
       [&] {
         model.developDraft = {{"A", ShootingDevelopSettings::identity()}};
       },
       "none|asShot|r0|dev0"},
      {"preview without balance", [&] { model.previewApplies = true; }, "none|asShot|r0|dev0"},
      {"preview balance", [&] { model.previewBalance = manual; }, "none|manual|4000|5|r0|dev0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.edit();
    EXPECT_EQ(viewer->currentViewerEditToken("A"), c.token);
  }
  model.developDraft = {{"A", exposure}};
  EXPECT_NE(viewer->currentViewerEditToken("A"), viewer->facts().viewerEditTokenIgnoringDevelopDraft("A"));
  EXPECT_TRUE(viewer->currentViewerEditToken("A").ends_with("|" + exposure.cacheToken()));
  model.crops["A"] = PhotoCropGeometry{};
  EXPECT_TRUE(viewer->currentViewerEditToken("A").starts_with(PhotoCropGeometry{}.cacheToken() + "|cro3|"));
}

TEST_F(ShootingWorkspaceViewerTest, CompareDeliversOnlyTheLatestTicketAndServesRememberedPreviews) {
  model.add("A", jpeg("a.jpg", 90, 60, 6));
  makeViewer();
  std::vector<std::pair<std::int64_t, ShootingCompareDisplayTier>> deliveries;
  auto completion = [&](std::int64_t ticket, const std::string&,
                        const std::optional<ShootingDisplayImage>& image, const std::string& revision,
                        ShootingCompareDisplayTier tier) {
    EXPECT_EQ(revision, "none|asShot|r0|dev0");
    if (tier == ShootingCompareDisplayTier::developed) {
      EXPECT_TRUE(image && image->sourceImage->height() > image->sourceImage->width());
    }
    deliveries.push_back({ticket, tier});
  };
  viewer->compare().setCompareRetainPhotoIDs({"A"});
  viewer->compare().requestCompareDisplay("A", model.items[0].path, 1, completion);
  viewer->compare().requestCompareDisplay("A", model.items[0].path, 2, completion);
  ASSERT_TRUE(settle([&] { return !deliveries.empty(); }));
  test::flush(viewer->previewQueue());
  MainQueue::runUntilIdle();
  EXPECT_EQ(deliveries, (std::vector<std::pair<std::int64_t, ShootingCompareDisplayTier>>{
                            {2, ShootingCompareDisplayTier::developed}}));
  // Now remembered: one developed delivery, nothing loaded.
  deliveries.clear();
  viewer->compare().requestCompareDisplay("A", model.items[0].path, 3, completion);
  MainQueue::runUntilIdle();
  EXPECT_EQ(deliveries, (std::vector<std::pair<std::int64_t, ShootingCompareDisplayTier>>{
                            {3, ShootingCompareDisplayTier::developed}}));
  // An empty retain set forgets the tickets: an answer still on its way is dropped.
  deliveries.clear();
  viewer->compare().requestCompareDisplay("A", model.items[0].path, 4, completion);
  viewer->compare().setCompareRetainPhotoIDs({""});
  MainQueue::runUntilIdle();
  EXPECT_TRUE(deliveries.empty());
}

TEST_F(ShootingWorkspaceViewerTest, PlaybackOfTheSelectedVideoHoldsBackItsLoads) {
  model.add("V", original(fixtures.video("v.mp4", 90)), ShootingMediaType::video);
  model.add("P", original(fixtures.quadrants("p.png")));
  makeViewer();
  EXPECT_EQ(viewer->playbackResource("V"), fs::path(model.items[0].path));
  EXPECT_EQ(viewer->playbackResource("P"), std::nullopt);
  model.selected = "V";
  viewer->notePlaybackOccupiesVideo(true, "V");
  select("V");
  EXPECT_EQ(model.selected, "V");
  EXPECT_EQ(viewer->largePreviewToken(), "");
  EXPECT_EQ(*viewer->usbPreviewPending, 0);
  // Occupancy keeps posters from being written for any photo.
  EXPECT_EQ(viewer->reader().loadVideoPosterPreview(model.items[0].path, "V"), std::nullopt);
  viewer->stopPlayback();
  select("V");
  ASSERT_TRUE(settle([&] { return ready(); }));
}

}  // namespace
}  // namespace kelmora
