// Guards against a workspace player that cannot play real clips through the FFmpeg backend offscreen:
// no duration, a video that loops or never reports its end, a Live Photo whose button plays nothing or
// the wrong file, a token (and a model told playback holds the viewer) for a photo that has nothing to
// play, and a broken file that shows black "00:00" without a word.

#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Workspace/Views/ShootingPlayerView.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"
#include "Mac/Develop/ShootingDevelopedThumbnailCache.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingDeletionTombstone.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/Views/ShootingPlaybackTransport.hpp"
#include "Mac/Workspace/Views/ShootingPlayerCoordinator.hpp"
#include "Mac/Workspace/Views/ShootingVideoSurface.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Mac/Workspace/Views/StandInLiveViewContext.hpp"
#include "tests/Support/Dispatch/ControlledMemoryPressure.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"
#include "tests/Support/Paths/BuildTree.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// Generous: the clips are two seconds long and play in real time.
constexpr int kPlayerTimeoutMs = 15000;

// Drives the event loop (and the main queue) until `predicate` holds or the bound passes.
bool waitFor(const std::function<bool()>& predicate, int timeoutMs = kPlayerTimeoutMs) {
  QElapsedTimer timer;
  timer.start();
  // The predicate is looked at first, so a condition that already holds returns at once without
  // handling an event, and one that comes true in the last round still counts.
  while (!predicate()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // processEvents does not carry out deleteLater when no event loop is running, so these
    // deletions are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Results handed over on the main queue reach the predicate only once their blocks have run.
    MainQueue::drain();
  }
  return true;
}

// The pictures are for looking at and are compared with nothing. A failed assertion in here marks
// the test as failed but leaves only this helper, so the calling test goes on.
void saveScreenshot(QWidget& widget, const std::string& name) {
  const fs::path folder = test::buildDirectory() / "artifacts" / "screenshots";
  fs::create_directories(folder);
  const QPixmap shot = widget.grab();
  ASSERT_FALSE(shot.isNull());
  const fs::path path = folder / (name + ".png");
  ASSERT_TRUE(shot.save(QString::fromStdString(path.string()), "PNG")) << path;
}

// A library in a temporary XDG tree with the real store and the assembled workspace, one shooting with
// an H.264 video, a Live Photo with its motion file, a Live Photo whose motion file never came, one whose
// motion file was lost from the disk, a still and a broken video; the player over a still in a window.
class ShootingPlayerViewTest : public ::testing::Test {
 protected:
  // First among the members, because the library and application data paths below are built from
  // it, and because it must outlive the objects that write into its folders.
  test::XdgSandbox sandbox;
  fs::path library = sandbox.dataHome() / "Library.kelmoralibrary";
  fs::path appData = sandbox.dataHome() / "Kelmora";
  LiveShootingSession placed = test::makeShooting("Clips", 1'000);
  std::unique_ptr<ShootingDeletionTombstone> tombstone;
  std::unique_ptr<LiveShootingStore> store;
  std::shared_ptr<ShootingSessionIndex> index;
  std::shared_ptr<ShootingPhotoFlags> flags;
  std::unique_ptr<ShootingTransferLedger> ledger;
  test::ControlledMemoryPressure memoryPressure;  // never the machine's
  // Given plain pointers to the store, index, flags, ledger and tombstone above. They are declared
  // before it and so are destroyed after it.
  std::unique_ptr<ShootingWorkspaceAssembly> assembly;
  testing::ImageFixtures fixtures;
  ShootingLiveViewInputs inputs;
  kelmora::test::StandInLiveViewContext context;
  std::unique_ptr<QWidget> window;
  // Not owned here: it is made inside the window, so the pointer is dead once TearDown resets the
  // window.
  ShootingPlayerView* player = nullptr;
  std::map<std::string, std::string> ids;  // name -> photo ID

  // The order follows the data. The shooting is placed on disk before the store is made over the
  // library, and the services exist before the assembly that gets pointers to them. The photos are
  // committed before the shooting is read back and presented, so the filmstrip lists them. Only
  // then is one motion file deleted, and the player is made last, over a context that already
  // knows the workspace.
  void SetUp() override {
    fs::create_directories(library);
    test::placeShooting(library, placed);
    tombstone = std::make_unique<ShootingDeletionTombstone>(appData);
    LiveShootingStore::Locations locations{library, std::nullopt};
    locations.tombstone = tombstone.get();
    store = std::make_unique<LiveShootingStore>(locations);
    index = ShootingSessionIndex::make({appData, {}, {}});
    flags = ShootingPhotoFlags::make({appData / std::string(ShootingPhotoFlags::fileName)});
    ShootingTransferLedger::Options ledgerOptions;
    ledgerOptions.file = appData / std::string(ShootingTransferLedger::fileName);
    ledger = std::make_unique<ShootingTransferLedger>(ledgerOptions);
    ShootingWorkspaceAssembly::Options options;
    options.environment.store = store.get();
    options.environment.defaults = std::make_shared<Defaults>(
        "app.kelmora", sandbox.configHome() / "defaults.json", Defaults::Options{std::nullopt});
    options.environment.sessionIndex = index.get();
    options.environment.tombstone = tombstone.get();
    options.flags = flags.get();
    options.ledger = ledger.get();
    options.memoryPressure = memoryPressure.options();
    assembly = std::make_unique<ShootingWorkspaceAssembly>(std::move(options));

    commit("clip", "clip.mp4", clip("clip.mp4"), ShootingMediaType::video);
    // Both commits carry the identity "live" and so become one photo: the still is its primary
    // resource and the clip its paired video.
    commit("live", "live.heic", fixtures.twoTone("live.heic"), ShootingMediaType::livePhoto);
    commit("live", "live.mov", clip("live.mov"), ShootingMediaType::livePhoto,
           ShootingResourceRole::pairedVideo);
    // Sent as a Live Photo whose motion file never came along.
    commit("lonely", "lonely.heic", fixtures.twoTone("lonely.heic"), ShootingMediaType::livePhoto,
           ShootingResourceRole::primary, 1);
    // Committed as a complete pair. What sets it apart from "lonely" is that its motion file
    // disappears only after the shooting has been presented.
    commit("lost", "lost.heic", fixtures.twoTone("lost.heic"), ShootingMediaType::livePhoto);
    commit("lost", "lost.mov", clip("lost.mov"), ShootingMediaType::livePhoto,
           ShootingResourceRole::pairedVideo);
    commit("still", "still.jpg", fixtures.twoTone("still.jpg"), std::nullopt);
    // Plain text committed under the video type, so the photo looks like any other video until the
    // engine tries to open it.
    const fs::path broken = sandbox.tmpDir() / "broken.mp4";
    std::ofstream(broken) << "this is not a video";
    commit("broken", "broken.mp4", broken, ShootingMediaType::video);
    const auto shooting = store->session(placed.sessionID);
    ASSERT_TRUE(shooting);
    // The callback tells the workspace where the original of each photo lies in the library.
    ASSERT_TRUE(
        assembly->topics().history()->presentLiveHistory(*shooting, [&](const LiveShootingPhoto& photo) {
          return store->places().originalURL(placed.sessionID, photo.committedName);
        }));
    // The path is asked for while the file still exists and has to be found, which proves that the
    // later refusal to play comes from the deletion.
    const auto lostMotion = assembly->viewer()->playbackResource(ids.at("lost"));
    ASSERT_TRUE(lostMotion);
    fs::remove(*lostMotion);

    context.shownWorkspace = assembly.get();
    // Hands out a reference to the fixture's own inputs, so the fixture has to outlive the
    // context's use of them.
    context.shownInputs = [this]() -> const ShootingLiveViewInputs& { return inputs; };
    window = std::make_unique<QWidget>();
    window->resize(480, 320);
    auto* still = new QLabel(window.get());  // what the viewer shows below the player
    still->setGeometry(0, 0, 480, 320);
    still->setStyleSheet("background: #3a5a7a;");
    // Made after the label, so it is stacked above it among the window's children, as a player
    // lies over the still.
    player = static_cast<ShootingPlayerView*>(makeShootingPlayerPart(context, window.get()));
    // The expected positions in the tests are worked out from this 480 x 320.
    player->setGeometry(0, 0, 480, 320);
    window->show();
  }

  // The player goes before the assembly it reaches through the context. Next the thumbnail queues
  // are emptied and the main queue runs dry, so no late block finds the store or the temporary
  // folders gone when the members are destroyed.
  void TearDown() override {
    window.reset();
    assembly.reset();
    test::flush(ShootingThumbnailStore::queue());
    test::flush(ShootingDevelopedThumbnailCache::writeQueue());
    MainQueue::runUntilIdle();
  }

  // A two-second 320 x 240 H.264 clip of FFmpeg's test pattern.
  fs::path clip(const std::string& name) {
    const fs::path path = sandbox.tmpDir() / name;
    // The tests rely on these arguments: a duration near 2.0, the label 00:02 and frames of 320 x
    // 240.
    const auto result = testing::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc=duration=2:size=320x240:rate=25", "-c:v", "libx264",
                                          "-pix_fmt", "yuv420p", path.string()});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    return path;
  }

  // Puts one file into the store the way a phone's transfer would and notes the photo's ID under
  // its identity. It is called once for each resource, so a complete Live Photo takes two calls.
  void commit(const std::string& identity, const std::string& name, const fs::path& file,
              std::optional<ShootingMediaType> type,
              ShootingResourceRole role = ShootingResourceRole::primary, int resourceCount = 0) {
    // The intake gets a copy under a random name, so the source file is left alone and two commits
    // cannot collide at one staged path.
    const fs::path staged = sandbox.tmpDir() / ("staged-" + UUID::random().string());
    fs::copy_file(file, staged);
    ShootingIntake::CommitRequest r;
    r.sessionID = placed.sessionID;
    r.sourceURL = staged;
    r.sourceDeviceID = "phone-1";
    r.filename = name;
    // Made from the shooting, the device and the identity but not from the file name, so live.heic
    // and live.mov come out with the same ID.
    r.photoID = LiveShootingPhotoIdentity::photoID(r.sessionID, r.sourceDeviceID, identity);
    r.receiptIdentity = identity;
    r.groupIntent = LivePhotoGroupIntent::explicitGroup(std::nullopt);
    r.allowDormant = true;
    r.mediaType = type;
    r.resourceRole = role;
    // 0 means "by type": 2 for a Live Photo and 1 for the rest, including a photo without a type.
    // "lonely" passes 1 itself, which makes it a Live Photo that expects no second file.
    r.resourceCount = resourceCount > 0 ? resourceCount : type == ShootingMediaType::livePhoto ? 2 : 1;
    const auto outcome = store->intake().commitOriginal(r);
    ASSERT_TRUE(outcome) << name;
    // The second resource of a Live Photo writes the same entry again.
    ids[identity] = outcome->photoID;
  }

  // Looks the photo up in the filmstrip the workspace shows, not in the store. A missing one
  // throws, so the test ends with its name instead of going on with nothing to show.
  const ShootingFilmstripItem& item(const std::string& name) {
    for (const auto& entry : assembly->model()->selection().filmstripItems.value()) {
      if (entry.id == ids.at(name)) return entry;
    }
    throw std::runtime_error("no item " + name);
  }
  // Whether playback holds the viewer, and for which photo.
  std::pair<bool, std::optional<std::string>> occupancy() const {
    return assembly->viewer()->playbackOccupancy();
  }
  ShootingPlayerCoordinator& coordinator() { return player->coordinator(); }
  static QPoint centre(QWidget* widget) { return widget->rect().center(); }
};

TEST_F(ShootingPlayerViewTest, AVideoPlaysItsFileReadsItsDurationAndStopsAtItsEnd) {
  // Showing a video does not start it: the idle transport is there to be clicked, and until then
  // there is neither a token nor a picture surface.
  player->show(&item("clip"));
  EXPECT_TRUE(player->idleTransport()->isVisible());
  EXPECT_FALSE(player->surface()->isVisible());
  EXPECT_FALSE(player->livePhotoButton()->isVisible());
  EXPECT_FALSE(player->playbackToken());

  QTest::mouseClick(player->idleTransport()->playButton(), Qt::LeftButton);
  ASSERT_TRUE(player->playbackToken());
  const auto token = *player->playbackToken();
  EXPECT_EQ(token.assetID, ids.at("clip"));
  EXPECT_EQ(token.url, fs::path(item("clip").path));
  EXPECT_EQ(token.mediaType, ShootingMediaType::video);
  // Either value will do, so the test does not depend on whether the storage has been worked out
  // by the time of the click.
  EXPECT_TRUE(token.storage == "unresolved" || token.storage == "local") << token.storage;
  EXPECT_TRUE(token.playing);
  EXPECT_EQ(occupancy(), (std::pair{true, std::optional(ids.at("clip"))}));
  EXPECT_FALSE(player->idleTransport()->isVisible());
  EXPECT_TRUE(player->surface()->isVisible());
  EXPECT_TRUE(player->transport()->isVisible());
  // 12 from the left, right and bottom edges: the bar starts at 320 - 12 - 40 = 268 and is 456
  // wide.
  EXPECT_EQ(player->transport()->geometry(), QRect(12, 320 - 12 - 40, 480 - 24, 40));

  // The duration and the first picture arrive separately and in no fixed order, so the wait is for
  // both.
  ASSERT_TRUE(waitFor([&] { return coordinator().knownDuration() && !player->surface()->frame().isNull(); }));
  EXPECT_NEAR(*coordinator().knownDuration(), 2.0, 0.1);
  EXPECT_EQ(player->transport()->durationLabel()->text(), "00:02");
  EXPECT_EQ(player->surface()->frame().size(), QSize(320, 240));
  EXPECT_TRUE(player->transport()->showsPause());

  ASSERT_TRUE(waitFor([&] { return coordinator().ended(); }));
  ASSERT_TRUE(player->playbackToken());
  EXPECT_FALSE(player->playbackToken()->playing) << "the end marks the token paused";
  EXPECT_FALSE(coordinator().commandedPlaying());
  EXPECT_FALSE(player->transport()->showsPause());
  EXPECT_NEAR(player->transport()->sliderSeconds(), 2.0, 0.1);
  // Checked again after the replay: starting over seeks within the same item instead of loading
  // the file anew.
  EXPECT_EQ(coordinator().itemsMade(), 1);
  saveScreenshot(*window, "shooting-player-video-ended");

  // The transport's play button starts the ended video again from the beginning.
  QTest::mouseClick(player->transport()->playButton(), Qt::LeftButton);
  // Waited for and not read at once, because a replay first seeks to the beginning and plays when
  // that seek lands.
  ASSERT_TRUE(waitFor([&] { return coordinator().commandedPlaying(); }));
  EXPECT_FALSE(coordinator().ended());
  EXPECT_EQ(coordinator().itemsMade(), 1);
  ASSERT_TRUE(waitFor([&] { return coordinator().ended(); }));

  // Showing no photo must undo everything playback set up: the token, the engine's item, the hold
  // on the viewer and both widgets.
  player->show(nullptr);
  EXPECT_FALSE(player->playbackToken());
  EXPECT_FALSE(coordinator().hasItem());
  EXPECT_EQ(occupancy().first, false);
  EXPECT_FALSE(player->surface()->isVisible());
  EXPECT_FALSE(player->transport()->isVisible());
}

TEST_F(ShootingPlayerViewTest, ScrubbingAPlayingVideoLandsAtTheReleasePointAndResumes) {
  player->show(&item("clip"));
  ASSERT_TRUE(player->togglePlayback());
  ASSERT_TRUE(waitFor([&] { return !player->surface()->frame().isNull() && coordinator().knownDuration(); }));
  // The three calls follow each other without the event loop running between them, as in a quick
  // flick of the mouse.
  coordinator().beginScrub(0.4);
  coordinator().dragScrub(0.8);
  coordinator().endScrub(1.2);
  // Read before the loop runs again; the video resumes only when the exact seek to 1.2 has
  // completed.
  EXPECT_FALSE(coordinator().commandedPlaying());
  ASSERT_TRUE(waitFor([&] { return coordinator().commandedPlaying(); })) << "the exact seek never completed";
  // 1.2 is shown as 00:01, which stays right until playback reaches 2.0, so a little playing on
  // after the seek does no harm.
  EXPECT_EQ(player->transport()->currentLabel()->text(), "00:01");

  // The same through the timeline under the mouse: held, it pauses; let go three quarters along, it
  // lands there and plays on.
  auto* slider = player->transport()->slider();
  // The bar is 456 wide and leaves the slider 266, so this is x = 199, which stands for about 1.5
  // of the two seconds.
  const QPoint along(slider->width() * 3 / 4, slider->height() / 2);
  QTest::mousePress(slider, Qt::LeftButton, {}, along);
  EXPECT_TRUE(coordinator().scrubbing());
  EXPECT_TRUE(player->transport()->scrubbing());
  EXPECT_FALSE(coordinator().commandedPlaying());
  EXPECT_TRUE(player->transport()->showsPause()) << "the button keeps its icon while held";
  QTest::mouseRelease(slider, Qt::LeftButton, {}, along);
  EXPECT_FALSE(coordinator().scrubbing());
  // Looked at straight after the release, before playback can move the slider on.
  EXPECT_NEAR(player->transport()->sliderSeconds(), 1.5, 0.15);
  ASSERT_TRUE(waitFor([&] { return coordinator().commandedPlaying(); }));
  // The return value says that there was something to toggle, not that the video is now playing.
  ASSERT_TRUE(player->togglePlayback());  // pauses the playing video
  EXPECT_FALSE(coordinator().commandedPlaying());
  saveScreenshot(*window, "shooting-player-video-paused");
}

TEST_F(ShootingPlayerViewTest, TheLivePhotoButtonPlaysThePairedMotionOverTheStill) {
  player->show(&item("live"));
  EXPECT_TRUE(player->livePhotoButton()->isVisible());
  EXPECT_FALSE(player->idleTransport()->isVisible());
  EXPECT_FALSE(player->surface()->isVisible());
  // Centred at (480 - 44) / 2 = 218 from the left, with its top at 320 - 24 - 44 = 252.
  EXPECT_EQ(player->livePhotoButton()->geometry(), QRect((480 - 44) / 2, 320 - 24 - 44, 44, 44));
  // The player has to take the mouse here or its button could not be clicked; for a still it lets
  // the mouse through.
  EXPECT_FALSE(player->testAttribute(Qt::WA_TransparentForMouseEvents));
  saveScreenshot(*window, "shooting-player-live-photo-button");

  QTest::mouseClick(player->livePhotoButton(), Qt::LeftButton);
  ASSERT_TRUE(player->playbackToken());
  EXPECT_EQ(player->playbackToken()->mediaType, ShootingMediaType::livePhoto);
  // The filmstrip item is the still image, so the file to play comes from the viewer's lookup of
  // the paired motion.
  EXPECT_EQ(player->playbackToken()->url, assembly->viewer()->playbackResource(ids.at("live")));
  EXPECT_EQ(player->playbackToken()->url.extension(), ".mov");
  EXPECT_EQ(occupancy(), (std::pair{true, std::optional(ids.at("live"))}));
  EXPECT_TRUE(player->surface()->isVisible());
  EXPECT_FALSE(player->transport()->isVisible()) << "a Live Photo plays without transport";
  // With no transport, this button is the one control left during playback, so it stays and turns
  // into a pause button.
  EXPECT_TRUE(player->livePhotoButton()->isVisible());
  EXPECT_EQ(player->livePhotoButton()->accessibleName(), "Pause");

  ASSERT_TRUE(waitFor([&] { return !player->surface()->frame().isNull(); }));
  // The end of the motion shows as a token that is kept but no longer playing, which is what turns
  // the button back into Play.
  ASSERT_TRUE(waitFor([&] { return !player->playbackToken()->playing; }));
  EXPECT_EQ(player->livePhotoButton()->accessibleName(), "Play");
  QTest::mouseClick(player->livePhotoButton(), Qt::LeftButton);
  EXPECT_TRUE(player->playbackToken()->playing);
  EXPECT_TRUE(coordinator().commandedPlaying());
  // Playing it again used the item that was already loaded.
  EXPECT_EQ(coordinator().itemsMade(), 1);

  // Another photo stops playback.
  player->show(&item("clip"));
  EXPECT_FALSE(player->playbackToken());
  EXPECT_EQ(occupancy().first, false);
  EXPECT_FALSE(player->livePhotoButton()->isVisible());
}

TEST_F(ShootingPlayerViewTest, NothingPlaysWithoutAPlaybackFile) {
  // Three ways to have nothing to play: the motion file did not come along, it was deleted from
  // the disk, or the photo is a plain still.
  for (const std::string name : {"lonely", "lost", "still"}) {
    player->show(&item(name));
    // The button follows the kind of photo and not the presence of the motion file, so both Live
    // Photos show it and the click has to be refused.
    EXPECT_EQ(player->livePhotoButton()->isVisible(), name != "still") << name;
    if (name != "still") QTest::mouseClick(player->livePhotoButton(), Qt::LeftButton);
    EXPECT_FALSE(player->togglePlayback()) << name;
    EXPECT_FALSE(player->playbackToken()) << name;
    // A refused click must leave the viewer free; a hold taken before the file was looked up would
    // show here.
    EXPECT_EQ(occupancy().first, false) << name;
    EXPECT_FALSE(coordinator().hasItem()) << name;
    EXPECT_FALSE(player->surface()->isVisible()) << name;
  }
  // A still leaves the viewer below all the mouse.
  EXPECT_TRUE(player->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(ShootingPlayerViewTest, ABrokenVideoSaysItCannotBePlayed) {
  player->show(&item("broken"));
  // Accepted, because the file exists; that it is no video comes out only when the engine opens
  // it.
  ASSERT_TRUE(player->togglePlayback());
  ASSERT_TRUE(waitFor([&] { return coordinator().failure().has_value(); }));
  // Only the beginning is compared, which leaves room for details after it.
  EXPECT_TRUE(player->surface()->failure().startsWith("This video cannot be played"))
      << player->surface()->failure().toStdString();
  // The surface stays up although it has no picture, because it carries the message.
  EXPECT_TRUE(player->surface()->isVisible());
  EXPECT_FALSE(coordinator().commandedPlaying());
  EXPECT_FALSE(player->transport()->showsPause());
  saveScreenshot(*window, "shooting-player-failed");
}

}  // namespace
}  // namespace kelmora
