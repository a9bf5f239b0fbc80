// Guards the application's camera road into the workspace: a capture the camera service downloads must
// reach the workspace model's filmstrip and counters through the shared ledger, the model must show
// the running session and the status line's text, a new session must clear the previous photos, and the
// assembled workspace must count through the service (a receipt's counters that miss the camera's
// waiting download, previews in preparation the service never hears of).

#include "Mac/Shell/CameraTransferWiring.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssemblyKeyPaths.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/Workspace/WorkspaceTestSupport.hpp"
#include "tests/Support/Camera/CameraTransferHarness.hpp"
#include "tests/Support/Camera/ScriptedCamera.hpp"
#include "tests/Support/Dispatch/ControlledMemoryPressure.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

// The camera service as the application makes it, over the test's cameras and ledger, downloading into
// `destination` and keeping its state under `root`.
CameraTransferService::Options cameraOptions(std::shared_ptr<test::ScriptedCameraSystem> cameras,
                                             ShootingTransferLedger& ledger, ShootingSessionIndex& index,
                                             const std::filesystem::path& root,
                                             const std::filesystem::path& destination) {
  CameraTransferService::Options options;
  options.cameras = std::move(cameras);
  options.ledger = &ledger;
  options.sessionIndex = &index;
  options.stateDirectory = root;
  options.temporaryDirectory = root / "tmp";
  options.acquireDestination = [destination](const std::string&, const std::string&) {
    ShootingDestinationResolution resolution;
    resolution.folder = destination;
    resolution.rootPath = destination;
    resolution.release = [] {};
    return resolution;
  };
  return options;
}

// Runs the main queue until the service has nothing in flight and what it posted has run.
void settleCamera(const CameraTransferService& service) {
  MainQueue::runUntilIdle();
  ASSERT_TRUE(test::runMainUntil([&] { return !service.hasWorkInFlight(); }));
  MainQueue::runUntilIdle();
}

// The running camera session the phone started at `start`.
ShootingSessionWire cameraSession(Date start) {
  ShootingSessionWire wire;
  wire.sessionID = test::kCameraSession;
  wire.startedAt = start;
  wire.sourceDeviceID = "phone-1";
  wire.destinationMacID = "mac-1";
  wire.destinationID = test::kCameraDestination.string();
  wire.state = ShootingSessionState::active;
  return wire;
}

TEST(CameraTransferWiring, DownloadedCaptureReachesTheWorkspaceModel) {
  test::WorkspaceHarness workspace;
  MainQueueTestClock clock;
  test::TempDir root{"kelmora-camera-wiring"};
  const auto destination = root / "destination";
  std::filesystem::create_directories(destination);
  std::filesystem::create_directories(root / "tmp");
  ShootingTransferLedger ledger(
      {root / ShootingTransferLedger::fileName, [](const std::string&) { return false; }});

  // The model over the real ledger, in the workspace assembly, whose bindings write values by name.
  ShootingWorkspaceAssembly::Options assemblyOptions;
  assemblyOptions.environment.store = workspace.store.get();
  assemblyOptions.environment.defaults = workspace.defaults;
  assemblyOptions.environment.sessionIndex = workspace.index.get();
  assemblyOptions.environment.tombstone = workspace.tombstone.get();
  assemblyOptions.ledger = &ledger;
  test::ControlledMemoryPressure memoryPressure;  // never the machine's
  assemblyOptions.memoryPressure = memoryPressure.options();
  ShootingWorkspaceAssembly assembly(std::move(assemblyOptions));
  auto model = assembly.model();

  auto cameras = std::make_shared<test::ScriptedCameraSystem>();
  const auto device = test::scriptedCameraDevice();
  const Date start = Date::now();
  cameras->attach(device, {test::scriptedFile("OLD.JPG", start.addingSeconds(-600))});
  auto service = makeApplicationCameraTransfer(
      model, assembly.topics(), cameraOptions(cameras, ledger, *workspace.index, root.path(), destination));

  const ShootingSessionWire wire = cameraSession(start);
  service->begin(wire, false);
  service->startDiscovery();
  auto settle = [&] { settleCamera(*service); };
  settle();
  ASSERT_TRUE(model->session.value());
  EXPECT_EQ(model->session.value()->sessionID, wire.sessionID);
  EXPECT_TRUE(model->workspaceSuppressed.value());
  EXPECT_EQ(model->cameraStatusTitle.value(), L::text("shooting.mac.usb"));
  EXPECT_FALSE(model->cameraStatusTitle.value().empty());
  EXPECT_EQ(model->transportState(), ShootingTransportState::usbActive);

  cameras->addFile(device.id, test::scriptedFile("IMG_0001.JPG", start.addingSeconds(2)));
  for (int i = 0; i < 16; ++i) {
    ASSERT_TRUE(test::advanceMainClock(clock, 250ms, {}, 250ms));
    settle();
  }
  ASSERT_EQ(ledger.records(wire.sessionID).size(), 1u);
  const auto& strip = model->selection().filmstrip.value();
  ASSERT_EQ(strip.size(), 1u);
  EXPECT_EQ(strip[0], destination / "IMG_0001.JPG");
  EXPECT_EQ(model->receivedCount.value(), 1);
  EXPECT_EQ(model->sessionTotal.value(), 1);

  // Another session, begun while a shooting's history was browsed by group and attribute with its
  // folder held: the previous photos leave the strip, the filters that would hide the new photos are
  // off, and the held folder is let go.
  ShootingWorkspaceKeyPaths::liveGroupBrowseEnabled.write(assembly, true);
  LiveShootingAttribute attribute;
  attribute.attributeID = UUID::random();
  LiveShootingAttributeBrowseFilter browse;
  browse.set(attribute.attributeID, UUID::random());
  ShootingWorkspaceKeyPaths::attributeBrowse.write(assembly, browse);
  ASSERT_TRUE(model->attributeBrowse.value().isActive());
  ShootingWorkspaceKeyPaths::liveAttributeCatalog.write(assembly,
                                                        std::vector<LiveShootingAttribute>{attribute});
  int released = 0;
  model->setReviewFolderRelease([&] { ++released; });
  auto next = wire;
  next.sessionID = UUID::random();
  next.startedAt = start.addingSeconds(30);
  service->begin(next, false);
  settle();
  EXPECT_TRUE(model->selection().filmstrip.value().empty());
  EXPECT_EQ(model->receivedCount.value(), 0);
  EXPECT_TRUE(model->workspaceSuppressed.value());
  EXPECT_FALSE(model->liveGroupBrowseEnabled.value());
  EXPECT_FALSE(model->attributeBrowse.value().isActive());
  EXPECT_TRUE(model->liveAttributeCatalog.value().empty());
  EXPECT_EQ(released, 1);

  // The first session begins again asking to be shown: the workspace opens on its photo.
  service->begin(wire, true);
  settle();
  EXPECT_FALSE(model->workspaceSuppressed.value());
  ASSERT_EQ(model->selection().filmstripItems.value().size(), 1u);
  EXPECT_EQ(model->selection().selectedPhotoID.value(), model->selection().filmstripItems.value()[0].id);

  // Asked again while the workspace shows the session, the photo the user chose stays selected: the
  // automatic choice is only for a workspace that opens without a selection.
  cameras->addFile(device.id, test::scriptedFile("IMG_0002.JPG", start.addingSeconds(40)));
  ASSERT_TRUE(test::runMainUntil(clock, [&] {
    settle();
    return model->selection().filmstripItems.value().size() == 2u;
  }));
  const auto& items = model->selection().filmstripItems.value();
  const std::string automatic = model->selection().followLatest.value() ? items.back().id : items.front().id;
  const std::string chosen = automatic == items.front().id ? items.back().id : items.front().id;
  assembly.topics().selection()->selectOnlyPhoto(chosen, FilmstripSelectionOrigin::thumbnailClick);
  service->begin(wire, true);
  settle();
  EXPECT_FALSE(model->workspaceSuppressed.value());
  EXPECT_EQ(model->selection().selectedPhotoID.value(), chosen);
}

TEST(CameraTransferWiring, TheAssembledWorkspaceCountsThroughTheCameraService) {
  test::WorkspaceHarness workspace;  // the store, index and tombstones in a temporary XDG tree
  MainQueueTestClock clock;
  test::TempDir root{"kelmora-camera-assembly"};
  const auto destination = root / "destination";
  std::filesystem::create_directories(destination);
  std::filesystem::create_directories(root / "tmp");
  ShootingTransferLedger ledger(
      {root / ShootingTransferLedger::fileName, [](const std::string&) { return false; }});
  auto flags = ShootingPhotoFlags::make({root / std::string(ShootingPhotoFlags::fileName)});
  ShootingWorkspaceAssembly::Options assemblyOptions;
  assemblyOptions.environment.store = workspace.store.get();
  assemblyOptions.environment.defaults = workspace.defaults;
  assemblyOptions.environment.sessionIndex = workspace.index.get();
  assemblyOptions.environment.tombstone = workspace.tombstone.get();
  assemblyOptions.flags = flags.get();
  assemblyOptions.ledger = &ledger;
  test::ControlledMemoryPressure memoryPressure;  // never the machine's
  assemblyOptions.memoryPressure = memoryPressure.options();
  ShootingWorkspaceAssembly assembly(std::move(assemblyOptions));
  auto model = assembly.model();
  auto& viewer = *assembly.viewer();

  auto cameras = std::make_shared<test::ScriptedCameraSystem>();
  const auto device = test::scriptedCameraDevice();
  const Date start = Date::now();
  cameras->attach(device);
  const auto timeout = CameraError::camera(CameraError::timedOut, "timed out");
  cameras->failDownloads(device.id, "IMG_0002.JPG", {timeout, timeout, timeout});
  auto service = makeApplicationCameraTransfer(
      model, assembly.topics(), cameraOptions(cameras, ledger, *workspace.index, root.path(), destination));

  const ShootingSessionWire wire = cameraSession(start);
  service->begin(wire, false);
  service->startDiscovery();
  auto settle = [&] { settleCamera(*service); };
  settle();

  // A capture whose download timed out waits for its retry: queued, with no ledger row yet.
  cameras->addFile(device.id, test::scriptedFile("IMG_0002.JPG", start.addingSeconds(2)));
  auto waiting = [&] {
    const auto found = service->jobs().find("img_0002.jpg");
    return found != service->jobs().end() && found->second.retries == 1 &&
           found->second.state == USBTransferState::queued;
  };
  for (int i = 0; i < 40 && !waiting(); ++i) {
    ASSERT_TRUE(test::advanceMainClock(clock, 250ms, {}, 250ms));
    settle();
  }
  ASSERT_TRUE(waiting());
  ASSERT_TRUE(ledger.records(wire.sessionID).empty());

  // Meanwhile the phone sends a photo over the network; it reaches the filmstrip and the viewer.
  std::vector<std::int64_t> pendingSeen;
  auto pending = service->usbPreviewPending.subscribe(
      [&](const std::int64_t& n) { pendingSeen.push_back(n); }, {.skipFirst = true});
  testing::ImageFixtures fixtures;
  const auto sent = destination / "PHONE.JPG";
  std::filesystem::copy_file(fixtures.twoTone("phone.jpg"), sent);
  service->recordDirectCommit("PHONE.JPG", static_cast<std::int64_t>(std::filesystem::file_size(sent)),
                              sent.string(), std::nullopt);
  ASSERT_TRUE(test::runMainUntil([&] {
    return model->selection().filmstripItems.value().size() == 1 && viewer.largePreview.value().has_value() &&
           viewer.usbPreviewPending.value() == 0;
  }));
  MainQueue::runUntilIdle();

  // The counters are the service's: the received photo and the camera's waiting download.
  EXPECT_EQ(model->receivedCount.value(), 1);
  EXPECT_EQ(model->sessionTotal.value(), 2);
  EXPECT_EQ(model->sessionQueued.value(), 1);
  EXPECT_EQ(model->sessionRemaining.value(), 1);
  EXPECT_EQ(service->progress.value().total, 2);
  // The viewer's preview was counted by the service while it loaded.
  EXPECT_EQ(pendingSeen, (std::vector<std::int64_t>{1, 0}));
  EXPECT_EQ(service->usbQueued.value(), 1);
}

}  // namespace
}  // namespace kelmora
