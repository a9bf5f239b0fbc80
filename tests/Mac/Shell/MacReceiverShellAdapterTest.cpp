// Guards the window's view of the real receiver: a pairing code or peer the window never sees, a
// listener that starts before it is asked to, a rejection or login-session notice that does not reach
// the service or the window, changes the window is never told of, live photos the receiver cannot take,
// a hello answer that does not say which application version and build the phone talks to, and an
// overview whose deletion of finished sessions' files never reaches the disk or trashes the wrong files.

#include "Mac/Shell/MacReceiverShellAdapter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <thread>

#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"
#include "Mac/Folders/MacDeviceTransferLocationPermissions.hpp"
#include "Mac/Folders/MacPersistentDestinationStore.hpp"
#include "Mac/Folders/MacTransferLocationStore.hpp"
#include "Mac/Folders/ReceiverSaveFolders.hpp"
#include "Mac/Foundation/KelmoraBuildInfo.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"
#include "Mac/LiveShooting/ReceiverLiveStatus.hpp"
#include "Mac/Receiver/ConsoleSessionMonitor.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Shell/ShellReceiverNavigation.hpp"
#include "Mac/Shell/ShootingsOverviewModel.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Shared/Link/HelloPayload.hpp"
#include "Shared/Link/LinkControlPayloads.hpp"
#include "Shared/Link/LinkJson.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tests/Support/Receiver/AllowEveryPairing.hpp"
#include "tools/phone/ScriptedPhone.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

// The login session as the test drives it.
struct ScriptedConsole final : ConsoleSessionMonitor {
  explicit ScriptedConsole(Handler* out) : out(out) {}
  void start(Handler handler) override { *out = std::move(handler); }
  Handler* out;
};

struct Fixture {
  test::XdgSandbox sandbox;
  std::shared_ptr<Defaults> defaults;
  ConsoleSessionMonitor::Handler console;
  std::unique_ptr<MacReceiverShellAdapter> adapter;
  std::unique_ptr<test::AllowEveryPairing> allowance;  // the user at the computer
  int changes = 0;
  Subscription counting;

  explicit Fixture(std::shared_ptr<Defaults> receiverDefaults = nullptr)
      : defaults(std::move(receiverDefaults)) {
    MacReceiverService::Options options;
    options.defaults = defaults;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    options.consoleMonitor = std::make_unique<ScriptedConsole>(&console);
    adapter = std::make_unique<MacReceiverShellAdapter>(std::move(options));
    allowance = std::make_unique<test::AllowEveryPairing>(adapter->service());
    counting = adapter->changes().subscribe([this] { ++changes; });
  }
  ~Fixture() {
    allowance.reset();
    adapter.reset();
    MainQueue::runUntilIdle();
  }

  bool listen() {
    adapter->start();
    return MainQueue::runUntil([&] { return adapter->isListening(); }, 10s);
  }

  std::shared_ptr<ScriptedPhone> phone(std::string deviceID, std::string name) {
    ScriptedPhone::Options options;
    options.deviceID = std::move(deviceID);
    options.deviceName = std::move(name);
    options.wait = [](const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
      return MainQueue::runUntil(condition, timeout);
    };
    auto phone = ScriptedPhone::connect({"127.0.0.1", adapter->service().advertisedServicePort().value_or(0)},
                                        std::move(options));
    EXPECT_TRUE(phone->waitUntilReady());
    return phone;
  }
};

TEST(MacReceiverShellAdapter, APhonePairsThroughTheCodeTheWindowShows) {
  Fixture fixture;
  auto& adapter = *fixture.adapter;
  MainQueue::runUntilIdle();
  EXPECT_TRUE(adapter.autoStart());
  EXPECT_FALSE(adapter.isListening()) << "building the receiver does not start it";
  ASSERT_TRUE(fixture.listen());
  EXPECT_GT(fixture.changes, 0);

  auto phone = fixture.phone("PHONE-S1", "Sina");
  ASSERT_TRUE(phone->sendHello(false));
  ASSERT_TRUE(phone->waitFor(MessageType::helloAck));
  ASSERT_TRUE(MainQueue::runUntil([&] { return adapter.pairingSAS().has_value(); }, 5s));
  EXPECT_EQ(adapter.pairingSAS(), phone->pairingCode());
  auto peers = adapter.connectedPeers();
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_FALSE(peers[0].isPaired);
  EXPECT_TRUE(adapter.pairedDeviceFolders().empty());

  const int before = fixture.changes;
  ASSERT_TRUE(phone->sendPairRequest(*phone->pairingCode()));
  auto result = phone->waitFor(MessageType::pairResult);
  ASSERT_TRUE(result);
  auto decoded = decodeLinkPayload<PairResultPayload>(result->payload);
  ASSERT_TRUE(decoded && decoded->success);
  ASSERT_TRUE(MainQueue::runUntil(
      [&] {
        auto now = adapter.connectedPeers();
        return !adapter.pairingSAS() && now.size() == 1 && now[0].isPaired;
      },
      5s));
  EXPECT_GT(fixture.changes, before);
  EXPECT_EQ(adapter.connectedPeers()[0].deviceID, "PHONE-S1");
  EXPECT_EQ(adapter.pairedDeviceFolders(), (std::vector<ShellPairedDevice>{{"PHONE-S1", "Sina"}}));
}

TEST(MacReceiverShellAdapter, TheHelloAnswerCarriesTheBuildsVersionAndNumber) {
  Fixture fixture;
  ASSERT_TRUE(fixture.listen());
  auto phone = fixture.phone("PHONE-V1", "Vera");
  ASSERT_TRUE(phone->sendHello(false));
  auto frame = phone->waitFor(MessageType::helloAck);
  ASSERT_TRUE(frame);
  auto ack = decodeLinkPayload<HelloAckPayload>(frame->payload);
  ASSERT_TRUE(ack);
  ASSERT_FALSE(KelmoraBuildInfo::marketingVersion().empty());
  EXPECT_EQ(ack->appVersion, KelmoraBuildInfo::marketingVersion());
  EXPECT_EQ(ack->appBuild, KelmoraBuildInfo::buildNumber());
}

TEST(MacReceiverShellAdapter, RejectionAndLoginSessionNoticesReachTheReceiverAndTheWindow) {
  Fixture fixture;
  auto& adapter = *fixture.adapter;
  ASSERT_TRUE(fixture.listen());
  ASSERT_TRUE(fixture.console);

  auto phone = fixture.phone("PHONE-S2", "Timo");
  ASSERT_TRUE(phone->sendHello(false));
  ASSERT_TRUE(MainQueue::runUntil([&] { return adapter.pairingSAS().has_value(); }, 5s));
  adapter.rejectPendingPairing();
  EXPECT_FALSE(adapter.pairingSAS());
  auto result = phone->waitFor(MessageType::pairResult);
  ASSERT_TRUE(result);
  auto decoded = decodeLinkPayload<PairResultPayload>(result->payload);
  ASSERT_TRUE(decoded);
  EXPECT_FALSE(decoded->success);
  EXPECT_TRUE(MainQueue::runUntil([&] { return adapter.connectedPeers().empty(); }, 5s));

  std::vector<bool> told;
  adapter.setOnConsoleSessionChanged([&](bool active) { told.push_back(active); });
  fixture.console(false);
  EXPECT_FALSE(adapter.isListening());
  fixture.console(true);
  EXPECT_TRUE(MainQueue::runUntil([&] { return adapter.isListening(); }, 5s));
  EXPECT_EQ(told, (std::vector<bool>{false, true}));

  // A replaced callback is the only one called.
  std::vector<bool> later;
  adapter.setOnConsoleSessionChanged([&](bool active) { later.push_back(active); });
  fixture.console(false);
  EXPECT_EQ(told.size(), 2u);
  EXPECT_EQ(later, (std::vector<bool>{false}));
}

// The window's notices come from the live side: a refused library change while a shooting is live, and
// the opened shooting's storage notice; clearing them through the adapter clears them there.
TEST(MacReceiverShellAdapter, TheLiveSidesNoticesReachTheWindowAndAreClearedThere) {
  Fixture fixture;
  auto& adapter = *fixture.adapter;
  MainQueue::runUntilIdle();
  EXPECT_FALSE(adapter.shootingManageNotice());
  auto dormant = adapter.live().coordinator().createDormantSession("Studio", Date::now());
  ASSERT_TRUE(dormant);
  ASSERT_TRUE(adapter.live().shootingActions().activateLiveShooting(dormant->sessionID, false));

  const int before = fixture.changes;
  adapter.live().shootingActions().useLocalShootingLibrary();
  ASSERT_EQ(adapter.shootingManageNotice(), L::text("shooting.manage.liveFirst"));
  EXPECT_GT(fixture.changes, before);
  adapter.clearShootingManageNotice();
  EXPECT_FALSE(adapter.live().shootingManageNotice->has_value());

  adapter.live().status().liveStorageNotice = LiveStorageNotice::moveFailed;
  EXPECT_EQ(adapter.liveStorageNotice(), LiveStorageNotice::moveFailed);
  adapter.clearLiveStorageNotice();
  EXPECT_EQ(*adapter.live().status().liveStorageNotice, LiveStorageNotice::none);
}

// Without anything injected the receiver runs live shooting over the user's default library.
TEST(MacReceiverShellAdapter, TheApplicationsReceiverTakesLivePhotosIntoTheDefaultLibrary) {
  Fixture fixture;
  auto& adapter = *fixture.adapter;
  ASSERT_TRUE(fixture.listen());
  // Counts the requests to show the workspace; forgotten by the adapter when it goes.
  struct Navigation final : ShellReceiverNavigation {
    ShellReceiver& receiver;
    int workspaceShown = 0;
    explicit Navigation(ShellReceiver& receiver) : receiver(receiver) { receiver.setNavigation(this); }
    ~Navigation() override { receiver.dropNavigation(this); }
    void presentShootingWorkspace() override { ++workspaceShown; }
    void presentReceiveDevice(const std::string&) override {}
  } navigation{adapter};
  int& workspaceShown = navigation.workspaceShown;

  auto dormant = adapter.live().coordinator().createDormantSession("Studio", Date::now());
  ASSERT_TRUE(dormant);
  ASSERT_TRUE(adapter.live().shootingActions().activateLiveShooting(dormant->sessionID, false));
  EXPECT_EQ(workspaceShown, 1);
  EXPECT_EQ(adapter.openedLiveSessionID(), dormant->sessionID);
  EXPECT_EQ(adapter.imageCaptureShooting().reviewingLiveSessionID(), dormant->sessionID);

  auto phone = fixture.phone("PHONE-L1", "Lena");
  auto paired = phone->pair();
  ASSERT_TRUE(paired && paired->success);
  ASSERT_TRUE(phone->join(dormant->sessionID));
  const std::vector<std::uint8_t> still(2'000, 0x5a);
  auto result =
      phone->commitLivePhoto(phone->makeLiveHeader(dormant->sessionID, "IMG_1.JPG", still.size()), still);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->result, LiveShootingPhotoAck::received) << result->reason;
  ASSERT_TRUE(MainQueue::runUntil(
      [&] { return adapter.liveShootingStatus() && adapter.liveShootingStatus()->photoCount == 1; }, 5s));
  auto session = adapter.live().store().session(dormant->sessionID);
  ASSERT_TRUE(session && session->photos.size() == 1u);
  const auto root = adapter.activeLibraryRoot();
  ASSERT_TRUE(root);
  EXPECT_EQ(std::filesystem::file_size(*root / "Shootings" / dormant->sessionID.string() / "Originals" /
                                       session->photos.front().committedName),
            still.size());
  // The workspace model shows the shooting and lists the committed original.
  const auto& model = *adapter.workspaceModel();
  ASSERT_TRUE(MainQueue::runUntil([&] { return model.selection().filmstripItems->size() == 1u; }, 5s));
  EXPECT_EQ(model.selection().filmstripItems->front().id, session->photos.front().photoID);
  EXPECT_EQ(model.intake().liveOriginalCount.value(), 1);
}

// The overview's deletion of finished save-to-folder sessions' files, through the application's own
// receiver, session index, ledger and Trash: the destination the phone wrote into is held by the
// receiver's rules, only files inside it go, and a file the Trash refuses keeps its session listed.
TEST(MacReceiverShellAdapter, TheOverviewDeletesFinishedSessionsFilesIntoTheTrash) {
  test::XdgSandbox outer;  // the receiver's defaults live beside the sandbox the fixture makes
  auto defaults = std::make_shared<Defaults>("app.kelmora", outer.root() / "receiver.json",
                                             Defaults::Options{.autoFlushDelay = std::nullopt});
  Fixture fixture(defaults);
  auto& adapter = *fixture.adapter;
  namespace fs = std::filesystem;
  const fs::path location = fixture.sandbox.root() / "Pictures" / "Phone";
  const fs::path shoot = location / "Shoot";
  fs::create_directories(shoot);
  const std::string device = "PHONE-D1";
  MacReceiverService& service = adapter.service();
  UUID granted;
  service.saveFolders().withDefaultAccess([&](SecurityScopedFolderAccess& primary) {
    granted = service.transferLocations().addGranted(location, primary).id;
  });
  service.locationPermissions().setAllowedIDs({granted}, device, {granted});
  // Made after the receiver started: the deletion must still find it.
  const auto destination = MacPersistentDestinationStore(defaults).upsertMatching(
      granted, {"Shoot"}, shoot, "Shoot", "Phone", std::nullopt);

  auto write = [](const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << path.filename().string();
    return path;
  };
  const fs::path outside = write(fixture.sandbox.root() / "Documents" / "taxes.pdf");
  fs::create_directory_symlink(outside.parent_path(), shoot / "docs");
  auto session = [&](const std::vector<std::pair<std::string, fs::path>>& files) {
    ShootingSessionWire wire;
    wire.sessionID = UUID::random();
    wire.startedAt = Date::now();
    wire.sourceDeviceID = device;
    wire.destinationID = destination.id.string();
    wire.state = ShootingSessionState::completed;
    ShootingSessionIndex::shared().noteStarted(wire, "Shoot");
    ShootingSessionIndex::shared().noteCompleted(wire, Date::now(), "Shoot",
                                                 static_cast<std::int64_t>(files.size()));
    for (const auto& [identity, path] : files) {
      ShootingTransferRecord row;
      row.sessionID = wire.sessionID;
      row.sourcePhotoIdentity = identity;
      row.destinationID = wire.destinationID;
      row.destinationPath = path.string();
      ShootingTransferLedger::shared().markReceived(row);
    }
    return wire.sessionID;
  };
  const UUID doomed = session({{"d-upper", write(shoot / "IMG.JPG")},
                               {"d-lower", write(shoot / "img.jpg")},
                               {"d-shared", write(shoot / "shared.jpg")},
                               {"d-escape", shoot / "docs" / "taxes.pdf"}});
  const UUID kept = session({{"k-shared", shoot / "shared.jpg"}});
  ASSERT_TRUE(MainQueue::runUntil(
      [&] {
        const auto& listed = ShootingSessionIndex::shared().sessions().value();
        return std::count_if(listed.begin(), listed.end(), [&](const auto& r) {
                 return r.sessionID == doomed || r.sessionID == kept;
               }) == 2;
      },
      5s));

  // No window: nothing is chosen and the window's own actions do nothing.
  struct NoWindow final : ShootingsOverviewModel::Host {
    void newShooting() override {}
    void showPresets() override {}
    std::optional<fs::path> chooseNewLibrary() override { return std::nullopt; }
    std::optional<fs::path> chooseLibrary() override { return std::nullopt; }
    std::optional<fs::path> chooseTargetLibrary() override { return std::nullopt; }
    std::optional<fs::path> chooseShootingFolder() override { return std::nullopt; }
  } window;
  auto overview = adapter.makeShootingsOverview(window);
  ASSERT_NE(overview, nullptr);
  auto listed = [&](const UUID& id) {
    const auto records = ShootingSessionIndex::shared().records();
    return std::any_of(records.begin(), records.end(), [&](const auto& r) { return r.sessionID == id; });
  };
  auto trashed = [&] {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fixture.sandbox.dataHome() / "Trash/files", error))
      names.insert(entry.path().filename().string());
    return names;
  };

  // As the overview runs it: off the main queue, which keeps turning to take and give back the
  // folders and to show the progress.
  auto run = [&](const std::set<UUID>& ids) {
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    ShootingSessionDeletionResult result;
    std::atomic<bool> finished = false;
    std::thread worker([&] {
      result = overview->deleteFiles(
          ids, [&](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); });
      finished = true;
    });
    EXPECT_TRUE(MainQueue::runUntil(
        [&] {
          return finished.load() && !progress.empty() && progress.back().first == progress.back().second;
        },
        5s));
    worker.join();
    return result;
  };

  ShootingSessionDeletionResult first;
  {
    test::ScopedFileFault refused({FileOperation::rename, EACCES, "img.jpg"});
    first = run({doomed});
  }
  EXPECT_EQ(first.trashed, 1);  // IMG.JPG
  EXPECT_EQ(first.failed, 2);   // img.jpg refused, the link's target outside the destination
  EXPECT_EQ(first.retained, 1);
  EXPECT_FALSE(first.sessionRemoved);
  EXPECT_TRUE(listed(doomed)) << "a session keeps its place while a file of it stays";
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(shoot / "img.jpg"));
  EXPECT_TRUE(fs::exists(shoot / "shared.jpg"));
  EXPECT_EQ(trashed(), std::set<std::string>{"IMG.JPG"});

  fs::remove(shoot / "docs");  // the user took the link away; the ledger row now names a missing file
  const auto second = run({doomed});
  EXPECT_EQ(second.trashed, 1);
  EXPECT_EQ(second.missing, 2);
  EXPECT_TRUE(second.sessionRemoved);
  EXPECT_FALSE(listed(doomed));
  EXPECT_TRUE(listed(kept));
  EXPECT_EQ(trashed(), (std::set<std::string>{"IMG.JPG", "img.jpg"}));
  EXPECT_TRUE(fs::exists(shoot / "shared.jpg"));
  EXPECT_TRUE(fs::exists(outside));
}

}  // namespace
}  // namespace kelmora

namespace kelmora {
namespace {

// A file in a shooting's Originals that no photo names, and that the store could not record at its start
// (a live commit stopped before its record), is named to the user once the receiver is up.
TEST(MacReceiverShellAdapter, OriginalsNoPhotoNamesAreNamedToTheUser) {
  test::XdgSandbox sandbox;
  const auto seed = test::makeShooting("Wedding", 1'000);
  const auto originals = test::placeShooting(sandbox.root() / "Library", seed) / "Originals";
  std::filesystem::create_directories(originals);
  std::ofstream(originals / "CAPTURE-0001.jpg") << "bytes a stopped commit installed";
  LiveShootingStore store({sandbox.root() / "Library", std::nullopt});
  {
    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    options.consoleMonitor = ConsoleSessionMonitor::makeAlwaysActive();
    ReceiverLiveSide::Environment live;
    live.store = &store;
    MacReceiverShellAdapter adapter(std::move(options), std::move(live));
    ASSERT_TRUE(MainQueue::runUntil([&] { return adapter.shootingManageNotice().has_value(); }, 10s));
    EXPECT_EQ(adapter.shootingManageNotice(), L::format("mac.shell.unnamed_originals", {"Wedding", 1}));
    EXPECT_TRUE(std::filesystem::exists(originals / "CAPTURE-0001.jpg")) << "never deleted";
  }
  MainQueue::runUntilIdle();
}

}  // namespace
}  // namespace kelmora
