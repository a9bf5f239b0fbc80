// Guards the shootings overview's bindings that carry logic: a file deletion that touches folders although
// no session may be deleted, or leaves a destination folder's access held after a failed or aborted run;
// a refused library name that is lost instead of shown; the move panel shown for a live shooting; the
// library revealed from somewhere else than the store's package.
#include "Mac/Shell/ShootingsOverviewModel.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "Mac/Conversion/ImageConvertFinderReveal.hpp"
#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/LiveShooting/ReceiverShootingActions.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Store/LiveShootingStoreLibraryAccess.hpp"
#include "Mac/Store/ShootingLifecycle.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/LiveShooting/LiveStatusTestSupport.hpp"
#include "tests/Mac/LiveShooting/StoreShootingHosts.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// The workspace model's deletion steps, recorded in the order they ran.
struct RecordingWorkspace final : ShellOverviewWorkspace {
  // The plan carries its own copy of the eligible sessions, so execution can check that it was
  // handed the plan made here.
  struct Plan final : FileDeletionPlan {
    std::set<UUID> eligible;
    std::set<UUID> eligibleSessionIDs() const override { return eligible; }
  };

  // Set by a test before the model runs. Left empty, the plan allows nothing and the model has to
  // stop after planning.
  std::set<UUID> eligible;
  ShootingSessionDeletionResult result;
  bool executeThrows = false;
  // Independent of the number of sessions, so a single eligible session still yields two releases
  // and a run that calls only the first is noticed.
  int releasesHanded = 2;
  std::vector<std::string> steps;
  std::set<UUID> acquiredFor;
  std::optional<UUID> reviewing;

  std::optional<UUID> reviewingLiveSessionID() const override { return reviewing; }
  std::map<std::string, PhotoCropGeometry> photoCrops() const override { return {}; }
  bool canDeleteSession(const ShootingSessionRecord&) const override { return true; }
  void presentCompletedSession(const ShootingSessionRecord&) override { steps.push_back("open"); }
  void removeSessionsFromHistory(const std::set<UUID>&) override { steps.push_back("remove"); }

  // The requested identifiers are ignored; eligibility comes from the field alone, which lets a
  // test ask for two sessions and permit one.
  std::unique_ptr<FileDeletionPlan> makeFileDeletionPlan(const std::set<UUID>&) override {
    steps.push_back("plan");
    auto plan = std::make_unique<Plan>();
    plan->eligible = eligible;
    return plan;
  }
  std::vector<std::function<void()>> acquireDestinationReleases(const std::set<UUID>& sessionIDs) override {
    steps.push_back("acquire");
    acquiredFor = sessionIDs;
    std::vector<std::function<void()>> releases;
    for (int i = 1; i <= releasesHanded; ++i) {
      // The number is captured by value, so each release records its own position. The workspace
      // is captured by pointer and must outlive the releases.
      releases.push_back([this, i] { steps.push_back("release " + std::to_string(i)); });
    }
    return releases;
  }
  ShootingSessionDeletionResult executeFileDeletionPlan(const FileDeletionPlan& plan,
                                                        DeletionProgress progress) override {
    steps.push_back("execute");
    EXPECT_EQ(plan.eligibleSessionIDs(), eligible);
    // Reported before the possible throw, so a failing run also delivers exactly one progress
    // pair, 0 of 3.
    if (progress) progress(0, 3);
    // The step is already recorded at this point, which is why a throwing run lists "execute" as
    // well.
    if (executeThrows) throw std::runtime_error("volume went away");
    return result;
  }
};

// A real store, catalog, live status and shooting actions on one library in a sandboxed home.
struct World {
  // Members are built from top to bottom and destroyed in reverse. The sandbox comes first because
  // the paths below derive from its root, and it goes last, after everything that uses those
  // paths.
  test::XdgSandbox sandbox;
  fs::path package = sandbox.root() / "Studio.kelmoralibrary";
  // The manifest is ensured before the store below is built on the same package path.
  KelmoraLibraryManifest manifest = *LibraryManifestStorage::ensure(package);
  LiveShootingStore store{{package, std::nullopt}};
  LiveShootingStoreLibraryAccess access{store};
  ShootingLibraryCatalog catalog{access, sandbox.root() / "Support", package};
  LiveShootingCoordinator coordinator{store};
  test::PhoneLog phones;
  // Calls a member function during construction, which is sound only because the store, the
  // coordinator and the phone log are declared above.
  std::shared_ptr<ReceiverLiveStatus> status = makeStatus();
  std::vector<std::string> notices;
  // The actions' notices are recorded; the rest is the store's.
  struct NoticeHosts final : test::StoreShootingHosts {
    // Refers to the list owned by World, which therefore has to be declared before the hosts are
    // made.
    std::vector<std::string>& notices;
    NoticeHosts(LiveShootingStore& store, std::vector<std::string>& notices)
        : StoreShootingHosts(store), notices(notices) {}
    void notice(std::string_view key) override { notices.emplace_back(key); }
  };
  std::shared_ptr<NoticeHosts> actionHosts = std::make_shared<NoticeHosts>(store, notices);
  // One hosts object fills two of the three host slots, and the third is left null. The actions
  // get the main queue, which the destructor drains.
  std::shared_ptr<ReceiverShootingActions> actions = std::make_shared<ReceiverShootingActions>(
      store, catalog, ReceiverShootingActions::Hosts{actionHosts, actionHosts, nullptr},
      ReceiverShootingActions::Operations{}, DispatchQueue::main());
  std::shared_ptr<ShootingSessionIndex> index =
      ShootingSessionIndex::make({sandbox.root() / "Sessions", {}, {}});
  RecordingWorkspace workspace;
  ImageConvertFinderRevealRecorder fileManager;
  // The receiver's side: library errors recorded, the store's package as the library to reveal.
  struct Receiver final : ShootingsOverviewReceiver {
    // Only the reference is stored here. The error list is reached through it later, when the
    // model reports an error, and is declared ahead of the receiver instance.
    World& world;
    explicit Receiver(World& world) : world(world) {}
    std::optional<std::string> shootingManageNotice() const override { return std::nullopt; }
    void clearShootingManageNotice() override {}
    void presentLibraryError(ShootingLibraryCatalogError error) override {
      world.libraryErrors.push_back(error);
    }
    std::filesystem::path shootingStoreRoot() const override { return world.store.root(); }
  };
  std::vector<ShootingLibraryCatalogError> libraryErrors;
  Receiver receiver{*this};
  int targetPanels = 0;
  // The window's side: only the target package panel is counted, and it is always cancelled.
  struct Window final : ShootingsOverviewModel::Host {
    int& targetPanels;
    explicit Window(int& targetPanels) : targetPanels(targetPanels) {}
    void newShooting() override {}
    void showPresets() override {}
    std::optional<fs::path> chooseNewLibrary() override { return std::nullopt; }
    std::optional<fs::path> chooseLibrary() override { return std::nullopt; }
    // Counted before the empty answer, so a test can tell a panel that was cancelled from one that
    // was never asked for.
    std::optional<fs::path> chooseTargetLibrary() override {
      ++targetPanels;
      return std::nullopt;
    }
    std::optional<fs::path> chooseShootingFolder() override { return std::nullopt; }
  };
  Window window{targetPanels};
  // Declared last because it is given the objects above, which the shared pointers in this struct
  // keep alive. It is also destroyed first, before any of them.
  ShootingsOverviewModel model{{*index, *status, *actions, catalog, workspace, fileManager, receiver, store},
                               window};

  // The body runs while all members still exist, so queued work finds its objects. The queue is
  // drained first because that work may still change the catalog, whose saves are then flushed
  // while the sandbox directory is there.
  ~World() {
    MainQueue::runUntilIdle();
    catalog.flushSaves();
  }

  std::shared_ptr<ReceiverLiveStatus> makeStatus() {
    // The phone log's push is attached to the coordinator before the live status is created over
    // it.
    coordinator.attach({.phones = phones.push()});
    return ReceiverLiveStatus::create(store, coordinator, {});
  }
};

TEST(ShootingsOverviewModel, FileDeletionRunsBetweenTakingAndReleasingTheFolders) {
  const UUID a = UUID::random();
  const UUID b = UUID::random();
  ShootingSessionDeletionResult partlyFailed;
  partlyFailed.trashed = 1;
  partlyFailed.failed = 2;
  // Shared by the partly failed and the throwing run: both must give back every folder they took,
  // after the execution.
  const std::vector<std::string> fullRun = {"plan", "acquire", "execute", "release 1", "release 2"};
  const struct Case {
    const char* name;
    std::set<UUID> eligible;
    bool executeThrows;
    std::vector<std::string> steps;
    // Without a value the call has to throw, since a returned result would fill the optional it is
    // compared with.
    std::optional<ShootingSessionDeletionResult> result;  // none: the run threw
  } cases[] = {
      {"nothing eligible", {}, false, {"plan"}, ShootingSessionDeletionResult::blockedResult()},
      {"some files failed", {a}, false, fullRun, partlyFailed},
      {"the run threw", {a}, true, fullRun, std::nullopt},
  };
  for (const Case& c : cases) {
    World world;
    world.workspace.eligible = c.eligible;
    // Set in the nothing-eligible case too, so the blocked result expected there cannot have come
    // from the workspace's execution.
    world.workspace.result = partlyFailed;
    world.workspace.executeThrows = c.executeThrows;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    const auto reporter = [&](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); };
    std::optional<ShootingSessionDeletionResult> result;
    try {
      // Two sessions are requested but at most a is eligible, so the later check on acquiredFor
      // fails if b's folders are taken as well.
      result = world.model.deleteFiles({a, b}, reporter);
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(world.workspace.steps, c.steps) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    if (!c.eligible.empty()) {
      EXPECT_EQ(world.workspace.acquiredFor, c.eligible) << c.name << ": only the eligible sessions' folders";
      EXPECT_EQ(progress, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 3}})) << c.name;
    }
  }
}

TEST(ShootingsOverviewModel, ARefusedLibraryNameIsShownAndChangesNothing) {
  World world;
  const std::string before = world.catalog.activeName();
  // Only whitespace, so nothing is left as a name. The refusal arrives at the receiver as
  // invalidName rather than as an exception.
  world.model.renameLibrary(" \n ");
  EXPECT_EQ(world.libraryErrors,
            std::vector<ShootingLibraryCatalogError>{ShootingLibraryCatalogError::invalidName});
  EXPECT_EQ(world.catalog.activeName(), before);

  world.model.renameLibrary("  Studio B ");
  // Errors accumulate in the list, so a size of 1 is the earlier refusal alone. The accepted name
  // is stored without its outer spaces.
  EXPECT_EQ(world.libraryErrors.size(), 1u) << "an accepted name shows no error";
  EXPECT_EQ(world.catalog.activeName(), "Studio B");
}

TEST(ShootingsOverviewModel, InputsMoveAndRevealFollowTheBoundObjects) {
  World world;
  // A shooting is created dormant and becomes live only through reactivate. The second one is
  // never reactivated and so serves as the ended shooting.
  const UUID live = world.store.lifecycle().createDormant("Wedding", Date::now()).sessionID;
  ASSERT_TRUE(world.store.lifecycle().reactivate(live));
  const UUID ended = world.store.lifecycle().createDormant("Portraits", Date::now()).sessionID;
  world.status->publishLiveShootingStatus();
  // Flushing delivers the pending publication at once, so the inputs read below reflect both
  // shootings without waiting on the queue.
  world.status->flushPendingPublication();
  world.workspace.reviewing = ended;

  const auto inputs = world.model.inputs();
  EXPECT_EQ(inputs.activeLiveSessionID, live);
  EXPECT_EQ(inputs.openedSessionID, ended);
  // The list holds the dormant shooting next to the live one; activeLiveSessionID is what tells
  // them apart.
  EXPECT_EQ(inputs.liveSessions.size(), 2u);
  ASSERT_EQ(inputs.libraries.size(), 1u);
  EXPECT_TRUE(inputs.libraries.front().isActive);

  world.model.moveLive(live);
  EXPECT_EQ(world.targetPanels, 0) << "no library panel for a live shooting";
  EXPECT_EQ(world.notices, std::vector<std::string>{"shooting.manage.liveFirst"});
  // The same call with the dormant shooting gets past the live check and asks for a target library
  // once.
  world.model.moveLive(ended);
  EXPECT_EQ(world.targetPanels, 1);

  world.model.revealLibrary();
  // The whole call list is compared, so revealing a second path or revealing twice fails as well.
  EXPECT_EQ(world.fileManager.calls,
            (std::vector<ImageConvertFinderRevealRecorder::Call>{{{world.store.root()}, std::nullopt}}));
}

}  // namespace
}  // namespace kelmora
