// Guards the road a photographer takes with RAW files through the assembled workspace (real store,
// model, viewer and thumbnails over DNG files made at test time): a RAW that shows only its embedded
// preview, a white balance or develop slider that changes nothing on screen, an undo that leaves the
// picture changed, a zoom that enlarges the fitted picture instead of showing the sensor's pixels, a
// filmstrip cell that never follows, and an unreadable RAW (truncated, read wrong by LibRaw, too large)
// that leaves the viewer blank and silent or shows a scrambled picture instead of its preview.
//
// KELMORA_TEST_SCREENSHOTS=<dir> writes what the viewer and the cell showed at each step as PNG files.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"
#include "Mac/Develop/ShootingDevelopedThumbnailCache.hpp"
#include "Mac/Develop/ShootingRawDevelopScheduler.hpp"
#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Develop/ShootingRawDevelopmentCache.hpp"
#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceManager.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingDeletionTombstone.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Mac/Viewer/ShootingViewerCompare.hpp"
#include "Mac/Viewer/ShootingViewerInspection.hpp"
#include "Mac/Viewer/ShootingViewerLoad.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/ImageIO/ImageEncoder.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Platform/Undo/UndoManager.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/Dispatch/ControlledMemoryPressure.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/Dispatch/TestGate.hpp"
#include "tests/Support/ImageIO/DngFixture.hpp"
#include "tests/Support/ImageIO/RawChartFixture.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tests/Support/Workspace/ShootingWorkspaceFixture.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RawChart;

constexpr int rawRoadGreyPatch = 21;
// The RAW files come from a camera on USB.
const test::CommitAs kCamera{.device = "camera-1"};

// The mean R, G, B (0…255) of the bitmap's pixels well inside a chart patch.
std::array<double, 3> rawRoadPatch(const ImageBitmap& image, int index) {
  std::array<double, 3> sum{};
  int n = 0;
  const int w = image.width(), h = image.height();
  const int step = std::max(1, w / 300);
  for (int y = 0; y < h; y += step) {
    for (int x = 0; x < w; x += step) {
      const int cx = int(std::int64_t(x) * 600 / w), cy = int(std::int64_t(y) * 400 / h);
      bool inside = true;
      for (int d : {-8, 8}) {
        inside = inside && RawChart::patchAt(cx + d, cy, 600, 400) == index &&
                 RawChart::patchAt(cx, cy + d, 600, 400) == index;
      }
      if (!inside) continue;
      const std::uint8_t* p = image.pixels().data() + std::size_t(y) * image.stride() + std::size_t(x) * 4;
      sum[0] += p[2];
      sum[1] += p[1];
      sum[2] += p[0];
      ++n;
    }
  }
  for (double& s : sum) s /= std::max(n, 1);
  return sum;
}

// Leaves no RAW development of an earlier test behind before the workspace is built.
struct RawDevelopmentsCleared {
  RawDevelopmentsCleared() { ShootingRawDevelopment::removeAll(); }
};

class ShootingWorkspaceRawRoadTest : public ::testing::Test,
                                     protected test::MainQueueTestClockFirst,
                                     protected RawDevelopmentsCleared,
                                     protected test::ShootingWorkspaceFixture {
 protected:
  std::vector<std::string> committed;
  std::map<std::string, std::vector<ShootingDisplayImage>> cells;

  ShootingWorkspaceRawRoadTest() : ShootingWorkspaceFixture("Studio") {}

  void SetUp() override {
    RawChart large;  // a 24-megapixel camera's file, lit by daylight
    large.width = 6000;
    large.height = 4000;
    committed.push_back(commit("raw-1", "daylight.dng", chart("daylight.dng", large), kCamera));
    committed.push_back(commit("raw-2", "small.dng", chart("small.dng", {}), kCamera));
    const fs::path broken = chart("broken.dng", {});
    EXPECT_TRUE(testing::truncateFile(broken, fs::file_size(broken) / 2));
    committed.push_back(commit("raw-3", "broken.dng", broken, kCamera));
  }

  void TearDown() override {
    closeWorkspace();
    ShootingRawDevelopment::removeAll();
  }

  fs::path chart(const std::string& name, const RawChart& spec) {
    const fs::path path = sandbox.tmpDir() / name;
    EXPECT_TRUE(testing::writeRawChart(path, spec));
    return path;
  }

  ShootingWorkspaceViewer& viewer() { return *assembly->viewer(); }
  ShootingWorkspaceEdits& edits() { return *assembly->edits(); }

  // Drives the main queue until `predicate` holds; the RAW renders run on threads of their own and post
  // their results to the main queue, which wakes this wait. The clock moves on only once they and the
  // other work in flight have landed, so no timer races a render.
  bool runUntil(const std::function<bool()>& predicate) { return test::runMainUntil(clock, predicate, 120s); }
  // The bitmap the viewer shows for the photo, when it is the developed one of the current edits.
  ImageBitmapRef shown(const std::string& id) {
    if (viewer().largePreviewToken() != id || !viewer().largePreview.value()) return nullptr;
    const auto& image = *viewer().largePreview.value();
    if (image.editRevision != viewer().currentViewerEditToken(id)) return nullptr;
    const auto bitmap = image.screenProxy ? image.screenProxy : image.sourceImage;
    return bitmap && std::max(bitmap->width(), bitmap->height()) >= 3000 ? bitmap : nullptr;
  }
  void screenshot(const ImageBitmapRef& image, const std::string& name) {
    const char* dir = std::getenv("KELMORA_TEST_SCREENSHOTS");
    if (!dir || !image) return;
    ImageEncodeOptions options;
    options.format = ImageEncodeFormat::png;
    if (const auto bytes = ImageEncoder::encode(*image, options)) {
      std::ofstream(fs::path(dir) / (name + ".png"), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    }
  }
};

TEST_F(ShootingWorkspaceRawRoadTest, ADngOpensDevelopedAndFollowsWhiteBalanceDevelopUndoAndZoom) {
  ASSERT_TRUE(open());
  const std::string id = committed[0];
  ASSERT_EQ(model().selection().selectedPhotoID.value(), id);
  assembly->thumbnails()->observeFilmstripBitmap(
      id, [&](const ShootingDisplayImage& image) { cells[id].push_back(image); });

  // Developed at the screen's budget from the 6000 × 4000 sensor, grey as shot.
  ASSERT_TRUE(runUntil([&] { return shown(id) != nullptr; }))
      << "tier=" << int(viewer().viewerPreviewTier.value());
  const auto asShot = shown(id);
  EXPECT_EQ(asShot->width(), 3200);
  EXPECT_EQ(asShot->height(), 2133);
  const auto grey = rawRoadPatch(*asShot, rawRoadGreyPatch);
  EXPECT_NEAR(grey[0], grey[2], 4);
  screenshot(asShot, "viewer-as-shot");

  // Manual 3200 K on daylight turns the grey blue, in the viewer and in the photo's cell.
  edits().updatePhotoWhiteBalance(id, ShootingWhiteBalance{ShootingWhiteBalance::Mode::manual, 3200, 0},
                                  false);
  ASSERT_TRUE(runUntil([&] {
    const auto now = shown(id);
    return now && now != asShot;
  }));
  const auto cold = shown(id);
  const auto coldGrey = rawRoadPatch(*cold, rawRoadGreyPatch);
  EXPECT_GT(coldGrey[2] - coldGrey[0], 30) << coldGrey[0] << " " << coldGrey[2];
  screenshot(cold, "viewer-3200K");
  ASSERT_TRUE(runUntil([&] {
    if (cells[id].empty()) return false;
    const auto cell = rawRoadPatch(*cells[id].back().bitmap, rawRoadGreyPatch);
    return cell[2] - cell[0] > 30;
  })) << "cells delivered: "
      << cells[id].size();
  screenshot(cells[id].back().bitmap, "cell-3200K");

  // Undo brings the as-shot picture back.
  ASSERT_TRUE(undo->canUndo());
  undo->undo();
  ASSERT_TRUE(runUntil([&] {
    const auto now = shown(id);
    if (!now || now == cold) return false;
    const auto back = rawRoadPatch(*now, rawRoadGreyPatch);
    return std::abs(back[0] - back[2]) < 4;
  }));

  // A develop slider's draft brightens the viewer's picture, developed from the kept float decode.
  const double before = rawRoadPatch(*shown(id), rawRoadGreyPatch)[1];
  ShootingDevelopSettings brighter;
  brighter.exposure = 1;
  edits().updateDevelopSettings(id, brighter, true);
  ASSERT_TRUE(runUntil([&] {
    const auto now = shown(id);
    return now && rawRoadPatch(*now, rawRoadGreyPatch)[1] > before + 20;
  }));
  edits().updateDevelopSettings(id, brighter, false);
  ASSERT_TRUE(runUntil([&] {
    const auto now = shown(id);
    return now && rawRoadPatch(*now, rawRoadGreyPatch)[1] > before + 20;
  }));
  screenshot(shown(id), "viewer-plus-1EV");

  // Zooming to 100 % shows the sensor's pixels.
  viewer().inspection().ensureNativeDetailForCurrentZoom(ShootingZoomKind{ShootingZoomKind::Case::hundred});
  ASSERT_TRUE(runUntil([&] {
    const auto& native = viewer().inspectionPreview.value();
    return native && native->sourceImage && native->sourceImage->width() == 6000;
  }));
  EXPECT_EQ(viewer().inspectionPreview.value()->sourceImage->height(), 4000);
}

// The RAW cache, making room, spares what a viewer shows: the viewer's lease on the developed picture
// reaches the cache's entry only when the picture's buffer is one the image resource manager knows, so
// without it the shown photo's development was evicted first and made again at the next look.
TEST_F(ShootingWorkspaceRawRoadTest, TheShownDevelopedRawStaysInTheRawCacheWhenItMakesRoom) {
  ASSERT_TRUE(open());
  const std::string id = committed[0];
  ASSERT_TRUE(runUntil([&] { return shown(id) != nullptr; }));
  const ImageBitmapRef developed = viewer().largePreview.value()->sourceImage;
  std::string key;
  for (const auto& known : ShootingRawDevelopment::knownKeys()) {
    if (ShootingRawDevelopment::cachedImage(known) == developed) key = known;
  }
  ASSERT_FALSE(key.empty()) << "the viewer shows the RAW cache's picture";
  auto& manager = ShootingImageResourceManager::shared();
  EXPECT_TRUE(manager.resourceIDForBitmap(*developed));

  // Room for a render as large as all the cache holds: everything no viewer shows must go.
  const std::int64_t tracked = ShootingRawDevelopment::trackedBytes();
  ShootingRawDevelopment::makeRoomForStore(tracked, "incoming|fit|dev0", "incoming", tracked);
  EXPECT_EQ(ShootingRawDevelopment::cachedImage(key), developed);

  // The sensor's own pixels at 100 %, decoded row by row without a develop, are known to the manager too.
  viewer().inspection().ensureNativeDetailForCurrentZoom(ShootingZoomKind{ShootingZoomKind::Case::hundred});
  ASSERT_TRUE(runUntil([&] {
    const auto& native = viewer().inspectionPreview.value();
    return native && native->sourceImage && native->sourceImage->width() == 6000;
  }));
  EXPECT_TRUE(manager.resourceIDForBitmap(*viewer().inspectionPreview.value()->sourceImage));
}

// The white-balance menu's road over RAW photos: its preview must show on the developed RAW while
// nothing is stored, and apply to all must store it, count every photo's thumbnail refresh to the end
// and tell of the photo that could not be developed, with the viewer keeping the applied balance.
TEST_F(ShootingWorkspaceRawRoadTest, AShootingBalanceIsPreviewedOnTheRawThenAppliedToEveryPhoto) {
  ASSERT_TRUE(open());
  const std::string id = committed[0];
  ASSERT_TRUE(runUntil([&] { return shown(id) != nullptr; }));
  const auto asShot = shown(id);
  fs::path file;
  for (const auto& item : model().selection().filmstripItems.value()) {
    if (item.id == id) file = item.path;
  }
  const auto cellKey = [&] { return assembly->thumbnails()->filmstripDevelopedRenderKey(id, file, "none"); };
  const std::string storedCell = cellKey();

  edits().previewShootingWhiteBalance(ShootingWhiteBalance{ShootingWhiteBalance::Mode::manual, 3200, 0},
                                      true);
  ASSERT_TRUE(runUntil([&] {
    const auto now = shown(id);
    if (!now || now == asShot) return false;
    const auto grey = rawRoadPatch(*now, rawRoadGreyPatch);
    return grey[2] - grey[0] > 30;
  }));
  EXPECT_FALSE(store->session(placed.sessionID)->whiteBalance) << "a preview stores nothing";
  EXPECT_EQ(cellKey(), storedCell) << "the photo's cell keeps the stored balance while it is previewed";
  screenshot(shown(id), "viewer-shooting-preview-3200K");

  std::vector<ShootingWhiteBalanceProgress> runs;
  const auto counting = edits().whiteBalanceProgress.subscribe([&](const auto& progress) {
    if (progress) runs.push_back(*progress);
  });
  edits().applyShootingWhiteBalanceToAllPhotos();
  ASSERT_TRUE(runUntil([&] { return store->session(placed.sessionID)->whiteBalance.has_value(); }));
  EXPECT_EQ(store->session(placed.sessionID)->whiteBalance->temperatureKelvin, 3200.0);
  EXPECT_NE(cellKey(), storedCell) << "applied, the balance reaches the cell";
  EXPECT_FALSE(edits().shootingPreviewActive.value());
  ASSERT_TRUE(runUntil([&] { return !runs.empty() && !edits().whiteBalanceProgress.value(); }));
  EXPECT_EQ(runs.front().completed, 0);
  // Every photo's cell counts, the one in the viewer too (the viewer develops that photo again, and its
  // cell is settled without work while the viewer holds its preview).
  EXPECT_EQ(runs.front().total, std::int64_t(committed.size()));
  EXPECT_EQ(runs.back().completed, runs.back().total);
  EXPECT_GE(runs.back().failed + runs.back().skipped, 1) << "the truncated RAW";
  EXPECT_EQ(edits().whiteBalanceProgressNotice.value(), L::text("shooting.wb.progress.skipped"));
  ASSERT_TRUE(runUntil([&] { return shown(id) != nullptr; }));
  const auto applied = rawRoadPatch(*shown(id), rawRoadGreyPatch);
  EXPECT_GT(applied[2] - applied[0], 30) << "the viewer keeps the applied balance";
}

TEST_F(ShootingWorkspaceRawRoadTest, AnUnreadableRawSaysItShowsOnlyItsEmbeddedPreview) {
  // The camera's preview, 120 × 80, beside each file the decoder refuses.
  std::vector<std::uint8_t> rgba(120 * 80 * 4, 255);
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 40, rgba[i + 1] = 160, rgba[i + 2] = 90;
  const auto bitmap = ImageBitmap::fromStraightRGBA(120, 80, rgba);
  ASSERT_TRUE(bitmap);
  const auto jpeg = ImageEncoder::encode(**bitmap, ImageEncodeOptions{});
  ASSERT_TRUE(jpeg);
  const auto withPreview = [&](const std::string& name, const RawChart& spec) {
    const fs::path path = chart(name, spec);
    EXPECT_TRUE(testing::appendJpegPreview(path, *jpeg, 120, 80));
    return path;
  };
  RawChart tiled;
  tiled.tileSide = 128;  // uncompressed, in tiles: LibRaw reads it scrambled
  RawChart brokenFilter;
  brokenFilter.cfaPattern = {0, 1, 9};
  const fs::path huge = sandbox.tmpDir() / "huge.dng";
  {
    const auto bytes = testing::dng(173'206, 173'206, 1, 1, "Kelmora", "Test Body", *jpeg, 120, 80);
    std::ofstream(huge, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  struct Case {
    const char* name;
    std::string photo;
    bool preview;
  };
  const Case cases[] = {
      {"truncated", committed[2], false},
      {"tiledUncompressed", commit("raw-4", "tiled.dng", withPreview("tiled.dng", tiled)), true},
      {"brokenColourFilter", commit("raw-5", "filter.dng", withPreview("filter.dng", brokenFilter)), true},
      {"thirtyGigapixels", commit("raw-6", "huge.dng", huge), true},
  };
  ASSERT_TRUE(open());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    topics().selection()->selectOnlyPhoto(c.photo, FilmstripSelectionOrigin::thumbnailClick);
    ASSERT_TRUE(runUntil([&] { return viewer().rawPreviewNotice.value().has_value(); }));
    EXPECT_EQ(*viewer().rawPreviewNotice.value(), L::text("shooting.raw.embeddedPreviewOnly"));
    if (c.preview) {
      ASSERT_TRUE(runUntil([&] {
        if (viewer().largePreviewToken() != c.photo || !viewer().largePreview.value()) return false;
        const auto& image = *viewer().largePreview.value();
        const auto shown = image.sourceImage ? image.sourceImage : image.bitmap;
        return shown && shown->width() == 120 && shown->height() == 80;
      })) << "the camera's preview, not a developed picture";
    }
    // A readable photo next clears the notice.
    topics().selection()->selectOnlyPhoto(committed[1], FilmstripSelectionOrigin::thumbnailClick);
    ASSERT_TRUE(runUntil([&] { return !viewer().rawPreviewNotice.value().has_value(); }));
  }
}

// Holds the process's one RAW render slot with a render of its own until released, so no RAW photo
// develops meanwhile; every other render waits for the slot in the scheduler as it would behind a
// long develop. An interactive holder takes the slot while the viewer wants a fit render.
class RawRenderSlotHeld {
 public:
  explicit RawRenderSlotHeld(ShootingRawDevelopPriority priority = ShootingRawDevelopPriority::background)
      : thread_([this, priority] {
          ShootingRawDevelopScheduleRequest request;
          request.photoID = "slot-holder";
          request.renderKey = "slot-holder";
          request.priority = priority;
          (void)ShootingRawDevelopScheduler::shared().run(request, [this]() -> ImageBitmapRef {
            gate_.pass();
            return nullptr;
          });
        }) {}
  ~RawRenderSlotHeld() { release(); }
  RawRenderSlotHeld(const RawRenderSlotHeld&) = delete;
  RawRenderSlotHeld& operator=(const RawRenderSlotHeld&) = delete;

  bool held() { return gate_.waitArrived(); }
  void release() {
    gate_.open();
    if (thread_.joinable()) thread_.join();
  }

 private:
  test::TestGate gate_;
  std::thread thread_;
};

// While a selected RAW photo develops, its interim picture is its developed thumbnail: an edited photo
// must not flash its as-shot look. The photo must not have developed before it is selected (a fit
// prefetch of the neighbour that lands first leaves nothing to stand in for, and its picture is shown
// at once), so every develop waits behind a held render slot until the interim picture is shown.
TEST_F(ShootingWorkspaceRawRoadTest, ASelectedRawShowsItsDevelopedThumbnailWhileItDevelops) {
  RawRenderSlotHeld slot;
  ASSERT_TRUE(slot.held());
  ASSERT_TRUE(open());
  const std::string id = committed[1];
  ASSERT_NE(model().selection().selectedPhotoID.value(), id);
  fs::path file;
  for (const auto& item : model().selection().filmstripItems.value()) {
    if (item.id == id) file = item.path;
  }
  // A look only the developed-thumbnail cache holds, under the photo's current key.
  const auto marker = ImageReader::decode(fixtures.convert({"-size", "40x20", "xc:orange"}, "marker.png"));
  ASSERT_TRUE(marker);
  ASSERT_TRUE(ShootingDevelopedThumbnailCache::store(
      marker->bitmap, file, id, assembly->thumbnails()->filmstripDevelopedRenderKey(id, file, "none")));
  std::vector<int> widths;
  const auto shownWidths =
      viewer().largePreview.subscribe([&](const std::optional<ShootingDisplayImage>& image) {
        if (image && viewer().largePreviewToken() == id && image->sourceImage)
          widths.push_back(image->sourceImage->width());
      });
  topics().selection()->selectOnlyPhoto(id, FilmstripSelectionOrigin::programmatic);
  EXPECT_TRUE(runUntil([&] { return std::find(widths.begin(), widths.end(), 40) != widths.end(); }))
      << "widths shown: " << widths.size();
  // Once the develop may run, its picture (the 600-pixel sensor) takes the interim one's place.
  slot.release();
  EXPECT_TRUE(runUntil([&] { return !widths.empty() && widths.back() == 600; }))
      << "last width: " << (widths.empty() ? 0 : widths.back());
}

TEST_F(ShootingWorkspaceRawRoadTest, AComparedRawShowsItsDevelopedPictureNotItsEmbeddedPreview) {
  const std::string tungsten = committed[1];
  ASSERT_TRUE(
      store->edits().setPhotoWhiteBalance(placed.sessionID, tungsten, ShootingWhiteBalance::manual(3200, 0)));
  ASSERT_TRUE(open());
  struct Delivery {
    std::optional<ShootingDisplayImage> image;
    ShootingCompareDisplayTier tier;
  };
  std::map<std::string, std::vector<Delivery>> panes;
  const auto compare = [&](const std::string& id, std::int64_t ticket) {
    std::string path;
    for (const auto& item : model().selection().filmstripItems.value()) {
      if (item.id == id) path = item.path;
    }
    viewer().compare().requestCompareDisplay(
        id, path, ticket,
        [&](std::int64_t, const std::string& photo, const std::optional<ShootingDisplayImage>& image,
            const std::string&, ShootingCompareDisplayTier tier) {
          panes[photo].push_back({image, tier});
        });
  };
  viewer().compare().setCompareRetainPhotoIDs({tungsten, committed[2]});
  compare(tungsten, 1);
  compare(committed[2], 1);
  const auto developed = [&](const std::string& id) {
    for (const auto& d : panes[id]) {
      if (d.tier == ShootingCompareDisplayTier::developed) return true;
    }
    return false;
  };
  ASSERT_TRUE(runUntil([&] { return developed(tungsten); }));
  const auto& pane = panes[tungsten].back();
  ASSERT_TRUE(pane.image && pane.image->sourceImage);
  EXPECT_EQ(pane.image->sourceImage->width(), 600) << "the sensor's pixels, developed";
  const auto grey = rawRoadPatch(*pane.image->sourceImage, rawRoadGreyPatch);
  EXPECT_GT(grey[2] - grey[0], 30) << "with the photo's own 3200 K";
  screenshot(pane.image->sourceImage, "compare-3200K");
  // The file the decoder refuses ends its request too (it carries no preview to show), never silently.
  ASSERT_TRUE(runUntil([&] { return !panes[committed[2]].empty() && !panes[committed[2]].back().image; }));
}

// A RAW photo left before its develop ran must not speak for the photo shown next: once it lands, it
// would clear the notice of a RAW the decoder refused, shown after it. Its develop is dropped instead.
TEST_F(ShootingWorkspaceRawRoadTest, ADevelopOfAPhotoLeftNeverSpeaksForTheNextOne) {
  const std::string developable = committed[1], refused = committed[2];
  ASSERT_TRUE(open());
  const auto select = [&](const std::string& id) {
    topics().selection()->selectOnlyPhoto(id, FilmstripSelectionOrigin::thumbnailClick);
  };
  select(refused);  // the decoder refuses it once; the viewer remembers that
  ASSERT_TRUE(runUntil([&] { return viewer().rawPreviewNotice.value().has_value(); }));
  ShootingRawDevelopment::removeAll();  // nothing of `developable` kept from a prefetch
  {
    RawRenderSlotHeld slot(ShootingRawDevelopPriority::interactiveFit);
    ASSERT_TRUE(slot.held());
    select(developable);  // its develop waits for the slot
    select(refused);
    ASSERT_TRUE(viewer().rawPreviewNotice.value().has_value());
  }
  // The develop of the photo left has run, or was dropped, once the thread takes what came after it.
  const auto ran = std::make_shared<std::atomic<bool>>(false);
  ShootingViewerLoad::afterFitDevelops([ran] { *ran = true; });
  ASSERT_TRUE(runUntil([&] { return ran->load(); }));
  MainQueue::runUntilIdle();
  EXPECT_EQ(viewer().largePreviewToken(), refused);
  ASSERT_TRUE(viewer().rawPreviewNotice.value().has_value()) << "a develop of the photo left cleared it";
  EXPECT_EQ(*viewer().rawPreviewNotice.value(), L::text("shooting.raw.embeddedPreviewOnly"));
}

// Zoomed in on a RAW, a new white balance makes the sensor's picture on screen stale: the next zoom
// asks for it again under the new balance, where the zoom demand once stood for the photo itself.
TEST_F(ShootingWorkspaceRawRoadTest, AfterANewWhiteBalanceTheNextZoomDevelopsTheSensorsPixelsAgain) {
  ASSERT_TRUE(open());
  const std::string id = committed[0];
  ASSERT_TRUE(runUntil([&] { return shown(id) != nullptr; }));
  const auto nativeOfTheCurrentEdit = [&] {
    const auto& native = viewer().inspectionPreview.value();
    return native && native->sourceImage && native->sourceImage->width() == 6000 && native->editRevision &&
           *native->editRevision == viewer().currentViewerEditToken(id);
  };
  const ShootingZoomKind hundred{ShootingZoomKind::Case::hundred};
  viewer().inspection().ensureNativeDetailForCurrentZoom(hundred);
  ASSERT_TRUE(runUntil(nativeOfTheCurrentEdit));
  const auto asShot = viewer().inspectionPreview.value()->sourceImage;

  const std::string before = viewer().currentViewerEditToken(id);
  edits().updatePhotoWhiteBalance(id, ShootingWhiteBalance{ShootingWhiteBalance::Mode::manual, 3200, 0},
                                  false);
  // While the zoom wants the sensor's pixels, the neighbours' fit renders wait: the wait never ends, so
  // the write's delay is let pass once.
  clock.advance(1s);
  ASSERT_TRUE(
      runUntil([&] { return viewer().currentViewerEditToken(id) != before && shown(id) != nullptr; }));
  viewer().inspection().ensureNativeDetailForCurrentZoom(hundred);
  ASSERT_TRUE(runUntil(nativeOfTheCurrentEdit));
  EXPECT_NE(viewer().inspectionPreview.value()->sourceImage, asShot);
}

// A RAW file gone while its develop waits (its disk unplugged) is missing, not refused: the viewer says
// so, and once the file is back the photo develops again instead of staying on its camera preview.
// The slot is held from before the workspace opens: a prefetch of the photo that ran first would leave
// its picture in memory, and the selection would show it without reading the file.
TEST_F(ShootingWorkspaceRawRoadTest, ARawGoneWhileItsDevelopWaitedIsMissingAndDevelopsOnceBack) {
  const std::string id = committed[1];
  const fs::path aside = sandbox.tmpDir() / "unplugged.dng";
  const auto select = [&](const std::string& photo) {
    topics().selection()->selectOnlyPhoto(photo, FilmstripSelectionOrigin::thumbnailClick);
  };
  fs::path file;
  {
    RawRenderSlotHeld slot(ShootingRawDevelopPriority::interactiveFit);
    ASSERT_TRUE(slot.held());
    ASSERT_TRUE(open());
    for (const auto& item : model().selection().filmstripItems.value()) {
      if (item.id == id) file = item.path;
    }
    ASSERT_FALSE(file.empty());
    select(id);  // its develop waits for the slot
    fs::rename(file, aside);
  }
  ASSERT_TRUE(runUntil([&] { return viewer().viewerPreviewTier.value() == ShootingPreviewTier::failed; }));
  EXPECT_EQ(viewer().rawPreviewNotice.value(), L::text("shooting.storage.originalMissing"));

  fs::rename(aside, file);
  select(committed[0]);
  select(id);
  ASSERT_TRUE(runUntil([&] { return viewer().largePreviewToken() == id && viewer().largePreviewIsFinal(); }));
  EXPECT_FALSE(viewer().rawPreviewNotice.value());
  EXPECT_EQ(viewer().viewerPreviewTier.value(), ShootingPreviewTier::largePreviewReady);
}

}  // namespace
}  // namespace kelmora
