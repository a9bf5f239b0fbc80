#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"
#include "Mac/LiveShooting/ReceiverLiveSide.hpp"
#include "Mac/LiveShooting/ReceiverLiveStatus.hpp"
#include "Mac/Shell/MacReceiverShellAdapter.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingImports.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "tests/Mac/Workspace/Views/StandInLiveViewParts.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"
#include "tests/Support/Paths/BuildTree.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora::test {

// The real receiver adapter (workspace model, components, live side, store) in a temporary XDG tree,
// with one dormant shooting "Wedding" holding a JPEG, a HEIC, an H.264 video and a Live Photo pair
// committed through the store, and settings of the test's own.
struct WorkspaceShootingFixture {
  XdgSandbox sandbox;
  std::shared_ptr<Defaults> defaults =
      std::make_shared<Defaults>("app.kelmora", sandbox.configHome() / "workspace-test.json",
                                 Defaults::Options{.autoFlushDelay = std::nullopt});
  // The user's store as the application makes it, in this sandbox; one per fixture, where the process-wide
  // one would carry an earlier test's shootings into the next.
  std::unique_ptr<LiveShootingStore> store =
      std::make_unique<LiveShootingStore>(LiveShootingStore::userLocations());
  std::unique_ptr<MacReceiverShellAdapter> adapter;
  kelmora::testing::ImageFixtures fixtures;
  UUID shootingID;
  std::vector<std::string> photoIDs;  // jpeg, heic, video, live

  WorkspaceShootingFixture() {
    defaults->setBool("kelmoraMacDisplayNameConfirmed", true);
    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    ReceiverLiveSide::Environment liveSide;
    liveSide.store = store.get();
    adapter = std::make_unique<MacReceiverShellAdapter>(std::move(options), std::move(liveSide));
    MainQueue::runUntilIdle();
    auto shooting = adapter->live().coordinator().createDormantSession("Wedding", Date::now());
    EXPECT_TRUE(shooting);
    if (!shooting) return;
    shootingID = shooting->sessionID;
    photoIDs.push_back(commit("a", "IMG_0001.jpg", fixtures.twoTone("still.jpg")));
    photoIDs.push_back(commit("b", "IMG_0002.heic", fixtures.twoTone("still.heic")));
    photoIDs.push_back(commit("c", "IMG_0003.mp4", h264("clip.mp4")));
    const auto live =
        commit("d", "IMG_0004.heic", fixtures.twoTone("live.heic"), ShootingMediaType::livePhoto);
    commit("d", "IMG_0004.mov", h264("live.mov"), ShootingMediaType::livePhoto,
           ShootingResourceRole::pairedVideo);
    photoIDs.push_back(live);
    adapter->live().publishLiveShootingStatus();
    MainQueue::runUntilIdle();
  }

  ~WorkspaceShootingFixture() { closeStore(); }

  // The adapter, then the store, as the application's last steps close them.
  void closeStore() {
    adapter.reset();
    MainQueue::runUntilIdle();
    if (!store) return;
    store->imports().drain();
    store->flushWrites();
    store.reset();
  }

  // One second of FFmpeg's test pattern in H.264.
  std::filesystem::path h264(const std::string& name) {
    const auto path = fixtures.path(name);
    const auto result = kelmora::testing::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                                   "testsrc=duration=1:size=64x48:rate=10", "-c:v", "libx264",
                                                   "-pix_fmt", "yuv420p", path.string()});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    return path;
  }

  std::string commit(const std::string& identity, const std::string& name, const std::filesystem::path& file,
                     std::optional<ShootingMediaType> type = std::nullopt,
                     ShootingResourceRole role = ShootingResourceRole::primary) {
    const auto staged = sandbox.tmpDir() / ("staged-" + UUID::random().string());
    std::filesystem::copy_file(file, staged);
    ShootingIntake::CommitRequest r;
    r.sessionID = shootingID;
    r.sourceURL = staged;
    r.sourceDeviceID = "phone-1";
    r.filename = name;
    r.photoID = LiveShootingPhotoIdentity::photoID(r.sessionID, r.sourceDeviceID, identity);
    r.receiptIdentity = identity;
    r.groupIntent = LivePhotoGroupIntent::explicitGroup(std::nullopt);
    r.allowDormant = true;
    r.mediaType = type;
    r.resourceRole = role;
    r.resourceCount = type == ShootingMediaType::livePhoto ? 2 : 1;
    auto outcome = adapter->live().store().intake().commitOriginal(r);
    EXPECT_TRUE(outcome) << name;
    return outcome ? outcome->photoID : std::string{};
  }

  bool open() { return adapter->openLiveShootingHistory(shootingID); }
};

// The parts of a view test that does not build the application's: the plain filmstrip, viewer and
// inspector of tests/Support/Views, and no pieces.
inline std::shared_ptr<const ShootingLiveViewParts> plainLiveViewParts() {
  return std::make_shared<StandInLiveViewParts>();
}

// Runs the main queue and the event loop until `done` holds (false after `limit`, a guard against a
// hang, not a measure: large libraries pass more). Generous: on a loaded two-core machine a copy with
// its fsyncs has taken more than ten seconds.
template <class Predicate>
bool settle(Predicate done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    MainQueue::runUntilIdle();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

inline void saveScreenshot(QWidget& widget, const std::string& name) {
  const auto folder = buildDirectory() / "artifacts" / "screenshots";
  std::filesystem::create_directories(folder);
  const QPixmap shot = widget.grab();
  ASSERT_FALSE(shot.isNull());
  const auto path = folder / (name + ".png");
  ASSERT_TRUE(shot.save(QString::fromStdString(path.string()), "PNG")) << path;
}

}  // namespace kelmora::test
