// Guards the live side of the application's receiver, as the shell builds it, over real TLS on loopback:
// a computer-side action that never reaches the joined phones or is published more than once, a status
// the window never sees, the phones' capture records outliving a deleted shooting or the library, and a
// volume coming back without the store retrying what it could not write.

#include "Mac/LiveShooting/ReceiverLiveSide.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "Mac/Library/ShootingLibraryCatalog.hpp"
#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"
#include "Mac/LiveShooting/ReceiverLiveGroupActions.hpp"
#include "Mac/LiveShooting/ReceiverLiveStatus.hpp"
#include "Mac/Presets/ShootingPresetStore.hpp"
#include "Mac/Receiver/ConsoleSessionMonitor.hpp"
#include "Mac/Shell/MacReceiverShellAdapter.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/Volumes/MountWatcher.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tools/phone/ScriptedPhone.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The shell's receiver over a temporary library holding one live shooting.
struct LiveApp {
  test::XdgSandbox sandbox;
  fs::path library = sandbox.root() / "Test.kelmoralibrary";
  UUID shootingID;
  std::unique_ptr<LiveShootingStore> store;
  std::unique_ptr<ShootingPresetStore> presets;
  std::unique_ptr<MacReceiverShellAdapter> adapter;
  int windowChanges = 0;
  Subscription counting;

  LiveApp() {
    auto live = test::makeShooting("Wedding", 3'000, LiveShootingLifecycle::active);
    shootingID = live.sessionID;
    test::placeShooting(library, live);
    store = std::make_unique<LiveShootingStore>(LiveShootingStore::Locations{library, std::nullopt});
    presets = std::make_unique<ShootingPresetStore>(sandbox.root() / "presets.json");

    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    options.consoleMonitor = ConsoleSessionMonitor::makeAlwaysActive();
    ReceiverLiveSide::Environment environment;
    environment.store = store.get();
    environment.presets = presets.get();
    environment.catalogDirectory = sandbox.root() / "support";
    environment.stagingDirectory = sandbox.root() / "staging";
    adapter = std::make_unique<MacReceiverShellAdapter>(std::move(options), std::move(environment));
    counting = adapter->changes().subscribe([this] { ++windowChanges; });
    adapter->start();
    EXPECT_TRUE(MainQueue::runUntil([&] { return adapter->isListening(); }, 10s));
  }
  ~LiveApp() {
    counting.cancel();
    adapter.reset();
    MainQueue::runUntilIdle();
  }

  ReceiverLiveSide& live() { return adapter->live(); }

  std::shared_ptr<ScriptedPhone> joinedPhone(std::string deviceID) {
    ScriptedPhone::Options options;
    options.deviceID = std::move(deviceID);
    options.deviceName = "Phone " + options.deviceID;
    options.wait = [](const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
      return MainQueue::runUntil(condition, timeout);
    };
    auto phone = ScriptedPhone::connect({"127.0.0.1", adapter->service().advertisedServicePort().value_or(0)},
                                        options);
    EXPECT_TRUE(phone->waitUntilReady());
    auto paired = phone->pair();
    EXPECT_TRUE(paired && paired->success);
    EXPECT_TRUE(phone->join(shootingID));
    return phone;
  }
};

// Lets every publication the main queue still holds go out, then waits for a pong sent after them (frames
// of one connection keep their order), and takes the library announcements that arrived meanwhile.
std::vector<LiveShootingSessionStatePayload> announcementsSoFar(ScriptedPhone& phone) {
  MainQueue::runUntilIdle();
  EXPECT_TRUE(phone.sendPing());
  EXPECT_TRUE(phone.waitFor(MessageType::pong, 5s));
  std::vector<LiveShootingSessionStatePayload> announcements;
  while (auto frame = phone.take(MessageType::liveShootingSessionState)) {
    auto state = ScriptedPhone::decode<LiveShootingSessionStatePayload>(*frame);
    if (state && state->isAnnouncement()) announcements.push_back(*state);
  }
  return announcements;
}

TEST(ReceiverLiveSide, MacActionsReachTheJoinedPhoneAndArePublishedOnce) {
  LiveApp app;
  auto phone = app.joinedPhone("PHONE-A");
  ASSERT_TRUE(app.adapter->openLiveShootingHistory(app.shootingID));
  EXPECT_EQ(app.adapter->imageCaptureShooting().reviewingLiveSessionID(), app.shootingID);
  const auto& status = app.live().status();
  ASSERT_TRUE(app.adapter->liveShootingStatus());
  EXPECT_EQ(app.adapter->liveShootingStatus()->sessionID, app.shootingID);
  EXPECT_EQ(app.adapter->liveFocus().openedSessionID, app.shootingID);
  announcementsSoFar(*phone);

  // A new active group: the phone mirrors it, and the coordinator's own change callback and the
  // action's publication come out as one directory push.
  const int changesBefore = app.windowChanges;
  app.live().groupActions().createAndActivateLiveGroup("Ceremony");
  EXPECT_EQ(announcementsSoFar(*phone).size(), 1u);
  auto state = phone->liveState();
  ASSERT_TRUE(state.activeGroups.contains(app.shootingID));
  EXPECT_EQ(state.activeGroups[app.shootingID].activeGroupName, "Ceremony");
  ASSERT_TRUE(state.groupCatalogs.contains(app.shootingID));
  ASSERT_EQ(state.groupCatalogs[app.shootingID].groups.size(), 1u);
  ASSERT_TRUE(status.liveShootingStatus->has_value());
  EXPECT_EQ((*status.liveShootingStatus)->activeGroupID, state.activeGroups[app.shootingID].activeGroupID);
  EXPECT_GT(app.windowChanges, changesBefore) << "the window hears of the new status";

  // Ending the opened live shooting: the phone sees it ended, the window no live shooting.
  app.live().shootingActions().endLiveShooting();
  EXPECT_EQ(announcementsSoFar(*phone).size(), 1u);
  EXPECT_EQ(phone->liveState().shootings[app.shootingID].state, LiveShootingLifecycle::ended);
  EXPECT_FALSE(app.adapter->liveShootingStatus());
  ASSERT_TRUE(app.adapter->openedLiveStatus()) << "ending does not close the opened shooting";
  EXPECT_EQ(app.adapter->openedLiveStatus()->sessionID, app.shootingID);
}

TEST(ReceiverLiveSide, ADeletedShootingTakesThePhonesCaptureRecordsWithIt) {
  LiveApp app;
  auto phone = app.joinedPhone("PHONE-A");
  ASSERT_TRUE(phone->requestActiveAttributes(app.shootingID, 0, {}));
  ASSERT_TRUE(phone->waitFor(MessageType::liveShootingActiveAttributes, 5s));
  // The attribute-only refresh reaches the published snapshot.
  const auto& status = app.live().status();
  ASSERT_TRUE(MainQueue::runUntil(
      [&] {
        return *status.liveShootingStatus && (*status.liveShootingStatus)->deviceActiveAttributes.size() == 1;
      },
      5s));

  app.live().coordinator().endSession();
  app.live().shootingActions().deleteLiveShooting(app.shootingID);
  ASSERT_TRUE(MainQueue::runUntil([&] { return app.adapter->liveHistory().empty(); }, 10s));
  EXPECT_TRUE(app.live().coordinator().activeAttributes(app.shootingID).empty());
  EXPECT_FALSE(fs::exists(app.library / "Shootings" / app.shootingID.string()));
  auto announcements = announcementsSoFar(*phone);
  ASSERT_FALSE(announcements.empty());
  EXPECT_EQ(announcements.back().activeLibrarySessionIDs, std::vector<UUID>{});
  EXPECT_FALSE(app.live().shootingManageNotice->has_value());
}

TEST(ReceiverLiveSide, ALibrarySwitchIsRefusedWhileLiveThenTellsThePhonesOfTheNewLibraryAndItsName) {
  LiveApp app;
  auto phone = app.joinedPhone("PHONE-A");
  ASSERT_TRUE(phone->requestActiveAttributes(app.shootingID, 0, {}));
  ASSERT_TRUE(phone->waitFor(MessageType::liveShootingActiveAttributes, 5s));
  const fs::path other = app.sandbox.root() / "Other.kelmoralibrary";

  app.live().shootingActions().createShootingLibrary(other);
  EXPECT_TRUE(app.live().shootingManageNotice->has_value()) << "refused while a shooting is live";
  EXPECT_FALSE(fs::exists(other));
  announcementsSoFar(*phone);

  app.live().coordinator().endSession();
  app.live().shootingActions().createShootingLibrary(other);
  EXPECT_EQ(app.adapter->activeLibraryRoot(), other);
  // Dropped with the switch itself, not only by the publication that follows.
  EXPECT_TRUE(app.live().coordinator().activeAttributes(app.shootingID).empty());
  EXPECT_TRUE(MainQueue::runUntil([&] { return app.adapter->liveHistory().empty(); }, 5s));
  auto announcements = announcementsSoFar(*phone);
  ASSERT_EQ(announcements.size(), 1u);
  EXPECT_EQ(announcements.front().libraryID, *app.live().catalog().activeLibraryID);
  EXPECT_EQ(announcements.front().libraryIsLocalDefault, false);
  EXPECT_EQ(announcements.front().activeLibrarySessionIDs, std::vector<UUID>{});

  // A renamed library reaches the phones under its new name.
  app.adapter->renameActiveLibrary("  Studio B ");
  auto renamed = announcementsSoFar(*phone);
  ASSERT_EQ(renamed.size(), 1u);
  EXPECT_EQ(renamed.front().libraryDisplayName, "Studio B");
}

// The receiver may outlive its live side (the order in which the application's parts go is not fixed):
// what phones send afterwards reaches nothing that is gone and changes nothing.
TEST(ReceiverLiveSide, AReceiverThatOutlivesItsLiveSideTakesNoMoreLiveFrames) {
  test::XdgSandbox sandbox;
  const fs::path library = sandbox.root() / "Test.kelmoralibrary";
  auto shooting = test::makeShooting("Wedding", 3'000, LiveShootingLifecycle::active);
  test::placeShooting(library, shooting);
  LiveShootingStore store({library, std::nullopt});
  ShootingPresetStore presets(sandbox.root() / "presets.json");
  ReceiverLiveSide::Environment environment;
  environment.store = &store;
  environment.presets = &presets;
  environment.catalogDirectory = sandbox.root() / "support";
  environment.stagingDirectory = sandbox.root() / "staging";
  auto live = ReceiverLiveSide::create(std::move(environment));
  MacReceiverService::Options options;
  options.listenHost = "127.0.0.1";
  options.advertise = false;
  options.consoleMonitor = ConsoleSessionMonitor::makeAlwaysActive();
  live->install(options);
  auto service = MacReceiverService::make(std::move(options));
  live->attach(service);
  service->start();
  ASSERT_TRUE(MainQueue::runUntil([&] { return *service->isListening; }, 10s));

  ScriptedPhone::Options phoneOptions;
  phoneOptions.deviceID = "PHONE-A";
  phoneOptions.wait = [](const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return MainQueue::runUntil(condition, timeout);
  };
  auto phone =
      ScriptedPhone::connect({"127.0.0.1", service->advertisedServicePort().value_or(0)}, phoneOptions);
  ASSERT_TRUE(phone->waitUntilReady());
  auto paired = phone->pair();
  ASSERT_TRUE(paired && paired->success);
  ASSERT_TRUE(phone->join(shooting.sessionID));

  live.reset();
  MainQueue::runUntilIdle();
  const std::vector<std::uint8_t> bytes(500, 7);
  ASSERT_TRUE(
      phone->sendLivePhoto(phone->makeLiveHeader(shooting.sessionID, "LATE.JPG", bytes.size()), bytes));
  ASSERT_TRUE(phone->requestCreateGroup(shooting.sessionID, "Late"));
  announcementsSoFar(*phone);
  EXPECT_EQ(phone->receivedCount(MessageType::liveShootingPhotoResult), 0u);
  const auto after = store.session(shooting.sessionID);
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->photos.empty());
  EXPECT_TRUE(after->groups.empty());
  service->stop();
  MainQueue::runUntilIdle();
}

TEST(ReceiverLiveSideMounts, AMountChangeMakesTheStoreWriteItsUnsavedShootingsAtOnce) {
  test::XdgSandbox sandbox;
  const fs::path library = sandbox.root() / "Test.kelmoralibrary";
  const fs::path table = sandbox.root() / "mountinfo";
  std::ofstream(table) << "1 0 0:1 / / rw - ext4 /dev/root rw\n";
  // No timer retry within the test: only the mount change can write again.
  LiveShootingStore store(LiveShootingStore::Locations{.root = library,
                                                       .unsavedRetryFirstDelay = std::chrono::hours(1),
                                                       .unsavedRetryLongestDelay = std::chrono::hours(1)});
  ShootingPresetStore presets(sandbox.root() / "presets.json");
  ReceiverLiveSide::Environment environment;
  environment.store = &store;
  environment.presets = &presets;
  environment.catalogDirectory = sandbox.root() / "support";
  environment.stagingDirectory = sandbox.root() / "staging";
  environment.mountTable = table;
  auto live = ReceiverLiveSide::create(std::move(environment));
  ASSERT_TRUE(live->mountWatcher());

  auto shooting = test::makeShooting("Wedding", 1'000);
  ASSERT_TRUE(store.save(shooting));
  const fs::path folder = store.root() / "Shootings" / shooting.sessionID.string();
  shooting.name = "Wedding 2";
  {
    test::ScopedFileFault away({FileOperation::write, EIO, folder.string()});
    ASSERT_FALSE(store.save(shooting));
  }
  MainQueue::runUntilIdle();
  ASSERT_EQ(store.unsavedSessions(), std::set<UUID>{shooting.sessionID});

  live->mountWatcher()->inject();
  EXPECT_TRUE(test::runMainUntil([&] { return store.unsavedSessions().empty(); }));
  auto stored = test::readShootingFile(folder / "shooting.json");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->name, "Wedding 2");
  live.reset();
  MainQueue::runUntilIdle();
}

}  // namespace
}  // namespace kelmora
