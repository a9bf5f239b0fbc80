// Guards against filmstrip thumbnails that never reach their cells, come out sideways, miss their files
// on disk, survive a workspace switch, decode photos outside the wanted window, lose a crop's bake to
// an older one, or publish the item array once more for each photo shown while the opening reads the
// sizes of the whole shooting.
#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "Mac/Develop/ShootingDevelopedThumbnailCache.hpp"
#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Develop/ShootingRawDevelopmentCache.hpp"
#include "Mac/ImagePipeline/ShootingFileStampReader.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Shared/Overview/OverviewThumbnailFileName.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/ImageIO/DngFixture.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"
#include "tests/Support/ImageIO/RawChartFixture.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Image = ShootingDisplayImage;

// The workspace model as far as the thumbnails ask for it: a filmstrip, a selection, a viewport, crops
// and a viewer that has no large preview yet.
struct FakeModel {
  std::vector<ShootingFilmstripItem> items;
  std::optional<std::string> selected;
  int viewportFirst = 0;
  int viewportCount = 8;
  UUID sessionID = UUID::random();
  fs::path libraryRoot;
  std::map<std::string, PhotoCropGeometry> crops;
  std::optional<Image> largePreview;
  ShootingPreviewTier tier = ShootingPreviewTier::loadingLargePreview;
  std::vector<std::pair<std::string, bool>> finishedWhiteBalance;  // (photo, missing)
  std::vector<std::string> failedWhiteBalance;                     // of those, closed as failed
  std::int64_t whiteBalanceRevision = 0;
  int rawFailedNotices = 0;
  std::vector<std::string> logLines;
  ShootingWhiteBalance rawBalance = ShootingWhiteBalance::asShot();
  std::vector<std::string> missingReported;
  std::set<std::string> outstanding;                    // photos a white-balance thumbnail job owns
  std::atomic<int> stampReads{0}, bypassStampReads{0};  // one of each per decode
  ImageBitmapRef viewerFullFrame;
  std::optional<Image> previewCache;       // the viewer's cached large preview of every photo
  std::vector<std::string> viewerRawKeys;  // the viewer's RAW render keys of every photo
  ImageBitmapRef developedFullFrame;       // the viewer's developed RAW frame of every photo
  int itemChanges = 0;
  DispatchQueue previewQueue = DispatchQueue::serial("test.preview");

  ShootingFilmstripItem* find(const std::string& id) {
    for (auto& item : items)
      if (item.id == id) return &item;
    return nullptr;
  }

  std::shared_ptr<ShootingWorkspaceThumbnails::Host> host();
};

// The thumbnails' host over a FakeModel, which outlives it.
struct FakeHost final : ShootingWorkspaceThumbnails::Host {
  ImageBitmapRef correctedRendered(const ImageBitmapRef& /*image*/,
                                   const ShootingRenderedWhiteBalance& /*balance*/,
                                   const std::string& /*fileIdentity*/,
                                   const std::optional<ShootingDevelopSettings>& /*develop*/) override {
    return nullptr;
  }
  int fitPrefetchInFlightCount() override { return 0; }
  ShootingWhiteBalance rawWhiteBalance(const std::string& /*photoID*/) override { return m.rawBalance; }
  bool viewerAllowsBackgroundWork() override { return true; }
  FakeModel& m;
  explicit FakeHost(FakeModel& model) : m(model) {}

  std::optional<ShootingFilmstripItem> filmstripItem(const std::string& id) override {
    if (auto* item = m.find(id)) return *item;
    return std::nullopt;
  }
  void updateFilmstripItem(const std::string& id,
                           const std::function<void(ShootingFilmstripItem&)>& f) override {
    if (auto* item = m.find(id)) {
      f(*item);
      ++m.itemChanges;
    }
  }
  bool updateFilmstripItems(const std::function<bool(ShootingFilmstripItem&)>& change) override {
    bool changed = false;
    for (auto& item : m.items) changed = change(item) || changed;
    if (changed) ++m.itemChanges;
    return true;
  }
  std::unordered_map<std::string, std::string> filmstripPaths() override {
    std::unordered_map<std::string, std::string> paths;
    for (const auto& item : m.items) paths.emplace(item.id, item.path);
    return paths;
  }
  std::vector<std::string> visibleFilmstripIDs() override {
    std::vector<std::string> ids;
    for (const auto& item : m.items) ids.push_back(item.id);
    return ids;
  }
  std::optional<std::string> selectedPhotoID() override { return m.selected; }
  int viewportFirst() override { return m.viewportFirst; }
  int viewportCount() override { return m.viewportCount; }
  std::optional<UUID> currentSessionID() override { return m.sessionID; }
  std::int64_t workspaceGeneration() override { return 1; }
  fs::path libraryRoot() override { return m.libraryRoot; }
  std::optional<PhotoCropGeometry> photoCrop(const std::string& id) override {
    const auto it = m.crops.find(id);
    if (it == m.crops.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::pair<std::string, ShootingDevelopSettings>> developDraft() override {
    return std::nullopt;
  }
  std::optional<ShootingDevelopSettings> storedDevelopSettings(const std::string&) override {
    return std::nullopt;
  }
  std::optional<ShootingRenderedWhiteBalance> renderedCorrection(const std::string&,
                                                                 const std::string&) override {
    return std::nullopt;
  }
  std::optional<ShootingFileStamp> currentOriginalStamp(const fs::path& path, bool bypass) override {
    ++(bypass ? m.bypassStampReads : m.stampReads);
    return ShootingFileStampReader::read(path);
  }
  std::optional<ShootingFileStamp> cachedStamp(const std::string&) override { return std::nullopt; }
  bool photoFileExists(const std::string& id, const std::string& path) override {
    std::error_code ec;
    const bool present = fs::exists(path, ec);
    if (!present) m.missingReported.push_back(id);
    return present;
  }
  std::pair<bool, std::optional<std::string>> playbackOccupancy() override { return {false, std::nullopt}; }
  bool largePreviewIsFinal() override { return false; }
  std::string largePreviewToken() override { return m.selected.value_or(""); }
  bool hasLargePreview() override { return m.largePreview.has_value(); }
  void setLargePreview(const Image& image) override { m.largePreview = image; }
  ShootingPreviewTier viewerPreviewTier() override { return m.tier; }
  void setViewerPreviewTier(ShootingPreviewTier value) override { m.tier = value; }
  std::string currentViewerEditToken(const std::string&) override { return "none|asShot|r0|dev0"; }
  ImageBitmapRef viewerFullFrameImage(const std::string&, const std::string&) override {
    return m.viewerFullFrame;
  }
  std::optional<Image> previewCacheImage(const std::string&) override { return m.previewCache; }
  std::vector<std::string> viewerRawRenderKeys(const std::string&, const fs::path&) override {
    return m.viewerRawKeys;
  }
  ImageBitmapRef cachedDevelopedFullFrame(const std::string&, const fs::path&) override {
    return m.developedFullFrame;
  }
  DispatchQueue previewQueue() override { return m.previewQueue; }
  bool whiteBalanceThumbOutstanding(const std::string& id) override { return m.outstanding.contains(id); }
  void finishWhiteBalanceThumb(const std::string& id, bool missing, bool failed) override {
    m.finishedWhiteBalance.emplace_back(id, missing);
    if (failed) m.failedWhiteBalance.push_back(id);
  }
  std::int64_t whiteBalanceRevision() override { return m.whiteBalanceRevision; }
  void showRawDevelopFailedNotice() override { ++m.rawFailedNotices; }
  void icbg(const std::string& line) override { m.logLines.push_back(line); }
  bool whiteBalanceThumbMissing(const std::string&) override { return false; }
  bool whiteBalanceThumbIsRaw(const std::string&) override { return false; }
  void settleWhiteBalanceThumb(const std::string&) override {}
  std::optional<std::set<std::string>> takeWhiteBalanceReloadIDs() override { return std::nullopt; }
  void requeueWhiteBalanceThumbs(const std::vector<std::string>&, const std::vector<std::string>&) override {}
  void prioritizeWhiteBalanceThumbs(const std::vector<std::string>&) override {}
};

std::shared_ptr<ShootingWorkspaceThumbnails::Host> FakeModel::host() {
  return std::make_shared<FakeHost>(*this);
}

class ShootingWorkspaceThumbnailsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model.libraryRoot = sandbox.root() / "Library";
    originals = model.libraryRoot / "Shootings" / "S1" / "Originals";
    fs::create_directories(originals);
    thumbnails = ShootingWorkspaceThumbnails::make(model.host());
  }

  // Puts a fixture into the shooting's Originals folder as a filmstrip item.
  fs::path add(const std::string& id, const fs::path& fixture, const std::string& name) {
    const fs::path file = originals / name;
    fs::copy_file(fixture, file);
    ShootingFilmstripItem item;
    item.id = id;
    item.path = file.string();
    model.items.push_back(item);
    return file;
  }

  // A cell for the photo that records what it is handed.
  void observe(const std::string& id) {
    thumbnails->observeFilmstripBitmap(id,
                                       [this, id](const Image& image) { delivered[id].push_back(image); });
  }

  // Drives the main queue until `predicate` holds. The clock moves on only once the decodes, bakes and
  // writes in flight have landed: a decode's result and the window's reconcile in one step would finish
  // a photo's white-balance thumbnail twice in some runs and once in others.
  bool runUntil(const std::function<bool()>& predicate) { return test::runMainUntil(clock, predicate); }
  bool settled() {
    return runUntil([&] {
      return thumbnails->thumbScheduler().active() == 0 && thumbnails->thumbScheduler().queued().empty();
    });
  }
  // Moves the clock on by `by` the same way.
  bool advance(std::chrono::milliseconds by) { return test::advanceMainClock(clock, by); }

  test::XdgSandbox sandbox;
  MainQueueTestClock clock;
  FakeModel model;
  fs::path originals;
  testing::ImageFixtures fixtures;
  std::shared_ptr<ShootingWorkspaceThumbnails> thumbnails;
  std::map<std::string, std::vector<Image>> delivered;
};

TEST_F(ShootingWorkspaceThumbnailsTest, CellsGetUprightBitmapsAndTheThumbnailsLandOnDisk) {
  const fs::path jpeg = add("jpeg", fixtures.portraitJpeg(), "IMG_1.JPG");  // 60 x 40, orientation 6
  const fs::path heic = add("heic", fixtures.twoTone("t.heic"), "IMG_2.HEIC");
  const fs::path png = add("png", fixtures.quadrants("q.png"), "IMG_3.png");
  const fs::path video = add("video", fixtures.video("v.mp4", 90), "IMG_4.mp4");  // 64 x 48 turned
  model.selected = "png";
  for (const char* id : {"jpeg", "heic", "png", "video"}) observe(id);
  ASSERT_TRUE(runUntil([&] { return delivered.size() == 4; }));

  const auto size = [&](const std::string& id) {
    const auto& image = delivered.at(id).front();
    return std::pair{image.bitmap->width(), image.bitmap->height()};
  };
  EXPECT_EQ(size("jpeg"), (std::pair{40, 60}));
  EXPECT_EQ(size("heic"), (std::pair{60, 40}));
  EXPECT_EQ(size("png"), (std::pair{60, 40}));
  EXPECT_EQ(size("video"), (std::pair{48, 64}));
  for (const auto& [id, images] : delivered) EXPECT_EQ(images.size(), 1u) << id;
  EXPECT_EQ(thumbnails->bitmapCache().count(), 4u);

  // Rendered photos are kept in the developed cache under their render key, the others beside the
  // original in Thumbnails.
  test::flush(ShootingDevelopedThumbnailCache::writeQueue());
  const std::string jpegKey = thumbnails->filmstripDevelopedRenderKey("jpeg", jpeg, "none");
  EXPECT_TRUE(jpegKey.starts_with("rendered|0|0|dev0|")) << jpegKey;
  EXPECT_TRUE(jpegKey.ends_with("|px360|none")) << jpegKey;
  EXPECT_TRUE(ShootingDevelopedThumbnailCache::load(jpeg, "jpeg", jpegKey));
  EXPECT_TRUE(ShootingDevelopedThumbnailCache::load(
      heic, "heic", thumbnails->filmstripDevelopedRenderKey("heic", heic, "none")));
  const auto pngThumb = ShootingThumbnailStore::persistentFile(png, "png");
  const auto videoPoster = ShootingThumbnailStore::persistentFile(video, "video");
  ASSERT_TRUE(pngThumb && videoPoster);
  EXPECT_TRUE(fs::exists(*pngThumb));
  const auto poster = ImageReader::probe(*videoPoster);
  ASSERT_TRUE(poster) << "no poster was written";
  EXPECT_EQ(poster->width, 48);
  EXPECT_EQ(poster->height, 64);
  EXPECT_TRUE(thumbnails->filmstripDevelopedRenderKey("png", png, "none").starts_with("portable|"));

  // The selected photo's thumbnail stands in for its missing large preview; pixel sizes are filled in.
  ASSERT_TRUE(model.largePreview);
  EXPECT_EQ(model.largePreview->bitmap->id(), delivered.at("png").front().bitmap->id());
  EXPECT_EQ(model.tier, ShootingPreviewTier::thumbnailOnly);
  ASSERT_TRUE(runUntil([&] { return model.find("jpeg")->pixelWidth > 0; }));
  EXPECT_EQ(model.find("jpeg")->orientation, 6);
  EXPECT_EQ(model.find("jpeg")->pixelWidth, 60);

  // A second cell of a photo is served from memory without a decode; an old cell leaving keeps it.
  const UUID first = thumbnails->observeFilmstripBitmap("png", [](const Image&) {});
  observe("png");
  EXPECT_EQ(delivered.at("png").size(), 2u);
  EXPECT_EQ(thumbnails->removeFilmstripBitmapHandler("png", first),
            FilmstripBitmapHandlerRemoval::ignoredStale);
}

TEST_F(ShootingWorkspaceThumbnailsTest, ARawPhotoShowsItsEmbeddedPreviewFirstUnderItsRawRenderKey) {
  const auto preview = FileSystem::readFile(fixtures.quadrants("preview.jpg")).value();
  const fs::path raw = add(
      "raw", fixtures.write("r.dng", testing::dng(64, 48, 6, 48, "Kelmora", "Test Body", preview)), "R.DNG");
  const auto request = thumbnails->rawThumbRequest(raw, "raw");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->maxPixel, 512);
  EXPECT_TRUE(request->draft);
  EXPECT_FALSE(request->nativeResolution);
  observe("raw");
  ASSERT_TRUE(runUntil([&] { return delivered.contains("raw"); }));
  EXPECT_EQ(delivered.at("raw").front().bitmap->width(), 40) << "the preview was not turned upright";
  EXPECT_EQ(delivered.at("raw").front().bitmap->height(), 60);
  EXPECT_TRUE(fs::exists(*ShootingThumbnailStore::persistentFile(raw, "raw")));
  // The developed thumbnail is keyed by the RAW render (white balance, size, develop), not as a still.
  const auto key = thumbnails->filmstripDevelopedRenderKey("raw", raw, "none");
  EXPECT_FALSE(key.starts_with("portable|")) << key;
  EXPECT_NE(key.find("|asShot|px512|d1"), std::string::npos) << key;
}

// Files the decoder refuses: every upgrade fails, and the failures' log lines give the order the lane
// ran them in.
TEST_F(ShootingWorkspaceThumbnailsTest, RawUpgradesRunOnScreenFirstAndAFailedDevelopIsReported) {
  const fs::path junk = fixtures.write("junk.dng", std::vector<std::uint8_t>(64, 7));
  std::vector<fs::path> files;
  for (int i = 0; i < 12; ++i) files.push_back(add("p" + std::to_string(i), junk, fmt::format("P{}.DNG", i)));
  const fs::path gone = originals / "GONE.DNG";  // a photo no longer in the filmstrip
  fs::copy_file(junk, gone);
  model.viewportFirst = 4;  // positions 4 to 11 are on screen
  model.viewportCount = 8;
  model.selected = "p5";
  const std::int64_t generation = thumbnails->thumbGeneration();
  thumbnails->upgradeFilmstripRaw("p0", files[0], generation);  // runs at once; the others wait
  thumbnails->upgradeFilmstripRaw("p2", files[2], generation);
  thumbnails->upgradeFilmstripRaw("p10", files[10], generation);
  thumbnails->upgradeFilmstripRaw("p5", files[5], generation);
  thumbnails->upgradeFilmstripRaw("gone", gone, generation);
  thumbnails->upgradeFilmstripRaw("p2", files[2], generation);  // the same develop again: joined
  ASSERT_TRUE(
      runUntil([&] { return model.logLines.size() == 5 && thumbnails->rawThumbDevelopingIDs().empty(); }));
  std::vector<std::string> expected;
  for (const char* id : {"p0", "p5", "p10", "p2", "gone"})
    expected.push_back(fmt::format("RAW DEVELOP failed id={} mode=filmstrip", id));
  EXPECT_EQ(model.logLines, expected);
  EXPECT_EQ(model.failedWhiteBalance, (std::vector<std::string>{"p0", "p5", "p10", "p2", "gone"}));
  EXPECT_EQ(model.rawFailedNotices, 1) << "only the open photo says so in the viewer";
}

TEST_F(ShootingWorkspaceThumbnailsTest, AnUpgradeOvertakenByANewBalanceShowsNothingAndTheNewOneRuns) {
  const fs::path chart = sandbox.tmpDir() / "chart.dng";
  ASSERT_TRUE(testing::writeRawChart(chart, {}));
  const fs::path raw = add("raw", chart, "RAW.DNG");
  observe("raw");
  ASSERT_TRUE(runUntil([&] { return delivered.contains("raw"); }));  // the embedded preview
  ASSERT_TRUE(runUntil([&] { return thumbnails->rawThumbDevelopingIDs().empty(); }));
  const auto shown = delivered.at("raw").size();
  const std::int64_t generation = thumbnails->thumbGeneration();

  // The balance changes while the develop runs: its result is of the old balance.
  model.rawBalance = ShootingWhiteBalance::manual(3200, 0);
  thumbnails->upgradeFilmstripRaw("raw", raw, generation);
  const auto oldKey = thumbnails->filmstripDevelopedRenderKey("raw", raw, "none");
  model.rawBalance = ShootingWhiteBalance::manual(7500, 0);
  ASSERT_TRUE(runUntil([&] { return thumbnails->rawThumbDevelopingIDs().empty(); }));
  test::flush(ShootingDevelopedThumbnailCache::writeQueue());
  EXPECT_EQ(delivered.at("raw").size(), shown) << "a look of stale settings was shown";
  EXPECT_FALSE(ShootingDevelopedThumbnailCache::isCurrent(raw, "raw", oldKey));
  EXPECT_EQ(model.failedWhiteBalance, (std::vector<std::string>{"raw"}));

  // A written white-balance change while a job waits or runs admits a job of its own.
  thumbnails->upgradeFilmstripRaw("raw", raw, generation);
  model.whiteBalanceRevision = 1;
  thumbnails->upgradeFilmstripRaw("raw", raw, generation);
  ASSERT_TRUE(runUntil([&] {
    return delivered.at("raw").size() == shown + 1 && thumbnails->rawThumbDevelopingIDs().empty();
  }));
  EXPECT_EQ(model.failedWhiteBalance, (std::vector<std::string>{"raw", "raw"}))
      << "the overtaken job closes its refresh";
  test::flush(ShootingDevelopedThumbnailCache::writeQueue());
  EXPECT_TRUE(ShootingDevelopedThumbnailCache::isCurrent(
      raw, "raw", thumbnails->filmstripDevelopedRenderKey("raw", raw, "none")));
}

TEST_F(ShootingWorkspaceThumbnailsTest, TheRawPrewarmWaitsForAQuietViewerAndStopsWithNothingToDevelop) {
  // A filmstrip without RAW photos: an open gate finds nothing to develop.
  add("raw", fixtures.quadrants("p.png"), "P.png");
  struct Case {
    const char* name;
    std::optional<std::string> selected;
    ShootingPreviewTier tier;
    bool hasPreview;
    bool retried;
  };
  const Case cases[] = {
      {"nothing selected", std::nullopt, ShootingPreviewTier::thumbnailOnly, false, false},
      {"a thumbnail stands in for the preview", std::string("raw"), ShootingPreviewTier::thumbnailOnly, false,
       true},
      {"the viewer failed and shows nothing", std::string("raw"), ShootingPreviewTier::failed, false, true},
      {"the large preview is shown", std::string("raw"), ShootingPreviewTier::largePreviewReady, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model.selected = c.selected;
    model.tier = c.tier;
    model.largePreview =
        c.hasPreview ? std::optional(ShootingWorkspaceThumbnails::placeholderThumb()) : std::nullopt;
    thumbnails->scheduleRawThumbPrewarm(0.0);  // replaces a retry still pending from the case before
    ASSERT_TRUE(advance(10ms));
    // A closed gate tries again later; an open one finds no RAW photo to develop and stops.
    EXPECT_EQ(thumbnails->rawPrewarmArmed(), c.retried);
  }
  model.items.clear();  // the viewer is busy again, but there is nothing to prewarm
  model.tier = ShootingPreviewTier::thumbnailOnly;
  model.largePreview.reset();
  thumbnails->scheduleRawThumbPrewarm(0.0);
  ASSERT_TRUE(advance(10ms));
  EXPECT_FALSE(thumbnails->rawPrewarmArmed()) << "an empty filmstrip arms no retry";
}

TEST_F(ShootingWorkspaceThumbnailsTest, ThePrewarmDevelopsRawPhotosAheadAndThenStops) {
  std::vector<std::pair<std::string, fs::path>> raws;
  for (const char* id : {"r1", "r2"}) {
    const fs::path chart = sandbox.tmpDir() / (std::string(id) + ".dng");
    ASSERT_TRUE(testing::writeRawChart(chart, {}));
    raws.emplace_back(id, add(id, chart, std::string(id) + ".DNG"));
  }
  const auto developedOnDisk = [&] {
    for (const auto& [id, file] : raws) {
      if (!ShootingDevelopedThumbnailCache::isCurrent(
              file, id, thumbnails->filmstripDevelopedRenderKey(id, file, "none")))
        return false;
    }
    return true;
  };
  // No cell asked for them: the prewarm develops them ahead, one a pass, then has nothing left to do.
  model.tier = ShootingPreviewTier::largePreviewReady;
  thumbnails->scheduleRawThumbPrewarm(0.0);
  ASSERT_TRUE(runUntil([&] { return developedOnDisk() && !thumbnails->rawPrewarmArmed(); }));
  const auto developed = ShootingDevelopedThumbnailCache::load(
      raws[0].second, "r1", thumbnails->filmstripDevelopedRenderKey("r1", raws[0].second, "none"));
  ASSERT_TRUE(developed);
  EXPECT_EQ(developed->width(), 512) << "the developed thumbnail, not the file's preview";
  const auto written = fs::last_write_time(*ShootingDevelopedThumbnailCache::file(raws[0].second, "r1"));
  // Armed again later (a reconcile), it finds both done and develops nothing.
  thumbnails->scheduleRawThumbPrewarm(0.0);
  ASSERT_TRUE(advance(2s));
  ASSERT_TRUE(runUntil([&] { return !thumbnails->rawPrewarmArmed(); }));
  EXPECT_EQ(fs::last_write_time(*ShootingDevelopedThumbnailCache::file(raws[0].second, "r1")), written);
}

// Every publish of the item array copies it and lays the strip out again: a thumbnail shown while the
// opening's batch reads the headers leaves its photo's size to that batch.
TEST_F(ShootingWorkspaceThumbnailsTest, SizesOfAnOpeningArriveInOnePublishWhilePhotosAreShown) {
  const fs::path a = add("a", fixtures.quadrants("a.png"), "A.png");
  const fs::path b = add("b", fixtures.portraitJpeg(), "B.JPG");
  thumbnails->scheduleFilmstripPixelMetaHydration({{"a", a}, {"b", b}});
  thumbnails->hydrateFilmstripPixelMetaIfNeeded("a", a);
  thumbnails->hydrateFilmstripPixelMetaIfNeeded("b", b);
  ASSERT_TRUE(runUntil([&] { return model.find("a")->pixelWidth > 0 && model.find("b")->pixelWidth > 0; }));
  ASSERT_TRUE(advance(100ms));
  MainQueue::runUntilIdle();
  EXPECT_EQ(model.itemChanges, 1);
  EXPECT_EQ(model.find("b")->orientation, 6);

  // Once the batch has landed, a photo still without a size is read on its own.
  const fs::path c = add("c", fixtures.quadrants("c.png"), "C.png");
  thumbnails->hydrateFilmstripPixelMetaIfNeeded("c", c);
  ASSERT_TRUE(runUntil([&] { return model.find("c")->pixelWidth > 0; }));
  EXPECT_EQ(model.itemChanges, 2);
}

TEST_F(ShootingWorkspaceThumbnailsTest, ResultsOfAnEarlierWorkspaceAreDropped) {
  add("a", fixtures.quadrants("a.png"), "A.png");
  add("b", fixtures.quadrants("b.png"), "B.png");
  observe("a");
  observe("b");
  const std::int64_t before = thumbnails->thumbGeneration();
  thumbnails->resetForPresentation();
  EXPECT_EQ(thumbnails->thumbGeneration(), before + 1);
  ASSERT_TRUE(settled());
  ASSERT_TRUE(advance(100ms));
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(thumbnails->bitmapCache().count(), 0u);

  thumbnails->stageThumbnail("a", ShootingWorkspaceThumbnails::placeholderThumb(), before, false);
  ASSERT_TRUE(advance(100ms));
  EXPECT_EQ(thumbnails->bitmapCache().count(), 0u) << "a bitmap of the old generation was staged";

  observe("a");
  ASSERT_TRUE(runUntil([&] { return delivered.contains("a"); }));
  EXPECT_EQ(delivered.at("a").size(), 1u);
}

TEST_F(ShootingWorkspaceThumbnailsTest,
       CellsWaitingOnDecodesOvertakenByAGenerationAdvanceStillGetTheirBitmap) {
  const fs::path source = fixtures.quadrants("g.png");
  for (int i = 0; i < 4; ++i) add(fmt::format("p{}", i), source, fmt::format("G{}.png", i));
  for (int i = 0; i < 4; ++i) observe(fmt::format("p{}", i));  // two decode, two wait in the queue
  ASSERT_EQ(thumbnails->thumbScheduler().queued().size(), 2u);
  EXPECT_TRUE(thumbnails->thumbQueued("p3"));
  EXPECT_TRUE(thumbnails->thumbInFlight("p0"));
  EXPECT_FALSE(thumbnails->bitmapCached("p0"));

  const std::int64_t before = thumbnails->thumbGeneration();
  EXPECT_EQ(thumbnails->advanceThumbGeneration(), before + 1);
  // No reconcile follows: the cells are served from the overtaken decodes' completions alone.
  ASSERT_TRUE(runUntil([&] { return delivered.size() == 4; }));
  ASSERT_TRUE(settled());
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(thumbnails->bitmapCached(fmt::format("p{}", i)));
  EXPECT_EQ(delivered.at("p0").size(), 1u);
}

TEST_F(ShootingWorkspaceThumbnailsTest, DuplicatesJoinAndAForcedReloadReplacesTheRunningDecode) {
  const fs::path file = add("a", fixtures.quadrants("a.png"), "A.png");
  model.outstanding.insert("a");
  observe("a");
  EXPECT_TRUE(thumbnails->thumbScheduler().inFlight().empty()) << "a white-balance job owns the photo";
  // The window's reconcile that the cell asked for finds the job still owning it (run later, it would
  // serve the cell once more from memory).
  ASSERT_TRUE(advance(100ms));
  EXPECT_TRUE(thumbnails->thumbScheduler().inFlight().empty());
  model.outstanding.clear();

  const std::int64_t generation = thumbnails->thumbGeneration();
  thumbnails->requestThumbnail("a", file, false, generation, false);
  thumbnails->requestThumbnail("a", file, true, generation, false);  // joins the running decode
  thumbnails->requestThumbnail("a", file, true, generation, true);   // overtakes it
  ASSERT_TRUE(runUntil([&] { return delivered.contains("a"); }));
  ASSERT_TRUE(settled());
  ASSERT_TRUE(advance(100ms));
  EXPECT_EQ(delivered.at("a").size(), 1u) << "the overtaken decode's bitmap was published";
  EXPECT_EQ(model.stampReads.load(), 1) << "a duplicate request decoded again";
  EXPECT_EQ(model.bypassStampReads.load(), 1) << "no decode with bypass followed the overtaken one";
}

TEST_F(ShootingWorkspaceThumbnailsTest, TheOpenViewerThumbnailIsAProxyOfTheViewersBitmap) {
  const fs::path file = add("a", fixtures.quadrants("a.png"), "A.png");
  model.selected = "a";
  observe("a");
  ASSERT_TRUE(runUntil([&] { return delivered.contains("a"); }));
  model.viewerFullFrame =
      ImageReader::decode(fixtures.convert({"-size", "2000x1000", "xc:orange"}, "big.png"))->bitmap;
  EXPECT_FALSE(thumbnails->stageOpenViewerFilmstripThumb("other"));
  ASSERT_TRUE(thumbnails->stageOpenViewerFilmstripThumb("a"));
  ASSERT_TRUE(runUntil([&] { return delivered.at("a").size() == 2; }));
  EXPECT_EQ(delivered.at("a").back().bitmap->width(), 512);
  EXPECT_EQ(delivered.at("a").back().bitmap->height(), 256);
  test::flush(ShootingDevelopedThumbnailCache::writeQueue());
  EXPECT_TRUE(ShootingDevelopedThumbnailCache::load(
      file, "a", thumbnails->filmstripDevelopedRenderKey("a", file, "none")));
}

TEST_F(ShootingWorkspaceThumbnailsTest, AMissingOriginalIsMarkedFailedAndNotDecodedAgain) {
  add("gone", fixtures.quadrants("g.png"), "G.png");
  fs::remove(model.items.back().path);
  observe("gone");
  ASSERT_TRUE(runUntil([&] { return model.find("gone")->thumbFailed; }));
  EXPECT_EQ(model.missingReported, std::vector<std::string>{"gone"});
  EXPECT_FALSE(model.find("gone")->thumbReady);
  EXPECT_TRUE(thumbnails->missingOriginals().paths.contains(model.items.back().path));
  ASSERT_EQ(model.finishedWhiteBalance.size(), 1u);
  EXPECT_TRUE(model.finishedWhiteBalance.back().second);

  thumbnails->requestThumbnail("gone", model.items.back().path, false, thumbnails->thumbGeneration(), false);
  EXPECT_EQ(thumbnails->thumbScheduler().active(), 0);
  EXPECT_TRUE(thumbnails->thumbScheduler().queued().empty());
  EXPECT_EQ(model.finishedWhiteBalance.size(), 2u);
}

TEST_F(ShootingWorkspaceThumbnailsTest, TheWindowRequestsOnlyWhatIsWantedAndTheWarmupEnds) {
  const fs::path source = fixtures.quadrants("w.png");
  for (int i = 0; i < 20; ++i) add(fmt::format("p{}", i), source, fmt::format("W{}.png", i));
  model.viewportFirst = 0;
  model.viewportCount = 4;
  thumbnails->scheduleThumbReconcile();
  ASSERT_TRUE(runUntil([&] { return thumbnails->bitmapCache().count() == 8; }));
  ASSERT_TRUE(settled());
  EXPECT_EQ(thumbnails->bitmapCache().count(), 8u) << "photos outside the window were decoded";
  EXPECT_TRUE(thumbnails->bitmapCache().contains("p7"));
  EXPECT_FALSE(thumbnails->bitmapCache().contains("p8"));

  model.viewportFirst = 12;
  thumbnails->scheduleThumbReconcile();
  ASSERT_TRUE(runUntil([&] { return thumbnails->bitmapCache().count() == 20; }));
  EXPECT_EQ(thumbnails->desiredThumbIDs().size(), 12u);

  model.selected = "p10";
  thumbnails->scheduleColdFilmstripThumbWarmup(5);
  EXPECT_EQ(thumbnails->coldThumbWarmIDs(), (std::set<std::string>{"p8", "p9", "p10", "p11", "p12"}));
  ASSERT_TRUE(advance(200ms));
  EXPECT_TRUE(thumbnails->coldThumbWarmIDs().empty()) << "cached photos leave the warm-up set";
  thumbnails->resetForPresentation();
  thumbnails->scheduleColdFilmstripThumbWarmup(3);
  EXPECT_EQ(thumbnails->coldThumbWarmIDs().size(), 3u);
  ASSERT_TRUE(advance(45s));
  ASSERT_TRUE(settled());
  EXPECT_TRUE(thumbnails->coldThumbWarmIDs().empty());
}

TEST_F(ShootingWorkspaceThumbnailsTest, ScrollingAwayDropsQueuedPhotosUnlessACellWaitsForThem) {
  const fs::path source = fixtures.quadrants("w.png");
  for (int i = 0; i < 30; ++i) add(fmt::format("p{}", i), source, fmt::format("W{}.png", i));
  model.viewportFirst = 0;
  model.viewportCount = 4;
  thumbnails->reconcileThumbnailWindow();  // wants p0...p7: two decode, six wait
  FilmstripThumbScheduler& scheduler = thumbnails->thumbScheduler();
  ASSERT_EQ(scheduler.queued().size(), 6u);
  const std::string held = scheduler.queued().back();  // p7
  thumbnails->observeFilmstripBitmap(held, [](const Image&) {});

  model.viewportFirst = 20;  // wants p16...p27
  thumbnails->reconcileThumbnailWindow();
  const auto queued = scheduler.queued();
  EXPECT_EQ(queued.front(), "p20") << "on-screen photos go first";
  EXPECT_NE(std::find(queued.begin(), queued.end(), held), queued.end())
      << "a waiting cell's photo was dropped";
  EXPECT_EQ(std::find(queued.begin(), queued.end(), "p3"), queued.end());
  EXPECT_EQ(queued.size(), 12u + 1u);

  // A dropped photo is queued again when it is next asked for.
  thumbnails->requestThumbnail("p3", model.find("p3")->path, false, thumbnails->thumbGeneration(), false);
  EXPECT_TRUE(scheduler.isQueued("p3"));
  ASSERT_TRUE(settled());
}

TEST_F(ShootingWorkspaceThumbnailsTest, ACropIsBakedIntoTheThumbnailAndOnlyTheNewestBakeLands) {
  const fs::path png = add("png", fixtures.quadrants("c.png"), "C.png");  // red, lime / blue, white
  observe("png");
  ASSERT_TRUE(runUntil([&] { return delivered.contains("png"); }));
  ASSERT_TRUE(advance(100ms));  // the window's reconcile serves the cell once more from memory
  const std::size_t shown = delivered.at("png").size();

  const auto leftHalf = PhotoCropGeometry::edges(0, 0, 0.5, 1, 0, 0);
  const auto rightHalf = PhotoCropGeometry::edges(0.5, 0, 1, 1, 0, 0);
  model.crops["png"] = leftHalf;
  thumbnails->scheduleCroppedFilmstripThumb("png");
  model.crops["png"] = rightHalf;
  thumbnails->scheduleCroppedFilmstripThumb("png");
  ASSERT_TRUE(runUntil([&] { return delivered.at("png").size() > shown; }));
  test::flush(model.previewQueue);
  ASSERT_TRUE(advance(100ms));
  ASSERT_EQ(delivered.at("png").size(), shown + 1) << "the older bake reached the cell";
  const Image& baked = delivered.at("png").back();
  EXPECT_EQ(baked.cropBakedRevision, rightHalf.cacheToken());
  ASSERT_EQ(std::pair(baked.bitmap->width(), baked.bitmap->height()), (std::pair{30, 40}));
  const std::uint8_t* topLeft = baked.bitmap->pixels().data() + 2 * baked.bitmap->stride() + 2 * 4;
  EXPECT_GT(topLeft[1], 200);  // lime, from the right half
  EXPECT_LT(topLeft[2], 60);

  test::flush(ShootingDevelopedThumbnailCache::writeQueue());
  const std::string key = thumbnails->filmstripDevelopedRenderKey("png", png, rightHalf.cacheToken());
  EXPECT_TRUE(key.starts_with("portable|"));
  EXPECT_TRUE(key.ends_with("|" + rightHalf.cacheToken() + "|cro3")) << key;
  EXPECT_TRUE(ShootingDevelopedThumbnailCache::load(png, "png", key));
  EXPECT_EQ(ShootingDevelopedThumbnailCache::claimedKey("png"), key);
}

// A RAW photo's embedded preview has neither its white balance nor its develop settings, though the
// baked thumbnail's key says it has: its crop is baked from what the viewer developed, else from a develop.
TEST_F(ShootingWorkspaceThumbnailsTest, ACroppedRawPhotoIsBakedFromItsDevelopedPictureNotItsEmbeddedPreview) {
  const auto preview = FileSystem::readFile(fixtures.quadrants("preview.jpg")).value();  // 60 x 40
  add("raw", fixtures.write("r.dng", testing::dng(64, 48, 1, 48, "Kelmora", "Test Body", preview)), "R.DNG");
  const fs::path chart = sandbox.tmpDir() / "chart.dng";  // 600 x 400, no preview
  ASSERT_TRUE(testing::writeRawChart(chart, {}));
  const fs::path developable = add("chart", chart, "CHART.DNG");
  const auto leftHalf = PhotoCropGeometry::edges(0, 0, 0.5, 1, 0, 0);
  // The next picture the cell is handed with (or without) a crop baked in.
  const auto bake = [&](const std::string& id) -> std::optional<Image> {
    const auto before = delivered[id].size();
    const bool cropped = model.crops.contains(id);
    thumbnails->scheduleCroppedFilmstripThumb(id);
    std::optional<Image> baked;
    if (!runUntil([&] {
          for (auto i = before; i < delivered[id].size(); ++i) {
            if (delivered[id][i].cropBakedRevision.has_value() == cropped) baked = delivered[id][i];
          }
          return baked.has_value();
        }))
      return std::nullopt;
    return baked;
  };
  for (const char* id : {"raw", "chart"}) {
    model.crops[id] = leftHalf;
    observe(id);
    ASSERT_TRUE(runUntil([&] { return !delivered[id].empty(); })) << id;
  }
  ASSERT_TRUE(settled());

  // The viewer's fit render is in the develop cache: it is the source.
  const ImageBitmapRef fit =
      ImageReader::decode(fixtures.convert({"-size", "200x100", "xc:orange"}, "fit.png"))->bitmap;
  model.viewerRawKeys = {"test-fit|raw"};
  ShootingRawDevelopment::store("test-fit|raw", fit, "raw");
  auto baked = bake("raw");
  ASSERT_TRUE(baked);
  EXPECT_EQ(std::pair(baked->bitmap->width(), baked->bitmap->height()), (std::pair{100, 100}));
  EXPECT_EQ(baked->cropBakedRevision, leftHalf.cacheToken());
  ShootingRawDevelopment::removeCachedImage("test-fit|raw");

  // Nothing developed yet: the file is developed for the crop (the crop spans the full height, so 512
  // pixels across it), in colour, where the sensor's data alone is grey.
  model.viewerRawKeys.clear();
  baked = bake("chart");
  ASSERT_TRUE(baked);
  EXPECT_EQ(std::pair(baked->bitmap->width(), baked->bitmap->height()), (std::pair{256, 341}));
  const std::uint8_t* skin = baked->bitmap->pixels().data() + 20 * baked->bitmap->stride() + 20 * 4;
  EXPECT_GT(int(skin[2]) - int(skin[0]), 20) << "the first patch, dark skin, is warm";
  test::flush(ShootingDevelopedThumbnailCache::writeQueue());
  EXPECT_TRUE(ShootingDevelopedThumbnailCache::load(
      developable, "chart",
      thumbnails->filmstripDevelopedRenderKey("chart", developable, leftHalf.cacheToken())));

  // The crop cleared, with no current bitmap of the viewer: the developed full frame, not a plain
  // thumbnail request.
  model.crops.erase("raw");
  model.developedFullFrame = fit;
  baked = bake("raw");
  ASSERT_TRUE(baked);
  EXPECT_EQ(std::pair(baked->bitmap->width(), baked->bitmap->height()), (std::pair{200, 100}));
  EXPECT_FALSE(baked->cropBakedRevision);
}

TEST_F(ShootingWorkspaceThumbnailsTest, AClearedCropTakesTheViewersPreviewOnlyWhenItIsAFullFrameOfTheEdit) {
  const fs::path png = add("png", fixtures.quadrants("q.png"), "Q.png");  // 60 x 40
  observe("png");
  ASSERT_TRUE(runUntil([&] { return delivered.contains("png"); }));
  const ImageBitmapRef wide =
      ImageReader::decode(fixtures.convert({"-size", "2000x1000", "xc:orange"}, "wide.png"))->bitmap;
  struct Case {
    const char* name;
    std::optional<std::string> cropBaked;
    bool placeholder;
    std::string editRevision;
    bool fromViewer;
  };
  const std::string edit = "none|asShot|r0|dev0";
  const Case cases[] = {
      {"full frame of the edit", std::nullopt, false, edit, true},
      {"still crop-baked", std::string("crop-1"), false, edit, false},
      {"a placeholder", std::nullopt, true, edit, false},
      {"of another edit", std::nullopt, false, "none|asShot|r7|dev0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image cached;
    cached.bitmap = wide;
    cached.sourceImage = wide;
    cached.cropBakedRevision = c.cropBaked;
    cached.filmstripPlaceholder = c.placeholder;
    cached.editRevision = c.editRevision;
    model.previewCache = cached;
    test::flush(ShootingDevelopedThumbnailCache::writeQueue());
    ShootingDevelopedThumbnailCache::remove(png, "png");
    const std::size_t before = delivered.at("png").size();
    thumbnails->scheduleCroppedFilmstripThumb("png");  // no crop: the crop was cleared
    ASSERT_TRUE(runUntil([&] { return delivered.at("png").size() > before; }));
    const Image& shown = delivered.at("png").back();
    EXPECT_FALSE(shown.cropBakedRevision);
    const auto size = std::pair(shown.bitmap->width(), shown.bitmap->height());
    EXPECT_EQ(size, c.fromViewer ? std::pair(512, 256) : std::pair(60, 40));
    ASSERT_TRUE(settled());
  }
}

}  // namespace
}  // namespace kelmora
