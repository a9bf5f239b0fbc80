// Guards against a shootings section whose overview is not bound to the application's receiver: actions
// that never reach the store, the library catalog or the caches, or refusals and unsaved shootings the
// window never shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "Mac/Foundation/L.hpp"
#include "Mac/ImagePipeline/ShootingPreviewDiskCache.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailDiskCache.hpp"
#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Library/ShootingLibraryCatalog.hpp"
#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"
#include "Mac/LiveShooting/ReceiverLiveStatus.hpp"
#include "Mac/Shell/MacMainWindowModel.hpp"
#include "Mac/Shell/MacReceiverShellAdapter.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingLifecycle.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Store/UnsavedShootingRetry.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tests/Support/Workspace/NoteTransferProgress.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

// Acts through the shootings overview of a real window model and looks for the outcome at the far
// end: the store on disk, the library catalog, the two image caches, the workspace and the
// window's notices. The fixture puts the model on a real receiver adapter that listens on the
// loopback address and does not advertise itself, with defaults kept in a temporary folder.
// Shootings are made directly at the coordinator, so a test that needs them in the overview
// publishes the status first. Some effects must hold as soon as the call returns, while others
// arrive through the main queue and are polled with a time limit.
struct Fixture {
  test::XdgSandbox sandbox;
  test::TempDir folder{"kelmora-section"};
  // Built from the folder's path, so it has to stay declared after the folder: members are
  // initialised in declaration order.
  std::shared_ptr<Defaults> defaults = std::make_shared<Defaults>(
      "app.kelmora", folder / "app.kelmora.json", Defaults::Options{.autoFlushDelay = std::nullopt});
  std::unique_ptr<MacReceiverShellAdapter> adapter;
  std::unique_ptr<MacMainWindowModel> model;

  // The caller's environment keeps its callbacks, but its defaults are replaced by the fixture's
  // own. The adapter comes first because the model is built on a reference to it, and the closing
  // drain runs what construction queued before the test looks at anything.
  explicit Fixture(MacMainWindowModel::Environment environment = {}) {
    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    adapter = std::make_unique<MacReceiverShellAdapter>(std::move(options));
    environment.defaults = defaults;
    model = std::make_unique<MacMainWindowModel>(*adapter, std::make_shared<PlaceholderIPhoneDiscovery>(),
                                                 std::make_shared<PlaceholderIPhoneSend>(),
                                                 std::move(environment));
    MainQueue::runUntilIdle();
  }
  // The model goes before the adapter it was built on. The queue is drained here, in the body,
  // because the defaults, the folder and the sandbox are destroyed only afterwards and queued work
  // can still find them.
  ~Fixture() {
    model.reset();
    adapter.reset();
    MainQueue::runUntilIdle();
  }

  // Dereferences without a check, so the model must have an overview; the first test asserts that
  // before it uses this.
  ShootingsOverviewModel& overview() { return *model->shootingsOverview(); }
};

TEST(ShootingsSectionWiring, DeletingAShootingThatIsNotLiveRemovesItFromTheStoreTheListAndTheCaches) {
  Fixture f;
  ASSERT_NE(f.model->shootingsOverview(), nullptr);
  auto kept = f.adapter->live().coordinator().createDormantSession("Kept", Date::now());
  auto gone = f.adapter->live().coordinator().createDormantSession("Gone", Date::now());
  ASSERT_TRUE(kept && gone);
  // Both shootings were made without the overview's help. Waiting until it lists 2 gives the later
  // wait for 1 its meaning: the list is known to have shrunk.
  f.adapter->live().publishLiveShootingStatus();
  ASSERT_TRUE(MainQueue::runUntil([&] { return f.overview().inputs().liveSessions.size() == 2; }, 5s));
  const auto libraryID = f.adapter->live().catalog().activeLibraryID.value();
  ASSERT_TRUE(libraryID);
  // Thumbnails are filed under library and then shooting, previews under the shooting alone, so a
  // deletion has to clear two differently built paths.
  const auto cached = [&](const UUID& session) {
    return std::vector<std::filesystem::path>{
        ShootingThumbnailDiskCache::root() / libraryID->string() / session.string(),
        ShootingPreviewDiskCache::root() / session.string()};
  };
  // The kept shooting gets cache files too, so that a deletion that clears too much is noticed as
  // well as one that clears too little.
  for (const UUID& session : {kept->sessionID, gone->sessionID}) {
    for (const auto& folder : cached(session)) {
      std::filesystem::create_directories(folder);
      std::ofstream(folder / "a.jpg") << "jpeg";
    }
  }

  f.overview().deleteLive(gone->sessionID, false, {});
  ASSERT_TRUE(MainQueue::runUntil([&] { return f.overview().inputs().liveSessions.size() == 1; }, 5s));
  EXPECT_FALSE(f.adapter->live().store().session(gone->sessionID));
  EXPECT_TRUE(f.adapter->live().store().session(kept->sessionID));
  EXPECT_FALSE(
      std::filesystem::exists(f.adapter->live().store().root() / "Shootings" / gone->sessionID.string()));
  EXPECT_EQ(f.overview().inputs().liveSessions.front().sessionID, kept->sessionID);
  // The cache folders are polled because they may disappear later than the list entry, whereas the
  // store and its folder must already be right once the list has shrunk.
  for (const auto& folder : cached(gone->sessionID)) {
    EXPECT_TRUE(MainQueue::runUntil([&] { return !std::filesystem::exists(folder); }, 5s)) << folder;
  }
  for (const auto& folder : cached(kept->sessionID)) EXPECT_TRUE(std::filesystem::exists(folder / "a.jpg"));
  EXPECT_TRUE(f.model->notices().empty());
}

TEST(ShootingsSectionWiring, LibraryRenameReachesTheCatalogAndARefusedNameBecomesTheWindowsNotice) {
  Fixture f;
  f.overview().renameLibrary("Studio Archive");
  // Read without running the main queue: the new name must be in the catalog when the call
  // returns.
  EXPECT_EQ(f.adapter->live().catalog().activeName(), "Studio Archive");

  // Blanks count as an empty name. The refusal must leave the earlier name in place and appear
  // both in the window's notices and in the overview's own inputs; clearing it through the
  // overview must then empty the window's list.
  f.overview().renameLibrary("   ");
  EXPECT_EQ(f.adapter->live().catalog().activeName(), "Studio Archive");
  auto notices = f.model->notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].message, L::text("shooting.library.rename.empty"));
  EXPECT_EQ(f.overview().inputs().manageNotice, L::text("shooting.library.rename.empty"));
  f.overview().clearManageNotice();
  EXPECT_TRUE(f.model->notices().empty());
}

TEST(ShootingsSectionWiring, OpeningAShootingWhileACameraSessionIsBusyIsRefusedWithTheWindowsNotice) {
  struct Case {
    const char* name;
    ShootingSessionState state;
    std::int64_t transferring;
  };
  // Three ways to be busy: the first two rows by state alone with a count of 0, the last in the
  // active state, where only the transferring count of 1 makes the difference.
  const Case cases[] = {{"starting", ShootingSessionState::starting, 0},
                        {"ending", ShootingSessionState::ending, 0},
                        {"transferring", ShootingSessionState::active, 1}};
  Fixture f;
  auto shooting = f.adapter->live().coordinator().createDormantSession("Wedding", Date::now());
  ASSERT_TRUE(shooting);
  const auto& workspace = f.adapter->workspaceModel();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShootingSessionWire camera;
    camera.sessionID = UUID::random();
    camera.state = c.state;
    workspace->showSession(camera);
    test::noteTransferProgress(*workspace, [&](auto& p) { p.transferring = c.transferring; });
    ShootingSessionRecord completed;
    completed.sessionID = UUID::random();
    completed.completed = true;
    // Both ways in are tried, a live shooting by its identifier and a completed one by its record,
    // which makes six refusals over the three cases.
    for (const auto& open : {std::function<void()>([&] { f.overview().openLive(shooting->sessionID); }),
                             std::function<void()>([&] { f.overview().open(completed); })}) {
      open();
      MainQueue::runUntilIdle();
      auto notices = f.model->notices();
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_EQ(notices[0].message, L::text("shooting.workspace.open.blocked"));
      // Keeps the comparison above honest, as it would also hold if the lookup merely handed back
      // its key on both sides.
      EXPECT_NE(notices[0].message, "shooting.workspace.open.blocked") << "the catalog has the text";
      EXPECT_EQ(workspace->session.value(), camera) << "the camera session stays in the workspace";
      EXPECT_FALSE(workspace->history().reviewingLiveSessionID.value());
      // All rounds share one window, and each expects exactly one notice, so the last refusal has
      // to be cleared before the next attempt.
      f.overview().clearManageNotice();
    }
  }
}

TEST(ShootingsSectionWiring, TheOverviewsActionsAndPanelsAreTheWindows) {
  int chosen = 0;
  MacMainWindowModel::Environment environment;
  // Plays a user who cancels the panel: the count proves that the panel was asked for, the empty
  // result that nothing was chosen.
  environment.chooseLibrary = [&]() -> std::optional<std::filesystem::path> {
    ++chosen;
    return std::nullopt;
  };
  Fixture f(std::move(environment));
  f.overview().newShooting();
  EXPECT_TRUE(*f.model->showNewLive);
  f.overview().showPresets();
  EXPECT_TRUE(*f.model->showShootingPresets);
  const auto before = f.adapter->live().catalog().activeLibraryID.value();
  f.overview().openLibrary();
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(f.adapter->live().catalog().activeLibraryID.value(), before)
      << "a cancelled panel changes nothing";
  // No save-to-folder session can be deleted without the workspace model: nothing is touched.
  EXPECT_TRUE(f.overview().deleteFiles({UUID::random()}, nullptr).blocked);
}

TEST(ShootingsSectionWiring, AShootingThatCannotBeWrittenIsNamedAndKeepsItsLibraryOpenUntilWritten) {
  test::TempDir elsewhere{"kelmora-other"};
  const auto other = elsewhere / "Other.kelmoralibrary";
  // The other library must really exist before it is offered, so that a refusal to open it can
  // only come from the unsaved shooting.
  ASSERT_TRUE(LibraryManifestStorage::ensure(other));
  MacMainWindowModel::Environment environment;
  environment.chooseLibrary = [&]() -> std::optional<std::filesystem::path> { return other; };
  Fixture f(std::move(environment));
  auto& store = f.adapter->live().store();
  const auto library = store.root();
  auto studio = f.adapter->live().coordinator().createDormantSession("Studio", Date::now());
  ASSERT_TRUE(studio);
  // Searches by kind because a notice of another kind can be listed beside it, and reads the list
  // afresh on each call so that it can serve as a polling condition.
  const auto unsavedNotice = [&]() -> std::optional<MainWindowNotice> {
    for (const auto& notice : f.model->notices()) {
      if (notice.kind == MainWindowNotice::Kind::unsaved) return notice;
    }
    return std::nullopt;
  };
  {
    // Until this block ends, writes to the shooting's container folder fail as on a full disk.
    test::ScopedFileFault full(
        {FileOperation::write, ENOSPC, store.places().containerFolder(studio->sessionID)->string()});
    // The group is created even though it cannot be written: the change is accepted and the
    // shooting reported as unsaved, by name.
    ASSERT_TRUE(store.lifecycle().createGroup(studio->sessionID, "Portraits", false));
    ASSERT_TRUE(MainQueue::runUntil([&] { return unsavedNotice().has_value(); }, 5s));
    EXPECT_NE(unsavedNotice()->message.find("\u201cStudio\u201d"), std::string::npos)
        << unsavedNotice()->message;

    // The panel now answers with the other library, yet the store must stay on its own one, and
    // the reason must come first among the notices.
    f.overview().openLibrary();
    EXPECT_EQ(store.root(), library);
    ASSERT_FALSE(f.model->notices().empty());
    EXPECT_EQ(f.model->notices().front(),
              (MainWindowNotice{MainWindowNotice::Kind::manage, "", L::text("shooting.library.unsaved")}));
  }
  // The disk takes writes again, and this call prompts the retry. The unsaved notice has to be
  // gone before the library is opened, or the switch would be refused as it was above.
  store.unsaved().volumesDidChange();
  ASSERT_TRUE(MainQueue::runUntil([&] { return !unsavedNotice(); }, 5s));
  f.overview().openLibrary();
  EXPECT_EQ(store.root(), other);
}

}  // namespace
}  // namespace kelmora
