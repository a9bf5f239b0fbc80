// Guards against a hand-off from a shooting that lists photos the workspace does not show, forgets to
// select photos already listed, keys items wrongly without a shooting, converts shooting photos beside
// their originals or without a folder, or navigates back to the shooting during a run.
#include "Mac/Conversion/ImageConvertSessionStore.hpp"

#include <gtest/gtest.h>

#include "Mac/Conversion/ImageConvertTexts.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/Conversion/ConversionFixtures.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

// A workspace showing the given files; renders load them upright.
class FakeShootingPhotos final : public ImageConvertShootingPhotos {
 public:
  // The ids the fake workspace shows. An id that is absent here, such as "gone" in the first test,
  // makes photo() return nothing, just as a photo that has left the workspace would.
  std::map<std::string, std::filesystem::path> files;
  // Set to false to stand for a closed workspace: photo() then finds nothing, even for ids still
  // in files.
  bool available = true;

  bool isAvailable() const override { return available; }
  std::optional<Photo> photo(const std::string& id) const override {
    auto it = files.find(id);
    if (!available || it == files.end()) return std::nullopt;
    return Photo{it->second, 24, 16};
  }
  std::optional<ImageConvertExportAspect::PixelSize> exportSize(const std::string&) const override {
    return ImageConvertExportAspect::PixelSize{24, 16};
  }
  std::optional<std::string> convertExportFilename(const std::string& id) const override {
    auto p = photo(id);
    return p ? std::optional(p->path.filename().string()) : std::nullopt;
  }
  std::optional<std::string> convertExportCameraOriginalFilename(const std::string&) const override {
    // Deliberately unlike the names on disk (P1.jpg, P2.jpg), so a test can tell which of the two
    // names an item was listed under.
    return "CAMERA.JPG";
  }
  ImageBitmapRef convertExportPreviewThumbnail(const std::string&) const override {
    return testing::patternBitmap(8, 8);
  }
  ImageConvertAttributePairs convertExportAttributePairs(const std::string&) const override { return {}; }
  std::optional<ImageMetadata> convertExportSourceProperties(const std::string&) const override {
    return std::nullopt;
  }
  std::map<std::string, std::string> plannedDestinationNames(const std::vector<std::string>& ids,
                                                             ImageConvertOutputFormat,
                                                             const std::filesystem::path&) const override {
    std::map<std::string, std::string> names;
    // Names follow the order of the ids handed in, whatever the format and folder: {"P1", "P2"}
    // gives Planned_1.jpg for P1 and Planned_2.jpg for P2.
    for (std::size_t i = 0; i < ids.size(); ++i) names[ids[i]] = "Planned_" + std::to_string(i + 1) + ".jpg";
    return names;
  }
  ImageConvertJobSource::Render makeRender(const std::string& id, std::optional<std::int64_t>,
                                           std::optional<std::int64_t>) const override {
    auto p = photo(id);
    // An unknown photo gives an empty function, not a render that fails once it is called.
    if (!p) return {};
    // The path is captured by value, so the render reads neither this object nor its map when a
    // job calls it later.
    return [path = p->path](const auto&, const auto&) -> ImageBitmapRef {
      auto loaded = ImageConvertEngine::loadRasterImage(path);
      return loaded ? loaded->first : nullptr;
    };
  }
};

class ImageConvertSessionStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* id : {"P1", "P2"}) {
      photos->files[id] = dir / (std::string(id) + ".jpg");
      testing::writeImageFile(*testing::patternBitmap(24, 16), photos->files[id]);
    }
    // The handlers write to this fixture's counters. Both subscriptions are declared last, so they
    // are destroyed before the counters, the store and the notification center.
    navigations = center.observe<ImageConvertNavigateNotification>([this](const auto&) { ++navigated; });
    backs =
        center.observe<ImageConvertNavigateBackToShootingNotification>([this](const auto&) { ++wentBack; });
  }
  ImageConvertBatchController& batch() { return *store.batch(); }

  test::TempDir dir;
  NotificationCenter center;
  // Initialised from center, so it has to stay declared after it.
  ImageConvertSessionStore store{center};
  std::shared_ptr<FakeShootingPhotos> photos = std::make_shared<FakeShootingPhotos>();
  const UUID session = UUID::random();
  int navigated = 0;
  int wentBack = 0;
  Subscription navigations, backs;
};

TEST_F(ImageConvertSessionStoreTest, AHandOffListsWhatTheWorkspaceShowsAndSelectsEveryHandedPhoto) {
  // "gone" is not among the fake's files, so three ids are handed over and two items are listed.
  store.handoffFromShooting({"P1", "gone", "P2"}, photos, "Wedding", std::nullopt);
  EXPECT_EQ(navigated, 1);
  ASSERT_EQ(batch().items->size(), 2u);
  // An item id is made of the prefix, the session and the photo id, with "none" in the session's
  // place when the hand-off names no shooting.
  EXPECT_EQ((*batch().items)[0].id, "shooting:none:P1");
  EXPECT_EQ((*batch().items)[0].info.filename, "CAMERA.JPG");
  EXPECT_EQ((*batch().items)[0].info.formatLabel, "JPG");
  EXPECT_EQ(*store.pendingSelectionIDs, (std::set<std::string>{"shooting:none:P1", "shooting:none:P2"}));
  // The way back keeps the ids exactly as handed over, including the one that could not be listed.
  EXPECT_EQ(store.returnContext->value().photoIDs, (std::vector<std::string>{"P1", "gone", "P2"}));

  // Emptied first, so the next check cannot pass on what the first hand-off selected.
  store.pendingSelectionIDs.set({});
  store.handoffFromShooting({"P2"}, photos, "Wedding", std::nullopt);
  EXPECT_EQ(batch().items->size(), 2u) << "nothing is listed twice";
  EXPECT_EQ(*store.pendingSelectionIDs, (std::set<std::string>{"shooting:none:P2"}));

  // The same photo under a real session has another item id, so it counts as a new item and is
  // appended at the end.
  store.handoffFromShooting({"P1"}, photos, "Wedding", session);
  EXPECT_EQ(batch().items->back().id, "shooting:" + session.string() + ":P1");
}

TEST_F(ImageConvertSessionStoreTest, ShootingPhotosGoOnlyIntoAChosenFolderUnderTheirPlannedNames) {
  store.handoffFromShooting({"P1", "P2"}, photos, "Wedding", session);
  ImageConvertSettings settings;
  settings.format = ImageConvertOutputFormat::jpeg;
  settings.destinationMode = ImageConvertDestinationMode::besideOriginal;
  store.startConvert(settings, std::nullopt);
  EXPECT_FALSE(*batch().isRunning);
  EXPECT_EQ(*batch().importNotice, ImageConvertTexts::text("image_convert.destination.shooting_required"));

  photos->available = false;
  store.startConvert(settings, dir / "out");
  EXPECT_FALSE(*batch().isRunning) << "the workspace is gone";
  EXPECT_EQ(*batch().importNotice, ImageConvertTexts::text("image_convert.destination.shooting_required"));

  photos->available = true;
  // The earlier attempt named this folder without creating it; this one is meant to run, so the
  // folder has to exist.
  std::filesystem::create_directories(dir / "out");
  store.startConvert(settings, dir / "out");
  ASSERT_TRUE(*batch().isRunning);
  // Called while the run is still going. The same call after the run, further down, does post the
  // notification, so only the running state makes the difference.
  store.returnToShooting();
  EXPECT_EQ(wentBack, 0) << "no way back during a run";
  // Pumps the main queue until the run ends, for at most 20 seconds. It is an assertion because
  // the file checks below mean nothing for an unfinished run.
  ASSERT_TRUE(MainQueue::runUntil([&] { return !*batch().isRunning; }, 20s));
  // The written names come from plannedDestinationNames. Both photos report CAMERA.JPG as their
  // camera name, so that name could not have told the two files apart.
  EXPECT_TRUE(std::filesystem::exists(dir / "out/Planned_1.jpg"));
  EXPECT_TRUE(std::filesystem::exists(dir / "out/Planned_2.jpg"));
  store.returnToShooting();
  EXPECT_EQ(wentBack, 1);
}

}  // namespace
}  // namespace kelmora
