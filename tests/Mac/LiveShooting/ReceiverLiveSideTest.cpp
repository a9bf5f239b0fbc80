// Guards the live side of the application's receiver, as the shell builds it, over real TLS on loopback:
// a computer-side action that never reaches the joined phones or is published more than once, a status
// the window never sees, the phones' capture records outliving a deleted shooting or the library, a
// volume coming back without the store retrying what it could not write, and a catalog of known
// libraries kept outside "Shooting Library" or lost on the way there from where earlier builds kept it.

#include "Mac/LiveShooting/ReceiverLiveSide.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "Mac/Library/ShootingLibraryCatalog.hpp"
#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"
#include "Mac/LiveShooting/ReceiverLiveGroupActions.hpp"
#include "Mac/LiveShooting/ReceiverLiveStatus.hpp"
#include "Mac/Presets/ShootingPresetStore.hpp"
#include "Mac/Receiver/ConsoleSessionMonitor.hpp"
#include "Mac/Shell/MacReceiverShellAdapter.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingLibraryContents.hpp"
#include "Mac/Store/UnsavedShootingRetry.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/Volumes/MountWatcher.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tests/Support/Receiver/AllowEveryPairing.hpp"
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
  std::unique_ptr<test::AllowEveryPairing> allowance;  // the user at the computer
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
    allowance = std::make_unique<test::AllowEveryPairing>(adapter->service());
    counting = adapter->changes().subscribe([this] { ++windowChanges; });
    adapter->start();
    EXPECT_TRUE(MainQueue::runUntil([&] { return adapter->isListening(); }, 10s));
  }
  ~LiveApp() {
    counting.cancel();
    allowance.reset();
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
  // The listing may hear of the removal (the store's own change) before the main queue runs the end of the
  // deletion, which forgets the phones' records: wait for both.
  ASSERT_TRUE(MainQueue::runUntil(
      [&] {
        return app.adapter->liveHistory().empty() &&
               app.live().coordinator().activeAttributes(app.shootingID).empty();
      },
      10s));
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

// A phone's directory by the phone's rule: only the shootings the last announcement lists.
struct PhoneDirectory {
  std::optional<LiveShootingSessionStatePayload> announcement;
  std::map<UUID, LiveShootingSessionStatePayload> shootings;
  std::map<UUID, LiveShootingParticipantStatePayload> participants;
  std::map<UUID, LiveShootingMirroredGroup> activeGroups;
  std::map<UUID, LiveShootingGroupCatalogPayload> groupCatalogs;
  std::map<UUID, LiveShootingAttributeCatalogPayload> attributeCatalogs;
  bool operator==(const PhoneDirectory&) const = default;

  explicit PhoneDirectory(const ScriptedPhone::LiveState& state) : announcement(state.announcement) {
    const std::vector<UUID> listed = announcement
                                         ? announcement->activeLibrarySessionIDs.value_or(std::vector<UUID>{})
                                         : std::vector<UUID>{};
    auto keep = [&](const auto& from, auto& to) {
      for (const auto& [id, value] : from)
        if (std::find(listed.begin(), listed.end(), id) != listed.end()) to.emplace(id, value);
    };
    keep(state.shootings, shootings);
    keep(state.participants, participants);
    keep(state.activeGroups, activeGroups);
    keep(state.groupCatalogs, groupCatalogs);
    keep(state.attributeCatalogs, attributeCatalogs);
  }
};

// The publication after each change sends every shooting's messages from bodies kept per revision and
// lists the library from the store's own records: a phone that saw every change and one that connects
// afterwards hold the same directory, and no shooting.json is read for it.
TEST(ReceiverLiveSide, PhonesBeforeAndAfterTheChangesHoldTheSameDirectoryAndNoShootingFileIsRead) {
  LiveApp app;
  auto& coordinator = app.live().coordinator();
  const auto kept = coordinator.createDormantSession("Kept", Date::fromSecondsSince1970(1'000));
  const auto renamed = coordinator.createDormantSession("Portraits", Date::fromSecondsSince1970(1'500));
  const auto deleted = coordinator.createDormantSession("Deleted", Date::fromSecondsSince1970(2'000));
  ASSERT_TRUE(kept && renamed && deleted);
  auto before = app.joinedPhone("PHONE-A");
  app.live().status().publishLiveShootingStatus();
  announcementsSoFar(*before);
  ASSERT_EQ(PhoneDirectory(before->liveState()).shootings.size(), 4u);

  // A photo from the phone, a rename, a deletion and a new shooting.
  const std::vector<std::uint8_t> bytes(1'500, 7);
  auto committed = before->commitLivePhoto(
      before->makeLiveHeader(app.shootingID, "IMG_0001.JPG", bytes.size(), "IMG_0001"), bytes);
  ASSERT_TRUE(committed);
  EXPECT_EQ(committed->result, LiveShootingPhotoAck::received) << committed->reason;
  auto changed = *app.store->session(renamed->sessionID);
  changed.name = "Portraits, renamed";
  ASSERT_TRUE(app.store->save(changed));
  ASSERT_TRUE(app.store->contents().removeShooting(deleted->sessionID,
                                                   LiveShootingStore::ShootingRemoval::deleteFiles));
  const auto added = coordinator.createDormantSession("Added", Date::fromSecondsSince1970(2'500));
  ASSERT_TRUE(added);
  MainQueue::runUntilIdle();
  app.store->flushWrites();

  std::atomic<int> reads = 0;
  {
    test::ScopedFileFault counting({FileOperation::read, 0, "shooting.json", 0, -1, [&] { ++reads; }});
    app.live().status().publishLiveShootingStatus();
    announcementsSoFar(*before);
  }
  EXPECT_EQ(reads.load(), 0) << "the publication read shooting files";

  const PhoneDirectory seen(before->liveState());
  ASSERT_TRUE(seen.announcement);
  EXPECT_EQ(seen.announcement->activeLibrarySessionIDs,
            (std::vector<UUID>{kept->sessionID, renamed->sessionID, added->sessionID, app.shootingID}));
  EXPECT_EQ(seen.shootings.at(renamed->sessionID).name, "Portraits, renamed");
  EXPECT_EQ(seen.shootings.at(added->sessionID).name, "Added");
  EXPECT_FALSE(seen.shootings.contains(deleted->sessionID));
  const auto history = app.adapter->liveHistory();
  ASSERT_EQ(history.size(), 4u);
  EXPECT_EQ(history.front().sessionID, app.shootingID);
  EXPECT_EQ(history.front().photoCount, 1);

  // A phone that connects now gets the whole directory; after one more publication to all (which
  // brings the participant lists a first directory to one phone leaves out) both hold the same.
  auto after = app.joinedPhone("PHONE-B");
  app.live().status().publishLiveShootingStatus();
  announcementsSoFar(*after);
  announcementsSoFar(*before);
  const PhoneDirectory late(after->liveState());
  const PhoneDirectory early(before->liveState());
  EXPECT_EQ(late.shootings, early.shootings);
  EXPECT_EQ(late.groupCatalogs, early.groupCatalogs);
  EXPECT_EQ(late.attributeCatalogs, early.attributeCatalogs);
  EXPECT_EQ(late.activeGroups, early.activeGroups);
  EXPECT_EQ(late.participants, early.participants);
  EXPECT_EQ(late, early);
  EXPECT_EQ(late.shootings.size(), 4u);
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
  test::AllowEveryPairing allowance(*service);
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
  ASSERT_EQ(store.unsaved().unsavedSessions(), std::set<UUID>{shooting.sessionID});

  live->mountWatcher()->inject();
  EXPECT_TRUE(test::runMainUntil([&] { return store.unsaved().unsavedSessions().empty(); }));
  auto stored = test::readShootingFile(folder / "shooting.json");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->name, "Wedding 2");
  live.reset();
  MainQueue::runUntilIdle();
}

// Where known-libraries.json is before the live side is made with the default catalog folder.
struct CatalogPlaceCase {
  const char* name;
  bool inDataFolder;            // an earlier build's file, remembering the library "Earlier"
  bool inShootingLibrary;       // a file in the place of today's builds, remembering "Current"
  bool moveRefused;             // the move into "Shooting Library" fails
  const char* rememberedAfter;  // the library the catalog then remembers besides the default; "" none
};

void PrintTo(const CatalogPlaceCase& c, std::ostream* out) {
  *out << c.name;
}

class ReceiverLiveSideCatalogPlace : public ::testing::TestWithParam<CatalogPlaceCase> {};

TEST_P(ReceiverLiveSideCatalogPlace, TheCatalogLivesInShootingLibraryAndAnEarlierFileMovesThereOnce) {
  const CatalogPlaceCase& c = GetParam();
  test::XdgSandbox sandbox;
  const fs::path data = sandbox.dataHome() / "Kelmora";
  const fs::path earlierFile = data / "known-libraries.json";
  const fs::path currentFile = data / "Shooting Library" / "known-libraries.json";
  const std::map<std::string, UUID> libraries{{"Earlier", UUID::random()}, {"Current", UUID::random()}};
  const auto remembering = [&](const std::string& name) {
    const fs::path gone = sandbox.root() / "unmounted" / (name + ".kelmoralibrary");
    return R"({"formatVersion":1,"libraries":[{"libraryID":")" + libraries.at(name).string() +
           R"(","name":")" + name + R"(","path":")" + gone.string() + R"(","isLocalDefault":false}]})";
  };
  const auto write = [](const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  };
  const auto read = [](const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  if (c.inDataFolder) write(earlierFile, remembering("Earlier"));
  if (c.inShootingLibrary) write(currentFile, remembering("Current"));

  LiveShootingStore store({sandbox.root() / "Test.kelmoralibrary", std::nullopt});
  ShootingPresetStore presets(sandbox.root() / "presets.json");
  ReceiverLiveSide::Environment environment;
  environment.store = &store;
  environment.presets = &presets;
  environment.stagingDirectory = sandbox.root() / "staging";
  std::shared_ptr<ReceiverLiveSide> live;
  {
    std::optional<test::ScopedFileFault> refused;
    if (c.moveRefused) refused.emplace(FileFault{FileOperation::rename, EIO, currentFile.string(), 0, 1});
    live = ReceiverLiveSide::create(std::move(environment));
  }
  live->catalog().flushSaves();

  std::set<std::string> remembered, expected;
  for (const auto& record : live->catalog().records())
    if (!record.isLocalDefault) remembered.insert(record.name);
  if (*c.rememberedAfter) expected.insert(c.rememberedAfter);
  EXPECT_EQ(remembered, expected);
  ASSERT_TRUE(fs::exists(currentFile)) << "the catalog saves beside access.json";
  for (const auto& [name, id] : libraries)
    EXPECT_EQ(read(currentFile).find(id.string()) != std::string::npos, name == c.rememberedAfter) << name;
  // An earlier file the move did not take stays as it was; one it took is gone from the data folder.
  const bool earlierStays = c.inDataFolder && std::string_view(c.rememberedAfter) != "Earlier";
  EXPECT_EQ(fs::exists(earlierFile), earlierStays);
  if (earlierStays) {
    EXPECT_EQ(read(earlierFile), remembering("Earlier"));
  }
  live.reset();
  MainQueue::runUntilIdle();
}

INSTANTIATE_TEST_SUITE_P(
    Places, ReceiverLiveSideCatalogPlace,
    ::testing::Values(CatalogPlaceCase{"fresh_start", false, false, false, ""},
                      CatalogPlaceCase{"earlier_build_file_moves", true, false, false, "Earlier"},
                      CatalogPlaceCase{"current_file_wins_and_earlier_stays", true, true, false, "Current"},
                      CatalogPlaceCase{"refused_move_keeps_earlier_file", true, false, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelmora
