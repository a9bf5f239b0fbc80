// Guards against a workspace whose parts are built but not connected: a shooting that opens with no
// bitmaps at its cells, no thumbnails on disk or no large preview, a step that leaves the viewer on the
// old photo, marks that never reach the review-flag file, crops that are not stored, baked or undone,
// outside edits that never reach the filmstrip, a trashed photo that stays listed or stored, and a
// developed photo whose cell, viewer or zoomed view shows it undeveloped.

#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <variant>

#include "Mac/Adobe/ShootingExternalEditMonitor.hpp"
#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"
#include "Mac/Develop/ShootingDevelopedThumbnailCache.hpp"
#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/ImagePipeline/ShootingFitDisplayCache.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingDeletionTombstone.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Mac/Viewer/ShootingViewerInspection.hpp"
#include "Mac/Viewer/ShootingViewerLoad.hpp"
#include "Mac/Viewer/ShootingViewerPrefetch.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/Undo/UndoManager.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tests/Support/Workspace/ShootingWorkspaceFixture.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using IDs = std::vector<std::string>;
using Image = ShootingDisplayImage;

// A library in a temporary XDG tree with the real store, review flags and transfer ledger, one shooting
// committed through the store from files made by other tools, and the assembled workspace over them.
class ShootingWorkspaceAssemblyTest : public ::testing::Test,
                                      protected test::MainQueueTestClockFirst,
                                      protected test::ShootingWorkspaceFixture {
 protected:
  IDs committed;
  std::map<std::string, fs::path> files;  // photo ID -> its original in the library
  std::map<std::string, std::vector<Image>> delivered;

  // The memory-pressure watch polls the level the test sets often, so a test hears a change at once.
  ShootingWorkspaceAssemblyTest() : ShootingWorkspaceFixture(test::makeShooting("Wedding", 1'000), 5ms) {}

  void SetUp() override {
    const fs::path rotated = fixtures.twoTone("rotated.jpg");  // 60 x 40, shown 40 x 60
    fixtures.exiftool({"-Orientation#=6"}, rotated);
    committed.push_back(commit("id-1", "rotated.jpg", rotated));
    committed.push_back(commit("id-2", "still.heic", fixtures.twoTone("still.heic")));
    committed.push_back(commit("id-3", "flat.png", fixtures.quadrants("flat.png")));
    committed.push_back(commit("id-4", "clip.mp4", fixtures.video("clip.mp4", 90)));  // 64 x 48 turned
    commit("id-5", "live.heic", fixtures.twoTone("live.heic"), {.type = ShootingMediaType::livePhoto});
    committed.push_back(
        commit("id-5", "live.mov", fixtures.video("live.mov", 0),
               {.type = ShootingMediaType::livePhoto, .role = ShootingResourceRole::pairedVideo}));
  }

  // Before the cells' records go: the workspace's last deliveries land while it closes.
  void TearDown() override { closeWorkspace(); }

  ShootingWorkspaceViewer& viewer() { return *assembly->viewer(); }
  ShootingWorkspaceThumbnails& thumbnails() { return *assembly->thumbnails(); }

  bool open() {
    const bool opened = ShootingWorkspaceFixture::open();
    for (const auto& item : model().selection().filmstripItems.value()) files[item.id] = item.path;
    return opened;
  }
  IDs ids() {
    IDs out;
    for (const auto& item : model().selection().filmstripItems.value()) out.push_back(item.id);
    return out;
  }
  std::optional<LiveShootingSession> storedShooting() const {
    return test::readShootingFile(library / "Shootings" / placed.sessionID.string() / "shooting.json");
  }
  const ShootingFilmstripItem& item(const std::string& id) {
    for (const auto& entry : model().selection().filmstripItems.value()) {
      if (entry.id == id) return entry;
    }
    throw std::runtime_error("no item " + id);
  }

  // A filmstrip cell of the photo that records what it is handed.
  void observe(const std::string& id) {
    thumbnails().observeFilmstripBitmap(id,
                                        [this, id](const Image& image) { delivered[id].push_back(image); });
  }
  // Drives the main queue until `predicate` holds; its clock moves on only once the decodes, renders
  // and writes in flight have landed, so no timer races them.
  bool runUntil(const std::function<bool()>& predicate) { return test::runMainUntil(clock, predicate); }
  bool previewShown(const std::string& id) {
    return viewer().largePreviewToken() == id && viewer().largePreviewIsFinal() &&
           viewer().viewerPreviewTier.value() == ShootingPreviewTier::largePreviewReady &&
           viewer().largePreview.value().has_value();
  }
  static std::pair<int, int> size(const Image& image) {
    return {image.bitmap->width(), image.bitmap->height()};
  }
};

TEST_F(ShootingWorkspaceAssemblyTest, OpensWithBitmapsAtTheCellsThumbnailsOnDiskAndTheSelectedPreview) {
  ASSERT_TRUE(open());
  EXPECT_EQ(ids(), committed);
  const auto stored = storedShooting();
  ASSERT_TRUE(stored);
  IDs storedOrder;
  for (const auto& photo : stored->photos) storedOrder.push_back(photo.photoID);
  EXPECT_EQ(ids(), storedOrder);
  EXPECT_EQ(item(committed[4]).mediaType, ShootingMediaType::livePhoto);
  EXPECT_EQ(model().selection().selectedPhotoID.value(), committed[0]);

  for (const auto& id : committed) observe(id);
  ASSERT_TRUE(runUntil([&] { return delivered.size() == committed.size(); }));
  EXPECT_EQ(size(delivered.at(committed[0]).front()), (std::pair{40, 60}));  // turned upright
  EXPECT_EQ(size(delivered.at(committed[1]).front()), (std::pair{60, 40}));
  EXPECT_EQ(size(delivered.at(committed[2]).front()), (std::pair{60, 40}));
  EXPECT_EQ(size(delivered.at(committed[3]).front()), (std::pair{48, 64}));  // the display matrix applied
  EXPECT_EQ(size(delivered.at(committed[4]).front()), (std::pair{60, 40}));  // the Live Photo's still

  // Pixel sizes reach the model's items as the files state them, with their orientation.
  ASSERT_TRUE(
      runUntil([&] { return item(committed[0]).pixelWidth > 0 && item(committed[2]).pixelWidth > 0; }));
  EXPECT_EQ(item(committed[0]).orientation, 6);
  EXPECT_EQ(std::pair(item(committed[0]).pixelWidth, item(committed[0]).pixelHeight), (std::pair{60, 40}));

  // Rendered photos are kept in the developed cache, the others beside their original.
  test::flush(ShootingDevelopedThumbnailCache::writeQueue());
  test::flush(ShootingThumbnailStore::queue());
  const auto& jpeg = files.at(committed[0]);
  EXPECT_TRUE(ShootingDevelopedThumbnailCache::load(
      jpeg, committed[0], thumbnails().filmstripDevelopedRenderKey(committed[0], jpeg, "none")));
  for (const auto& id : {committed[2], committed[3]}) {
    const auto persistent = ShootingThumbnailStore::persistentFile(files.at(id), id);
    ASSERT_TRUE(persistent) << id;
    EXPECT_TRUE(fs::exists(*persistent)) << id;
  }

  // The selected photo's large preview is published upright; a step moves the viewer along.
  ASSERT_TRUE(runUntil([&] { return previewShown(committed[0]); }))
      << "token=" << viewer().largePreviewToken() << " final=" << viewer().largePreviewIsFinal()
      << " tier=" << int(viewer().viewerPreviewTier.value())
      << " has=" << viewer().largePreview.value().has_value()
      << " pending=" << viewer().usbPreviewPending.value()
      << " sel=" << model().selection().selectedPhotoID.value().value_or("-");
  EXPECT_EQ(viewer().largePreview.value()->pointSize, (ShootingDisplaySize{40, 60}));
  EXPECT_EQ(*viewer().inspectedURL, fs::path(jpeg));
  topics().selection()->selectRelative(1);
  EXPECT_EQ(model().selection().selectedPhotoID.value(), committed[1]);
  ASSERT_TRUE(runUntil([&] { return previewShown(committed[1]); }));
  EXPECT_EQ(viewer().largePreview.value()->pointSize, (ShootingDisplaySize{60, 40}));
  topics().selection()->selectRelative(2);
  ASSERT_TRUE(runUntil([&] { return previewShown(committed[3]); }));
  EXPECT_EQ(viewer().largePreview.value()->pointSize, (ShootingDisplaySize{48, 64}));
}

TEST_F(ShootingWorkspaceAssemblyTest, TheViewerShedsItsBitmapsAndPausesPrefetchWhenMemoryRunsShort) {
  ASSERT_TRUE(open());
  ASSERT_TRUE(runUntil([&] { return previewShown(committed[0]); }));
  ASSERT_TRUE(runUntil([&] { return !ShootingFitDisplayCache::retainedPhotoIDs().empty(); }));

  // No one calls the viewer here: the watch the assembled workspace installed hears the system.
  memoryPressure.set(MemoryPressureLevel::critical);
  ASSERT_TRUE(runUntil([&] { return viewer().prefetch().fitPrefetchPausedForPressure(); }));
  EXPECT_TRUE(viewer().prefetch().fitPrefetchPressureWasCritical());
  EXPECT_TRUE(ShootingFitDisplayCache::retainedPhotoIDs().empty());
  EXPECT_TRUE(viewer().prefetch().fitPrefetchAttempted().empty());

  memoryPressure.set(MemoryPressureLevel::normal);
  ASSERT_TRUE(runUntil([&] { return !viewer().prefetch().fitPrefetchPausedForPressure(); }));
}

// A history whose photos have no file to show opens empty: the viewer must not keep showing the
// previous shooting's picture as if it were ready, nor its preview's name and final mark.
TEST_F(ShootingWorkspaceAssemblyTest, AnEmptyHistoryLeavesNoPictureOfThePreviousShooting) {
  ASSERT_TRUE(open());
  ASSERT_TRUE(runUntil([&] { return previewShown(committed[0]); }));
  const LiveShootingSession other = test::makeShooting("Elsewhere", 2'000);
  ASSERT_TRUE(
      topics().history()->presentLiveHistory(other, [](const LiveShootingPhoto&) { return std::nullopt; }));
  EXPECT_TRUE(ids().empty());
  EXPECT_FALSE(model().selection().selectedPhotoID.value());
  EXPECT_EQ(viewer().viewerPreviewTier.value(), ShootingPreviewTier::thumbnailOnly);
  EXPECT_FALSE(viewer().largePreview.value().has_value());
  EXPECT_EQ(viewer().largePreviewToken(), "");
  EXPECT_FALSE(viewer().largePreviewIsFinal());
  EXPECT_FALSE(viewer().inspectedURL.value());

  // Back in the first shooting its photo is loaded and shown again.
  ASSERT_TRUE(open());
  ASSERT_TRUE(runUntil([&] { return previewShown(committed[0]); }));
}

// Each publish of the item array copies it and lays the whole strip out again, so the sizes read from
// the files on opening must arrive as one change, not as one change per photo.
TEST_F(ShootingWorkspaceAssemblyTest, PixelSizesReadOnOpeningArriveInOnePublish) {
  ASSERT_TRUE(open());
  std::vector<std::size_t> sizedPerPublish;
  auto watch = model().selection().filmstripItems.subscribe(
      [&](const std::vector<ShootingFilmstripItem>& items) {
        sizedPerPublish.push_back(static_cast<std::size_t>(
            std::count_if(items.begin(), items.end(), [](const auto& i) { return i.pixelWidth > 0; })));
      },
      {.skipFirst = true});
  ASSERT_TRUE(
      runUntil([&] { return item(committed[0]).pixelWidth > 0 && item(committed[2]).pixelWidth > 0; }));
  const auto firstSized =
      std::find_if(sizedPerPublish.begin(), sizedPerPublish.end(), [](std::size_t n) { return n > 0; });
  ASSERT_NE(firstSized, sizedPerPublish.end());
  EXPECT_GE(*firstSized, 2u) << "the sizes arrived one photo at a time";
  EXPECT_EQ(*firstSized, sizedPerPublish.back());
}

TEST_F(ShootingWorkspaceAssemblyTest, AStoredDevelopStepShowsInTheCell) {
  // Both stills are the same two-tone picture; the second is developed two stops darker.
  ShootingDevelopSettings darker;
  darker.exposure = -2;
  ASSERT_TRUE(store->edits().setDevelopSettings(placed.sessionID, committed[1], darker));
  ASSERT_TRUE(open());
  observe(committed[0]);
  observe(committed[1]);
  ASSERT_TRUE(runUntil([&] { return delivered.size() == 2; }));
  auto mean = [](const Image& image) {
    double sum = 0;
    const auto pixels = image.bitmap->pixels();
    for (std::size_t i = 0; i < pixels.size(); i += 4) sum += pixels[i] + pixels[i + 1] + pixels[i + 2];
    return sum / static_cast<double>(pixels.size() / 4 * 3);
  };
  const double plain = mean(delivered.at(committed[0]).back());
  const double developed = mean(delivered.at(committed[1]).back());
  EXPECT_LT(developed, plain * 0.7) << plain << " vs " << developed;
}

TEST_F(ShootingWorkspaceAssemblyTest, AStoredDevelopStepShowsInTheViewerReloadedFromTheFile) {
  // The JPEG and the HEIC are the same two-tone picture; the JPEG is developed two stops darker.
  ShootingDevelopSettings darker;
  darker.exposure = -2;
  ASSERT_TRUE(store->edits().setDevelopSettings(placed.sessionID, committed[0], darker));
  ASSERT_TRUE(open());
  const auto mean = [](const ImageBitmapRef& bitmap) {
    double sum = 0;
    const auto pixels = bitmap->pixels();
    for (std::size_t i = 0; i < pixels.size(); i += 4) sum += pixels[i] + pixels[i + 1] + pixels[i + 2];
    return sum / static_cast<double>(pixels.size() / 4 * 3);
  };
  const auto shown = [&] { return mean(viewer().largePreview.value()->bitmap); };
  topics().selection()->selectOnlyPhoto(committed[1], FilmstripSelectionOrigin::thumbnailClick);
  ASSERT_TRUE(runUntil([&] { return previewShown(committed[1]); }));
  const double plain = shown();

  // Read from the file again, past every cache: the viewer shows the stored settings.
  topics().selection()->selectOnlyPhoto(committed[0], FilmstripSelectionOrigin::thumbnailClick);
  ASSERT_TRUE(runUntil([&] { return previewShown(committed[0]); }));
  viewer().load().queueLargePreview(committed[0], files.at(committed[0]), true, true);
  ASSERT_TRUE(
      runUntil([&] { return previewShown(committed[0]) && viewer().usbPreviewPending.value() == 0; }));
  EXPECT_LT(shown(), plain * 0.7) << plain << " vs " << shown();
  EXPECT_EQ(viewer().largePreview.value()->pointSize, (ShootingDisplaySize{40, 60}));

  // The native-resolution decode for zooming shows them too.
  viewer().inspection().ensureInspectionPreview(true, ShootingNativeRawTrigger::zoom);
  ASSERT_TRUE(runUntil([&] { return viewer().inspection().inspectionPreviewMatchesSelection(); }));
  const double zoomed = mean(viewer().inspectionPreview.value()->bitmap);
  EXPECT_LT(zoomed, plain * 0.7) << plain << " vs " << zoomed;
}

TEST_F(ShootingWorkspaceAssemblyTest, APickReachesTheReviewFlagFileAndIsUndone) {
  ASSERT_TRUE(open());
  topics().selection()->selectOnlyPhoto(committed[1], FilmstripSelectionOrigin::thumbnailClick);
  topics().marks()->applyPick({committed[1]});
  EXPECT_TRUE(item(committed[1]).pick);
  EXPECT_TRUE(flags->record(committed[1]).pick);
  undo->undo();
  EXPECT_FALSE(item(committed[1]).pick);
  EXPECT_FALSE(flags->record(committed[1]).pick);
  undo->redo();
  EXPECT_TRUE(item(committed[1]).pick);

  // Written after the burst; a fresh store over the same file reads the mark back.
  ASSERT_TRUE(test::advanceMainClock(clock, ShootingPhotoFlags::kWriteDelay + 10ms));
  test::flush(flags->persistQueue());
  auto reread = ShootingPhotoFlags::make({flags->fileURL()});
  EXPECT_TRUE(reread->record(committed[1]).pick);
  EXPECT_FALSE(reread->record(committed[0]).pick);

  // Reopening shows the stored mark.
  ASSERT_TRUE(open());
  EXPECT_TRUE(item(committed[1]).pick);
}

// The sandbox's data home holds the Trash, so the trashed original stays inside the test.
TEST_F(ShootingWorkspaceAssemblyTest, ATrashedPhotoLeavesTheFilmstripAndTheStoredShooting) {
  ASSERT_TRUE(open());
  const std::string gone = committed[2];
  const fs::path original = files.at(gone);
  ASSERT_TRUE(fs::exists(original));
  topics().selection()->selectOnlyPhoto(gone, FilmstripSelectionOrigin::thumbnailClick);

  const auto outcome = assembly->removal()->trashPhotos({gone});
  EXPECT_EQ(outcome, (ShootingWorkspaceRemoval::TrashOutcome{1, 0}));
  const IDs listed = ids();
  EXPECT_EQ(std::count(listed.begin(), listed.end(), gone), 0);
  EXPECT_EQ(listed.size(), 4U);
  EXPECT_FALSE(fs::exists(original));
  EXPECT_TRUE(flags->isUserDeleted(gone));
  // The selection moves on to a photo still listed.
  ASSERT_TRUE(model().selection().selectedPhotoID.value());
  EXPECT_NE(*model().selection().selectedPhotoID.value(), gone);

  const auto stored = storedShooting();
  ASSERT_TRUE(stored);
  EXPECT_TRUE(std::none_of(stored->photos.begin(), stored->photos.end(),
                           [&](const LiveShootingPhoto& photo) { return photo.photoID == gone; }));
  EXPECT_EQ(stored->photos.size(), placed.photos.size() + 4);  // five committed, one trashed

  // Reopening does not bring it back.
  ASSERT_TRUE(open());
  const IDs reopened = ids();
  EXPECT_EQ(std::count(reopened.begin(), reopened.end(), gone), 0);
}

TEST_F(ShootingWorkspaceAssemblyTest, ACropIsStoredBakedIntoTheThumbnailAndUndone) {
  ASSERT_TRUE(open());
  const std::string png = committed[2];  // quadrants: red, lime / blue, white
  observe(png);
  ASSERT_TRUE(runUntil([&] { return delivered.contains(png); }));

  const auto rightHalf = PhotoCropGeometry::edges(0.5, 0, 1, 1, 0, 0);
  assembly->edits()->rememberCrop(rightHalf, png);
  ASSERT_TRUE(model().history().photoCrops->contains(png));  // shown back on the model
  auto stored = storedShooting();
  ASSERT_TRUE(stored && stored->crops && stored->crops->contains(png));
  EXPECT_EQ(undo->undoActionName(), "Crop");

  ASSERT_TRUE(runUntil([&] { return delivered.at(png).back().cropBakedRevision.has_value(); }));
  const Image& baked = delivered.at(png).back();
  EXPECT_EQ(baked.cropBakedRevision, rightHalf.cacheToken());
  EXPECT_EQ(size(baked), (std::pair{30, 40}));
  const std::uint8_t* topLeft = baked.bitmap->pixels().data() + 2 * baked.bitmap->stride() + 2 * 4;
  EXPECT_GT(topLeft[1], 200);  // lime, from the right half
  EXPECT_LT(topLeft[2], 60);

  undo->undo();
  EXPECT_FALSE(model().history().photoCrops->contains(png));
  EXPECT_FALSE(assembly->edits()->photoCrops->contains(png));
  stored = storedShooting();
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->crops && stored->crops->contains(png));
  ASSERT_TRUE(runUntil([&] { return !delivered.at(png).back().cropBakedRevision.has_value(); }));
  EXPECT_EQ(size(delivered.at(png).back()), (std::pair{60, 40}));

  // A reopened shooting hands its stored crops to the edits component.
  undo->redo();
  ASSERT_TRUE(open());
  EXPECT_TRUE(assembly->edits()->photoCrops->contains(png));
}

TEST_F(ShootingWorkspaceAssemblyTest, AnOutsideRewriteReachesTheCell) {
  ASSERT_TRUE(open());
  const std::string png = committed[2];
  observe(png);
  ASSERT_TRUE(runUntil([&] { return delivered.contains(png); }));
  assembly->externalEdits()->watch(png, files.at(png));

  // Another program writes a wider picture over the file.
  const fs::path wider = fixtures.convert({"-size", "90x30", "xc:green"}, "PNG24:wider.png");
  fs::copy_file(wider, files.at(png), fs::copy_options::overwrite_existing);
  ASSERT_TRUE(runUntil([&] { return size(delivered.at(png).back()) == std::pair{90, 30}; }));

  // Leaving the shooting stops the watching.
  topics().history()->dismissLiveHistory();
  EXPECT_EQ(assembly->externalEdits()->kernelWatchCount(), 0u);
}

}  // namespace
}  // namespace kelmora

namespace kelmora {
namespace {

// The destination a save-to-folder session's menu opens and its downloads land in: the trimmed
// identifier, the subfolder made inside the held root (or ignored when it would climb out or nest),
// and every way of not reaching a folder, with the held root released when the subfolder cannot be made.
TEST(ShootingWorkspaceAssemblyDestinationTest, PreparesTheSessionsFolderOrSaysWhyNot) {
  test::XdgSandbox sandbox;
  const fs::path root = sandbox.dataHome() / "Out";
  fs::create_directories(root);
  LiveShootingStore store(LiveShootingStore::Locations{sandbox.dataHome() / "Library", std::nullopt});
  const UUID destination = UUID::random();
  bool reachable = true;
  int held = 0, released = 0;
  ShootingWorkspaceAssembly::Options options;
  options.environment.store = &store;
  options.environment.defaults = std::make_shared<Defaults>(
      "app.kelmora", sandbox.configHome() / "defaults.json", Defaults::Options{std::nullopt});
  options.acquireDestination = [&](const std::string& id,
                                   const std::string& device) -> std::optional<ShootingHeldDestination> {
    EXPECT_EQ(id, destination.string());
    EXPECT_EQ(device, "phone-1");
    if (!reachable) return std::nullopt;
    ++held;
    return ShootingHeldDestination{root, [&] { ++released; }};
  };
  ShootingWorkspaceAssembly assembly(std::move(options));
  auto& model = *assembly.model();
  EXPECT_EQ(assembly.prepareDestination().error(), "noSession");

  fs::create_directories(root / "a");
  std::ofstream(root / "taken") << "a file";
  struct Case {
    std::string destinationID;
    std::optional<std::string> subfolder;
    std::variant<fs::path, std::string> expected;  // the folder, or the reason
  };
  const std::string id = destination.string();
  const std::vector<Case> cases = {
      {"  " + id + "\n", std::nullopt, root},
      {id, std::string(" Day 1 "), root / "Day 1"},
      {id, std::string("../x"), root},
      {id, std::string("a/b"), root},
      {id, std::string("   "), root},
      {"dest-1", std::nullopt, std::string("noDestination")},
      {id, std::string("taken"), std::string("destinationUnavailable")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destinationID + " / " + c.subfolder.value_or("none"));
    ShootingSessionWire wire;
    wire.sessionID = UUID::random();
    wire.sourceDeviceID = "phone-1";
    wire.destinationID = c.destinationID;
    wire.subfolder = c.subfolder;
    model.showSession(wire);
    const int releasedBefore = released;
    auto answer = assembly.prepareDestination();
    if (const auto* folder = std::get_if<fs::path>(&c.expected)) {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(answer->url(), *folder);
      EXPECT_EQ(answer->rootPath, root);
      EXPECT_TRUE(fs::is_directory(*folder));
      EXPECT_EQ(released, releasedBefore);  // the caller releases it
      answer->release();
    } else {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), std::get<std::string>(c.expected));
    }
  }
  EXPECT_FALSE(fs::exists(root / "x"));
  EXPECT_FALSE(fs::exists(root / "a" / "b"));
  EXPECT_EQ(released, held);  // the failed subfolder released its root before answering

  // A completed review holds its folder open while shown, labelled by its path, and lets go on leaving.
  ShootingSessionRecord record;
  record.sessionID = UUID::random();
  record.sourceDeviceID = "phone-1";
  record.destinationID = id;
  record.subfolder = "Day 1";
  record.destinationDisplay = "as indexed";
  record.completed = true;
  const int heldBefore = held, releasedBefore = released;
  model.showSession(std::nullopt);  // no session running
  ASSERT_TRUE(assembly.topics().history()->presentCompletedSession(record));
  EXPECT_EQ(held, heldBefore + 1);
  EXPECT_EQ(released, releasedBefore);
  EXPECT_TRUE(model.destinationLabel.value().ends_with("/Out/Day 1")) << model.destinationLabel.value();
  assembly.topics().history()->dismissCompletedReview();
  EXPECT_EQ(released, releasedBefore + 1);

  reachable = false;
  ASSERT_TRUE(assembly.topics().history()->presentCompletedSession(record));
  EXPECT_EQ(model.destinationLabel.value(), "as indexed") << "an unreachable folder kept the indexed label";
  assembly.topics().history()->dismissCompletedReview();

  ShootingSessionWire wire;
  wire.destinationID = id;
  wire.sourceDeviceID = "phone-1";
  model.showSession(wire);
  EXPECT_EQ(assembly.prepareDestination().error(), "destinationUnavailable");
}

}  // namespace
}  // namespace kelmora
